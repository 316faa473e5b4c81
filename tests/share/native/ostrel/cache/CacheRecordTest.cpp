/*
 * Checks the record kept beside a start-up cache: one line of SHA-256 and path for the runtime's
 * release file and for each jar and class the launcher's configuration leads to. The tests that
 * need files build a small bundle on disk, let the code under test read its configuration, and
 * compare the resulting entries, text or differences. To detect changes, the record must be
 * written first, the bundle altered next and the check made last. Parsing and the comparison with
 * a record that lacks the release are tested on literal entries, without a bundle.
 */
#include "cache/CacheRecord.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "ChildProcess.h"
#include "TestSupport.h"

using testing_support::ChildProcess;
using testing_support::ProcessResult;
using testing_support::TempDir;
using testing_support::describe;
using testing_support::readFile;
using testing_support::writeFile;
using Strings = std::vector<std::string>;

namespace {

// SHA-256 of "a\n", "b\n" and the empty text, as sha256sum prints them.
const std::string digestA = "87428fc522803d31065e7bce3cf03fe475096631e5e07bbd7a0fde60c4cf25c7";
const std::string digestB = "0263829989b6fd954f72baaf2fc64bc2e2f01d692d4de72986ea808f6e99813f";
const std::string digestEmpty = "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855";

/// A bundle Test.app with a runtime release file and the class path of its configuration,
/// which names a jar, a directory of classes, the main jar and a module directory, through
/// each macro the launcher expands.
struct RecordBundle {
    // Has to stay the first member: root is initialized from it and contents from root, in the
    // order of declaration.
    TempDir tmp;
    std::string root = tmp / "Test.app";
    std::string contents = root + "/Contents";

    // Apart from the release file, what gets recorded holds "a\n", "b\n" or nothing, so the three
    // digests above are enough for the expected values.
    RecordBundle() {
        writeFile(contents + "/runtime/Contents/Home/release", "JAVA_VERSION=\"25.0.1\"\n");
        writeFile(contents + "/app/lib.jar", "a\n");
        writeFile(contents + "/app/main.jar", "b\n");
        writeFile(contents + "/app/classes/b/Z.class", "a\n");
        writeFile(contents + "/app/classes/B.class", "b\n");
        writeFile(contents + "/app/classes/a.class", "a\n");
        writeFile(contents + "/app/classes/notes.txt", "not a class\n");
        writeFile(contents + "/mods/m.jar", "");
        // Stays empty, but $BINDIR/../mods passes through it, and the system opens a path with
        // ".." only if the directory before it exists.
        testing_support::makeDirs(contents + "/MacOS");
        // The two app.classpath lines add up to one class path, and the first of them holds two
        // entries separated by a colon. missing.jar is left out on purpose: a later test creates
        // it.
        writeCfg("app.classpath=$APPDIR/lib.jar:$ROOTDIR/Contents/app/classes\n"
                 "app.classpath=$APPDIR/missing.jar\n"
                 "app.mainjar=$APPDIR/main.jar\n"
                 "app.modulepath=$BINDIR/../mods\n");
    }

    // Replaces the whole configuration. The text lands inside the [Application] section, so each
    // of its lines must end in a line break, or [JavaOptions] would be glued to the last one.
    void writeCfg(const std::string& application) {
        writeFile(contents + "/app/Test.cfg", "[Application]\napp.mainclass=Main\n" + application +
                                                  "[JavaOptions]\njava-options=-Xmx1g\n");
    }

    // Computed anew from the files and the configuration at each call, so it shows changes made
    // since the last one.
    std::vector<tool::cacheRecord::Entry> entries() const {
        return tool::cacheRecord::currentEntries(root, "Test");
    }
};

TEST(CacheRecordTest, RecordsTheReleaseThenEveryJarAndClassInLauncherOrder) {
    RecordBundle bundle;
    // Class path first, with its directory walked in byte order (upper case before lower,
    // a subdirectory where its name sorts); the main jar; the module path. A missing entry and
    // files that are neither jar nor class are not recorded.
    const std::string expected =
        "1029646a6e3aed23ab15527551c36a603b42b47194a18c6c447c756a2b33a879  "
        "runtime/Contents/Home/release\n" +
        digestA + "  app/lib.jar\n" + digestB + "  app/classes/B.class\n" + digestA +
        "  app/classes/a.class\n" + digestA + "  app/classes/b/Z.class\n" + digestB +
        "  app/main.jar\n" + digestEmpty + "  mods/m.jar\n";
    // Paths are relative to Contents, with $BINDIR/../mods reduced to mods. The empty m.jar is
    // recorded like any other jar.
    EXPECT_EQ(expected, tool::cacheRecord::format(bundle.entries()));
}

// The class path's wildcard stands for the jars directly in its directory, as for the runtime:
// not the jars of its subdirectories, not its class files.
TEST(CacheRecordTest, AWildcardEntryRecordsTheJarsOfItsDirectoryOnly) {
    RecordBundle bundle;
    // Written before a.jar, so the order expected below is that of the names and not that of
    // creation.
    writeFile(bundle.contents + "/app/lib/b.jar", "b\n");
    writeFile(bundle.contents + "/app/lib/a.jar", "a\n");
    writeFile(bundle.contents + "/app/lib/sub/c.jar", "a\n");
    writeFile(bundle.contents + "/app/lib/X.class", "a\n");
    writeFile(bundle.contents + "/app/lib/notes.txt", "a\n");
    // The main jar and the module path drop out with the old configuration, which leaves the
    // release and the wildcard's jars.
    bundle.writeCfg("app.classpath=$APPDIR/lib/*\n");
    const std::vector<tool::cacheRecord::Entry> entries = bundle.entries();
    Strings paths;
    for (const tool::cacheRecord::Entry& entry : entries) {
        paths.push_back(entry.path);
    }
    EXPECT_EQ((Strings{"runtime/Contents/Home/release", "app/lib/a.jar", "app/lib/b.jar"}), paths);
    // Stops the test here if the count is off, since the next lines index entries 1 and 2.
    ASSERT_EQ(3u, entries.size());
    EXPECT_EQ(digestA, entries[1].digest);
    EXPECT_EQ(digestB, entries[2].digest);
}

TEST(CacheRecordTest, Sha256sumChecksTheWrittenRecordFromContents) {
    // "command -v" prints nothing for a command that is not there, so empty output means skip.
    if (testing_support::lines(
            ChildProcess("/bin/sh").args({"sh", "-c", "command -v sha256sum"}).run().out)
            .empty()) {
        GTEST_SKIP() << "sha256sum is not installed";
    }
    RecordBundle bundle;
    // The record takes the cache's name with .sha256 added and lies in Contents/app; no cache file
    // has to exist for it.
    tool::cacheRecord::write(bundle.root, "Test", "Test.aot");
    const std::string record = bundle.contents + "/app/Test.aot.sha256";
    // Run from Contents, because the recorded paths are relative to it. With --strict a badly
    // formed line makes sha256sum fail, where it would otherwise only warn.
    const ProcessResult checked =
        ChildProcess("/bin/sh")
            .args({"sh", "-c", "sha256sum -c --strict app/Test.aot.sha256"})
            .cwd(bundle.contents)
            .run();
    ASSERT_EQ(0, checked.exitStatus) << describe(checked);
    // sha256sum reports one line for each file: the release, two jars of the application, three
    // classes and the module's jar.
    EXPECT_EQ(7u, testing_support::lines(checked.out).size()) << checked.out;
    // Both sides agree on every digest: the record's is the one sha256sum computes.
    const ProcessResult computed =
        ChildProcess("/bin/sh")
            .args({"sh", "-c", "sha256sum runtime/Contents/Home/release app/lib.jar"})
            .cwd(bundle.contents)
            .run();
    // The release and lib.jar are the first two entries of the record, so sha256sum's output for
    // them in that order must be its beginning, byte for byte.
    EXPECT_EQ(computed.out, readFile(record).substr(0, computed.out.size()));
}

TEST(CacheRecordTest, ComparisonNamesWhatChangedSinceTheCacheWasMade) {
    // Each case makes one change between writing the record and checking it. The rebuilt jar goes
    // from "a\n" to "b\n", both two bytes long, so only its digest can give it away.
    const struct {
        const char* name;
        std::function<void(RecordBundle&)> change;
        // A changed release file is reported by this flag alone and does not appear in the lists.
        bool runtimeChanged;
        Strings changed;
        Strings added;
        Strings removed;
    } cases[] = {
        {"nothing", [](RecordBundle&) {}, false, {}, {}, {}},
        {"jar rebuilt at the same path, same size",
         [](RecordBundle& b) { writeFile(b.contents + "/app/lib.jar", "b\n"); },
         false,
         {"app/lib.jar"},
         {},
         {}},
        {"class file changed in a subdirectory",
         [](RecordBundle& b) { writeFile(b.contents + "/app/classes/b/Z.class", "z\n"); },
         false,
         {"app/classes/b/Z.class"},
         {},
         {}},
        {"jar added to the module directory",
         [](RecordBundle& b) { writeFile(b.contents + "/mods/n.jar", ""); },
         false,
         {},
         {"mods/n.jar"},
         {}},
        {"jar that the class path names appears",
         [](RecordBundle& b) { writeFile(b.contents + "/app/missing.jar", ""); },
         false,
         {},
         {"app/missing.jar"},
         {}},
        {"class file deleted",
         [](RecordBundle& b) { std::filesystem::remove(b.contents + "/app/classes/a.class"); },
         false,
         {},
         {},
         {"app/classes/a.class"}},
        {"main jar no longer in the configuration",
         [](RecordBundle& b) {
             // main.jar stays on disk; it counts as removed because the configuration no longer
             // leads to it.
             b.writeCfg("app.classpath=$APPDIR/lib.jar:$ROOTDIR/Contents/app/classes\n"
                        "app.modulepath=$BINDIR/../mods\n");
         },
         false,
         {},
         {},
         {"app/main.jar"}},
        {"runtime updated",
         [](RecordBundle& b) {
             // The new text is as long as the old, so again only the digest differs.
             writeFile(b.contents + "/runtime/Contents/Home/release", "JAVA_VERSION=\"25.0.3\"\n");
         },
         true,
         {},
         {},
         {}},
        {"files that are no jar or class changed",
         [](RecordBundle& b) { writeFile(b.contents + "/app/classes/notes.txt", "other\n"); },
         false,
         {},
         {},
         {}},
    };
    for (const auto& c : cases) {
        // A fresh bundle for each case keeps one change from showing up in the next.
        RecordBundle bundle;
        tool::cacheRecord::write(bundle.root, "Test", "Test.jsa");
        c.change(bundle);
        const tool::cacheRecord::Difference difference =
            tool::cacheRecord::check(bundle.root, "Test", "Test.jsa");
        EXPECT_EQ(c.runtimeChanged, difference.runtimeChanged) << c.name;
        EXPECT_EQ(c.changed, difference.changed) << c.name;
        EXPECT_EQ(c.added, difference.added) << c.name;
        EXPECT_EQ(c.removed, difference.removed) << c.name;
        // stale() must be true as soon as one of the four parts reports something, and false for
        // the cases that expect none.
        EXPECT_EQ(c.runtimeChanged || !c.changed.empty() || !c.added.empty() || !c.removed.empty(),
                  difference.stale())
            << c.name;
    }
}

TEST(CacheRecordTest, ARecordWithoutTheReleaseCountsAsAnotherRuntime) {
    const std::vector<tool::cacheRecord::Entry> current = {
        {digestA, "runtime/Contents/Home/release"}, {digestB, "app/a.jar"}};
    // The recorded entries come first, the current ones second. Swapped, a file added since would
    // be reported as removed.
    const tool::cacheRecord::Difference difference =
        tool::cacheRecord::compare({{digestB, "app/a.jar"}}, current);
    EXPECT_TRUE(difference.runtimeChanged);
    // The release is in the current entries but not in the record, yet it must not be listed as
    // added: the flag already says it.
    EXPECT_TRUE(difference.changed.empty() && difference.added.empty() &&
                difference.removed.empty());
}

TEST(CacheRecordTest, ParseRefusesLinesOfAnotherForm) {
    // The path is all that follows the two spaces, so a space within it is kept.
    EXPECT_EQ((std::vector<tool::cacheRecord::Entry>{{digestA, "app/a b.jar"}}),
              tool::cacheRecord::parse(digestA + "  app/a b.jar\n"));
    // In order: one space instead of two, a digest of 63 digits on the second line, upper-case hex
    // digits, an empty path and an empty line. Lines are counted from 1, and one bad line refuses
    // the whole text.
    const struct {
        std::string text;
        std::string message;
    } cases[] = {
        {digestA + " app/a.jar\n", "line 1 is not '<SHA-256 in hex>  <path>'"},
        {digestA + "  app/a.jar\n" + digestA.substr(1) + "  app/b.jar\n",
         "line 2 is not '<SHA-256 in hex>  <path>'"},
        {"87428FC522803D31065E7BCE3CF03FE475096631E5E07BBD7A0FDE60C4CF25C7  app/a.jar\n",
         "line 1 is not '<SHA-256 in hex>  <path>'"},
        {digestA + "  \n", "line 1 is not '<SHA-256 in hex>  <path>'"},
        {"\n", "line 1 is not '<SHA-256 in hex>  <path>'"},
    };
    for (const auto& c : cases) {
        try {
            tool::cacheRecord::parse(c.text);
            ADD_FAILURE() << "accepted: " << c.text;
        } catch (const std::runtime_error& e) {
            EXPECT_EQ(c.message, e.what()) << c.text;
        }
    }
}

TEST(CacheRecordTest, FailuresNameTheFile) {
    // One bundle serves all the cases, so their order matters: each starts from what the one
    // before it left behind.
    RecordBundle bundle;
    const std::string record = bundle.contents + "/app/Test.aot.sha256";
    const struct {
        const char* name;
        // These functions hold references to bundle and record, which therefore have to be
        // declared before the table.
        std::function<void()> prepare;
        std::string message;
    } cases[] = {
        {"no record", [] {}, "cannot read '" + record + "'"},
        {"record of another form", [&] { writeFile(record, "garbage\n"); },
         "'" + record + "': line 1 is not '<SHA-256 in hex>  <path>'"},
        {"no release file",
         [&] {
             // An empty record is valid and has no entries, so the check gets past it and on to
             // the missing release file.
             writeFile(record, "");
             std::filesystem::remove(bundle.contents + "/runtime/Contents/Home/release");
         },
         "cannot read '" + bundle.contents +
             "/runtime/Contents/Home/release': No such file "
             "or directory"},
        {"class file whose name holds a line break",
         [&] {
             // Puts back the release file that the case before removed; otherwise the check would
             // stop at that again and not reach the class file.
             writeFile(bundle.contents + "/runtime/Contents/Home/release", "");
             // The record has one line for each file, so a path with a line break in it could not
             // be read back.
             writeFile(bundle.contents + "/app/classes/x\ny.class", "");
         },
         "cannot record '" + bundle.contents +
             "/app/classes/x\ny.class': its path holds a "
             "line break or a backslash"},
        {"record that is a directory",
         [&] {
             // create_directory does not replace a file, so the record has to go first. The class
             // file with the line break is still there, but the message names the record, which
             // shows that it is read before the bundle is walked.
             std::filesystem::remove(record);
             std::filesystem::create_directory(record);
         },
         "cannot read '" + record + "': not a regular file"},
    };
    for (const auto& c : cases) {
        c.prepare();
        try {
            tool::cacheRecord::check(bundle.root, "Test", "Test.aot");
            // Reached only if the check threw nothing; no expected message is empty, so this fails
            // and prints the one that was missed.
            EXPECT_EQ("", c.message) << c.name;
        } catch (const std::runtime_error& e) {
            EXPECT_EQ(c.message, e.what()) << c.name;
        }
    }
}

} // namespace
