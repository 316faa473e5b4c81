// `ostrel bundle` and its cache of runtimes, against a stand-in jlink that records its calls:
// an unchanged application gets the runtime that jlink linked before, anything that changes
// jlink's output links anew, a damaged entry is linked anew and replaced, and the class-data
// archive for uncompressed object pointers is made only for options that may need it.

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "BundleFixture.h"
#include "JimageBytes.h"
#include "TestSupport.h"
#include "runtime/RuntimeCache.h"

namespace fs = std::filesystem;

using testing_support::ScopedEnv;
using testing_support::lines;
using testing_support::readFile;
using testing_support::writeFile;

namespace {

using namespace bundle_fixture;

// Public: the table of cases reaches the fixture through references to it.
class BundleRuntimeCache : public Bundle {
public:
    // The base fixture's SetUp runs first, and the two scripts are then laid over its runtime
    // directory. jdeps answers java.base whatever it is asked. jlink appends its arguments to
    // jlink.calls as one line before it writes a runtime, so the number of lines is the number of
    // links.
    void SetUp() override {
        Bundle::SetUp();
        writeScript(runtime() + "/bin/jdeps", "echo java.base\n");
        writeScript(runtime() + "/bin/jlink",
                    "echo \"$@\" >>\"$(dirname \"$0\")/../jlink.calls\"\n" +
                        linkedRuntime("17.0.9"));
    }

    /// The runs of jlink so far.
    std::size_t linked() const {
        // The log does not exist until the jlink script has run once, so a missing file counts as
        // zero runs and is not read.
        return lines(fs::exists(runtime() + "/jlink.calls") ? readFile(runtime() + "/jlink.calls")
                                                            : "")
            .size();
    }
    // Asked of the code under test, not spelled out here, so the tests look where the tool itself
    // keeps its entries under the variables set below.
    std::string cache() const { return tool::RuntimeCache::userDirectory(); }
    /// The cache's entries.
    Strings kept() const { return fs::exists(cache()) ? entries(cache()) : Strings{}; }
    // Printed when jlink is started. A run served by the cache prints cachedLine() in its place,
    // and a run that meets a damaged entry prints both, cachedLine() first.
    std::string linkLine(const std::string& modules = "java.base") const {
        return "linking a runtime of " + modules + " with jlink\n";
    }
    std::string cachedLine(const std::string& modules = "java.base") const {
        return "copying a runtime of " + modules + " from the cache\n";
    }
    /// The progress before the runtime's line, of a run of complete().
    std::string before() const {
        // Reaches as far as the jdeps line because jdeps runs for a cached runtime too: the cache
        // saves the jlink run only, and the modules found are part of what decides which entry
        // fits.
        return runtimeLine() + checkedLine() + "copying the launcher and 1 application file\n" +
               noModuleDescription() +
               "finding the modules the application uses with jdeps: 1 class directory\n";
    }

    // Both: macOS keeps caches below HOME whatever XDG_CACHE_HOME says.
    TempDir cacheHome;
    // Members are initialised in the order of their declaration, so cacheHome must stay above
    // these two, which take its path.
    const ScopedEnv cacheVariable{"XDG_CACHE_HOME", cacheHome.path()};
    const ScopedEnv homeVariable{"HOME", cacheHome.path()};
};

// The second build has other class bytes, another name and another destination, but the same
// modules, options and JDK, so the count of jlink runs must stay at one.
TEST_F(BundleRuntimeCache, AnUnchangedApplicationGetsTheRuntimeThatJlinkLinkedBefore) {
    const Outcome first = run(complete());
    ASSERT_EQ(0, first.status) << first.err;
    EXPECT_EQ(before() + linkLine() + notStarted(), first.err);
    EXPECT_EQ(1u, kept().size());

    // Its own jar changed, another name and destination: the same runtime.
    writeFile(tmp / "classes/Hello.class", "other class bytes");
    const Strings again =
        withValue(withValue(complete(), "--name", "Other"), "--dest", tmp / "elsewhere");
    const Outcome second = run(again);
    ASSERT_EQ(0, second.status) << second.err;
    EXPECT_EQ(1u, linked());
    // This local hides the fixture's home(), the runtime inside the first bundle, which
    // this->home() still reaches below to compare the two release files.
    const std::string home = tmp / "elsewhere/Other.app/Contents/runtime/Contents/Home";
    EXPECT_NE(std::string::npos, second.err.find(cachedLine() + notStarted())) << second.err;
    EXPECT_EQ("archive\n", readFile(home + "/lib/server/classes.jsa"));
    EXPECT_EQ("libjli.so", fs::read_symlink(home + "/lib/libjli.dylib").string());
    EXPECT_EQ(readFile(this->home() + "/release"), readFile(home + "/release"));

    // --no-cache links anew and keeps nothing.
    const Outcome uncached = run(with(complete(), {"--force", "--no-cache"}));
    ASSERT_EQ(0, uncached.status) << uncached.err;
    EXPECT_EQ(before() + linkLine() + notStarted(), uncached.err);
    EXPECT_EQ(2u, linked());
    // With the cache directory gone, an empty kept() after the next run can only mean that
    // --no-cache stored nothing.
    fs::remove_all(cache());
    ASSERT_EQ(0, run(with(complete(), {"--force", "--no-cache"})).status);
    EXPECT_EQ(Strings{}, kept());
}

TEST_F(BundleRuntimeCache, WhatChangesTheRuntimeLinksItAnew) {
    // A change either returns options to add or alters the JDK on disk and returns none. Altered
    // files stay altered for the later rows, so each row must differ from all the states before
    // it.
    const struct Change {
        const char* what;
        std::function<Strings(BundleRuntimeCache&)> make;
    } changes[] = {
        {"a module added",
         [](BundleRuntimeCache&) {
             return Strings{"--add-modules", "java.sql"};
         }},
        {"compression", [](BundleRuntimeCache&) { return Strings{"--compress"}; }},
        {"an option that needs the second archive",
         [](BundleRuntimeCache&) {
             return Strings{"--java-option", "-XX:-UseCompressedOops"};
         }},
        {"the JDK's release file",
         [](BundleRuntimeCache& t) {
             writeFile(t.runtime() + "/release",
                       readFile(t.runtime() + "/release") + "BUILD_INFO=\"again\"\n");
             return Strings{};
         }},
        {"the JDK's module image",
         [](BundleRuntimeCache& t) {
             writeFile(t.runtime() + "/lib/modules",
                       testing_support::jimageBytes({"java.base", "java.logging", "java.sql",
                                                     "jdk.crypto.cryptoki", "jdk.crypto.ec",
                                                     "jdk.localedata", "jdk.zipfs"}));
             return Strings{};
         }},
        {"one of the JDK's jmods",
         [](BundleRuntimeCache& t) {
             writeFile(t.runtime() + "/jmods/java.base.jmod", "jmod");
             return Strings{};
         }},
    };
    ASSERT_EQ(0, run(complete()).status);
    // Starts at one for the build just made. Each of the six rows then adds one link, which gives
    // seven runs at the end.
    std::size_t runs = 1;
    for (const Change& change : changes) {
        SCOPED_TRACE(change.what);
        const Strings options = with(complete(), change.make(*this));
        const Outcome outcome = run(with(options, {"--force"}));
        ASSERT_EQ(0, outcome.status) << outcome.err;
        EXPECT_EQ(++runs, linked()) << outcome.err;
        // And the next such run copies what this one kept.
        const Outcome next = run(with(options, {"--force"}));
        EXPECT_EQ(runs, linked()) << next.err;
    }
    // Entries made for an earlier state of the JDK stay in the cache: seven links leave seven
    // entries.
    EXPECT_EQ(runs, kept().size());
}

TEST_F(BundleRuntimeCache, ADamagedEntryIsLinkedAnewAndReplaced) {
    ASSERT_EQ(0, run(complete()).status);
    ASSERT_EQ(1u, kept().size());
    // The kept library holds "jvm\n" and the damage is "jvn\n", four bytes each, so a comparison
    // of sizes alone would not notice it.
    writeFile(cache() + "/" + kept()[0] + "/home/lib/server/libjvm.so", "jvn\n");
    const Outcome outcome = run(with(complete(), {"--force"}));
    ASSERT_EQ(0, outcome.status) << outcome.err;
    EXPECT_EQ(before() + cachedLine() +
                  "the cache's runtime of java.base is damaged (lib/server/libjvm.so differs "
                  "from when it was kept): removed, linking it anew\n" +
                  linkLine() + notStarted(),
              outcome.err);
    EXPECT_EQ("jvm\n", readFile(home() + "/lib/server/libjvm.so"));
    EXPECT_EQ(2u, linked());
    // A third run shows that the new runtime took the damaged one's place: it is copied, and the
    // count stays at two.
    const Outcome next = run(with(complete(), {"--force"}));
    EXPECT_EQ(before() + cachedLine() + notStarted(), next.err);
    EXPECT_EQ(2u, linked());
}

TEST_F(BundleRuntimeCache, TheArchiveForUncompressedObjectPointersIsMadeForTheOptionsThatNeedIt) {
    // HotSpot can compress object pointers for heaps below about 32 GB, so 31g needs no second
    // archive and 48g does. ZGC does not compress them, and a percentage of the memory depends on
    // the machine that runs the application.
    const struct {
        Strings options;
        std::string line;
    } cases[] = {
        {{}, ""},
        {{"--java-option", "-Xmx31g"}, ""},
        {{"--java-option", "-XX:+UseZGC"}, "-XX:+UseZGC"},
        {{"--java-option", "-Xmx48g"}, "-Xmx48g"},
        {{"--java-option", "-XX:MaxRAMPercentage=80"}, "-XX:MaxRAMPercentage=80"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        const Outcome outcome = run(with(with(complete(), c.options), {"--force", "--no-cache"}));
        ASSERT_EQ(0, outcome.status) << outcome.err;
        // The reason is printed before the link line, and --no-cache makes sure that there is a
        // link line in every case.
        const std::string kept =
            c.line.empty()
                ? ""
                : "keeping the class-data archive for uncompressed object pointers: " + c.line +
                      " may turn them off\n";
        EXPECT_EQ(before() + kept + linkLine() + notStarted(), outcome.err);
        EXPECT_EQ("archive\n", readFile(home() + "/lib/server/classes.jsa"));
        EXPECT_EQ(!c.line.empty(), fs::exists(home() + "/lib/server/classes_nocoops.jsa"));
    }
}

TEST_F(BundleRuntimeCache, CompressionIsJlinksOwnForTheRelease) {
    ASSERT_EQ(0, run(with(complete(), {"--compress"})).status);
    // The changed release file also makes the cached runtime unfit, so the second build calls
    // jlink again without --no-cache. Release 17 takes the numeric level, release 21 the zip form.
    writeFile(runtime() + "/release", "JAVA_VERSION=\"21.0.2\"\n");
    ASSERT_EQ(0, run(with(complete(), {"--compress", "--force"})).status);
    const Strings calls = lines(readFile(runtime() + "/jlink.calls"));
    ASSERT_EQ(2u, calls.size());
    EXPECT_NE(std::string::npos, calls[0].find("--no-man-pages --compress=2 --output "))
        << calls[0];
    EXPECT_NE(std::string::npos, calls[1].find("--no-man-pages --compress=zip-6 --output "))
        << calls[1];
}

} // namespace
