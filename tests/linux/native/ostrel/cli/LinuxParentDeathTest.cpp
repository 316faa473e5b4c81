// A program that the tool runs dies with the tool, even when the tool is killed by SIGKILL,
// which it cannot see coming: on Linux the runner asks the kernel for it.

#include "cli/Process.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include <gtest/gtest.h>

#include "BackgroundProcess.h"
#include "TestSupport.h"

using testing_support::TempDir;
using testing_support::isRunning;
using testing_support::readFile;
using testing_support::waitFor;

namespace {

TEST(LinuxParentDeathTest, AProgramEndsWithTheToolThatRunsItWhenTheToolIsKilled) {
    TempDir tmp;
    const std::string pidFile = tmp / "pid";
    // The tool: a copy of this process that runs a program and is then killed.
    const pid_t tool = ::fork();
    ASSERT_LE(0, tool);
    if (tool == 0) {
        tool::Process("sh").args({"-c", "echo $$ >\"$0\"; exec sleep 30", pidFile}).run();
        ::_exit(0);
    }
    ASSERT_TRUE(waitFor([&] {
        const std::string text = readFile(pidFile);
        return !text.empty() && text.back() == '\n';
    })) << "the program did not start";
    const long program = std::stol(readFile(pidFile));
    ASSERT_TRUE(isRunning(program));

    ::kill(tool, SIGKILL);
    int status;
    ASSERT_EQ(tool, ::waitpid(tool, &status, 0));
    const bool ended = waitFor([&] { return !isRunning(program); }, 10);
    if (!ended) {
        ::kill(static_cast<pid_t>(program), SIGKILL);
    }
    EXPECT_TRUE(ended) << "process " << program << " outlived the tool that ran it";
}

} // namespace
