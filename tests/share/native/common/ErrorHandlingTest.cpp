/*
 * Checks how an error gets its text and how that text reaches the log. makeMessage puts a source
 * position before an exception's message, makeException builds a throwable that carries both the
 * bare and the prefixed text, and the report functions turn a caught error into a log event. The
 * reporting tests all go through the one default logger, so each creates a DefaultLoggerCapture
 * before it reports anything. Joining two messages is tested separately, as plain string work.
 */
#include "ErrorHandling.h"

#include <gtest/gtest.h>

#include <exception>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "Log.h"
#include "LogCapture.h"
#include "SourceCodePos.h"

using testing_support::DefaultLoggerCapture;
using testing_support::describe;

// The file name is what follows the last slash or backslash, whichever comes later: "a\b/c.cpp"
// and "a/b\c.cpp" both give "c.cpp". A path ending in a separator leaves no name, so the text
// starts at "(7)".
TEST(MakeMessage, FileNameLineFunctionAndMessage) {
    const struct {
        const char* file;
        const char* func;
        // Signed and printed as given: 0 and -12 are neither rejected nor left out.
        int line;
        std::string message;
        std::string expected;
    } cases[] = {
        {"src/x/Main", "run", 42, "boom", "Main(42) at run(): boom"},
        {"Main.cpp", "run", 1, "m", "Main.cpp(1) at run(): m"},
        {"a/b/", "run", 7, "m", "(7) at run(): m"},
        {"", "run", 7, "m", "(7) at run(): m"},
        {"C:\\src\\x\\Main.cpp", "run", 3, "m", "Main.cpp(3) at run(): m"},
        {"a\\b/c.cpp", "f", 3, "m", "c.cpp(3) at f(): m"},
        {"a/b\\c.cpp", "f", 3, "m", "c.cpp(3) at f(): m"},
        {"/a/File.cpp", "~SetLoggerAtEndOfScope", 0, "",
         "File.cpp(0) at ~SetLoggerAtEndOfScope(): "},
        {"/a/File.cpp", "f", -12, "x(): y", "File.cpp(-12) at f(): x(): y"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.expected);
        EXPECT_EQ(c.expected, makeMessage(std::runtime_error(c.message),
                                          SourceCodePos(c.file, c.func, c.line)));
    }
}

// The function is TestBody because gtest's TEST macro puts the body in a method of that name.
TEST(MakeMessage, ShowsOnlyTheLastComponentOfThisFile) {
    // Whatever directory the sources and the build lie in.
    // The line number and the position share one line.
    // clang-format off
    const int line = __LINE__; const SourceCodePos pos = SOURCE_CODE_POS_HERE;
    // clang-format on
    EXPECT_EQ("ErrorHandlingTest.cpp(" + std::to_string(line) + ") at TestBody(): m",
              makeMessage(std::runtime_error("m"), pos));
}

TEST(MakeException, ThrownErrorKeepsRawAndFormattedMessages) {
    const SourceCodePos pos("share/native/applauncher/AppLauncher.cpp", "findJvmLib", 88);
    const std::string formatted = "AppLauncher.cpp(88) at findJvmLib(): Failed to find JVM in ";

    try {
        throw makeException(tstrings::any() << "Failed to find JVM in "
                                            << "",
                            pos);
    } catch (const OstrelErrorBase& e) {
        EXPECT_STREQ("Failed to find JVM in ", e.rawMessage());
        // The cast is checked at run time, so it shows that one thrown object can be caught either
        // as OstrelErrorBase or as std::runtime_error. The ASSERT leaves the test before a null
        // result could be dereferenced.
        const auto* asRuntime = dynamic_cast<const std::runtime_error*>(&e);
        ASSERT_NE(nullptr, asRuntime);
        EXPECT_EQ(formatted, asRuntime->what());
    }

    try {
        throw makeException("Failed to launch JVM", pos);
    } catch (const std::exception& e) {
        EXPECT_STREQ("AppLauncher.cpp(88) at findJvmLib(): Failed to launch JVM", e.what());
        EXPECT_EQ(makeMessage(std::runtime_error("Failed to launch JVM"), pos), e.what());
        const auto* asBase = dynamic_cast<const OstrelErrorBase*>(&e);
        ASSERT_NE(nullptr, asBase);
        EXPECT_STREQ("Failed to launch JVM", asBase->rawMessage());
    }
}

TEST(MakeException, CopyKeepsBothTexts) {
    OstrelError<std::runtime_error> original =
        makeException(tstrings::any() << "value " << 5, SourceCodePos("x/A.cpp", "f", 2));
    const OstrelError<std::runtime_error> copy = original;
    EXPECT_STREQ("value 5", copy.rawMessage());
    EXPECT_STREQ("A.cpp(2) at f(): value 5", copy.what());
    // The temporary lives until the end of the full expression, so the pointer it returns is still
    // valid while it is compared.
    EXPECT_STREQ("", makeException("", SourceCodePos("A.cpp", "f", 2)).rawMessage());
    EXPECT_STREQ("A.cpp(2) at f(): ", makeException("", SourceCodePos("A.cpp", "f", 2)).what());
}

TEST(ReportError, LogsOneErrorEventAtTheHandlersPosition) {
    DefaultLoggerCapture capture;
    const SourceCodePos handler("/src/share/native/common/app.cpp", "launch", 30);

    reportError(handler, std::runtime_error("plain text"));
    reportError(handler, makeException("Failed to launch JVM",
                                       SourceCodePos("x\\y\\Jvm.cpp", "launch", 12)));
    reportUnknownError(handler);
    reportError(SourceCodePos("c:\\src\\Main.cpp", "~Guard", 5), std::runtime_error(""));

    // The extra parentheses keep the preprocessor from splitting the braced list into macro
    // arguments at its commas.
    EXPECT_EQ((std::vector<std::string>{
                  "ERROR|app.cpp|30|launch|Exception with message 'plain text' caught",
                  "ERROR|app.cpp|30|launch|Exception with message 'Jvm.cpp(12) at launch(): "
                  "Failed to launch JVM' caught",
                  "ERROR|app.cpp|30|launch|Unknown exception caught",
                  "ERROR|Main.cpp|5|~Guard|Exception with message '' caught",
              }),
              describe(capture.events()));
}

TEST(ReportError, ReachesTheAppenderWhateverTheLoggersLevel) {
    DefaultLoggerCapture capture;
    Logger::defaultLogger().setLogLevel(static_cast<Logger::LogLevel>(4));
    // Precondition: unless ERROR is really shut out at this level, the events below would prove
    // nothing about bypassing it.
    ASSERT_FALSE(Logger::defaultLogger().isLoggable(Logger::ERROR));

    const SourceCodePos handler("app.cpp", "launch", 30);
    reportError(handler, std::runtime_error("x"));
    reportUnknownError(handler);

    EXPECT_EQ((std::vector<std::string>{
                  "ERROR|app.cpp|30|launch|Exception with message 'x' caught",
                  "ERROR|app.cpp|30|launch|Unknown exception caught",
              }),
              describe(capture.events()));
}

TEST(ReportError, StreamAppenderShowsTheWholeLine) {
    DefaultLoggerCapture capture;
    // Declared before the appender that writes to it, so it is destroyed after it.
    std::ostringstream out;
    StreamLogAppender appender(out);
    Logger::defaultLogger().installAppender(appender);

    reportError(SourceCodePos("/a/app.cpp", "launch", 30),
                makeException("boom", SourceCodePos("/b/CfgFile.cpp", "load", 9)));
    EXPECT_EQ("[app.cpp:30 (launch)]\n"
              "\tERROR: Exception with message 'CfgFile.cpp(9) at load(): boom' caught\n",
              out.str());
}

// The first text loses trailing whitespace only, the second loses it at both ends. If either is
// then blank, the other stands alone. Otherwise a space follows a first text ending in one of . ,
// : ; ! ? and ". " follows any other ending in the table: "a\n" and "\tb c\r\n" give "a. b c". The
// NUL row needs explicit lengths, since a plain literal would stop at the NUL, which is kept and
// not trimmed.
TEST(JoinErrorMessages, Table) {
    const struct {
        std::string first;
        std::string second;
        std::string expected;
    } cases[] = {
        {"Failed to load", "File not found", "Failed to load. File not found"},
        {"Invalid value:", " 42 ", "Invalid value: 42"},
        {"Why?", "Because", "Why? Because"},
        {"Done.  ", "", "Done."},
        {"Done.  ", "   ", "Done."},
        {"", "x", "x"},
        {"   ", "x", "x"},
        {"Why?   ", "x", "Why? x"},
        {"a;", "b", "a; b"},
        {"a.", "b", "a. b"},
        {"a,", "b", "a, b"},
        {"a:", "b", "a: b"},
        {"a!", "b", "a! b"},
        {"a (detail)", "b", "a (detail). b"},
        {"a\n", "\tb c\r\n", "a. b c"},
        {" lead", "b", " lead. b"},
        {"", "", ""},
        {"a", "b ", "a. b"},
        {std::string("a\0", 2), "b", std::string("a\0. b", 5)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("\"" + c.first + "\" + \"" + c.second + "\"");
        EXPECT_EQ(c.expected, joinErrorMessages(c.first, c.second));
    }
}
