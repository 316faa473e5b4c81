#include "Tool.h"

#include <gtest/gtest.h>

#include "ToolRun.h"

using testing_support::Outcome;
using testing_support::runTool;

namespace {

TEST(ToolTest, HelpListsEveryCommandOnStandardOutput) {
    for (const tool::Arguments& args : {tool::Arguments{"help"}, tool::Arguments{"--help"}}) {
        const Outcome outcome = runTool(args);
        EXPECT_EQ(0, outcome.status) << args[0];
        EXPECT_EQ(tool::usage(), outcome.out) << args[0];
        EXPECT_EQ("", outcome.err) << args[0];
    }
    for (const tool::Subcommand& command : tool::subcommands()) {
        EXPECT_NE(std::string::npos, tool::usage().find(std::string("  ") + command.name))
            << command.name;
    }
}

TEST(ToolTest, WrongUsageIsStatusTwoOnStandardError) {
    const struct {
        tool::Arguments args;
        std::string err;
    } cases[] = {
        {{}, tool::usage()},
        {{"bundel"}, "ostrel: unknown command 'bundel'\n" + tool::usage()},
        {{"help", "nosuch"}, "ostrel help: no command 'nosuch': see 'ostrel help'\n"},
    };
    for (const auto& c : cases) {
        const Outcome outcome = runTool(c.args);
        EXPECT_EQ(2, outcome.status) << testing::PrintToString(c.args);
        EXPECT_EQ("", outcome.out) << testing::PrintToString(c.args);
        EXPECT_EQ(c.err, outcome.err) << testing::PrintToString(c.args);
    }
}

} // namespace
