// Argument files: a table of texts and the arguments they hold, which the installed JDK's own
// launcher, given the same file, must agree with; then the expansion of @FILE arguments.

#include "cli/ArgumentFile.h"

#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ChildProcess.h"
#include "Jdk.h"
#include "TestSupport.h"

using testing_support::ChildProcess;
using testing_support::ProcessResult;
using testing_support::TempDir;
using testing_support::describe;
using testing_support::jvmProcess;
using testing_support::makeDirs;
using testing_support::writeFile;

namespace {

using Strings = std::vector<std::string>;

// Checks how the text of an argument file is split into words and how the @FILE arguments of a
// command line are replaced by such words. The table rows pair a text with the words expected of
// tool::argumentFileWords; those of asJava are also given to the installed java as a file, so a
// row belongs there only if both readers agree. The later tests pass command lines to
// tool::expandArgumentFiles and compare the resulting list, or the full text of the UsageError.
struct Case {
    const char* what;
    std::string text;
    Strings words;
};

/// Read alike by `java @FILE`.
const Case asJava[] = {
    {"blanks separate",
     "one two\tthree\nfour\r\nfive\fsix  \n",
     {"one", "two", "three", "four", "five", "six"}},
    {"no text", "", {}},
    {"quotes group", "\"two words\" 'single quoted'", {"two words", "single quoted"}},
    {"parts join", "x\"y z\"w a'b'\"c\"", {"xy zw", "abc"}},
    {"empty quotes are an empty argument", "\"\" '' x", {"", "", "x"}},
    {"one quote inside the other", "'a\"b' \"c'd\"", {"a\"b", "c'd"}},
    {"escapes in quotes",
     "\"a\\tb\\nc\\rd\\fe\\\\f\\\"g\\'h\\xi\" 'x\\ty'",
     {"a\tb\nc\rd\fe\\f\"g'hxi", "x\ty"}},
    {"a backslash outside quotes is a character",
     "a\\ b c\\\\d \\\"",
     {"a\\", "b", "c\\\\d", "\\"}},
    {"a backslash before a line end continues the quote",
     "\"multi \\\n   line\" \"a\\\r\n b\"",
     {"multi line", "ab"}},
    {"blank lines after a continuation", "\"a\\\n\n\t b\"", {"ab"}},
    {"a line end closes the quote", "\"open\nline\"", {"open", "line"}},
    {"a quote open at a line end", "\"\nx", {"", "x"}},
    {"a quote open at the end", "\"unterminated", {"unterminated"}},
    {"comments", "a #c 'd'\n#only\n  # indented\r\nb", {"a", "b"}},
    {"no comment in quotes", "a\"#\"b '#'", {"a#b", "#"}},
    {"no expansion inside a file", "@inner @@x @", {"@inner", "@@x", "@"}},
    {"'@' and '=' in a word", "-Dk=@x --name=a=b", {"-Dk=@x", "--name=a=b"}},
};

/// Where java does otherwise: it drops or joins parts of an argument that a '#' ends, and the
/// argument of a quote left open at the end of the file.
const Case ownRules[] = {
    {"'#' right after a word", "a#b c\nd", {"a", "d"}},
    {"'#' right after a quote", "\"a\"#x\nb", {"a", "b"}},
    {"a lone quote at the end", "x \"", {"x", ""}},
    {"a backslash at the end in quotes", "\"a\\", {"a"}},
};

TEST(ArgumentFileTest, ReadsArgumentsAsTheJdksToolsDo) {
    // The arrays decay to pointers here and lose their lengths, so the length is chosen by
    // comparing with asJava. A third table would need its own case, or it would be walked with the
    // length of ownRules.
    for (const Case* table : {asJava, ownRules}) {
        const std::size_t count = table == asJava ? std::size(asJava) : std::size(ownRules);
        for (std::size_t i = 0; i != count; ++i) {
            EXPECT_EQ(table[i].words, tool::argumentFileWords(table[i].text, "f")) << table[i].what;
        }
    }
    try {
        // The length 3 keeps the NUL inside the string; built from the literal alone, it would
        // hold just "a".
        tool::argumentFileWords(std::string("a\0b", 3), "build.args");
        ADD_FAILURE() << "no exception";
    } catch (const tool::UsageError& e) {
        EXPECT_EQ("argument file 'build.args' holds a NUL byte, which no argument can contain",
                  std::string(e.what()));
    }
}

TEST(ArgumentFileTest, TheInstalledJavaReadsTheTableAlike) {
    const std::string jdk = testing_support::findJdk();
    if (jdk.empty()) {
        GTEST_SKIP() << "no JDK found: set JAVA_HOME or put javac on PATH";
    }
    TempDir tmp;
    // Prints each argument followed by a NUL byte, which no argument holds.
    writeFile(tmp / "P.java", "public class P { public static void main(String[] a) {"
                              " for (String s : a) System.out.print(s + '\\0'); } }");
    const ProcessResult compiled =
        jvmProcess(
            ChildProcess(jdk + "/bin/javac").args({"javac", "-d", tmp.path(), tmp / "P.java"}))
            .run();
    ASSERT_EQ(0, compiled.exitStatus) << describe(compiled);
    // ownRules is left out, since java reads those texts differently. The class path is quoted so
    // that a blank in the directory's name does not split it, and the row's text begins on a line
    // of its own after P.
    for (const Case& c : asJava) {
        // The arguments after the main class are the application's, read by the same rules.
        writeFile(tmp / "args", "-cp '" + tmp.path() + "' P\n" + c.text);
        const ProcessResult run =
            jvmProcess(ChildProcess(jdk + "/bin/java").args({"java", "@" + (tmp / "args")})).run();
        ASSERT_EQ(0, run.exitStatus) << c.what << ": " << describe(run);
        Strings words;
        // Splits the output at the NUL that P prints after an argument, the last one included. Two
        // empty arguments and x come as NUL, NUL, x, NUL: start goes 0, 1, 2, 4, so the empty ones
        // are counted too. With no arguments the output is empty and the loop does not run.
        for (std::string::size_type start = 0; start < run.out.size();) {
            const std::string::size_type end = run.out.find('\0', start);
            words.push_back(run.out.substr(start, end - start));
            start = end + 1;
        }
        EXPECT_EQ(c.words, words) << c.what;
    }
}

TEST(ArgumentFileTest, ExpandsEachAtFileOnceAndLeavesTheRestAsItIs) {
    TempDir tmp;
    writeFile(tmp / "a", "x 'y z'\n@b\n");
    writeFile(tmp / "b", "never read");
    writeFile(tmp / "ends", "--name N --\n");
    // Words from a file are not expanded again: @b stays a word although a file b lies beside "a".
    // Of a leading @@ one @ is dropped, so @@a becomes @a, while a lone @ is kept. After --
    // nothing is expanded, even when the -- came out of a file, as it does from "ends".
    const struct {
        Strings args;
        Strings expanded;
    } cases[] = {
        {{"bundle", "@" + (tmp / "a"), "w"}, {"bundle", "x", "y z", "@b", "w"}},
        {{"@@a", "@", "@@"}, {"@a", "@", "@"}},
        {{"doctor", "B.app", "--", "@" + (tmp / "a")},
         {"doctor", "B.app", "--", "@" + (tmp / "a")}},
        {{"@" + (tmp / "ends"), "@" + (tmp / "a")}, {"--name", "N", "--", "@" + (tmp / "a")}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.expanded, tool::expandArgumentFiles(c.args)) << testing::PrintToString(c.args);
    }

    makeDirs(tmp / "dir");
    writeFile(tmp / "nul", std::string("a\0", 2));
    const struct {
        std::string arg;
        std::string message;
    } refused[] = {
        {"@" + (tmp / "none"), "argument file '" + (tmp / "none") + "' not found (write @@" +
                                   (tmp / "none") + " for an argument that begins with '@')"},
        {"@" + (tmp / "dir"),
         "cannot read argument file '" + (tmp / "dir") + "': it is a directory"},
        {"@" + (tmp / "nul"),
         "argument file '" + (tmp / "nul") + "' holds a NUL byte, which no argument can contain"},
    };
    for (const auto& c : refused) {
        try {
            tool::expandArgumentFiles({"bundle", c.arg});
            ADD_FAILURE() << c.arg << ": no exception";
        } catch (const tool::UsageError& e) {
            EXPECT_EQ(c.message, std::string(e.what()));
        }
    }
}

// The files of one command line together hold no more than the limits: a file of a gigabyte,
// or of millions of short lines, is refused before it takes that much memory.
TEST(ArgumentFileTest, ArgumentFilesTogetherHoldNoMoreThanTheLimits) {
    // The third argument limits the words, but the reader goes one beyond it before it stops: with
    // 2 it returns a, b, c and leaves out d and e. The extra word tells a text that holds too many
    // from one that holds exactly 2.
    EXPECT_EQ((Strings{"a", "b", "c"}), tool::argumentFileWords("a b c d e", "f", 2));
    EXPECT_EQ((Strings{"a", "b"}), tool::argumentFileWords("a b", "f", 2));

    TempDir tmp;
    const std::string four = tmp / "four";
    const std::string two = tmp / "two";
    writeFile(four, "a b c d\n");
    writeFile(two, "e f\n");
    // The files have 8 and 4 bytes, 4 and 2 words, so limits of 12 bytes and 6 words are met
    // exactly: a total equal to the limit is accepted.
    EXPECT_EQ((Strings{"a", "b", "c", "d", "e", "f"}),
              tool::expandArgumentFiles({"@" + four, "@" + two}, {12, 6}));
    // The files use up one budget in order. Of 11 bytes the first takes 8 and leaves 3, too few
    // for the 4 of the second; of 5 words it takes 4 and leaves 1 for 2. The message names the
    // file that goes over, but gives the whole limit, not what was left.
    const struct {
        Strings args;
        tool::ArgumentFileLimits limits;
        std::string message;
    } refused[] = {
        {{"@" + four},
         {7, 6},
         "argument file '" + four +
             "' is larger than the 7 bytes that argument files may hold "
             "in all"},
        {{"@" + four, "@" + two},
         {11, 6},
         "argument file '" + two +
             "' is larger than the 11 bytes that argument "
             "files may hold in all"},
        {{"@" + four},
         {100, 3},
         "argument file '" + four +
             "' holds more than the 3 arguments that argument files "
             "may hold in all"},
        {{"@" + four, "x", "y", "@" + two},
         {100, 5},
         "argument file '" + two +
             "' holds more than the 5 arguments "
             "that argument files may hold in all"},
    };
    for (const auto& c : refused) {
        try {
            tool::expandArgumentFiles(c.args, c.limits);
            ADD_FAILURE() << testing::PrintToString(c.args) << ": no exception";
        } catch (const tool::UsageError& e) {
            EXPECT_EQ(c.message, std::string(e.what()));
        }
    }
}

} // namespace
