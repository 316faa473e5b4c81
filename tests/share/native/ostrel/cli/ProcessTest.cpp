// The tool's one process runner, with /bin/sh as the program it runs.

#include "cli/Process.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>

#include <filesystem>
#include <stdexcept>

#include <gtest/gtest.h>

#include "TestSupport.h"

using testing_support::TempDir;
using testing_support::writeFile;

namespace {

TEST(ProcessTest, ReportsExitStatusAndBothStreamsApart) {
    const tool::ProcessResult result =
        tool::Process("sh")
            .args({"-c", "printf 'out\\n'; printf 'err' >&2; printf '%s|' \"$0\" \"$@\"; exit 3",
                   "a b", "", "c"})
            .run();
    EXPECT_EQ(3, result.exitStatus);
    EXPECT_EQ("out\na b||c|", result.out);
    EXPECT_EQ("err", result.err);
    EXPECT_EQ("", result.failure);
    EXPECT_FALSE(result.succeeded());
    EXPECT_EQ("exit status 3", result.status());
}

TEST(ProcessTest, ChangesEnvironmentAndWorkingDirectoryOfTheChildOnly) {
    TempDir tmp;
    const tool::ProcessResult result =
        tool::Process("sh")
            .args({"-c", "printf '%s,%s,%s' \"$OSTREL_SET\" \"${HOME-unset}\" \"$(pwd -P)\""})
            .env("OSTREL_SET", "x=y")
            .unsetEnv("HOME")
            .cwd(tmp.path())
            .run();
    ASSERT_TRUE(result.succeeded()) << result.status() << result.err;
    EXPECT_EQ("x=y,unset," + std::filesystem::canonical(tmp.path()).string(), result.out);
}

TEST(ProcessTest, KillsTheWholeGroupAtItsTimeOut) {
    // The grandchild holds the output pipe: the runner must not wait for it.
    const tool::ProcessResult result =
        tool::Process("sh").args({"-c", "sleep 30 & printf started; sleep 30"}).timeout(1).run();
    EXPECT_TRUE(result.timedOut);
    EXPECT_EQ(-1, result.exitStatus);
    EXPECT_EQ("started", result.out);
    EXPECT_EQ("timed out after 1 s", result.status());
}

TEST(ProcessTest, ReportsTheExitStatusWhenTheCallerIgnoresSigchld) {
    // An ignored SIGCHLD is inherited through exec; with it the child would be reaped unseen.
    struct sigaction ignore = {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    struct sigaction old;
    ASSERT_EQ(0, ::sigaction(SIGCHLD, &ignore, &old));
    const tool::ProcessResult result = tool::Process("sh").args({"-c", "exit 3"}).run();
    struct sigaction now;
    ::sigaction(SIGCHLD, &old, &now);
    EXPECT_EQ(3, result.exitStatus);
    EXPECT_EQ("", result.failure);
    EXPECT_EQ(SIG_IGN, now.sa_handler) << "the caller's action comes back";
}

TEST(ProcessTest, PassesOnNoDescriptorOfItsOwn) {
    // The child's standard input is /dev/null; a copy of it above 2 would be a leaked descriptor.
    struct stat null;
    ASSERT_EQ(0, ::stat("/dev/null", &null));
    std::string inherited;
    for (int fd = 3; fd < 256; ++fd) {
        struct stat info;
        const int flags = ::fcntl(fd, F_GETFD);
        if (flags >= 0 && !(flags & FD_CLOEXEC) && ::fstat(fd, &info) == 0 &&
            info.st_dev == null.st_dev && info.st_ino == null.st_ino) {
            inherited += std::to_string(fd) + " ";
        }
    }
    const tool::ProcessResult result =
        tool::Process("sh")
            .args({"-c", "f=3; while [ $f -lt 256 ]; do\n"
                         "    if [ /dev/fd/$f -ef /dev/null ]; then printf '%s ' $f; fi\n"
                         "    f=$((f + 1))\n"
                         "done"})
            .run();
    ASSERT_TRUE(result.succeeded()) << result.status() << result.err;
    EXPECT_EQ(inherited, result.out);
}

TEST(ProcessTest, SaysWhyAProgramCannotRun) {
    TempDir tmp;
    writeFile(tmp / "plain", "not a program");
    const struct {
        std::string program;
        std::string path;
        std::string failure;
    } cases[] = {
        {"ostrel-no-such-program", tmp.path(),
         "cannot run ostrel-no-such-program: not found or not executable"},
        {tmp / "plain", "", "cannot run " + (tmp / "plain") + ": not found or not executable"},
        {"sh", tmp.path(), "cannot run sh: not found or not executable"},
    };
    for (const auto& c : cases) {
        const tool::ProcessResult result = tool::Process(c.program).env("PATH", c.path).run();
        EXPECT_EQ(-1, result.exitStatus) << c.program;
        EXPECT_EQ(c.failure, result.failure) << c.program;
    }
}

TEST(ProcessTest, ReportsASignalAndQuotesItsCommandLine) {
    const tool::Process process =
        tool::Process("sh").args({"-c", "kill -9 $$", "it's"}).argv0("shell");
    EXPECT_EQ("shell -c 'kill -9 $$' 'it'\\''s'", process.commandLine());
    EXPECT_EQ("killed by signal 9", process.run().failure);
}

} // namespace

TEST(ProcessTest, RunCheckedThrowsWhatTheProgramSaid) {
    const struct {
        std::string script;
        std::string what;
        std::string message;
    } cases[] = {
        {"echo out; echo err >&2; exit 4", "",
         "sh -c 'echo out; echo err >&2; exit 4' failed "
         "(exit status 4):\nerr"},
        {"echo only out; exit 1", "the tool", "the tool failed (exit status 1):\nonly out"},
        {"exit 2", "the tool", "the tool failed (exit status 2)"},
    };
    for (const auto& c : cases) {
        try {
            tool::Process("sh").args({"-c", c.script}).runChecked(c.what);
            ADD_FAILURE() << c.script << ": no exception";
        } catch (const std::runtime_error& e) {
            EXPECT_EQ(c.message, e.what()) << c.script;
        }
    }
    EXPECT_EQ("fine\n", tool::Process("sh").args({"-c", "echo fine"}).runChecked().out);
}
