#ifndef OSTREL_LOGCAPTURE_H
#define OSTREL_LOGCAPTURE_H

#include <string>
#include <vector>

#include "Log.h"

namespace testing_support {

/// Keeps a copy of every event it is given, in order.
class RecordingLogAppender : public LogAppender {
public:
    void append(const LogEvent& event) override { events.push_back(event); }

    std::vector<LogEvent> events;
};

/// Sends the default logger's events to a RecordingLogAppender while alive, and puts back the
/// appender it found and the level TRACE (the level nothing in the launcher changes) when
/// destroyed, so that one test's logger changes never reach the next one.
class DefaultLoggerCapture {
public:
    DefaultLoggerCapture() : previous(Logger::defaultLogger().currentAppender()) {
        Logger::defaultLogger().installAppender(recorder);
    }
    ~DefaultLoggerCapture() {
        Logger::defaultLogger().installAppender(previous);
        Logger::defaultLogger().setLogLevel(Logger::TRACE);
    }
    DefaultLoggerCapture(const DefaultLoggerCapture&) = delete;
    DefaultLoggerCapture& operator=(const DefaultLoggerCapture&) = delete;

    const std::vector<LogEvent>& events() const { return recorder.events; }
    RecordingLogAppender& appender() { return recorder; }

private:
    LogAppender& previous;
    RecordingLogAppender recorder;
};

/// One event as "LEVEL|file|line|function|message", so that a whole event is compared at once.
inline std::string describe(const LogEvent& event) {
    return event.levelName + "|" + event.sourceFile + "|" + std::to_string(event.sourceLine) + "|" +
           event.sourceFunction + "|" + event.message;
}

inline std::vector<std::string> describe(const std::vector<LogEvent>& events) {
    std::vector<std::string> result;
    for (const LogEvent& event : events) {
        result.push_back(describe(event));
    }
    return result;
}

} // namespace testing_support

#endif
