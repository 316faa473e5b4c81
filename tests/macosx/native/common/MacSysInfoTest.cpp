/*
 * Checks how the launcher learns about its own start: the arguments it passes on, the target of a
 * link, and the path of the running program. The argument tests install a command line in shared
 * state and read it back filtered. The link tests build small trees under a canonical temporary
 * root and compare results as exact strings, because paths are joined and not normalized. The last
 * group starts a separate probe program through links and compares the path it prints.
 */
#include "SysInfo.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

#include <gtest/gtest.h>

#include "ChildProcess.h"
#include "CommandLine.h"
#include "ErrorHandling.h"
#include "ErrorPosition.h"
#include "TestSupport.h"

using testing_support::ChildProcess;
using testing_support::CommandLine;
using testing_support::ProcessResult;
using testing_support::TempDir;
using testing_support::describe;
using testing_support::makeDirs;
using testing_support::writeFile;

namespace {

// Built from the whole string, so a NUL inside the path is kept in the buffer; the failure test
// relies on this.
std::vector<char> nulTerminated(const std::string& path) {
    std::vector<char> buffer(path.begin(), path.end());
    buffer.push_back('\0');
    return buffer;
}

std::string realPath(const std::string& path) {
    return SysInfo::getRealPath(nulTerminated(path));
}

// This throws for a path that does not exist, so it suits only files already made.
std::string canonical(const std::string& path) {
    return std::filesystem::canonical(path).string();
}

// Starts path (as given, so relative to cwd when relative) in cwd and returns its output, with
// the exit status behind it when that is not 0.
std::string runIn(const std::string& cwd, const std::string& path) {
    const ProcessResult result = ChildProcess(path).cwd(cwd).run();
    return result.exitStatus == 0 ? result.out : result.out + "[" + describe(result) + "]";
}

} // namespace

// The match is on the prefix "-psn_", with case, from the first character: "-psn_" alone is
// dropped, while "-psn" and " -psn_1" stay.
TEST(MacSysInfoGetCommandArgs, DropsPsnArgumentsAndOptionallyTheProgramName) {
    using SysInfo::DropProgramName;
    using SysInfo::KeepProgramName;
    // The last two rows fix how the two rules combine. With {"-psn_name", "a"}, dropping the
    // program name must still leave "a": filtering first and then removing the first of what is
    // left would lose it.
    struct Case {
        std::vector<std::string> argv;
        SysInfo::CommandArgProgramNameMode mode;
        std::vector<std::string> expected;
    } cases[] = {
        {{}, DropProgramName, {}},
        {{}, KeepProgramName, {}},
        {{"Name"}, DropProgramName, {}},
        {{"Name"}, KeepProgramName, {"Name"}},
        {{"Name", "-psn_0_12345", "a", "-psn_", "b"}, DropProgramName, {"a", "b"}},
        {{"Name", "-PSN_1", "-psn", "x-psn_", " -psn_1"},
         DropProgramName,
         {"-PSN_1", "-psn", "x-psn_", " -psn_1"}},
        {{"Name", "", "a b"}, DropProgramName, {"", "a b"}},
        {{"Name", "a", "b"}, KeepProgramName, {"Name", "a", "b"}},
        {{"-psn_name", "a"}, KeepProgramName, {"a"}},
        {{"-psn_name", "a"}, DropProgramName, {"a"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("argv {" + tstrings::join(c.argv.begin(), c.argv.end(), ", ") + "}, mode " +
                     std::to_string(c.mode));
        // getCommandArgs takes only the mode, so the arguments reach it through state that this
        // object sets. It needs a name to live until the call.
        const CommandLine commandLine(c.argv);
        EXPECT_EQ(c.expected, SysInfo::getCommandArgs(c.mode));
    }
}

TEST(MacSysInfoGetCommandArgs, DropsTheProgramNameByDefault) {
    const CommandLine commandLine({"Name", "a"});
    EXPECT_EQ(std::vector<std::string>{"a"}, SysInfo::getCommandArgs());
}

TEST(MacSysInfoGetCommandArgs, CountZeroWithNullArgv) {
    const CommandLine commandLine({});
    // The count is 0 already; with a null array too, any look at argv[0] before the count would
    // crash.
    SysInfo::argv = nullptr;
    EXPECT_TRUE(SysInfo::getCommandArgs(SysInfo::KeepProgramName).empty());
    EXPECT_TRUE(SysInfo::getCommandArgs(SysInfo::DropProgramName).empty());
}

class MacSysInfoGetRealPath : public ::testing::Test {
protected:
    void SetUp() override {
        // With a canonical root, the only links in play are those the tests make, even where the
        // temporary directory itself lies behind one.
        root = canonical(tmp.path());
        writeFile(root + "/b/file", "x");
        makeDirs(root + "/a");
    }

    TempDir tmp;
    std::string root;
};

TEST_F(MacSysInfoGetRealPath, PlainPathsComeBackByteForByte) {
    // The doubled slash and the "." must survive: a path that is no link is returned untouched,
    // not tidied.
    for (const std::string& path : {root + "/b/file", root + "/b", root + "/b//./file", root}) {
        SCOPED_TRACE(path);
        EXPECT_EQ(path, realPath(path));
    }
}

TEST_F(MacSysInfoGetRealPath, FollowsOneLevelOfLink) {
    std::filesystem::create_symlink(root + "/b/file", root + "/a/absolute");
    std::filesystem::create_symlink("../b/file", root + "/a/relative");
    std::filesystem::create_symlink("sub/../../b/file", root + "/a/dotted");
    std::filesystem::create_symlink("relative", root + "/a/toLink");
    std::filesystem::create_symlink("../a/absolute", root + "/b/toAbsoluteLink");
    std::filesystem::create_symlink("nowhere/x", root + "/a/dangling");
    // The expected path is the link's text up to its last slash with the content appended. For
    // root//a//relative that is root//a// and then ../b/file. In the dotted case sub does not
    // exist, so a result that resolved the path would fail instead of giving this string.
    struct Case {
        std::string link;
        std::string expected;
    } cases[] = {
        // Absolute content is used as written.
        {root + "/a/absolute", root + "/b/file"},
        // Relative content belongs to the link's directory, whatever the working directory.
        {root + "/a/relative", root + "/a/../b/file"},
        {root + "/a/dotted", root + "/a/sub/../../b/file"},
        {root + "//a//relative", root + "//a//../b/file"},
        // Only the first link is followed.
        {root + "/a/toLink", root + "/a/relative"},
        {root + "/b/toAbsoluteLink", root + "/b/../a/absolute"},
        // The content need not exist.
        {root + "/a/dangling", root + "/a/nowhere/x"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.link);
        EXPECT_EQ(c.expected, realPath(c.link));
    }
}

// A bare name has no slash, hence no directory to put in front, and the result stays relative to
// the working directory.
TEST_F(MacSysInfoGetRealPath, LinkWithoutDirectoryGivesItsContent) {
    std::filesystem::create_symlink("../b/file", root + "/a/relative");
    const std::filesystem::path saved = std::filesystem::current_path();
    std::filesystem::current_path(root + "/a");
    const std::string result = realPath("relative");
    // The working directory belongs to the whole process, so it is put back before the check.
    std::filesystem::current_path(saved);
    EXPECT_EQ("../b/file", result);
}

TEST_F(MacSysInfoGetRealPath, LongLinkContentIsReadWhole) {
    // Where the file system limits a link's content (macOS: 1023 bytes), the longer ones cannot
    // be made; those up to the limit are still read whole.
    const long symlinkMax = ::pathconf(root.c_str(), _PC_SYMLINK_MAX);
    // Lengths just below, at and above 1024 would show a fixed buffer that cuts or miscounts by
    // one; the larger ones need more than one doubling from there.
    for (const std::string::size_type length : {1023u, 1024u, 1025u, 2048u, 4000u}) {
        if (symlinkMax > 0 && length > static_cast<std::string::size_type>(symlinkMax)) {
            continue;
        }
        SCOPED_TRACE(::testing::Message() << "content of " << length << " bytes");
        for (const bool absolute : {true, false}) {
            // The content is made of one-letter names, so no single name exceeds a file system's
            // limit, and the changing letters reveal a shifted piece. For 1023 relative bytes the
            // loop stops at 1024 and the resize takes off the last slash.
            std::string content = absolute ? "/" : "";
            while (content.size() < length) {
                content += std::string(1, static_cast<char>('a' + content.size() % 26)) + "/";
            }
            content.resize(length);
            const std::string link =
                root + "/a/long" + std::to_string(length) + (absolute ? "abs" : "rel");
            std::filesystem::create_symlink(content, link);
            EXPECT_EQ(absolute ? content : root + "/a/" + content, realPath(link));
        }
    }
}

TEST_F(MacSysInfoGetRealPath, FailuresNameTheCallAndThePath) {
    const std::string missing = root + "/a/missing";
    const std::string throughFile = root + "/b/file/below";
    // ENOTDIR comes from going through a regular file as if it were a directory. An empty buffer,
    // without even a NUL, must act like an empty path and not be read past its end.
    struct Case {
        std::vector<char> buffer;
        std::string rawMessage;
    } cases[] = {
        {nulTerminated(missing), "lstat(" + missing + ") failed. Error: " + std::strerror(ENOENT)},
        {nulTerminated(throughFile),
         "lstat(" + throughFile + ") failed. Error: " + std::strerror(ENOTDIR)},
        {nulTerminated(""), std::string("lstat() failed. Error: ") + std::strerror(ENOENT)},
        {{}, std::string("lstat() failed. Error: ") + std::strerror(ENOENT)},
        // The path ends at its first NUL.
        {nulTerminated(missing + std::string(1, '\0') + root),
         "lstat(" + missing + ") failed. Error: " + std::strerror(ENOENT)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rawMessage);
        try {
            SysInfo::getRealPath(c.buffer);
            // This failure is not fatal, so the remaining cases still run.
            ADD_FAILURE() << "no exception";
        } catch (const OstrelError<std::runtime_error>& e) {
            EXPECT_EQ(c.rawMessage, e.rawMessage());
            EXPECT_EQ("MacSysInfo.cpp(#) at getRealPath(): " + c.rawMessage,
                      testing_support::hideLineNumbers(e.what()));
        }
    }
}

TEST(MacSysInfoGetProcessModulePath, IsTheAbsolutePathOfThisProgram) {
    const std::string path = SysInfo::getProcessModulePath();
    ASSERT_FALSE(path.empty());
    EXPECT_EQ('/', path[0]) << path;
    // Both sides are made canonical because the reported path may contain links or dots; what
    // counts is that they name the same file.
    EXPECT_EQ(std::filesystem::canonical(OSTREL_TESTS_BINARY), std::filesystem::canonical(path));
}

class MacSysInfoProcessModulePath : public ::testing::Test {
protected:
    void SetUp() override {
        probe = canonical(OSTREL_MODULE_PATH_PROBE);
        // The climb below counts the directories of this path. Were one of them a link, ".." would
        // lead out of its target and the count would be wrong.
        root = canonical(tmp.path());
        makeDirs(root + "/bin");
        makeDirs(root + "/elsewhere/deeper");
        // A relative content from root/bin back up to "/" and down to the probe.
        std::string up;
        // One "../" for each directory: from /tmp/x/bin that makes three. With the leading slash
        // of the probe's path removed, /build/probe gives ../../../build/probe.
        for (std::filesystem::path p = root + "/bin"; p != p.root_path(); p = p.parent_path()) {
            up += "../";
        }
        relativeContent = up + probe.substr(1);
        std::filesystem::create_symlink(relativeContent, root + "/bin/Name");
        std::filesystem::create_symlink("Name", root + "/bin/Alias");
        std::filesystem::create_symlink(probe, root + "/bin/Absolute");
    }

    TempDir tmp;
    std::string root;
    std::string probe;
    std::string relativeContent;
};

TEST_F(MacSysInfoProcessModulePath, StartedThroughLinksFromAnotherDirectory) {
    const std::string elsewhere = root + "/elsewhere/deeper";
    // A relative start is first joined to the working directory, then the link's content replaces
    // the last name. So ../../bin/Name, started in elsewhere, gives elsewhere/../../bin/ followed
    // by the content, with the dots left in.
    struct Case {
        std::string cwd;
        std::string started;
        std::string expected;
    } cases[] = {
        {elsewhere, root + "/bin/Name", root + "/bin/" + relativeContent},
        {elsewhere, "../../bin/Name", elsewhere + "/../../bin/" + relativeContent},
        {root + "/bin", "./Name", root + "/bin/./" + relativeContent},
        {elsewhere, root + "/bin/Absolute", probe},
        // One level only: the first link's content, joined to its directory.
        {elsewhere, root + "/bin/Alias", root + "/bin/Name"},
        // Not a link: the path as started, made absolute.
        {elsewhere, probe, probe},
        {root, std::filesystem::relative(probe, root).string(),
         root + "/" + std::filesystem::relative(probe, root).string()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("started as " + c.started + " in " + c.cwd);
        EXPECT_EQ(c.expected + "\n", runIn(c.cwd, c.started));
        // The bundle is found: the path names the real program.
        EXPECT_EQ(probe, canonical(c.expected));
    }
}
