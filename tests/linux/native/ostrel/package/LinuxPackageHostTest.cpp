// Off macOS there is no hdiutil and no notary service: dmg and --notarize are refused before
// anything is written. The archives libarchive writes here are the same on every run: entries
// in path order, owned by user and group 0.

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include <gtest/gtest.h>

#include "ChildProcess.h"
#include "TestSupport.h"
#include "ToolRun.h"
#include "package/PackageHost.h"

using testing_support::ChildProcess;
using testing_support::Outcome;
using testing_support::ProcessResult;
using testing_support::TempDir;
using testing_support::describe;
using testing_support::readFile;
using testing_support::runTool;
using testing_support::writeFile;

namespace {

// Each test gets a new fixture, and so its own bundle in its own directory; archives and output go
// beside the bundle, not into it.
class LinuxPackageHost : public ::testing::Test {
protected:
    void SetUp() override {
        writeFile(tmp / "Hello.app/Contents/MacOS/Hello", "#!/bin/sh\n");
        ::chmod((tmp / "Hello.app/Contents/MacOS/Hello").c_str(), 0755);
        // The files are made in an order other than path order (b, a/z, Info.plist), so a sorted
        // listing cannot come from the order of creation.
        writeFile(tmp / "Hello.app/Contents/b", "b");
        writeFile(tmp / "Hello.app/Contents/a/z", "z");
        writeFile(tmp / "Hello.app/Contents/Info.plist", "<plist/>");
    }

    TempDir tmp;
};

TEST_F(LinuxPackageHost, RefusesDiskImagesAndNotarization) {
    EXPECT_FALSE(tool::hostMakesDiskImages());
    // Each case holds the options that follow the common arguments, and the message without its
    // "ostrel package: " prefix.
    const struct {
        tool::Arguments args;
        std::string err;
    } cases[] = {
        {{"--format", "dmg"},
         "--format dmg works on macOS only (hdiutil): make the disk image "
         "there, or give --format zip or tar.gz"},
        {{"--format", "zip", "--notarize", "team"},
         "--notarize works on macOS only (xcrun notarytool): notarize there"},
    };
    for (const auto& c : cases) {
        // The bundle exists, so the options are what is refused. The destination does not exist
        // yet: finding it absent afterwards shows that nothing was written.
        tool::Arguments args = {"package", tmp / "Hello.app", "--dest", tmp / "out"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const Outcome outcome = runTool(args);
        EXPECT_EQ(2, outcome.status);
        EXPECT_EQ("", outcome.out);
        EXPECT_EQ("ostrel package: " + c.err + "\n", outcome.err);
        EXPECT_FALSE(std::filesystem::exists(tmp / "out"));
    }
}

TEST_F(LinuxPackageHost, ArchivesInPathOrderOwnedByRoot) {
    tool::writeArchive(tmp / "Hello.app", tool::PackageFormat::TarGz, tmp / "Hello.tar.gz");
    // Of tar's columns awk keeps the mode, owner/group and name, leaving out size and time. The
    // second "sh" becomes $0, which makes the archive $1. The pipeline's status is awk's, so a
    // failure of tar shows in the compared text instead.
    const ProcessResult listed =
        ChildProcess("/bin/sh")
            .args({"sh", "-c", "tar -tvzf \"$1\" | awk '{print $1, $2, $6}'", "sh",
                   tmp / "Hello.tar.gz"})
            .run();
    ASSERT_EQ(0, listed.exitStatus) << describe(listed);
    // Path order is byte order, capitals first: Info.plist, MacOS, a, b. A directory comes before
    // what it holds, and the launcher keeps the execute bits that SetUp gave it.
    EXPECT_EQ("drwxr-xr-x 0/0 Hello.app/\n"
              "drwxr-xr-x 0/0 Hello.app/Contents/\n"
              "-rw-r--r-- 0/0 Hello.app/Contents/Info.plist\n"
              "drwxr-xr-x 0/0 Hello.app/Contents/MacOS/\n"
              "-rwxr-xr-x 0/0 Hello.app/Contents/MacOS/Hello\n"
              "drwxr-xr-x 0/0 Hello.app/Contents/a/\n"
              "-rw-r--r-- 0/0 Hello.app/Contents/a/z\n"
              "-rw-r--r-- 0/0 Hello.app/Contents/b\n",
              listed.out);

    tool::writeArchive(tmp / "Hello.app", tool::PackageFormat::Zip, tmp / "Hello.zip");
    const ProcessResult zipped =
        ChildProcess("/usr/bin/env").args({"env", "unzip", "-Z1", tmp / "Hello.zip"}).run();
    // env exits with 127 when it finds no unzip. Only the zip listing is skipped then; the tar.gz
    // checks have already run.
    if (zipped.exitStatus == -1 || zipped.exitStatus == 127) {
        GTEST_SKIP() << "no unzip to list the archive with";
    }
    EXPECT_EQ("Hello.app/\nHello.app/Contents/\nHello.app/Contents/Info.plist\n"
              "Hello.app/Contents/MacOS/\nHello.app/Contents/MacOS/Hello\nHello.app/Contents/a/\n"
              "Hello.app/Contents/a/z\nHello.app/Contents/b\n",
              zipped.out);
}

// The name's literal is split before its last letter because "e" is a hex digit: joined, it would
// be read as part of the \x9f escape.
TEST_F(LinuxPackageHost, NamesBeyondAsciiAreMarkedAsUtf8InAZip) {
    // Without the mark, readers take the name for one of the old DOS code page.
    const std::string name = "Hello.app/Contents/Gr\xc3\xbc\xc3\x9f"
                             "e";
    writeFile(tmp / name, "");
    tool::writeArchive(tmp / "Hello.app", tool::PackageFormat::Zip, tmp / "Hello.zip");
    const std::string zip = readFile(tmp / "Hello.zip");
    // The local header of an entry: 30 bytes, the flags at 6, then the name.
    const std::string::size_type at = zip.find(name);
    // The name occurs again in the central directory at the end of a zip; the first match is the
    // one in the local header. At least 30 bytes must precede it, or at - 30 would wrap around.
    ASSERT_NE(std::string::npos, at);
    ASSERT_LE(30u, at);
    EXPECT_EQ("PK\x03\x04", zip.substr(at - 30, 4));
    // The flags are two bytes, low byte first, so bit 11 is bit 11 - 8 = 3 of the second byte, at
    // offset 7: 1 << 3 is 0x08.
    EXPECT_EQ(0x08, zip[at - 30 + 7] & 0x08) << "bit 11 of the flags";
}

TEST_F(LinuxPackageHost, AFileThatCannotBeReadFailsThePackageAndLeavesNothing) {
    // Root reads every file: the tool runs as nobody, in a directory open to it.
    ::chmod(tmp.path().c_str(), 0777);
    ::chmod((tmp / "Hello.app/Contents/b").c_str(), 0);
    // Dropping the supplementary groups too leaves the tool no rights from the caller's groups.
    // Both out and out/new are missing at the start, so the tool has to make two levels.
    const ProcessResult result =
        ChildProcess("/usr/bin/setpriv")
            .args({"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups", OSTREL_TOOL,
                   "package", tmp / "Hello.app", "--format", "zip", "--dest", tmp / "out/new"})
            .run();
    // Status 1 tells a failure during the work from a refused option, which gives 2.
    EXPECT_EQ(1, result.exitStatus) << describe(result);
    // The archiving line comes first: the unreadable file is met once the work has begun. It is b,
    // the last entry in path order, so the others come before it.
    EXPECT_EQ("archiving " + (tmp / "Hello.app") + " as Hello.zip\nostrel package: cannot read " +
                  (tmp / "Hello.app/Contents/b") + "\n",
              result.err);
    // Checks the upper directory, so removing only out/new would not be enough.
    EXPECT_FALSE(std::filesystem::exists(tmp / "out")) << "what it made is gone";
}

} // namespace
