/*
 * Checks the path of a log message from the log macros and ScopeTracer through Logger to the
 * appenders that write or record it. Most tests build their own Logger around a recording or
 * throwing appender and compare the events as "level|file|line|function|message" strings. The
 * macros and WithExtraLogAppender work on the one default logger, which the whole process shares.
 * Tests that change that logger therefore have to put it back, because another test expects it to
 * start at TRACE and write to standard output.
 */
#include "Log.h"

#include <gtest/gtest.h>

#include <climits>
#include <iostream>
#include <memory>
#include <ostream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "LogCapture.h"

using testing_support::DefaultLoggerCapture;
using testing_support::describe;
using testing_support::RecordingLogAppender;

namespace {

/// Records its name in a shared list for every event, to show the order in which appenders run.
class TaggingAppender : public LogAppender {
public:
    // The list is held by reference so that several appenders can write into one sequence. It must
    // outlive them.
    TaggingAppender(std::vector<std::string>& calls, const std::string& name)
        : calls(calls), name(name) {}
    void append(const LogEvent& event) override { calls.push_back(name + ":" + event.message); }

private:
    std::vector<std::string>& calls;
    std::string name;
};

/// Throws for every event whose message starts with the given text.
class ThrowingAppender : public LogAppender {
public:
    // An empty prefix matches every message, which makes the appender throw each time.
    explicit ThrowingAppender(const std::string& prefix) : prefix(prefix) {}
    // The event is stored only after the check, so events holds just those that were accepted
    // without a throw.
    void append(const LogEvent& event) override {
        if (event.message.compare(0, prefix.size(), prefix) == 0) {
            throw std::runtime_error("appender failed");
        }
        events.push_back(event);
    }

    std::vector<LogEvent> events;

private:
    std::string prefix;
};

/// A string buffer that counts how often it is flushed.
class CountingBuf : public std::stringbuf {
public:
    int syncs = 0;

protected:
    // Flushing a std::ostream ends up here through the buffer's pubsync(), so syncs equals the
    // number of flushes.
    int sync() override {
        ++syncs;
        return std::stringbuf::sync();
    }
};

/// Counts how often it is written to a stream, to show whether a message was composed.
struct Counted {
    // Mutable because the output operator takes the object by const reference and still has to
    // count.
    mutable int writes = 0;
};

std::ostream& operator<<(std::ostream& out, const Counted& counted) {
    ++counted.writes;
    return out << "<counted>";
}

// Lets the tests pass values that have no enumerator, such as 4, which is logged as UNKNOWN.
Logger::LogLevel level(int value) {
    return static_cast<Logger::LogLevel>(value);
}

} // namespace

TEST(LogEvent, DefaultConstructedIsEmptyWithLineZero) {
    const LogEvent event;
    EXPECT_EQ("||0||", describe(event));
}

TEST(StreamLogAppender, WritesTwoLinesAndFlushes) {
    const struct {
        LogEvent event;
        std::string expected;
    } cases[] = {
        {{{}, "TRACE", "AppLauncher.cpp", 123, "createJvmLauncher", "Launcher path: /a/b"},
         "[AppLauncher.cpp:123 (createJvmLauncher)]\n\tTRACE: Launcher path: /a/b\n"},
        {{{}, "ERROR", "app.cpp", 7, "launch", ""}, "[app.cpp:7 (launch)]\n\tERROR: \n"},
        {{{}, "UNKNOWN", "", -5, "", "two\nlines"}, "[:-5 ()]\n\tUNKNOWN: two\nlines\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(describe(c.event));
        CountingBuf buffer;
        std::ostream stream(&buffer);
        StreamLogAppender appender(stream);
        appender.append(c.event);
        EXPECT_EQ(c.expected, buffer.str());
        // One flush for the whole two-line entry. Ending each line with std::endl would give 2
        // here.
        EXPECT_EQ(1, buffer.syncs);
    }
}

TEST(Logger, LogBuildsOneEventWithLevelNameAndFileName) {
    // The file name is what follows the last separator of either kind: "a/b\c" gives "c", and
    // "dir/" gives an empty name. Level numbers outside 0 to 3 must still produce an event, named
    // UNKNOWN.
    const struct {
        int level;
        const char* file;
        std::string expected;
    } cases[] = {
        {0, "src/x/Main.cpp", "TRACE|Main.cpp|9|run|m"},
        {1, "Main.cpp", "INFO|Main.cpp|9|run|m"},
        {2, "a/b/c/Name", "WARNING|Name|9|run|m"},
        {3, "a\\b\\Name.cpp", "ERROR|Name.cpp|9|run|m"},
        {4, "a/b\\c", "UNKNOWN|c|9|run|m"},
        {-1, "a\\b/c", "UNKNOWN|c|9|run|m"},
        {INT_MAX, "dir/", "UNKNOWN||9|run|m"},
        {INT_MIN, "", "UNKNOWN||9|run|m"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.level) + " " + c.file);
        RecordingLogAppender recorder;
        const Logger logger(recorder, Logger::TRACE);
        logger.log(level(c.level), c.file, 9, "run", "m");
        EXPECT_EQ(std::vector<std::string>{c.expected}, describe(recorder.events));
    }
}

TEST(Logger, LogThroughStreamAppenderGivesTheExactLines) {
    std::ostringstream out;
    StreamLogAppender appender(out);
    const Logger logger(appender, Logger::TRACE);
    logger.log(Logger::WARNING, "share/native/applauncher/JvmLauncher.cpp", 42, "addArgument",
               "Ignoring");
    // Unknown level, empty message: the second line still keeps its tab, level name, colon and
    // space.
    logger.log(level(4), "x.cpp", 1, "f", "");
    EXPECT_EQ("[JvmLauncher.cpp:42 (addArgument)]\n\tWARNING: Ignoring\n"
              "[x.cpp:1 (f)]\n\tUNKNOWN: \n",
              out.str());
}

// isLoggable compares the level with the threshold as numbers, so -1 is below TRACE and 4 is above
// ERROR.
TEST(Logger, IsLoggableFromItsLevelUpAndLogIgnoresTheLevel) {
    RecordingLogAppender recorder;
    Logger logger(recorder, Logger::WARNING);
    EXPECT_FALSE(logger.isLoggable(level(-1)));
    EXPECT_FALSE(logger.isLoggable(Logger::TRACE));
    EXPECT_FALSE(logger.isLoggable(Logger::INFO));
    EXPECT_TRUE(logger.isLoggable(Logger::WARNING));
    EXPECT_TRUE(logger.isLoggable(Logger::ERROR));
    EXPECT_TRUE(logger.isLoggable(level(4)));

    // A threshold above ERROR turns off all four named levels.
    logger.setLogLevel(level(4));
    EXPECT_FALSE(logger.isLoggable(Logger::ERROR));
    logger.setLogLevel(Logger::TRACE);
    EXPECT_TRUE(logger.isLoggable(Logger::TRACE));

    // log() does not consult the threshold; the caller has to ask isLoggable first. Here TRACE is
    // delivered although only ERROR and above are loggable.
    logger.setLogLevel(Logger::ERROR);
    logger.log(Logger::TRACE, "f.cpp", 1, "g", "still delivered");
    EXPECT_EQ(std::vector<std::string>{"TRACE|f.cpp|1|g|still delivered"},
              describe(recorder.events));
}

TEST(Logger, InstallAppenderReplacesWithoutOwning) {
    RecordingLogAppender first;
    RecordingLogAppender second;
    // The logger refers to the appenders without owning them, so they are declared first and
    // outlive it.
    Logger logger(first, Logger::TRACE);
    EXPECT_EQ(&first, &logger.currentAppender());
    logger.installAppender(second);
    EXPECT_EQ(&second, &logger.currentAppender());
    logger.log(Logger::INFO, "f", 1, "g", "m");
    EXPECT_TRUE(first.events.empty());
    EXPECT_EQ(1u, second.events.size());
}

TEST(Logger, AppenderExceptionsPropagateOutOfLog) {
    // With the empty prefix every event throws, and log() must let the exception through to its
    // caller.
    ThrowingAppender appender("");
    const Logger logger(appender, Logger::TRACE);
    EXPECT_THROW(logger.log(Logger::TRACE, "f", 1, "g", "m"), std::runtime_error);
}

TEST(DefaultLogger, IsOneLoggerAtTraceWritingToStandardOutput) {
    Logger& logger = Logger::defaultLogger();
    EXPECT_EQ(&logger, &Logger::defaultLogger());
    EXPECT_TRUE(logger.isLoggable(Logger::TRACE));

    std::ostringstream out;
    // std::cout gets another buffer for the time of one call. The old one must be back before the
    // test ends, because out is a local and std::cout would be left pointing at a destroyed
    // buffer.
    std::streambuf* const saved = std::cout.rdbuf(out.rdbuf());
    logger.log(Logger::TRACE, "dir/File.cpp", 3, "fn", "to stdout");
    std::cout.rdbuf(saved);
    EXPECT_EQ("[File.cpp:3 (fn)]\n\tTRACE: to stdout\n", out.str());
}

TEST(TeeLogAppender, PassesToFirstThenSecondSkippingNulls) {
    std::vector<std::string> calls;
    TaggingAppender a(calls, "a");
    TaggingAppender b(calls, "b");
    LogEvent event;
    event.message = "m";

    // Either side may be null, or both, in which case nothing happens. The same appender given
    // twice is called twice, as no duplicates are removed.
    const struct {
        LogAppender* first;
        LogAppender* second;
        std::vector<std::string> expected;
    } cases[] = {
        {&a, &b, {"a:m", "b:m"}}, {&b, &a, {"b:m", "a:m"}}, {nullptr, &b, {"b:m"}},
        {&a, nullptr, {"a:m"}},   {nullptr, nullptr, {}},   {&a, &a, {"a:m", "a:m"}},
    };
    for (std::size_t i = 0; i < sizeof cases / sizeof cases[0]; ++i) {
        SCOPED_TRACE(i);
        // All rows share the call list, so each one starts by emptying it.
        calls.clear();
        TeeLogAppender tee(cases[i].first, cases[i].second);
        tee.append(event);
        EXPECT_EQ(cases[i].expected, calls);
    }
}

TEST(WithExtraLogAppender, AddsExtraAfterPreviousAndRestoresInReverseOrder) {
    DefaultLoggerCapture capture;
    std::vector<std::string> calls;
    TaggingAppender base(calls, "base");
    TaggingAppender first(calls, "first");
    TaggingAppender second(calls, "second");
    Logger& logger = Logger::defaultLogger();
    logger.installAppender(base);

    // Held through std::unique_ptr so that the test can end each wrapper at a chosen point and
    // look at the logger in between.
    auto outer = std::make_unique<WithExtraLogAppender>(first);
    EXPECT_NE(&base, &logger.currentAppender());
    logger.log(Logger::ERROR, "f", 1, "g", "1");
    EXPECT_EQ((std::vector<std::string>{"base:1", "first:1"}), calls);

    calls.clear();
    // Kept to show that ending the inner wrapper brings back exactly the appender it found, not
    // base.
    LogAppender* const outerTee = &logger.currentAppender();
    auto inner = std::make_unique<WithExtraLogAppender>(second);
    logger.log(Logger::ERROR, "f", 1, "g", "2");
    EXPECT_EQ((std::vector<std::string>{"base:2", "first:2", "second:2"}), calls);

    // The wrappers nest like scopes and must end innermost first, since each puts back the
    // appender that was current when it was built.
    inner.reset();
    EXPECT_EQ(outerTee, &logger.currentAppender());
    outer.reset();
    EXPECT_EQ(&base, &logger.currentAppender());

    calls.clear();
    logger.log(Logger::ERROR, "f", 1, "g", "3");
    EXPECT_EQ(std::vector<std::string>{"base:3"}, calls);
}

TEST(ScopeTracer, LogsEntryAndExitWithLineZero) {
    const struct {
        Logger::LogLevel level;
        const char* file;
        std::vector<std::string> expected;
    } cases[] = {
        {Logger::TRACE,
         "/src/macosx/native/launcher/main.cpp",
         {"TRACE|main.cpp|17|launch|Entering step",
          "TRACE|main.cpp|0|launch|Exiting step (entered at main.cpp:17)"}},
        {Logger::INFO,
         "c:\\src\\Main.cpp",
         {"INFO|Main.cpp|17|launch|Entering step",
          "INFO|Main.cpp|0|launch|Exiting step (entered at Main.cpp:17)"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        RecordingLogAppender recorder;
        Logger logger(recorder, Logger::TRACE);
        {
            // These strings are declared before the tracer and so outlive it. Overwriting them
            // with the same length would show up in the exit message if the tracer had kept only
            // the pointers.
            std::string file = c.file;
            std::string function = "launch";
            const Logger::ScopeTracer tracer(logger, c.level, file.c_str(), 17, function.c_str(),
                                             "step");
            // The tracer keeps its own copies of the texts.
            file.assign(file.size(), 'x');
            function.assign(function.size(), 'x');
            EXPECT_EQ(1u, recorder.events.size());
        }
        EXPECT_EQ(c.expected, describe(recorder.events));
    }
}

TEST(ScopeTracer, DecidesOnceAtConstruction) {
    RecordingLogAppender recorder;
    Logger logger(recorder, Logger::WARNING);
    {
        // TRACE is below WARNING when the tracer is built, so it stays silent at exit too, even
        // though the level is lowered before the block ends.
        const Logger::ScopeTracer silent(logger, Logger::TRACE, "a/F.cpp", 5, "f", "quiet");
        logger.setLogLevel(Logger::TRACE);
    }
    EXPECT_TRUE(recorder.events.empty());

    {
        // The reverse case: the entry was logged, so the exit must follow even though the
        // threshold has risen to ERROR. Entries and exits thus stay paired.
        const Logger::ScopeTracer loud(logger, Logger::TRACE, "a/F.cpp", 6, "f", "loud");
        logger.setLogLevel(Logger::ERROR);
    }
    EXPECT_EQ((std::vector<std::string>{"TRACE|F.cpp|6|f|Entering loud",
                                        "TRACE|F.cpp|0|f|Exiting loud (entered at F.cpp:6)"}),
              describe(recorder.events));
}

TEST(ScopeTracer, ExitSwallowsAppenderFailureButEntryDoesNot) {
    // Accepts "Entering s" and throws on "Exiting s", so the failure happens inside the tracer's
    // destructor.
    ThrowingAppender exitFails("Exiting");
    Logger logger(exitFails, Logger::TRACE);
    // An exception leaving a destructor ends the program by default, so the tracer has to swallow
    // it. The inner braces make the destructor run within the checked statement.
    EXPECT_NO_THROW(
        { const Logger::ScopeTracer tracer(logger, Logger::TRACE, "F.cpp", 1, "f", "s"); });
    EXPECT_EQ(std::vector<std::string>{"TRACE|F.cpp|1|f|Entering s"}, describe(exitFails.events));

    ThrowingAppender entryFails("Entering");
    logger.installAppender(entryFails);
    // When the constructor throws, the object never exists and its destructor does not run, so no
    // exit message follows.
    EXPECT_THROW(Logger::ScopeTracer(logger, Logger::TRACE, "F.cpp", 1, "f", "s"),
                 std::runtime_error);
}

TEST(LogStatement, ComposesOnlyWhenTheLevelIsAccepted) {
    DefaultLoggerCapture capture;
    Logger& logger = Logger::defaultLogger();
    Counted counted;

    logger.setLogLevel(Logger::WARNING);
    // The streamed expression must not be evaluated when the level is refused, which
    // counted.writes shows. Code must therefore not rely on side effects inside a log statement.
    LOG_TRACE("never " << counted);
    OSTREL_LOG(Logger::INFO, "never " << counted);
    EXPECT_EQ(0, counted.writes);
    EXPECT_TRUE(capture.events().empty());

    // The line number and the log call share one line.
    // clang-format off
    const int warningLine = __LINE__; LOG_WARNING("value " << counted << " and " << 42);
    // clang-format on
    EXPECT_EQ(1, counted.writes);

    logger.setLogLevel(Logger::TRACE);
    // The line number and the log call share one line.
    // clang-format off
    const int traceLine = __LINE__; LOG_TRACE(counted);
    // clang-format on
    EXPECT_EQ(2, counted.writes);

    // TestBody is the function that GoogleTest generates from each TEST, and it is what the macro
    // sees as the current function.
    EXPECT_EQ((std::vector<std::string>{"WARNING|LogTest.cpp|" + std::to_string(warningLine) +
                                            "|TestBody|value <counted> and 42",
                                        "TRACE|LogTest.cpp|" + std::to_string(traceLine) +
                                            "|TestBody|<counted>"}),
              describe(capture.events()));
}

namespace {

// The message spans two lines and contains "<<", which the macro has to take as one argument.
void logFromNamedFunction() {
    LOG_TRACE("from "
              << "helper");
}

} // namespace

TEST(LogStatement, UsesTheBareFunctionName) {
    DefaultLoggerCapture capture;
    logFromNamedFunction();
    // An assertion rather than an expectation, because the next lines index the first event.
    ASSERT_EQ(1u, capture.events().size());
    EXPECT_EQ("logFromNamedFunction", capture.events()[0].sourceFunction);
    EXPECT_EQ("from helper", capture.events()[0].message);
}
