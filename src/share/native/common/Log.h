#ifndef OSTREL_LOG_H
#define OSTREL_LOG_H

#include <iosfwd>
#include <string>

#include "tstrings.h"

/// Platform part of a log event; it carries nothing on this platform.
struct PlatformLogEvent {};

/// One log record, as handed to appenders.
struct LogEvent : public PlatformLogEvent {
    std::string levelName;
    std::string sourceFile; ///< last component of the source path
    int sourceLine = 0;
    std::string sourceFunction;
    std::string message;

    /// Platform hooks: fill and print the platform part (both do nothing here).
    static void init(PlatformLogEvent& event);
    static void appendFormatted(const PlatformLogEvent& event, std::string& buffer);
};

/// A sink for log events; it decides whether and where an event is written.
class LogAppender {
public:
    virtual ~LogAppender() = default;
    virtual void append(const LogEvent& event) = 0;
};

/// Writes each event as two lines, "[file:line (function)]" and "\tLEVEL: message".
class StreamLogAppender : public LogAppender {
public:
    /// Keeps a pointer to stream, which must outlive the appender.
    explicit StreamLogAppender(std::ostream& stream);
    void append(const LogEvent& event) override;

private:
    std::ostream* stream;
};

/// Drops every event.
class NopLogAppender : public LogAppender {
public:
    void append(const LogEvent&) override {}
};

/// Passes each event to first, then to second; either may be null. Owns neither.
class TeeLogAppender : public LogAppender {
public:
    TeeLogAppender(LogAppender* first, LogAppender* second);
    void append(const LogEvent& event) override;

private:
    LogAppender* first;
    LogAppender* second;
};

/// The logger: turns each call into one event for its single appender. It never filters by
/// itself: callers ask isLoggable first (see OSTREL_LOG). Not synchronised.
class Logger {
public:
    /// A fixed underlying type keeps every int a valid level; unknown ones print "UNKNOWN".
    enum LogLevel : int { TRACE, INFO, WARNING, ERROR };

    Logger(LogAppender& appender, LogLevel logLevel);
    ~Logger() = default;

    /// The process-wide logger, built on first use and never destroyed. Its appender starts as a
    /// StreamLogAppender over standard output; its level is TRACE.
    static Logger& defaultLogger();

    bool isLoggable(LogLevel level) const { return level >= logLevel; }
    void setLogLevel(LogLevel level) { logLevel = level; }

    /// Hands one event to the appender; does not consult the level.
    void log(LogLevel level, const char* sourceFile, int sourceLine, const char* sourceFunction,
             const std::string& message) const;

    LogAppender& currentAppender() const { return *appender; }
    /// The logger never owns the appender; it must outlive its use.
    void installAppender(LogAppender& newAppender) { appender = &newAppender; }

    /// Platform hooks run by defaultLogger(); both do nothing here.
    static void initializeLogging();
    static void initializingLogging();

    /// Logs "Entering <scope>" when constructed and "Exiting <scope> (entered at file:line)"
    /// with line 0 when destroyed: both or neither, decided once at construction.
    class ScopeTracer {
    public:
        ScopeTracer(Logger& logger, LogLevel level, const char* sourceFile, int sourceLine,
                    const char* sourceFunction, const std::string& scopeName);
        ~ScopeTracer();
        ScopeTracer(const ScopeTracer&) = delete;
        ScopeTracer& operator=(const ScopeTracer&) = delete;

    private:
        Logger& logger;
        LogLevel level;
        std::string sourceFile;
        int sourceLine;
        std::string sourceFunction;
        std::string scopeName;
        bool needLog;
    };

private:
    LogLevel logLevel;
    LogAppender* appender;
};

/// While alive, the default logger's events go to its previous appender first and to extra
/// second. Instances must be destroyed in the reverse order of their creation.
class WithExtraLogAppender {
public:
    explicit WithExtraLogAppender(LogAppender& extra);
    virtual ~WithExtraLogAppender();
    WithExtraLogAppender(const WithExtraLogAppender&) = delete;
    WithExtraLogAppender& operator=(const WithExtraLogAppender&) = delete;

private:
    LogAppender* previousAppender;
    TeeLogAppender tee;
};

/// A log statement: the message (a chain of operator<< operands) is composed only when the
/// default logger accepts the level.
#define OSTREL_LOG(level, msg)                                     \
    do {                                                           \
        const Logger& ostrelLogger_ = Logger::defaultLogger();     \
        if (ostrelLogger_.isLoggable(level)) {                     \
            ostrelLogger_.log(level, __FILE__, __LINE__, __func__, \
                              (tstrings::any() << msg).text());    \
        }                                                          \
    } while (false)

#define LOG_TRACE(msg) OSTREL_LOG(Logger::TRACE, msg)
#define LOG_WARNING(msg) OSTREL_LOG(Logger::WARNING, msg)

#endif
