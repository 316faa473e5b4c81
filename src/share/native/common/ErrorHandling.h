#ifndef OSTREL_ERRORHANDLING_H
#define OSTREL_ERRORHANDLING_H

#include <stdexcept>
#include <string>

#include "SourceCodePos.h"
#include "tstrings.h"

/// What every launcher error offers beside what(): the bare message without its position.
class OstrelErrorBase {
public:
    /// Valid as long as the exception object.
    virtual const char* rawMessage() const = 0;

protected:
    ~OstrelErrorBase() = default;
};

/// "<file name>(<line>) at <function>(): <message>".
std::string makeMessage(const std::runtime_error& error, const SourceCodePos& position);

/// The launcher's exception: what() gives the message with the throw position, rawMessage()
/// the bare message.
template <class Base>
class OstrelError : public OstrelErrorBase, public Base {
public:
    OstrelError(const Base& error, const SourceCodePos& position)
        : Base(error), formattedMessage(makeMessage(error, position)) {}

    const char* rawMessage() const override { return Base::what(); }
    const char* what() const noexcept override { return formattedMessage.c_str(); }

private:
    std::string formattedMessage;
};

/// Builds (does not throw) the launcher's exception. Convention:
///   throw makeException(tstrings::any() << ..., SOURCE_CODE_POS_HERE);
OstrelError<std::runtime_error> makeException(const tstrings::any& message,
                                              const SourceCodePos& position);
OstrelError<std::runtime_error> makeException(const char* message, const SourceCodePos& position);

/// Logs "Exception with message '<what()>' caught" at ERROR with the handler's position.
/// The event always reaches the default logger's appender, whatever its level.
void reportError(const SourceCodePos& position, const std::runtime_error& error);

/// Logs "Unknown exception caught" at ERROR, like reportError.
void reportUnknownError(const SourceCodePos& position);

/// strerror(errno), read at the moment of the call.
std::string lastCRTError();

/// Joins two messages into one sentence, with " " after ";.,:!?" and ". " otherwise.
std::string joinErrorMessages(const std::string& first, const std::string& second);

#endif
