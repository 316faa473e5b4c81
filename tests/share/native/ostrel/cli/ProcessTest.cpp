// The tool's one process runner, with /bin/sh as the program it runs.

#include "cli/Process.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>

#include <filesystem>
#include <stdexcept>

#include <gtest/gtest.h>

#include "BackgroundProcess.h"
#include "TestSupport.h"
#include "cli/Interrupts.h"

using testing_support::TempDir;
using testing_support::ends;
using testing_support::isRunning;
using testing_support::pidIn;
using testing_support::readFile;
using testing_support::waitFor;
using testing_support::writeFile;

namespace {

// Runs short sh scripts through tool::Process and checks what comes back: exit status, both output
// streams, time-outs, signals, inherited descriptors and the wording of failures. Chained setters
// describe a run and run() carries it out, returning a result even when the program fails, while
// runChecked() turns a failure into an exception. Scripts leave process ids and marker files in a
// temporary directory, by which a test learns what became of the processes they started. The
// signal tests depend on the signal actions of the test process itself.
TEST(ProcessTest, ReportsExitStatusAndBothStreamsApart) {
    // The arguments after the script become $0, $1 and $2. printf repeats its format for them, so
    // "a b", "" and "c" print as "a b||c|", where the empty argument shows as nothing between two
    // bars.
    const tool::ProcessResult result =
        tool::Process("sh")
            .args({"-c", "printf 'out\\n'; printf 'err' >&2; printf '%s|' \"$0\" \"$@\"; exit 3",
                   "a b", "", "c"})
            .run();
    EXPECT_EQ(3, result.exitStatus);
    EXPECT_EQ("out\na b||c|", result.out);
    EXPECT_EQ("err", result.err);
    // The program ran and exited by itself, so failure stays empty; a nonzero status shows in
    // exitStatus, succeeded() and status() instead.
    EXPECT_EQ("", result.failure);
    EXPECT_FALSE(result.succeeded());
    EXPECT_EQ("exit status 3", result.status());
}

TEST(ProcessTest, ChangesEnvironmentAndWorkingDirectoryOfTheChildOnly) {
    TempDir tmp;
    // ${HOME-unset} gives "unset" only for a variable that is not set, so a HOME that was merely
    // emptied would fail the test. pwd -P resolves links, which is why the expected path is made
    // canonical too.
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
    TempDir tmp;
    // The grandchild holds the output pipe: the runner must not wait for it, nor leave it.
    const tool::ProcessResult result =
        tool::Process("sh")
            .args({"-c", "sleep 30 & echo $! >\"$0\"; printf started; sleep 30", tmp / "pid"})
            .timeout(1)
            .run();
    EXPECT_TRUE(result.timedOut);
    EXPECT_EQ(-1, result.exitStatus);
    EXPECT_EQ("started", result.out);
    EXPECT_EQ("timed out after 1 s", result.status());
    const long grandchild = pidIn(tmp / "pid");
    EXPECT_TRUE(ends(grandchild)) << "process " << grandchild << " outlived the time-out";

    // Killed at once with the program, what it started cannot run on for a moment either:
    // this one writes its file as soon as it sees that its parent is gone (from /proc).
    if (std::filesystem::exists("/proc/self/stat")) {
        // set -- splits the stat line into fields, of which $4 is the parent's id; it also
        // overwrites $1, so the path is saved in m first. Once the parent is gone the id changes,
        // the loop ends and the file is written.
        writeFile(tmp / "orphan.sh",
                  "m=$1; p=$PPID; echo $$ >\"$m.pid\"\n"
                  "while read -r s </proc/$$/stat && set -- $s && [ \"$4\" = \"$p\" ]\n"
                  "do :; done\n"
                  "echo ran on >\"$m\"\n");
        const tool::ProcessResult orphaned =
            tool::Process("sh")
                .args({"-c", "sh \"$0/orphan.sh\" \"$0/ran-on\" & sleep 30", tmp.path()})
                .timeout(1)
                .run();
        EXPECT_TRUE(orphaned.timedOut);
        const long orphan = pidIn(tmp / "ran-on.pid");
        // The orphan has to be gone before the file is looked for, or it could still write the
        // file after the check.
        EXPECT_TRUE(ends(orphan)) << "process " << orphan << " outlived the time-out";
        EXPECT_FALSE(std::filesystem::exists(tmp / "ran-on"))
            << "what the program started ran on after the program was killed";
    }

    // A program that closes its output and runs on is timed out all the same.
    const tool::ProcessResult silent =
        tool::Process("sh").args({"-c", "exec >/dev/null 2>&1; sleep 30"}).timeout(1).run();
    EXPECT_TRUE(silent.timedOut) << silent.status();
}

TEST(ProcessTest, EndsWithTheProgramThoughWhatItLeftRunningHoldsItsOutput) {
    TempDir tmp;
    // What the program started holds its standard output and would for 30 s: the run is over
    // when the program is, with its exit status, and takes the rest with it.
    const tool::ProcessResult result =
        tool::Process("sh")
            .args({"-c", "sleep 30 & echo $! >\"$0\"; echo done; exit 4", tmp / "pid"})
            .timeout(20)
            .run();
    // The time-out of 20 s is shorter than the sleep of 30 s: a runner that waited for the output
    // to close would report a time-out here, not status 4.
    EXPECT_FALSE(result.timedOut) << result.status();
    EXPECT_EQ(4, result.exitStatus) << result.status();
    EXPECT_EQ("done\n", result.out);
    const long grandchild = pidIn(tmp / "pid");
    EXPECT_TRUE(ends(grandchild)) << "process " << grandchild << " outlived the run";
}

TEST(ProcessTest, ASignalToTheToolReachesTheProgramsGroupAndStopsTheRun) {
    TempDir tmp;
    struct sigaction before;
    ASSERT_EQ(0, ::sigaction(SIGTERM, nullptr, &before));
    ASSERT_EQ(SIG_DFL, before.sa_handler) << "the test needs SIGTERM's default action";
    // The program's own child records the signal it gets.
    writeFile(tmp / "child.sh", "trap 'echo TERM >\"$1\"; exit 0' TERM\n"
                                "echo ready >\"$1.ready\"\n"
                                "sleep 30 &\n"
                                "wait\n");
    // The program sends SIGTERM to the tool, here this process, and waits for its child.
    const std::string program = "sh \"$0/child.sh\" \"$0/term\" &\n"
                                "while [ ! -e \"$0/term.ready\" ]; do sleep 0.01; done\n"
                                "trap 'wait; exit 0' TERM\n"
                                "kill -TERM $PPID\n"
                                "wait\n";
    // The order of the script matters. It waits for term.ready, so that the child's trap is set
    // before the signal is sent, and sets its own trap before kill. That trap waits for the child,
    // so "term" is written before the program exits. The child sleeps in the background because a
    // shell's wait is interrupted by a trapped signal, while a foreground command would delay the
    // trap.
    try {
        tool::Process("sh").args({"-c", program, tmp.path()}).timeout(60).run();
        ADD_FAILURE() << "the run was not interrupted";
    } catch (const tool::interrupts::Interrupted& e) {
        EXPECT_EQ(SIGTERM, e.signal());
        EXPECT_EQ("interrupted by SIGTERM", e.what());
    }
    EXPECT_EQ("TERM\n", readFile(tmp / "term")) << "the signal did not reach the program's child";
    struct sigaction after;
    ASSERT_EQ(0, ::sigaction(SIGTERM, nullptr, &after));
    EXPECT_EQ(SIG_DFL, after.sa_handler) << "the default action comes back";

    // Caught before a run, the signal starts nothing.
    {
        // While this object lives, SIGTERM is noted and does not end the test process, so raise()
        // returns and the next run() finds the signal and throws.
        const tool::interrupts::Scope catching;
        ::raise(SIGTERM);
        EXPECT_THROW(
            tool::Process("sh").args({"-c", "echo started >\"$0\"", tmp / "started"}).run(),
            tool::interrupts::Interrupted);
    }
    EXPECT_FALSE(std::filesystem::exists(tmp / "started"));
}

TEST(ProcessTest, SendsSigtermOnceWhenItsTimeHasComeAndKeepsWhatTheProgramDoesThen) {
    // As a JVM does on SIGTERM: it goes on for a while (writing its cache) and exits.
    const tool::ProcessResult result =
        tool::Process("sh")
            .args({"-c", "trap 'sleep 1; printf ended; exit 7' TERM; printf started;"
                         " while :; do sleep 0.1; done"})
            .terminateAfter(1)
            .timeout(20)
            .run();
    // SIGTERM comes after 1 s, and the trap needs another second to print "ended" and exit with 7.
    // Both lie well within the 20 s, so the run counts as terminated but not as timed out.
    EXPECT_TRUE(result.terminated);
    EXPECT_FALSE(result.timedOut);
    EXPECT_EQ(7, result.exitStatus);
    EXPECT_EQ("startedended", result.out);

    const tool::ProcessResult quick =
        tool::Process("sh").args({"-c", "exit 0"}).terminateAfter(5).run();
    EXPECT_FALSE(quick.terminated) << "a program that ends first is not sent SIGTERM";
    EXPECT_TRUE(quick.succeeded());

    // One that ignores SIGTERM still meets its time-out.
    const tool::ProcessResult stubborn =
        tool::Process("sh")
            .args({"-c", "trap '' TERM; while :; do sleep 0.1; done"})
            .terminateAfter(1)
            .timeout(2)
            .run();
    // The two flags do not exclude each other: SIGTERM is sent at 1 s and ignored, and the
    // time-out ends the run at 2 s.
    EXPECT_TRUE(stubborn.terminated);
    EXPECT_TRUE(stubborn.timedOut);
}

TEST(ProcessTest, ReportsTheExitStatusWhenTheCallerIgnoresSigchld) {
    // An ignored SIGCHLD is inherited through exec; with it the child would be reaped unseen.
    struct sigaction ignore = {};
    // With SIGCHLD ignored the system discards the status of an ended child, so the runner must
    // change the action for the run to learn the 3.
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    struct sigaction old;
    ASSERT_EQ(0, ::sigaction(SIGCHLD, &ignore, &old));
    const tool::ProcessResult result = tool::Process("sh").args({"-c", "exit 3"}).run();
    // The next call puts the old action back and in the same step stores in "now" the one that
    // run() left behind.
    struct sigaction now;
    ::sigaction(SIGCHLD, &old, &now);
    EXPECT_EQ(3, result.exitStatus);
    EXPECT_EQ("", result.failure);
    EXPECT_EQ(SIG_IGN, now.sa_handler) << "the caller's action comes back";
}

TEST(ProcessTest, PassesOnNoDescriptorOfItsOwn) {
    // Above 2 the child has only what this process passes on to every child it starts: no copy
    // of its /dev/null, none of its pipes.
    std::string inherited;
    // Descriptors without FD_CLOEXEC pass to any child, and the test process may have been started
    // with some. They are therefore listed first, in the format and range the script uses, and the
    // two lists must be equal.
    for (int fd = 3; fd < 256; ++fd) {
        const int flags = ::fcntl(fd, F_GETFD);
        if (flags >= 0 && !(flags & FD_CLOEXEC)) {
            inherited += std::to_string(fd) + " ";
        }
    }
    const tool::ProcessResult result =
        tool::Process("sh")
            .args({"-c", "f=3; while [ $f -lt 256 ]; do\n"
                         "    if [ -e /dev/fd/$f ]; then printf '%s ' $f; fi\n"
                         "    f=$((f + 1))\n"
                         "done\n"
                         "[ -e /dev/fd/0 ] && [ -e /dev/fd/1 ] && [ -e /dev/fd/2 ]"})
            .run();
    ASSERT_TRUE(result.succeeded()) << result.status() << result.err;
    EXPECT_EQ(inherited, result.out);
}

TEST(ProcessTest, KeepsTheLastPartOfALongOutputAndSaysHowMuchWasCut) {
    // Standard error gets 1048576 + 3 = 1048579 bytes. By default the last 65536 are kept, 65533 x
    // and "end", and 1048579 - 65536 = 983043 are cut, the number in the message below. The
    // streams are counted apart, so "out" stays whole.
    const std::string script = "head -c 1048576 /dev/zero | tr '\\0' x >&2; printf end >&2; "
                               "printf out; exit 1";
    const tool::ProcessResult result = tool::Process("sh").args({"-c", script}).run();
    EXPECT_EQ(1, result.exitStatus) << result.status();
    EXPECT_EQ(64u * 1024, result.err.size());
    EXPECT_EQ(1048576u + 3 - 64 * 1024, result.errCut);
    EXPECT_EQ(std::string(64 * 1024 - 3, 'x') + "end", result.err);
    EXPECT_EQ("out", result.out);
    EXPECT_EQ(0u, result.outCut);
    try {
        tool::Process("sh").args({"-c", script}).runChecked("the tool");
        ADD_FAILURE() << "no exception";
    } catch (const std::runtime_error& e) {
        EXPECT_EQ("the tool failed (exit status 1):\n(983043 earlier bytes cut)\n" +
                      std::string(64 * 1024 - 3, 'x') + "end",
                  std::string(e.what()));
    }
    const tool::ProcessResult whole =
        tool::Process("sh").args({"-c", script}).keepOutput(2 << 20).run();
    EXPECT_EQ(1048576u + 3, whole.err.size());
    EXPECT_EQ(0u, whole.errCut);
}

TEST(ProcessTest, SaysWhyAProgramCannotRun) {
    TempDir tmp;
    writeFile(tmp / "plain", "not a program");
    // The last row shows that the program is looked up in the PATH set for the child: sh is not
    // found there, though the test process can run it. The second row names an existing file that
    // cannot be executed, and gets the same words as a missing one.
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
    // argv0 changes the name shown, while the program run is still sh. A quote inside a quoted
    // word is written by closing the quotes, adding \' and opening them again.
    EXPECT_EQ("shell -c 'kill -9 $$' 'it'\\''s'", process.commandLine());
    EXPECT_EQ("killed by signal 9", process.run().failure);
}

} // namespace

TEST(ProcessTest, RunCheckedThrowsWhatTheProgramSaid) {
    // The message quotes standard error if there is any, else standard output, without the final
    // line end; with neither, it ends after the status. An empty "what" is replaced by the quoted
    // command line.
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
    // On success runChecked() returns the result, with the output's line end kept.
    EXPECT_EQ("fine\n", tool::Process("sh").args({"-c", "echo fine"}).runChecked().out);
}
