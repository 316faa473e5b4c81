#include "app.h"

#include <iostream>
#include <memory>
#include <stdexcept>

#include "ErrorHandling.h"
#include "Log.h"
#include "SysInfo.h"

namespace {

// Points at the text of the error that launch() is reporting, null at any other time.
const std::string* theLastErrorMsg = nullptr;

// "[<level>] <file>:<line>: <message>", one line per event, on standard error.
class StandardLogAppender : public LogAppender {
public:
    void append(const LogEvent& event) override {
        const std::string line = (tstrings::any()
                                  << "[" << event.levelName << "] " << event.sourceFile << ":"
                                  << event.sourceLine << ": " << event.message)
                                     .text();
        std::cerr << line << std::endl;
    }
};

// Shows the user the text of the error being reported, whatever event carries it.
class LastErrorLogAppender : public LogAppender {
public:
    void append(const LogEvent&) override {
        std::cerr << (theLastErrorMsg ? *theLastErrorMsg : std::string()) << std::endl;
    }
};

// The appenders are never destroyed: the default logger may still point at one of them while
// the process exits.
template <class T>
T& neverDestroyed() {
    alignas(T) static unsigned char memory[sizeof(T)];
    return *new (memory) T();
}

NopLogAppender& nopLogAppender = neverDestroyed<NopLogAppender>();
StandardLogAppender& standardLogAppender = neverDestroyed<StandardLogAppender>();
LastErrorLogAppender& lastErrorLogAppender = neverDestroyed<LastErrorLogAppender>();

// Adds extraAppender to the default logger when the guarded region of launch() ends, so that
// the error reports of launch()'s handlers reach it, but nothing the launch step logs does.
class SetLoggerAtEndOfScope {
public:
    SetLoggerAtEndOfScope(std::unique_ptr<WithExtraLogAppender>& holder, LogAppender* extraAppender)
        : holder(holder), extraAppender(extraAppender) {}

    ~SetLoggerAtEndOfScope() {
        // Runs while an exception of the launch step may be in flight: nothing may escape.
        try {
            holder.reset(new WithExtraLogAppender(*extraAppender));
        } catch (const std::runtime_error& e) {
            try {
                reportError(SOURCE_CODE_POS_HERE, e);
            } catch (...) {
            }
        } catch (...) {
            try {
                reportUnknownError(SOURCE_CODE_POS_HERE);
            } catch (...) {
            }
        }
    }

    SetLoggerAtEndOfScope(const SetLoggerAtEndOfScope&) = delete;
    SetLoggerAtEndOfScope& operator=(const SetLoggerAtEndOfScope&) = delete;

private:
    std::unique_ptr<WithExtraLogAppender>& holder;
    LogAppender* extraAppender;
};

} // namespace

namespace app {

int launch(const std::nothrow_t&, void (*launchStep)(), LogAppender* lastErrorAppender) {
    if (isWithLogging()) {
        Logger::defaultLogger().installAppender(standardLogAppender);
    } else {
        Logger::defaultLogger().installAppender(nopLogAppender);
    }

    const Logger::ScopeTracer tracer(Logger::defaultLogger(), Logger::TRACE, __FILE__, __LINE__,
                                     __func__, "launch");

    std::unique_ptr<WithExtraLogAppender> holder;
    std::string lastErrorText;
    int result = 0;
    try {
        const SetLoggerAtEndOfScope setLogger(holder, lastErrorAppender ? lastErrorAppender
                                                                        : &lastErrorLogAppender);
        launchStep();
    } catch (const OstrelErrorBase& e) {
        result = 1;
        lastErrorText = e.rawMessage();
        theLastErrorMsg = &lastErrorText;
        // The report shows what() with the throw position, which only the runtime_error side
        // of the launcher's error offers.
        try {
            throw;
        } catch (const std::runtime_error& re) {
            reportError(SOURCE_CODE_POS_HERE, re);
        }
    } catch (const std::runtime_error& e) {
        result = 1;
        lastErrorText = lastCRTError();
        theLastErrorMsg = &lastErrorText;
        reportError(SOURCE_CODE_POS_HERE, e);
    } catch (...) {
        result = 1;
        lastErrorText = "Unknown error";
        theLastErrorMsg = &lastErrorText;
        reportUnknownError(SOURCE_CODE_POS_HERE);
    }

    theLastErrorMsg = nullptr;
    std::string().swap(lastErrorText);
    // Puts the appender chosen above back in place before the tracer logs the exit.
    holder.reset();
    return result;
}

bool isWithLogging() {
    return SysInfo::getEnvVariable(std::nothrow, "OSTREL_DEBUG", std::string()) == "true";
}

std::string lastErrorMsg() {
    return theLastErrorMsg ? *theLastErrorMsg : std::string();
}

LogAppender& defaultLastErrorLogAppender() {
    return lastErrorLogAppender;
}

} // namespace app
