/*
 * Builds the launcher's exceptions and logs those that handlers catch. Both makeException
 * overloads wrap the bare text in a std::runtime_error, and the OstrelError constructor calls
 * makeMessage to put the throw position in front. The public report functions log with the
 * handler's own position, so a logged launcher error shows both places.
 */
#include "ErrorHandling.h"

#include <cctype>
#include <cerrno>
#include <cstring>

#include "Log.h"

namespace {

std::string getFilename(const SourceCodePos& position) {
    const std::string file = position.file;
    // Accepts both separators: "src/a\b.cpp" gives "b.cpp"; a path without any is returned whole.
    const std::string::size_type sep = file.find_last_of("/\\");
    return sep == std::string::npos ? file : file.substr(sep + 1);
}

void reportError(const SourceCodePos& position, const std::string& message) {
    Logger::defaultLogger().log(Logger::ERROR, getFilename(position).c_str(), position.line,
                                position.func, message);
}

bool isSpace(char c) {
    // The cast matters: std::isspace is undefined for negative values other than EOF, which a
    // plain char can hold.
    return std::isspace(static_cast<unsigned char>(c)) != 0;
}

} // namespace

std::string makeMessage(const std::runtime_error& error, const SourceCodePos& position) {
    return (tstrings::any() << getFilename(position) << "(" << position.line << ") at "
                            << position.func << "(): " << error.what())
        .text();
}

OstrelError<std::runtime_error> makeException(const tstrings::any& message,
                                              const SourceCodePos& position) {
    return OstrelError<std::runtime_error>(std::runtime_error(message.text()), position);
}

OstrelError<std::runtime_error> makeException(const char* message, const SourceCodePos& position) {
    return OstrelError<std::runtime_error>(std::runtime_error(message), position);
}

void reportError(const SourceCodePos& position, const std::runtime_error& error) {
    reportError(position, std::string("Exception with message '") + error.what() + "' caught");
}

void reportUnknownError(const SourceCodePos& position) {
    reportError(position, std::string("Unknown exception caught"));
}

std::string lastCRTError() {
    return std::strerror(errno);
}

std::string joinErrorMessages(const std::string& first, const std::string& second) {
    std::string a = first;
    // Only the end of first is trimmed; its leading whitespace stays.
    while (!a.empty() && isSpace(a.back())) {
        a.pop_back();
    }
    std::string::size_type begin = 0;
    std::string::size_type end = second.size();
    while (begin < end && isSpace(second[begin])) {
        ++begin;
    }
    while (end > begin && isSpace(second[end - 1])) {
        --end;
    }
    const std::string b = second.substr(begin, end - begin);
    if (b.empty()) {
        return a;
    }
    if (a.empty()) {
        return b;
    }
    // a is not empty here, so back() is valid. "Load failed" and " no memory\n" give "Load failed.
    // no memory"; "Load failed:" gives "Load failed: no memory".
    const char* separator = std::string(";.,:!?").find(a.back()) != std::string::npos ? " " : ". ";
    return a + separator + b;
}
