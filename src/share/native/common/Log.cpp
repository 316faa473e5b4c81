/*
 * Carries a message from a log call to its output. Logger::log packs its arguments into a LogEvent
 * and hands it to the one installed appender, which may be a tee that passes it on to two others.
 * The process-wide logger is built on first use and shared by all callers. WithExtraLogAppender
 * and installAppender change where its events go, so the order of those calls decides who receives
 * an event.
 */
#include "Log.h"

#include <iostream>
#include <new>

#include "FileUtils.h"

namespace {

// Raw storage, so that the default logger needs no static initialiser and is never destroyed.
alignas(Logger) unsigned char defaultLoggerMemory[sizeof(Logger)];
alignas(StreamLogAppender) unsigned char defaultLogAppenderMemory[sizeof(StreamLogAppender)];
// Null until the first defaultLogger() call, then points into defaultLoggerMemory for the rest of
// the process.
Logger* defaultLoggerInstance = nullptr;

// 0: initialisation hook not run yet, 1: running, 2: done.
int state = 0;

const char* levelName(Logger::LogLevel level) {
    switch (level) {
    case Logger::TRACE: return "TRACE";
    case Logger::INFO: return "INFO";
    case Logger::WARNING: return "WARNING";
    case Logger::ERROR: return "ERROR";
    }
    return "UNKNOWN";
}

} // namespace

void LogEvent::init(PlatformLogEvent&) {}

void LogEvent::appendFormatted(const PlatformLogEvent&, std::string&) {}

StreamLogAppender::StreamLogAppender(std::ostream& stream) : stream(&stream) {}

void StreamLogAppender::append(const LogEvent& event) {
    std::string platform;
    LogEvent::appendFormatted(event, platform);
    // The text is composed in full before the stream is touched, so a failure while composing
    // leaves no partial record. The endl flushes after each event.
    const std::string text = (tstrings::any()
                              << "[" << platform << event.sourceFile << ":" << event.sourceLine
                              << " (" << event.sourceFunction << ")]\n\t" << event.levelName << ": "
                              << event.message)
                                 .text();
    *stream << text << std::endl;
}

TeeLogAppender::TeeLogAppender(LogAppender* first, LogAppender* second)
    : first(first), second(second) {}

void TeeLogAppender::append(const LogEvent& event) {
    if (first) {
        first->append(event);
    }
    if (second) {
        second->append(event);
    }
}

Logger::Logger(LogAppender& appender, LogLevel logLevel)
    : logLevel(logLevel), appender(&appender) {}

Logger& Logger::defaultLogger() {
    if (!defaultLoggerInstance) {
        // The appender is constructed first because the logger stores its address. Placement new
        // into static storage means no destructor is registered for either object.
        auto* streamAppender = new (defaultLogAppenderMemory) StreamLogAppender(std::cout);
        defaultLoggerInstance = new (defaultLoggerMemory) Logger(*streamAppender, TRACE);
    }
    if (state == 0) {
        // Set before the hook runs, so that a hook which itself calls defaultLogger() takes the
        // branch for state 1 instead of starting the initialisation again without end.
        state = 1;
        initializeLogging();
        state = 2;
    } else if (state == 1) {
        initializingLogging();
    }
    return *defaultLoggerInstance;
}

void Logger::initializeLogging() {}

void Logger::initializingLogging() {}

void Logger::log(LogLevel level, const char* sourceFile, int sourceLine, const char* sourceFunction,
                 const std::string& message) const {
    LogEvent event;
    LogEvent::init(event);
    // Source file and function become std::string objects here, so neither pointer may be null.
    event.sourceFile = FileUtils::basename(sourceFile);
    event.sourceFunction = sourceFunction;
    event.levelName = levelName(level);
    event.sourceLine = sourceLine;
    event.message = message;
    // The event is a local object: an appender that needs it after append returns has to copy it.
    appender->append(event);
}

// The texts are copied, but the logger is held by reference and must outlive the tracer. needLog
// keeps the answer given at entry, so a later setLogLevel cannot separate the pair of lines.
Logger::ScopeTracer::ScopeTracer(Logger& logger, LogLevel level, const char* sourceFile,
                                 int sourceLine, const char* sourceFunction,
                                 const std::string& scopeName)
    : logger(logger),
      level(level),
      sourceFile(sourceFile),
      sourceLine(sourceLine),
      sourceFunction(sourceFunction),
      scopeName(scopeName),
      needLog(logger.isLoggable(level)) {
    if (needLog) {
        logger.log(level, sourceFile, sourceLine, sourceFunction, "Entering " + scopeName);
    }
}

Logger::ScopeTracer::~ScopeTracer() {
    if (!needLog) {
        return;
    }
    try {
        // The event goes to whichever appender is installed at this moment, which may differ from
        // the one that received the entry line.
        logger.log(level, sourceFile.c_str(), 0, sourceFunction.c_str(),
                   (tstrings::any() << "Exiting " << scopeName << " (entered at "
                                    << FileUtils::basename(sourceFile) << ":" << sourceLine << ")")
                       .text());
    } catch (...) {
        // A destructor must not throw; the exit line is lost.
    }
}

// previousAppender is declared before tee in the class and is therefore initialised first; tee's
// initialiser reads it, so the members must keep that order.
WithExtraLogAppender::WithExtraLogAppender(LogAppender& extra)
    : previousAppender(&Logger::defaultLogger().currentAppender()), tee(previousAppender, &extra) {
    Logger::defaultLogger().installAppender(tee);
}

WithExtraLogAppender::~WithExtraLogAppender() {
    // Puts back the saved appender without looking at the current one. If A is created before B, B
    // has saved A's tee; destroying A first would let B's destructor install a tee that no longer
    // exists.
    Logger::defaultLogger().installAppender(*previousAppender);
}
