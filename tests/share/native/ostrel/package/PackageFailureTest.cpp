// `ostrel package` stopped by a signal while it writes the archive, killed, and on a full disk:
// whatever happens, the destination is as it was, or holds the complete package.

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "BackgroundProcess.h"
#include "ChildProcess.h"
#include "TestSupport.h"
#include "cli/Interrupts.h"

namespace fs = std::filesystem;

using testing_support::BackgroundProcess;
using testing_support::ChildProcess;
using testing_support::ProcessResult;
using testing_support::TempDir;
using testing_support::describe;
using testing_support::describeStatus;
using testing_support::lines;
using testing_support::waitFor;
using testing_support::writeFile;

namespace {

using Strings = std::vector<std::string>;

Strings entries(const std::string& dir) {
    Strings names;
    for (const fs::directory_entry& entry : fs::directory_iterator(dir)) {
        names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

/// Bytes that no compressor shrinks, the same on every run.
std::string noise(std::size_t size) {
    std::mt19937 random(7);
    std::string bytes(size, '\0');
    for (char& byte : bytes) {
        byte = static_cast<char>(random());
    }
    return bytes;
}

class PackageFailure : public ::testing::Test {
protected:
    /// A bundle whose archive takes a while to write (0.4 s here): 16 MiB that do not
    /// compress.
    void SetUp() override {
        const std::string root = tmp / "Hello.app";
        writeFile(root + "/Contents/MacOS/Hello", "#!/bin/sh\n");
        ::chmod((root + "/Contents/MacOS/Hello").c_str(), 0755);
        writeFile(root + "/Contents/Info.plist", "<plist/>");
        writeFile(root + "/Contents/app/data.bin", noise(16 << 20));
    }

    Strings command(const std::string& format, const std::string& dest) const {
        return {OSTREL_TOOL, "package", tmp / "Hello.app", "--format", format, "--dest", dest};
    }

    /// Where a run of this process id writes the archive.
    std::string staged(const std::string& dest, const std::string& format, long pid) const {
        return dest + "/.Hello." + format + ".partial-" + std::to_string(pid) + "/Hello." + format;
    }

    /// Whether the archive at path has begun.
    static bool begun(const std::string& path) {
        struct stat info;
        return ::stat(path.c_str(), &info) == 0 && info.st_size > 0;
    }

    TempDir tmp;
};

TEST_F(PackageFailure, ASignalWhileTheArchiveIsWrittenEndsTheToolByItAndLeavesNothing) {
    for (const std::string format : {"zip", "tar.gz"}) {
        for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
            const std::string name = tool::interrupts::nameOf(signal);
            SCOPED_TRACE(format + ", " + name);
            // A destination that it makes: it is gone again, as the rest.
            BackgroundProcess ostrel(command(format, tmp / "out/new"), tmp.path());
            const std::string archive = staged(tmp / "out/new", format, ostrel.pid());
            ASSERT_TRUE(waitFor([&] { return begun(archive); })) << ostrel.err();
            // Held open, the archive shows how far it got once it is removed.
            const int held = ::open(archive.c_str(), O_RDONLY | O_CLOEXEC);
            ASSERT_LE(0, held) << archive;
            ostrel.signal(signal);
            const int status = ostrel.wait();
            struct stat info;
            ASSERT_EQ(0, ::fstat(held, &info));
            ::close(held);
            EXPECT_GT(8 << 20, info.st_size) << "it stops within the file, not after it";

            EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal)
                << describeStatus(status) << ": " << ostrel.err();
            const Strings err = lines(ostrel.err());
            EXPECT_EQ("ostrel package: interrupted by " + name, err.empty() ? "" : err.back());
            EXPECT_EQ("", ostrel.out());
            EXPECT_FALSE(fs::exists(tmp / "out")) << "the destination is left";
        }
    }
}

TEST_F(PackageFailure, ALaterRunRemovesWhatAKilledRunLeft) {
    long killedRun;
    {
        BackgroundProcess ostrel(command("zip", tmp / "out"), tmp.path());
        killedRun = ostrel.pid();
        ASSERT_TRUE(waitFor([&] { return begun(staged(tmp / "out", "zip", killedRun)); }));
        ostrel.signal(SIGKILL);
        ostrel.wait();
    }
    const std::string left = ".Hello.zip.partial-" + std::to_string(killedRun);
    ASSERT_EQ(Strings{left}, entries(tmp / "out")) << "no handler runs on SIGKILL";

    const Strings argv = command("zip", tmp / "out");
    const ProcessResult next = ChildProcess(OSTREL_TOOL).args(argv).run();
    ASSERT_EQ(0, next.exitStatus) << describe(next);
    EXPECT_EQ("removing " + (tmp / ("out/" + left)) +
                  ", left by a run of ostrel that was killed\n"
                  "archiving " +
                  (tmp / "Hello.app") + " as Hello.zip\n",
              next.err);
    EXPECT_EQ(Strings{"Hello.zip"}, entries(tmp / "out"));
}

TEST_F(PackageFailure, AFullDiskIsReportedAsOneAndLeavesNothing) {
    // A file system of 1 MiB of its own, mounted where only this run sees it. In the sanitizer
    // build a compressor left unfreed would show in the exit status.
    if (::geteuid() != 0 || ::access("/usr/bin/unshare", X_OK) != 0 ||
        ChildProcess("/usr/bin/unshare").args({"unshare", "-m", "true"}).run().exitStatus != 0) {
        GTEST_SKIP() << "a small file system of its own needs root and unshare -m";
    }
    testing_support::makeDirs(tmp / "out");
    for (const std::string format : {"zip", "tar.gz"}) {
        SCOPED_TRACE(format);
        Strings argv = {"unshare",
                        "-m",
                        "sh",
                        "-c",
                        "mount -t tmpfs -o size=1m ostrel-test \"$0\" || exit 99\n"
                        "\"$@\"; echo \"status $?, left: $(ls -A \"$0\")\"",
                        tmp / "out"};
        const Strings tool = command(format, tmp / "out");
        argv.insert(argv.end(), tool.begin(), tool.end());
        const ProcessResult result = ChildProcess("/usr/bin/unshare").args(argv).run();
        ASSERT_EQ(0, result.exitStatus) << describe(result);
        EXPECT_EQ("status 1, left: \n", result.out) << result.err;
        const Strings err = lines(result.err);
        const std::string last = err.empty() ? "" : err.back();
        const std::string start = "ostrel package: cannot write " + (tmp / "out/.Hello.");
        const std::string end = "/Hello." + format + ": No space left on device";
        EXPECT_EQ(0u, last.find(start)) << last;
        EXPECT_EQ(end, last.substr(last.size() - std::min(last.size(), end.size())));
    }
}

} // namespace
