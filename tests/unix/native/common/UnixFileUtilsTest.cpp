/*
 * Checks which paths count as existing and how absolute paths are made, including a working
 * directory that is too long or gone. The path tests change the working directory of the whole
 * process through a guard object. Where a test has a temporary directory, it is declared before
 * the guard, so the guard is destroyed first and the process has left the directory when it is
 * removed.
 */
#include "FileUtils.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

#include <gtest/gtest.h>

#include "ErrorHandling.h"
#include "ErrorPosition.h"
#include "TestSupport.h"

using testing_support::TempDir;
using testing_support::makeDirs;
using testing_support::writeFile;

namespace {

// Changes the working directory for one test and goes back afterwards.
class WorkingDirectory {
public:
    explicit WorkingDirectory(const std::string& dir) : saved(std::filesystem::current_path()) {
        std::filesystem::current_path(dir);
    }
    ~WorkingDirectory() {
        std::error_code ec;
        // The form with an error code keeps a failure from throwing out of the destructor, which
        // would end the program.
        std::filesystem::current_path(saved, ec);
    }

private:
    std::filesystem::path saved;
};

std::string canonical(const std::string& path) {
    return std::filesystem::canonical(path).string();
}

} // namespace

TEST(UnixFileUtilsIsFileExists, FollowsLinksAndCountsDirectories) {
    const TempDir tmp;
    writeFile(tmp / "file", "x");
    makeDirs(tmp / "dir");
    // Link targets are resolved from the link's own directory, so dangling leads to the absent tmp
    // / "missing" and toFile to tmp / "file".
    std::filesystem::create_symlink("missing", tmp / "dangling");
    std::filesystem::create_symlink("file", tmp / "toFile");
    struct Case {
        std::string path;
        bool exists;
    } cases[] = {
        {tmp / "file", true},
        {tmp / "dir", true},
        {tmp / "toFile", true},
        {tmp / "missing", false},
        {tmp / "dangling", false},
        {"", false},
        {tmp / "file/below", false},
        // No file name holds a NUL byte; stat would see only the text before it.
        {tmp / "dir" + std::string(1, '\0') + "/libjli.so", false},
        {tmp / "file" + std::string(1, '\0'), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(c.exists, FileUtils::isFileExists(c.path));
    }
}

TEST(UnixFileUtilsToAbsolutePath, JoinsRelativePathsToTheWorkingDirectory) {
    const TempDir tmp;
    const std::string cwd = canonical(tmp.path());
    const WorkingDirectory in(cwd);
    // Paths are joined as text and not normalised: ../x, ./x/ and missing/link/.. keep their dots
    // and the trailing slash, and nothing has to exist. Input with a leading backslash comes back
    // unchanged, like input with a leading slash.
    struct Case {
        std::string input;
        std::string expected;
    } cases[] = {
        {"", cwd},
        {"/x", "/x"},
        {"\\x", "\\x"},
        {"x/y", cwd + "/x/y"},
        {"../x", cwd + "/../x"},
        {"./x/", cwd + "/./x/"},
        {"missing/link/..", cwd + "/missing/link/.."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("input \"" + c.input + "\"");
        EXPECT_EQ(c.expected, FileUtils::toAbsolutePath(c.input));
    }
}

TEST(UnixFileUtilsToAbsolutePath, AtTheRoot) {
    // Here the working directory itself ends in a slash, so joining with another one would give
    // "//x".
    const WorkingDirectory in("/");
    EXPECT_EQ("/", FileUtils::toAbsolutePath(""));
    EXPECT_EQ("/x", FileUtils::toAbsolutePath("x"));
}

TEST(UnixFileUtilsToAbsolutePath, WorkingDirectoryLongerThan1023BytesFails) {
    const TempDir tmp;
    const WorkingDirectory in(tmp.path());
    const std::string component(200, 'd');
    std::string::size_type length = canonical(tmp.path()).size();
    // Goes down one directory at a time, so each call gets a short relative path however long the
    // whole becomes. Each step adds 201 bytes: from 30 the lengths are 231, 432, 633, 834 and
    // 1035, where the loop stops.
    while (length <= 1023) {
        makeDirs(component);
        std::filesystem::current_path(component);
        length += 1 + component.size();
    }
    ASSERT_GT(std::filesystem::current_path().string().size(), 1023u);

    // Absolute input needs no working directory.
    EXPECT_EQ("/abs", FileUtils::toAbsolutePath("/abs"));
    for (const std::string input : {"", "x"}) {
        SCOPED_TRACE("input \"" + input + "\"");
        try {
            FileUtils::toAbsolutePath(input);
            FAIL() << "no exception";
        } catch (const OstrelError<std::runtime_error>& e) {
            EXPECT_EQ(std::string("getcwd() failed. Error: ") + std::strerror(ERANGE),
                      e.rawMessage());
            EXPECT_EQ("UnixFileUtils.cpp(#) at toAbsolutePath(): " + std::string(e.rawMessage()),
                      testing_support::hideLineNumbers(e.what()));
        }
    }
}

TEST(UnixFileUtilsToAbsolutePath, RemovedWorkingDirectoryFails) {
    const TempDir tmp;
    makeDirs(tmp / "gone");
    const WorkingDirectory in(tmp / "gone");
    // Has to follow the change of directory: the process then stands in a directory that no longer
    // has a path, and getcwd fails with ENOENT.
    std::filesystem::remove(tmp / "gone");
    try {
        FileUtils::toAbsolutePath("x");
        FAIL() << "no exception";
    } catch (const OstrelError<std::runtime_error>& e) {
        EXPECT_EQ(std::string("getcwd() failed. Error: ") + std::strerror(ENOENT), e.rawMessage());
    }
}
