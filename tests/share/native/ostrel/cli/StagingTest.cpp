// The staging directory that `bundle` and `package` make their outputs in: which leftovers a run
// sweeps, and that an output lands only in one rename and a failure leaves nothing. What a
// signal or SIGKILL does to each command is in the commands' own tests.

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "TestSupport.h"
#include "cli/Staging.h"

namespace fs = std::filesystem;

using testing_support::TempDir;
using testing_support::makeDirs;
using testing_support::readFile;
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

/// The id of a process that has ended and been reaped.
long goneProcess() {
    const pid_t child = ::fork();
    if (child == 0) {
        ::_exit(0);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    return child;
}

TEST(Staging, SweepsTheDirectoriesOfGoneRunsWithItsEndingsOnly) {
    TempDir tmp;
    const std::string gone = std::to_string(goneProcess());
    const std::string own = std::to_string(::getpid());
    struct {
        std::string name;
        bool swept;
    } cases[] = {
        {".Hello.zip.partial-" + gone, true},
        {".Hello.tar.gz.partial-" + gone, true},
        {".Other.dmg.partial-" + own, true}, // a gone run's: this one has just begun
        {".Hello.zip.partial-1", false},     // init's, which runs
        {".Hello.app.partial-" + gone, false},
        {".zip.partial-" + gone, false},
        {".Hello.zip.partial-" + gone + "x", false},
        {".Hello.zip.partial-1234567890", false},
        {"Hello.zip.partial-" + gone, false},
    };
    for (const auto& c : cases) {
        writeFile(tmp / ("out/" + c.name + "/Hello.zip"), "old");
    }
    // Only directories: a file or a link of such a name is someone else's.
    writeFile(tmp / ("out/.File.zip.partial-" + gone), "file");
    fs::create_directory_symlink(tmp / "out", tmp / ("out/.Link.zip.partial-" + gone));

    std::ostringstream progress;
    tool::Staging staging(tmp / "out/Hello.zip", "package", progress);
    staging.open({".zip", ".tar.gz", ".dmg"});
    const std::string mine = ".Hello.zip.partial-" + own;
    EXPECT_EQ(tmp / ("out/" + mine), staging.directory());
    EXPECT_EQ(tmp / ("out/" + mine + "/Hello.zip"), staging.output());
    Strings left = {mine, ".File.zip.partial-" + gone, ".Link.zip.partial-" + gone};
    std::string removed;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.swept) {
            removed += "removing " + (tmp / ("out/" + c.name)) +
                       ", left by a run of ostrel that was killed\n";
        } else {
            left.push_back(c.name);
        }
    }
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left, entries(tmp / "out"));
    Strings reported = testing_support::lines(progress.str());
    std::sort(reported.begin(), reported.end());
    Strings expected = testing_support::lines(removed);
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(expected, reported);
}

TEST(Staging, AFailureLeavesNothingItMadeAndCommitReplacesOnlyWhenAsked) {
    TempDir tmp;
    std::ostringstream progress;
    {
        tool::Staging staging(tmp / "a/b/Hello.zip", "package", progress);
        staging.open({".zip"});
        writeFile(staging.output(), "new");
    }
    EXPECT_EQ(Strings{}, entries(tmp.path())) << "the staging directory and a/b are removed";

    writeFile(tmp / "out/Hello.zip", "old");
    {
        tool::Staging staging(tmp / "out/Hello.zip", "package", progress);
        staging.open({".zip"});
        writeFile(staging.output(), "new");
        try {
            staging.commit(false);
            ADD_FAILURE() << "committed over an existing file";
        } catch (const std::runtime_error& e) {
            EXPECT_EQ("'" + (tmp / "out/Hello.zip") + "' appeared while it was built",
                      std::string(e.what()));
        }
    }
    EXPECT_EQ("old", readFile(tmp / "out/Hello.zip"));
    EXPECT_EQ(Strings{"Hello.zip"}, entries(tmp / "out"));

    // A file and a directory, each over one of its kind.
    makeDirs(tmp / "out/Hello.app/old");
    for (const char* name : {"Hello.zip", "Hello.app"}) {
        SCOPED_TRACE(name);
        tool::Staging staging(tmp / (std::string("out/") + name), "package", progress);
        staging.open({".zip", ".app"});
        writeFile(staging.output() + (name[6] == 'a' ? "/new" : ""), "new");
        staging.commit(true);
        EXPECT_EQ("", staging.directory());
    }
    EXPECT_EQ("new", readFile(tmp / "out/Hello.zip"));
    EXPECT_EQ(Strings{"new"}, entries(tmp / "out/Hello.app"));
    EXPECT_EQ((Strings{"Hello.app", "Hello.zip"}), entries(tmp / "out"));
    EXPECT_EQ("", progress.str());
}

} // namespace
