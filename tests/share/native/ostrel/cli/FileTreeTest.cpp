// Copies and removals of trees as a bundle is built from what it is given, and the one-step
// exchange of two paths that replaces a bundle.

#include "cli/FileTree.h"

#include <signal.h>
#include <sys/stat.h>

#include <filesystem>
#include <stdexcept>
#include <string>

#include <gtest/gtest.h>

#include "TestSupport.h"
#include "cli/Interrupts.h"
#include "cli/PathExchange.h"

namespace fs = std::filesystem;

using testing_support::TempDir;
using testing_support::makeDirs;
using testing_support::readFile;
using testing_support::writeFile;

namespace {

/// What copy() threw, or "" when it copied.
std::string copyFailure(const std::string& source, const std::string& target) {
    // Turning the exception into text lets one comparison cover both outcomes: a copy that wrongly
    // succeeds yields "" and differs from the expected message.
    try {
        tool::fileTree::copy(source, target);
        return "";
    } catch (const std::runtime_error& e) {
        return e.what();
    }
}

TEST(FileTreeTest, CopiesWhatLinksNameSoThatTheCopyStandsAlone) {
    TempDir tmp;
    writeFile(tmp / "elsewhere/lib.jar", "jar");
    writeFile(tmp / "elsewhere/dir/a.class", "a");
    writeFile(tmp / "src/own.txt", "own");
    // One link is absolute and names a file, the other is relative and names a directory. The
    // relative one counts from the directory that holds it, so its target is elsewhere/dir beside
    // src.
    fs::create_symlink(tmp / "elsewhere/lib.jar", tmp / "src/lib.jar");
    fs::create_symlink("../elsewhere/dir", tmp / "src/dir");
    ::chmod((tmp / "src/own.txt").c_str(), 0640);

    ASSERT_EQ("", copyFailure(tmp / "src", tmp / "copy"));
    EXPECT_FALSE(fs::is_symlink(tmp / "copy/lib.jar"));
    EXPECT_FALSE(fs::is_symlink(tmp / "copy/dir"));
    EXPECT_EQ("jar", readFile(tmp / "copy/lib.jar"));
    EXPECT_EQ("a", readFile(tmp / "copy/dir/a.class"));
    EXPECT_EQ(fs::perms(0640), fs::status(tmp / "copy/own.txt").permissions());
    // A single file too.
    ASSERT_EQ("", copyFailure(tmp / "src/lib.jar", tmp / "one.jar"));
    // The source here is itself a link, so links are followed at the top of the copy as well as
    // inside it.
    EXPECT_EQ("jar", readFile(tmp / "one.jar"));
}

TEST(FileTreeTest, RefusesWhatNoBundleCanHoldNamingTheFileAtFault) {
    TempDir tmp;
    makeDirs(tmp / "fifo");
    ASSERT_EQ(0, ::mkfifo((tmp / "fifo/pipe").c_str(), 0644));
    makeDirs(tmp / "loop/inner");
    // Following this link leads back to the directory that contains it, so a copy that replaces
    // links by their content would go round for ever.
    fs::create_symlink(tmp / "loop", tmp / "loop/inner/back");
    // The destination will lie inside this source, where the copy would meet its own output.
    makeDirs(tmp / "holder/out");
    fs::create_symlink("nowhere", tmp / "dangling");
    fs::create_symlink("self", tmp / "self");
    // The message names the entry at fault, not always the source: copying "fifo" reports
    // "fifo/pipe", and copying "loop" reports the link two levels down. The texts for "self" and
    // "missing" end in the system's own error strings.
    const struct {
        std::string source;
        std::string target;
        std::string failure;
    } cases[] = {
        {tmp / "fifo", tmp / "c1",
         "cannot copy \"" + (tmp / "fifo/pipe") + "\": a FIFO, which a bundle cannot hold"},
        {tmp / "loop", tmp / "c2",
         "cannot copy \"" + (tmp / "loop/inner/back") + "\": a link to \"" + (tmp / "loop") +
             "\", which holds it: its copy would never end"},
        {tmp / "holder", tmp / "holder/out/copy",
         "cannot copy \"" + (tmp / "holder") + "\": it holds the copy's own destination \"" +
             (tmp / "holder/out") + "\""},
        {tmp / "dangling", tmp / "c3",
         "cannot copy \"" + (tmp / "dangling") + "\": a link to nothing (\"nowhere\")"},
        {tmp / "self", tmp / "c4",
         "cannot copy \"" + (tmp / "self") + "\": Too many levels of symbolic links"},
        {tmp / "missing", tmp / "c5",
         "cannot copy \"" + (tmp / "missing") + "\": No such file or directory"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.failure, copyFailure(c.source, c.target)) << c.source;
    }
}

TEST(FileTreeTest, ACaughtSignalStopsTheCopy) {
    TempDir tmp;
    writeFile(tmp / "src/a", "a");
    // Must exist before the signal is raised, as the default action of SIGINT would end the test
    // program. The signal is then already noted when the copy starts, so not even the first file
    // is written.
    const tool::interrupts::Scope catching;
    ::raise(SIGINT);
    EXPECT_THROW(tool::fileTree::copy(tmp / "src", tmp / "copy"), tool::interrupts::Interrupted);
    EXPECT_FALSE(fs::exists(tmp / "copy/a"));
}

TEST(FileTreeTest, RemovesATreeOfAnyModesWithoutFollowingItsLinks) {
    TempDir tmp;
    writeFile(tmp / "outside/keep", "keep");
    writeFile(tmp / "tree/ro/file", "x");
    writeFile(tmp / "tree/closed/file", "x");
    // A removal that followed this link would delete outside/keep, which is read back below.
    fs::create_symlink(tmp / "outside", tmp / "tree/link");
    fs::permissions(tmp / "tree/ro/file", fs::perms(0444));
    // For an ordinary user, a directory without write permission does not let its entries be
    // removed, and one without any permission cannot even be listed. The removal therefore has to
    // change modes before it can go on.
    fs::permissions(tmp / "tree/ro", fs::perms(0555));
    fs::permissions(tmp / "tree/closed", fs::perms::none);

    EXPECT_EQ("", tool::fileTree::remove(tmp / "tree"));
    // symlink_status looks at the path itself, so even a dangling link left there would count as
    // existing.
    EXPECT_FALSE(fs::exists(fs::symlink_status(tmp / "tree")));
    EXPECT_EQ("keep", readFile(tmp / "outside/keep"));
    EXPECT_EQ("", tool::fileTree::remove(tmp / "tree")) << "nothing there is nothing to do";
}

TEST(FileTreeTest, ExchangesTwoPathsInOneStepOrSaysWhyNot) {
    TempDir tmp;
    // One path is a directory with content and the other a plain file, a pair that an ordinary
    // rename cannot put in place of each other.
    writeFile(tmp / "a/which", "a");
    writeFile(tmp / "b", "b, a file");
    std::string reason;
    const tool::Exchange done = tool::exchangePaths(tmp / "a", tmp / "b", reason);
    if (done == tool::Exchange::Unsupported) {
        GTEST_SKIP() << "this file system cannot swap two paths: " << reason;
    }
    ASSERT_EQ(tool::Exchange::Done, done) << reason;
    EXPECT_EQ("b, a file", readFile(tmp / "a"));
    EXPECT_EQ("a", readFile(tmp / "b/which"));

    // A failed exchange reports the system's reason and leaves the path that does exist untouched,
    // as the last line checks.
    EXPECT_EQ(tool::Exchange::Failed, tool::exchangePaths(tmp / "a", tmp / "none", reason));
    EXPECT_EQ("No such file or directory", reason);
    EXPECT_EQ("b, a file", readFile(tmp / "a"));
}

} // namespace
