// `ostrel bundle` stopped by a signal in each of its steps, killed, raced, and refused by the
// system (as an unprivileged user, on a full disk, by a broken link): whatever happens, it leaves
// nothing behind but a complete bundle, and an existing bundle it replaces is never missing.

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "BackgroundProcess.h"
#include "BundleFixture.h"
#include "ChildProcess.h"
#include "ClassBytes.h"
#include "JarWriter.h"
#include "TestSupport.h"
#include "Unprivileged.h"
#include "bundle/Bundle.h"
#include "bundle/BundleOptions.h"
#include "cli/Interrupts.h"
#include "cli/PathExchange.h"
#include "runtime/RuntimeCache.h"

namespace {

using namespace bundle_fixture;
using testing_support::BackgroundProcess;
using testing_support::ChildProcess;
using testing_support::ProcessResult;
using testing_support::describe;
using testing_support::describeStatus;
using testing_support::ends;
using testing_support::isRunning;
using testing_support::pidIn;
using testing_support::lines;
using testing_support::readFile;
using testing_support::waitFor;

/// A tool that runs until it is stopped: it records its process id in NAME.pid, starts a child
/// of its own that records its id in NAME.child, and waits for it.
std::string waitingTool(const TempDir& tmp, const std::string& name) {
    // $$ is the id of the script's shell and $! that of the sleep it put in the background.
    // NAME.child is created last, so once it exists NAME.pid is complete. The sleep of 30 seconds
    // also bounds how long a process that a failed test leaves behind can run.
    return "echo $$ >\"" + (tmp / (name + ".pid")) + "\"\nsleep 30 &\necho $! >\"" +
           (tmp / (name + ".child")) + "\"\nwait\n";
}

/// A jlink that links a runtime of release 25 at once.
const std::string workingJlink = linkedRuntime("25.0.1");

/// The directory in which the run of this process id fills an entry of the cache of runtimes,
/// once it is there; else a path that is not.
std::string fillOf(long pid) {
    const std::string cache = tool::RuntimeCache::userDirectory();
    std::error_code error;
    for (fs::directory_iterator it(cache, error), end; !error && it != end; it.increment(error)) {
        const std::string name = it->path().filename().string();
        const std::string suffix = "-" + std::to_string(pid);
        if (name.compare(0, 6, ".fill-") == 0 && name.size() > suffix.size() &&
            name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0) {
            return it->path().string();
        }
    }
    return cache + "/.fill-of-" + std::to_string(pid) + "-not-yet";
}

std::string stagingOf(const Bundle& t, long pid) {
    // The staging directory carries the id of the run that owns it: process 4711 works in
    // out/.Hello.app.partial-4711. The leading dot hides it from a plain listing, but entries()
    // reports it.
    return t.tmp / ("out/.Hello.app.partial-" + std::to_string(pid));
}

Strings toolCommand(const Strings& options) {
    Strings argv = {OSTREL_TOOL, "bundle"};
    argv.insert(argv.end(), options.begin(), options.end());
    return argv;
}

/// Where a run is when the signal comes.
struct Phase {
    const char* what;
    /// Writes the stand-ins for it; the options to add.
    std::function<Strings(Bundle&)> prepare;
    /// The path whose appearance shows that a run of this process id is there, asked again
    /// until it appears.
    std::function<std::string(const Bundle&, long)> ready;
    /// The stand-in that runs meanwhile; empty when none does.
    std::string stoppedTool;
};

TEST_F(Bundle, ASignalInAnyStepEndsTheToolByItAndLeavesNothingRunningOrWritten) {
    const Phase phases[] = {
        {"copying the application",
         [](Bundle& t) {
             // Enough files that the copy is still going when the signal comes.
             for (int i = 0; i != 5000; ++i) {
                 writeFile(t.tmp / ("many/f" + std::to_string(i) + ".class"), "class bytes");
             }
             writeScript(t.runtime() + "/bin/jdeps", waitingTool(t.tmp, "jdeps"));
             writeScript(t.runtime() + "/bin/jlink", workingJlink);
             return Strings{"--input", t.tmp / "many"};
         },
         [](const Bundle& t, long pid) {
             return stagingOf(t, pid) + "/Hello.app/Contents/app/many";
         },
         ""},
        {"jdeps",
         [](Bundle& t) {
             writeScript(t.runtime() + "/bin/jdeps", waitingTool(t.tmp, "jdeps"));
             writeScript(t.runtime() + "/bin/jlink", workingJlink);
             return Strings{};
         },
         [](const Bundle& t, long) { return t.tmp / "jdeps.child"; }, "jdeps"},
        {"jlink",
         [](Bundle& t) {
             writeScript(t.runtime() + "/bin/jdeps", "echo java.base\n");
             writeScript(t.runtime() + "/bin/jlink", waitingTool(t.tmp, "jlink"));
             return Strings{};
         },
         [](const Bundle& t, long) { return t.tmp / "jlink.child"; }, "jlink"},
        {"keeping the runtime in the cache",
         [](Bundle& t) {
             writeScript(t.runtime() + "/bin/jdeps", "echo java.base\n");
             // Enough files that the runtime is still being kept when the signal comes.
             writeScript(t.runtime() + "/bin/jlink",
                         workingJlink + "mkdir \"$2/lib/many\" && cd \"$2/lib/many\" &&\n"
                                        "i=0; while [ $i -lt 3000 ]; do echo $i >f$i; "
                                        "i=$((i + 1)); done\n");
             return Strings{};
         },
         [](const Bundle&, long pid) { return fillOf(pid); }, ""},
        {"the training run",
         [](Bundle& t) {
             writeScript(t.runtime() + "/bin/jdeps", "echo java.base\n");
             writeScript(t.runtime() + "/bin/jlink", workingJlink);
             writeFile(t.runtime() + "/release", "JAVA_VERSION=\"25.0.1\"\n");
             writeScript(t.launcher(), waitingTool(t.tmp, "training"));
             // A directory of jars: the runtime caches no class directory's classes.
             fs::remove_all(t.tmp / "classes");
             testing_support::writeJar(t.tmp / "classes/hello.jar",
                                       {{"Hello.class", testing_support::classBytes(61)}});
             return Strings{"--startup-cache"};
         },
         [](const Bundle& t, long) { return t.tmp / "training.child"; }, "training"},
    };
    for (const Phase& phase : phases) {
        const Strings options = with(complete(), phase.prepare(*this));
        for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
            const std::string name = tool::interrupts::nameOf(signal);
            SCOPED_TRACE(std::string(phase.what) + ", " + name);
            for (const char* file : {"jdeps.pid", "jdeps.child", "jlink.pid", "jlink.child",
                                     "training.pid", "training.child"}) {
                fs::remove(tmp / file);
            }
            BackgroundProcess ostrel(toolCommand(options), tmp.path());
            ASSERT_TRUE(waitFor([&] { return fs::exists(phase.ready(*this, ostrel.pid())); }))
                << ostrel.err();
            ostrel.signal(signal);
            const int status = ostrel.wait();

            EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal)
                << describeStatus(status) << ": " << ostrel.err();
            const Strings err = lines(ostrel.err());
            EXPECT_EQ("ostrel bundle: interrupted by " + name, err.empty() ? "" : err.back());
            EXPECT_EQ("", ostrel.out());
            EXPECT_EQ(Strings{}, entries(tmp / "out")) << "the staging directory is left";
            const std::string cache = tool::RuntimeCache::userDirectory();
            for (const std::string& name : fs::exists(cache) ? entries(cache) : Strings{}) {
                EXPECT_NE(0u, name.find(".fill-")) << "a part of an entry is left: " << name;
            }
            if (phase.stoppedTool.empty()) {
                EXPECT_FALSE(fs::exists(tmp / "jdeps.pid")) << "the signal came after the copy";
                continue;
            }
            const long stopped = pidIn(tmp / (phase.stoppedTool + ".pid"));
            const long child = pidIn(tmp / (phase.stoppedTool + ".child"));
            EXPECT_TRUE(ends(stopped)) << phase.stoppedTool << " runs on";
            EXPECT_TRUE(ends(child)) << "the child of " << phase.stoppedTool << " runs on";
        }
    }
}

TEST_F(Bundle, ASignalOutsideAnyProgramsRunIsNoticedAtTheNextStep) {
    // As one that comes while files are copied: no program runs to pass it on to.
    const tool::BundleOptions options = tool::BundleOptions::parse(complete());
    std::ostringstream progress;
    // raise returns only after the handler has run in this thread, so the signal is already
    // recorded when the step returns normally. The step itself throws nothing: the exception has
    // to come from the build's own check afterwards.
    const tool::BundleStep signalled = [](tool::BundleBuild&) { ::raise(SIGINT); };
    try {
        tool::buildBundle(options, progress, {signalled});
        ADD_FAILURE() << "the bundle was built";
    } catch (const tool::interrupts::Interrupted& e) {
        EXPECT_EQ(SIGINT, e.signal());
    }
    EXPECT_EQ(Strings{}, entries(tmp / "out"));
    // With a null new action, sigaction only reads the present one. A handler left installed here
    // would keep a later Ctrl-C from ending the process in the default way.
    struct sigaction now;
    ASSERT_EQ(0, ::sigaction(SIGINT, nullptr, &now));
    EXPECT_EQ(SIG_DFL, now.sa_handler) << "the default action comes back";

    // The copy itself stops at once.
    {
        // The scope must be open before the signal is raised, since the default action of SIGTERM
        // would end the whole test process. The interruption is then already pending when
        // buildBundle starts.
        const tool::interrupts::Scope catching;
        ::raise(SIGTERM);
        EXPECT_THROW(tool::buildBundle(options, progress), tool::interrupts::Interrupted);
    }
    EXPECT_EQ(Strings{}, entries(tmp / "out"));
}

TEST_F(Bundle, AReaderThatGoesAwayEndsTheToolAsASignalDoesAndLeavesNothing) {
    // As in `ostrel bundle ... 2>&1 | head -c 20`: the first progress line after jlink meets a
    // pipe whose reader has gone.
    writeScript(runtime() + "/bin/jdeps", "echo java.base\n");
    writeScript(runtime() + "/bin/jlink", "echo $$ >\"" + (tmp / "jlink.pid") +
                                              "\"\nwhile [ ! -e \"" + (tmp / "go") +
                                              "\" ]; do sleep 0.01; done\n" + workingJlink);
    const std::string fifo = tmp / "progress";
    ASSERT_EQ(0, ::mkfifo(fifo.c_str(), 0600));
    Strings argv = {"/bin/sh", "-c", "exec \"$@\" 2>\"$0\"", fifo};
    const Strings command = toolCommand(complete());
    argv.insert(argv.end(), command.begin(), command.end());
    const int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_LE(0, reader);
    BackgroundProcess ostrel(argv, tmp.path());
    ASSERT_LT(0, pidIn(tmp / "jlink.pid"));
    ::close(reader);
    writeFile(tmp / "go", "");
    const int status = ostrel.wait();
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGPIPE) << describeStatus(status);
    EXPECT_EQ("", ostrel.out());
    EXPECT_EQ(Strings{}, entries(tmp / "out")) << "the staging directory is left";
}

TEST_F(Bundle, ALaterRunRemovesWhatAKilledRunLeftAndNeverWhatALiveRunHas) {
    writeScript(runtime() + "/bin/jdeps", "echo java.base\n");
    writeScript(runtime() + "/bin/jlink", "echo $$ >\"" + (tmp / "jlink.pid") + "\"\nsleep 30\n");
    long killedRun;
    {
        BackgroundProcess ostrel(toolCommand(complete()), tmp.path());
        killedRun = ostrel.pid();
        const long jlink = pidIn(tmp / "jlink.pid");
        ASSERT_LT(0, jlink) << ostrel.err();
        ostrel.signal(SIGKILL);
        ostrel.wait();
        ::kill(static_cast<pid_t>(jlink), SIGKILL); // where nothing ends it with the tool
    }
    const std::string left = ".Hello.app.partial-" + std::to_string(killedRun);
    ASSERT_EQ(Strings{left}, entries(tmp / "out")) << "no handler runs on SIGKILL";
    // A run that still works beside it: this test's own process.
    const std::string live = ".Other.app.partial-" + std::to_string(::getpid());
    makeDirs(tmp / ("out/" + live + "/Other.app"));

    writeScript(runtime() + "/bin/jlink", workingJlink);
    const Strings argv = toolCommand(complete());
    const ProcessResult next = ChildProcess(OSTREL_TOOL).args(argv).run();
    ASSERT_EQ(0, next.exitStatus) << describe(next);
    EXPECT_EQ(0u,
              next.err.find(runtimeLine() + checkedLine() + "removing " + (tmp / ("out/" + left)) +
                            ", left by a run of ostrel that was killed\n"))
        << next.err;
    EXPECT_EQ((Strings{live, "Hello.app"}), entries(tmp / "out"));
}

TEST_F(Bundle, ForceReplacesTheBundleWithoutAMomentWhenItIsMissing) {
    {
        // Only a system that can swap two paths in one step can keep this promise.
        makeDirs(tmp / "a");
        makeDirs(tmp / "b");
        std::string reason;
        // A trial swap in the same temporary directory asks the very file system that the bundle
        // will be on. Only Unsupported skips the test; another failure lets it go on.
        if (tool::exchangePaths(tmp / "a", tmp / "b", reason) == tool::Exchange::Unsupported) {
            GTEST_SKIP() << "this file system cannot swap two paths in one step: " << reason;
        }
    }
    // The bundle has to exist before the observer starts, or its first looks would count as
    // missing.
    ASSERT_EQ(0, run(complete()).status);
    std::atomic<bool> done{false};
    std::atomic<long> looks{0};
    std::atomic<long> missing{0};
    std::thread observer([&] {
        const std::string path = bundle();
        // The loop does not pause between looks, which gives it the best chance to hit a short gap
        // between removing the old bundle and placing the new one.
        while (!done) {
            struct stat info;
            if (::lstat(path.c_str(), &info) != 0) {
                ++missing;
            }
            ++looks;
        }
    });
    for (int i = 0; i != 100; ++i) {
        const Outcome outcome = run(with(complete(), {"--force"}));
        if (outcome.status != 0) {
            // An ASSERT would return from the test here and destroy a thread that is still
            // joinable, which calls std::terminate. Recording the failure and leaving the loop
            // reaches the join below.
            ADD_FAILURE() << outcome.err;
            break;
        }
    }
    done = true;
    observer.join();
    EXPECT_EQ(0, missing) << "Hello.app was missing at " << missing << " of " << looks << " looks";
    EXPECT_EQ(Strings{"Hello.app"}, entries(tmp / "out"));
}

TEST_F(Bundle, ALinkToNothingInAnInputIsNamedItself) {
    fs::create_symlink(tmp / "nowhere", tmp / "classes/Gone.class");
    const Outcome outcome = run(complete());
    EXPECT_EQ(1, outcome.status);
    EXPECT_EQ(runtimeLine() + checkedLine() +
                  "copying the launcher and 1 application file\n"
                  "ostrel bundle: cannot copy \"" +
                  (tmp / "classes/Gone.class") + "\": a link to nothing (\"" + (tmp / "nowhere") +
                  "\")\n",
              outcome.err);
    EXPECT_EQ(Strings{}, entries(tmp / "out"));
}

/// Whether a test may mount a small file system where only its child sees it; else why not.
std::string noPrivateMounts() {
    if (::geteuid() != 0 || ::access("/usr/bin/unshare", X_OK) != 0 ||
        ChildProcess("/usr/bin/unshare").args({"unshare", "-m", "true"}).run().exitStatus != 0) {
        return "a small file system of its own needs root and unshare -m";
    }
    return "";
}

TEST_F(Bundle, AFullDiskIsReportedAsOne) {
    // A file system of 1 MiB of its own, mounted where only this run sees it.
    const std::string unavailable = noPrivateMounts();
    if (!unavailable.empty()) {
        GTEST_SKIP() << unavailable;
    }
    writeFile(tmp / "big.jar", std::string(2 << 20, 'x'));
    Strings argv = {"unshare",
                    "-m",
                    "sh",
                    "-c",
                    "mount -t tmpfs -o size=1m ostrel-test \"$0\" || exit 99\n"
                    "\"$@\"; echo \"status $?, left: $(ls -A \"$0\")\"",
                    tmp / "out"};
    const Strings command = toolCommand(with(complete(), {"--input", tmp / "big.jar"}));
    argv.insert(argv.end(), command.begin(), command.end());
    const ProcessResult result = ChildProcess("/usr/bin/unshare").args(argv).run();
    ASSERT_EQ(0, result.exitStatus) << describe(result);
    EXPECT_EQ("status 1, left: \n", result.out);
    const Strings err = lines(result.err);
    EXPECT_EQ("ostrel bundle: cannot copy \"" + (tmp / "big.jar") + "\": No space left on device",
              err.empty() ? "" : err.back());
}

/// The tool with options, run with a file system of 1 MiB mounted at mount, where only this run
/// sees it, and the user's cache directory at cacheHome; its output ends with "status N, left:
/// NAMES", NAMES being what the file system then holds at path (relative to mount).
ProcessResult onSmallDisk(const std::string& mount, const std::string& path,
                          const std::string& cacheHome, const Strings& options) {
    // $0 is the mount, then the cache home and the path, then the tool's command line.
    Strings argv = {"unshare",
                    "-m",
                    "sh",
                    "-c",
                    "mount -t tmpfs -o size=1m ostrel-test \"$0\" || exit 99\n"
                    "cache=$1 left=$2; shift 2\n"
                    "mkdir -p \"$0/$left\"; XDG_CACHE_HOME=\"$cache\" \"$@\"\n"
                    "echo \"status $?, left: $(ls -A \"$0/$left\")\"",
                    mount,
                    cacheHome,
                    path};
    const Strings command = toolCommand(options);
    argv.insert(argv.end(), command.begin(), command.end());
    return ChildProcess("/usr/bin/unshare").args(argv).run();
}

/// A jlink that links a runtime of release 25 with a file of 2 MiB, more than a small disk holds.
const std::string largeJlink =
    linkedRuntime("25.0.1") + "head -c 2097152 /dev/zero >\"$2/lib/large\"\n";

TEST_F(Bundle, AFullDiskInTheCacheOfRuntimesFailsNothingAndLeavesNoPartOfAnEntry) {
    const std::string unavailable = noPrivateMounts();
    if (!unavailable.empty()) {
        GTEST_SKIP() << unavailable;
    }
    writeScript(runtime() + "/bin/jdeps", "echo java.base\n");
    writeScript(runtime() + "/bin/jlink", largeJlink);
    makeDirs(tmp / "cache");
    const ProcessResult result =
        onSmallDisk(tmp / "cache", "ostrel/runtimes", tmp / "cache", complete());
    ASSERT_EQ(0, result.exitStatus) << describe(result);
    EXPECT_EQ(tmp / "out/Hello.app\nstatus 0, left: \n", result.out);
    const std::string warning = "warning: the runtime is not kept in the cache " +
                                (tmp / "cache/ostrel/runtimes") + ": cannot copy \"";
    EXPECT_NE(std::string::npos, result.err.find(warning)) << result.err;
    EXPECT_NE(std::string::npos,
              result.err.find("/Contents/runtime/Contents/Home/lib/large\": No space left on "
                              "device\n"))
        << result.err;
    EXPECT_EQ(Strings{"Hello.app"}, entries(tmp / "out"));
    EXPECT_EQ(2u << 20, fs::file_size(home() + "/lib/large"));
}

TEST_F(Bundle, AFullDiskWhileTheRuntimeIsCopiedFromTheCacheIsReportedAsOne) {
    const std::string unavailable = noPrivateMounts();
    if (!unavailable.empty()) {
        GTEST_SKIP() << unavailable;
    }
    writeScript(runtime() + "/bin/jdeps", "echo java.base\n");
    writeScript(runtime() + "/bin/jlink", largeJlink);
    {
        const testing_support::ScopedEnv cacheHome("XDG_CACHE_HOME", tmp / "cache");
        const testing_support::ScopedEnv home("HOME", tmp / "cache");
        const Outcome filled = run(withValue(complete(), "--dest", tmp / "first"));
        ASSERT_EQ(0, filled.status) << filled.err;
    }
    const Strings entry = entries(tmp / "cache/ostrel/runtimes");
    ASSERT_EQ(1u, entry.size());
    const ProcessResult result = onSmallDisk(tmp / "out", "", tmp / "cache", complete());
    ASSERT_EQ(0, result.exitStatus) << describe(result);
    EXPECT_EQ("status 1, left: \n", result.out);
    const Strings err = lines(result.err);
    ASSERT_LE(2u, err.size());
    EXPECT_EQ("copying a runtime of java.base from the cache", err[err.size() - 2]);
    EXPECT_EQ("ostrel bundle: cannot copy \"" +
                  (tmp / ("cache/ostrel/runtimes/" + entry[0] + "/home/lib/large")) +
                  "\": No space left on device",
              err.back());
    EXPECT_EQ(entry, entries(tmp / "cache/ostrel/runtimes")) << "the entry is sound";
}

TEST_F(Bundle, TwoRunsThatLinkOneRuntimeAtOnceBothBundleItAndKeepOneEntry) {
    // Each jlink waits until both runs have reached it.
    writeScript(runtime() + "/bin/jdeps", "echo java.base\n");
    writeScript(runtime() + "/bin/jlink", "touch \"" + (tmp / "linking.") + "$$\"\n" +
                                              "while [ $(ls \"" + tmp.path() +
                                              "\" | grep -c '^linking[.]') -lt 2 ]; do sleep "
                                              "0.01; done\n" +
                                              largeJlink);
    // Both: macOS keeps caches below HOME whatever XDG_CACHE_HOME says.
    const std::map<std::string, std::string> env = {{"XDG_CACHE_HOME", tmp / "cache"},
                                                    {"HOME", tmp / "cache"}};
    BackgroundProcess first(toolCommand(withValue(complete(), "--dest", tmp / "out/a")), tmp.path(),
                            env);
    BackgroundProcess second(toolCommand(withValue(complete(), "--dest", tmp / "out/b")),
                             tmp.path(), env);
    for (BackgroundProcess* run : {&first, &second}) {
        const int status = run->wait();
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
            << describeStatus(status) << ": " << run->err();
        EXPECT_NE(std::string::npos, run->err().find("linking a runtime of java.base with jlink"));
        EXPECT_EQ(std::string::npos, run->err().find("warning")) << run->err();
    }
    for (const char* dest : {"out/a", "out/b"}) {
        EXPECT_EQ(2u << 20,
                  fs::file_size(tmp / (std::string(dest) +
                                       "/Hello.app/Contents/runtime/Contents/Home/lib/large")));
    }
    const testing_support::ScopedEnv cacheHome("XDG_CACHE_HOME", tmp / "cache");
    const testing_support::ScopedEnv home("HOME", tmp / "cache");
    EXPECT_EQ(1u, entries(tool::RuntimeCache::userDirectory()).size())
        << "no fill is left, and one entry is kept";
    const Outcome third = run(withValue(complete(), "--dest", tmp / "out/c"));
    EXPECT_NE(std::string::npos, third.err.find("copying a runtime of java.base from the cache"))
        << third.err;
}

/// The same stand-ins, and the tool run as an unprivileged user, for whom modes count.
class UnprivilegedBundle : public Bundle {
protected:
    void SetUp() override {
        user = testing_support::unprivileged();
        if (!user.unavailable.empty()) {
            // This returns before the base fixture is set up, and the test body is not run either.
            GTEST_SKIP() << user.unavailable;
        }
        Bundle::SetUp();
        // It reaches the stand-ins and the tool, and may write the destination only.
        fs::permissions(tmp.path(), fs::perms(0755));
        makeDirs(tmp / "bin");
        // The user must be able to enter each directory on the way to the tool; with a copy in tmp
        // that no longer depends on where the build tree lies.
        fs::copy_file(OSTREL_TOOL, tmp / "bin/ostrel");
        user.own(tmp / "out");
    }

    ProcessResult runAsUser(const Strings& options) const {
        Strings argv = {tmp / "bin/ostrel", "bundle"};
        argv.insert(argv.end(), options.begin(), options.end());
        const Strings command = user.command(argv);
        return ChildProcess(command.front()).args(command).run();
    }

    /// Gives every directory under path (path too) and every file these modes.
    static void setModes(const std::string& path, fs::perms dirs, fs::perms files) {
        // Entries are changed while the walk is under way, so the directory mode must keep read
        // and search permission or an unprivileged walk could not descend. The iterator does not
        // report path itself, which is why that follows at the end.
        for (const fs::directory_entry& entry : fs::recursive_directory_iterator(path)) {
            // fs::permissions follows a link and would change its target, which may lie outside
            // the tree.
            if (!entry.is_symlink()) {
                fs::permissions(entry.path(), entry.is_directory() ? dirs : files);
            }
        }
        fs::permissions(path, dirs);
    }

    static unsigned modeOf(const std::string& path) {
        return static_cast<unsigned>(fs::status(path).permissions());
    }

    testing_support::Unprivileged user;
};

TEST_F(UnprivilegedBundle, CopiesAReadOnlyTreeAndTheCopyStaysTheOwners) {
    // As package stores leave their trees: directories 555, files 444.
    writeFile(tmp / "store/app/com/example/Main.class", "main");
    writeFile(tmp / "store/app/resources.txt", "text");
    // Creating a file needs write permission on its directory, so a copy that took over 0555
    // before it was filled would fail for this user.
    setModes(tmp / "store", fs::perms(0555), fs::perms(0444));
    const ProcessResult result =
        runAsUser(withValue(withValue(complete(), "--input", tmp / "store/app"), "--main-class",
                            "com.example.Main"));
    ASSERT_EQ(0, result.exitStatus) << describe(result);
    const std::string copy = bundle() + "/Contents/app/app";
    EXPECT_EQ("main", readFile(copy + "/com/example/Main.class"));
    // The copy gains write permission for its owner: 0555 becomes 0755, and 0444 becomes 0644.
    EXPECT_EQ(0755u, modeOf(copy + "/com/example"));
    EXPECT_EQ(0644u, modeOf(copy + "/resources.txt"));
    EXPECT_EQ(Strings{"Hello.app"}, entries(tmp / "out"));
}

TEST_F(UnprivilegedBundle, AnInputItCannotReadFailsWithOneLineAndLeavesNothing) {
    writeFile(tmp / "locked/Secret.class", "secret");
    writeFile(tmp / "locked.jar", "jar");
    fs::permissions(tmp / "locked", fs::perms::none);
    fs::permissions(tmp / "locked.jar", fs::perms::none);
    for (const std::string input : {"locked", "locked.jar"}) {
        SCOPED_TRACE(input);
        const ProcessResult result = runAsUser(withValue(complete(), "--input", tmp / input));
        EXPECT_EQ(1, result.exitStatus) << describe(result);
        const Strings err = lines(result.err);
        EXPECT_EQ("ostrel bundle: cannot read \"" + (tmp / input) + "\": Permission denied",
                  err.empty() ? "" : err.back());
        EXPECT_EQ(Strings{}, entries(tmp / "out"));
    }
}

TEST_F(UnprivilegedBundle, ForceReplacesABundleWithReadOnlyPartsAndLeavesNothingElse) {
    ASSERT_EQ(0, runAsUser(complete()).exitStatus);
    setModes(bundle() + "/Contents/app", fs::perms(0555), fs::perms(0444));
    setModes(home() + "/lib", fs::perms(0555), fs::perms(0444));
    writeFile(tmp / "classes/Hello.class", "new class bytes");
    const ProcessResult forced = runAsUser(with(complete(), {"--force"}));
    ASSERT_EQ(0, forced.exitStatus) << describe(forced);
    EXPECT_EQ(runtimeLine() + checkedLine() +
                  "copying the launcher and 1 application file\ncopying the runtime " +
                  fs::canonical(runtime()).string() + "\n" + notStarted(),
              forced.err);
    EXPECT_EQ("new class bytes", readFile(bundle() + "/Contents/app/classes/Hello.class"));
    EXPECT_EQ(Strings{"Hello.app"}, entries(tmp / "out")) << "the old bundle is left";
}

} // namespace
