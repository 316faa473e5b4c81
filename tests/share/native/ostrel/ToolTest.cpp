/*
 * Runs the tool's top-level commands through runTool and compares the exit status and both output
 * streams. Help and version requests end with status 0 and leave standard error empty; wrong usage
 * ends with status 2 and leaves standard output empty. The expected usage text comes from the
 * tool's own usage(), so the tests pin where it is printed, not its wording.
 */
#include "Tool.h"

#include <gtest/gtest.h>

#include "TestSupport.h"
#include "ToolRun.h"

using testing_support::Outcome;
using testing_support::TempDir;
using testing_support::runTool;
using testing_support::writeFile;

namespace {

TEST(ToolTest, HelpListsEveryCommandOnStandardOutput) {
    for (const tool::Arguments& args : {tool::Arguments{"help"}, tool::Arguments{"--help"}}) {
        const Outcome outcome = runTool(args);
        EXPECT_EQ(0, outcome.status) << args[0];
        EXPECT_EQ(tool::usage(), outcome.out) << args[0];
        EXPECT_EQ("", outcome.err) << args[0];
    }
    for (const tool::Subcommand& command : tool::subcommands()) {
        // The two spaces in front match an indented entry of the list, so a name that merely
        // follows a single space in a sentence does not count.
        EXPECT_NE(std::string::npos, tool::usage().find(std::string("  ") + command.name))
            << command.name;
        // Each has a help of its own, help too.
        const Outcome outcome = runTool({"help", command.name});
        EXPECT_EQ(0, outcome.status) << command.name << ": " << outcome.err;
        EXPECT_EQ(0u, outcome.out.find(std::string("usage: ostrel ") + command.name))
            << outcome.out;
        EXPECT_EQ("", outcome.err) << command.name;
    }
}

TEST(ToolTest, VersionOnStandardOutput) {
    const Outcome outcome = runTool({"--version"});
    EXPECT_EQ(0, outcome.status);
    EXPECT_EQ(std::string("ostrel ") + OSTREL_VERSION + "\n", outcome.out);
    EXPECT_EQ("", outcome.err);
    // The comparison above uses the same macro on both sides and would accept an empty version;
    // this asks for at least one dot.
    EXPECT_NE(std::string::npos, std::string(OSTREL_VERSION).find('.'));
}

TEST(ToolTest, ArgumentFilesHoldTheCommandToo) {
    TempDir tmp;
    // The first line must be dropped as a comment and the second split at its space, which leaves
    // the arguments help and package.
    writeFile(tmp / "args", "# the help of one command\nhelp package\n");
    const Outcome outcome = runTool({"@" + (tmp / "args")});
    EXPECT_EQ(0, outcome.status) << outcome.err;
    EXPECT_EQ(0u, outcome.out.find("usage: ostrel package BUNDLE")) << outcome.out;
}

TEST(ToolTest, WrongUsageIsStatusTwoOnStandardError) {
    // A lone @ names no file and is looked up as a command, while @nosuch.args fails as a file
    // before any command is looked up.
    const struct {
        tool::Arguments args;
        std::string err;
    } cases[] = {
        {{}, tool::usage()},
        {{"bundel"}, "ostrel: unknown command 'bundel'\n" + tool::usage()},
        {{"help", "nosuch"}, "ostrel help: no command 'nosuch': see 'ostrel help'\n"},
        {{"@"}, "ostrel: unknown command '@'\n" + tool::usage()},
        {{"@nosuch.args"},
         "ostrel: argument file 'nosuch.args' not found (write @@nosuch.args "
         "for an argument that begins with '@')\n"},
    };
    for (const auto& c : cases) {
        const Outcome outcome = runTool(c.args);
        EXPECT_EQ(2, outcome.status) << testing::PrintToString(c.args);
        EXPECT_EQ("", outcome.out) << testing::PrintToString(c.args);
        EXPECT_EQ(c.err, outcome.err) << testing::PrintToString(c.args);
    }
}

} // namespace
