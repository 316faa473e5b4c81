/*
 * Runs app::launch with small step functions that return or throw, and checks the result code and
 * the text that reaches standard error. A step that returns gives 0, and one that throws gives 1.
 * With OSTREL_DEBUG set to exactly "true", the output holds the entry trace, any error report, the
 * bare last-error text and the exit trace; otherwise just the last-error text appears. Each test
 * sets the variable through ScopedEnv before the launch, because launch reads it anew on each
 * call. The throw position travels from a step to the test through the shared variable thrownAt.
 */
#include "app.h"

#include <cerrno>
#include <cstring>
#include <new>
#include <stdexcept>

#include <gtest/gtest.h>

#include "ErrorHandling.h"
#include "ErrorPosition.h"
#include "Log.h"
#include "TestSupport.h"

using testing_support::CaptureStderr;
using testing_support::hideLineNumbers;
using testing_support::ScopedEnv;
using testing_support::lines;

namespace {

const char* const launcherErrorText = "Failed to find JVM in \"/opt/x/runtime\" directory.";

// Where the launch steps below threw, so that the expected report can be built.
SourceCodePos thrownAt(nullptr, nullptr, 0);

void returns() {}

void logsAndReturns() {
    LOG_TRACE("inside step " << 7);
}

void throwsLauncherError() {
    // The same position goes into the variable and the exception, so the report can later be
    // compared with the line that really threw.
    thrownAt = SOURCE_CODE_POS_HERE;
    throw makeException(launcherErrorText, thrownAt);
}

void throwsRuntimeError() {
    // The last-error text for a plain runtime_error comes from errno, so it is set directly before
    // the throw to make that text predictable.
    errno = EACCES;
    throw std::runtime_error("plain failure");
}

// Not derived from std::exception, so only a catch-all handler can take it.
struct OwnType {};

void throwsOwnType() {
    throw OwnType();
}
void throwsBadAlloc() {
    throw std::bad_alloc();
}
// std::invalid_argument derives from std::logic_error, so a handler for std::runtime_error does
// not catch it.
void throwsInvalidArgument() {
    throw std::invalid_argument("not a runtime_error");
}

// The wrapper's first line, "[TRACE] app.cpp:<N>: Entering launch"; returns N.
std::string enteredLine(const std::vector<std::string>& out) {
    const std::string prefix = "[TRACE] app.cpp:";
    const std::string suffix = ": Entering launch";
    // The size check comes before the suffix comparison, since subtracting from a shorter line
    // would wrap around. Its "<=" also rejects a line with no number between prefix and suffix. An
    // empty result means the line did not match.
    if (out.empty() || out.front().compare(0, prefix.size(), prefix) != 0 ||
        out.front().size() <= prefix.size() + suffix.size() ||
        out.front().compare(out.front().size() - suffix.size(), suffix.size(), suffix) != 0) {
        return std::string();
    }
    // Prefix and suffix take 16 and 17 characters, so "[TRACE] app.cpp:57: Entering launch", with
    // 35, leaves the two characters "57".
    return out.front().substr(prefix.size(), out.front().size() - prefix.size() - suffix.size());
}

std::string exitLine(const std::string& enteredAt) {
    return "[TRACE] app.cpp:0: Exiting launch (entered at app.cpp:" + enteredAt + ")";
}

struct Outcome {
    int result;
    std::string text;
};

// The capture starts before the launch and is read while still active. A null lastErrorAppender
// leaves the choice to launch, which then uses its default one.
Outcome runLaunch(void (*step)(), LogAppender* lastErrorAppender = nullptr) {
    CaptureStderr capture;
    const int result = app::launch(std::nothrow, step, lastErrorAppender);
    return {result, capture.text()};
}

// Records the events that reach the last-error appender and the last-error text at that time.
class RecordingAppender : public LogAppender {
public:
    void append(const LogEvent& event) override {
        events.push_back(event);
        // The text has to be read while the event is being delivered, because it is empty again
        // once launch has returned.
        lastErrors.push_back(app::lastErrorMsg());
    }
    std::vector<LogEvent> events;
    std::vector<std::string> lastErrors;
};

} // namespace

TEST(appLaunch, StepThatReturnsIsTracedFromFirstToLastLine) {
    const ScopedEnv debug("OSTREL_DEBUG", "true");
    const Outcome run = runLaunch(logsAndReturns);
    EXPECT_EQ(0, run.result);
    const std::vector<std::string> out = lines(run.text);
    const std::string enteredAt = enteredLine(out);
    // Stops here if the first line has the wrong form, as the exit line is built from this number.
    ASSERT_FALSE(enteredAt.empty()) << run.text;
    ASSERT_EQ(3u, out.size()) << run.text;
    // Inside the step only the standard appender listens: no last-error line.
    EXPECT_EQ("[TRACE] appTest.cpp:#: inside step 7", hideLineNumbers(out[1]));
    EXPECT_EQ(exitLine(enteredAt), out[2]);
}

TEST(appLaunch, LauncherErrorWithLoggingShowsReportThenBareMessage) {
    const ScopedEnv debug("OSTREL_DEBUG", "true");
    const Outcome run = runLaunch(throwsLauncherError);
    EXPECT_EQ(1, run.result);
    const std::vector<std::string> out = lines(run.text);
    const std::string enteredAt = enteredLine(out);
    ASSERT_FALSE(enteredAt.empty()) << run.text;
    ASSERT_EQ(4u, out.size()) << run.text;
    // The report names the throw position, which thrownAt recorded.
    const std::string formatted = makeMessage(std::runtime_error(launcherErrorText), thrownAt);
    // Line numbers are masked on both sides, so that edits to app.cpp do not break the comparison.
    EXPECT_EQ("[ERROR] app.cpp:#: Exception with message '" + hideLineNumbers(formatted) +
                  "' caught",
              hideLineNumbers(out[1]));
    // Masking also hides the throw line, so that number is checked separately against thrownAt.
    EXPECT_NE(std::string::npos,
              out[1].find("appTest.cpp(" + std::to_string(thrownAt.line) + ") at "))
        << out[1];
    // The last-error text carries no level, file or position, just the message given to
    // makeException.
    EXPECT_EQ(launcherErrorText, out[2]);
    EXPECT_EQ(exitLine(enteredAt), out[3]);
}

TEST(appLaunch, WithoutLoggingOnlyTheLastErrorIsShown) {
    // Only the exact text "true" switches logging on. Other case, surrounding spaces and "1" all
    // leave it off.
    struct Case {
        const char* debugValue; // nullptr: unset
    } cases[] = {{nullptr}, {""}, {"TRUE"}, {"1"}, {"true "}, {" true"}, {"false"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.debugValue ? std::string("OSTREL_DEBUG=\"") + c.debugValue + "\""
                                  : std::string("OSTREL_DEBUG unset"));
        const ScopedEnv debug = c.debugValue ? ScopedEnv("OSTREL_DEBUG", c.debugValue)
                                             : ScopedEnv("OSTREL_DEBUG");
        EXPECT_FALSE(app::isWithLogging());

        // A successful step leaves no output at all, not even the message that it logs itself.
        const Outcome success = runLaunch(logsAndReturns);
        EXPECT_EQ(0, success.result);
        EXPECT_EQ("", success.text);

        const Outcome failure = runLaunch(throwsLauncherError);
        EXPECT_EQ(1, failure.result);
        EXPECT_EQ(std::string(launcherErrorText) + "\n", failure.text);
    }
}

TEST(appLaunch, PlainRuntimeErrorShowsTheSystemErrorText) {
    {
        const ScopedEnv debug("OSTREL_DEBUG");
        const Outcome run = runLaunch(throwsRuntimeError);
        EXPECT_EQ(1, run.result);
        // The user sees the system's text for EACCES. The exception's own "plain failure" appears
        // only in the report when logging is on.
        EXPECT_EQ(std::string(std::strerror(EACCES)) + "\n", run.text);
    }
    {
        const ScopedEnv debug("OSTREL_DEBUG", "true");
        const Outcome run = runLaunch(throwsRuntimeError);
        EXPECT_EQ(1, run.result);
        const std::vector<std::string> out = lines(run.text);
        const std::string enteredAt = enteredLine(out);
        ASSERT_EQ(4u, out.size()) << run.text;
        // A plain runtime_error has no position: its text is reported bare.
        EXPECT_EQ("[ERROR] app.cpp:#: Exception with message 'plain failure' caught",
                  hideLineNumbers(out[1]));
        EXPECT_EQ(std::strerror(EACCES), out[2]);
        EXPECT_EQ(exitLine(enteredAt), out[3]);
    }
}

TEST(appLaunch, ForeignExceptionIsAnUnknownError) {
    // Whatever is not a runtime_error gets the same text. Even the what() of std::invalid_argument
    // is not shown.
    struct Case {
        const char* name;
        void (*step)();
    } cases[] = {{"own type", throwsOwnType},
                 {"std::bad_alloc", throwsBadAlloc},
                 {"std::invalid_argument", throwsInvalidArgument}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        {
            const ScopedEnv debug("OSTREL_DEBUG");
            const Outcome run = runLaunch(c.step);
            EXPECT_EQ(1, run.result);
            EXPECT_EQ("Unknown error\n", run.text);
        }
        {
            const ScopedEnv debug("OSTREL_DEBUG", "true");
            const Outcome run = runLaunch(c.step);
            EXPECT_EQ(1, run.result);
            const std::vector<std::string> out = lines(run.text);
            const std::string enteredAt = enteredLine(out);
            ASSERT_EQ(4u, out.size()) << run.text;
            EXPECT_EQ("[ERROR] app.cpp:#: Unknown exception caught", hideLineNumbers(out[1]));
            EXPECT_EQ("Unknown error", out[2]);
            EXPECT_EQ(exitLine(enteredAt), out[3]);
        }
    }
}

TEST(appLaunch, GivenLastErrorAppenderGetsOnlyTheReportWhileTheTextIsSet) {
    const ScopedEnv debug("OSTREL_DEBUG");
    RecordingAppender recorder;
    // With logging off, the given appender still gets the error report, but neither the entry nor
    // the exit trace.
    const Outcome run = runLaunch(throwsLauncherError, &recorder);
    EXPECT_EQ(1, run.result);
    // The default last-error appender is not used in its place.
    EXPECT_EQ("", run.text);
    ASSERT_EQ(1u, recorder.events.size());
    EXPECT_EQ("ERROR", recorder.events[0].levelName);
    EXPECT_EQ("app.cpp", recorder.events[0].sourceFile);
    EXPECT_EQ("launch", recorder.events[0].sourceFunction);
    EXPECT_EQ(launcherErrorText, recorder.lastErrors[0]);
    // The text is set only for the duration of the report, so a later report cannot show an old
    // error.
    EXPECT_EQ("", app::lastErrorMsg());

    // Emptied first, so that anything found after the successful step must come from that step.
    recorder.events.clear();
    EXPECT_EQ(0, app::launch(std::nothrow, returns, &recorder));
    EXPECT_TRUE(recorder.events.empty());
}

TEST(appLaunch, EachCallChoosesItsOutputAgainAndLeavesItInPlace) {
    {
        const ScopedEnv debug("OSTREL_DEBUG", "true");
        const Outcome run = runLaunch(throwsLauncherError);
        EXPECT_EQ(4u, lines(run.text).size()) << run.text;
    }
    {
        // Follows a launch with logging on, to show that this launch turns it off again and that
        // it stays off after the return.
        const ScopedEnv debug("OSTREL_DEBUG", "TRUE");
        const Outcome run = runLaunch(throwsLauncherError);
        EXPECT_EQ(std::string(launcherErrorText) + "\n", run.text);
        CaptureStderr after;
        LOG_TRACE("after the launch");
        EXPECT_EQ("", after.text());
    }
    {
        const ScopedEnv debug("OSTREL_DEBUG", "true");
        const Outcome run = runLaunch(throwsLauncherError);
        EXPECT_EQ(4u, lines(run.text).size()) << run.text;
        // The standard appender stays, without the last-error appender of the report.
        CaptureStderr after;
        LOG_TRACE("after the launch");
        // Exactly one line. A last-error appender still in place would add a second one.
        EXPECT_EQ("[TRACE] appTest.cpp:#: after the launch\n", hideLineNumbers(after.text()));
    }
}

TEST(appLaunch, LastErrorMessageIsEmptyOutsideAReport) {
    EXPECT_EQ("", app::lastErrorMsg());
    CaptureStderr capture;
    // Outside a report the default appender has no text to show, so just the line end is written.
    app::defaultLastErrorLogAppender().append(LogEvent());
    EXPECT_EQ("\n", capture.text());
}

TEST(appIsWithLogging, TrueOnlyForExactlyTrue) {
    {
        const ScopedEnv debug("OSTREL_DEBUG", "true");
        EXPECT_TRUE(app::isWithLogging());
    }
    {
        // Guards against a check that merely looks for "true" at the start of the value.
        const ScopedEnv debug("OSTREL_DEBUG", "truee");
        EXPECT_FALSE(app::isWithLogging());
    }
}
