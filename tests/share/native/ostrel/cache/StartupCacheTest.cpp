/*
 * Exact-value tests of how a runtime release decides the kind of start-up cache, and of when
 * making one is refused. startupCache::plan turns a release and an application name into file
 * name, training options and run options, or throws std::runtime_error. startupCache::make takes
 * such a plan with a bundle directory. The bundles laid out for it here hold no runtime, and both
 * tests expect an exception, so they need no JVM.
 */
#include "cache/StartupCache.h"

#include <gtest/gtest.h>

#include "TestSupport.h"

#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

using Strings = std::vector<std::string>;
namespace startupCache = tool::startupCache;

namespace {

TEST(StartupCacheTest, PlanFollowsTheRuntimeRelease) {
    for (int feature : {25, 26}) {
        const startupCache::Plan aot = startupCache::plan(feature, "App");
        EXPECT_EQ(startupCache::Kind::AotCache, aot.kind);
        EXPECT_EQ("App.aot", aot.fileName);
        // $APPDIR stays unexpanded in the planned options; the plan knows the application's name
        // but no directory.
        EXPECT_EQ((Strings{"-XX:AOTCacheOutput=$APPDIR/App.aot", "-Dostrel.training=true"}),
                  aot.trainingOptions);
        EXPECT_EQ((Strings{"-XX:AOTCache=$APPDIR/App.aot", "-Xlog:aot*=off,cds*=off"}),
                  aot.options);
    }
    // These are the two ends of the range that gets a dynamic archive: 19 is refused below it, and
    // 25 already gets the AOT cache.
    for (int feature : {20, 24}) {
        const startupCache::Plan dynamic = startupCache::plan(feature, "App");
        EXPECT_EQ(startupCache::Kind::DynamicArchive, dynamic.kind) << feature;
        EXPECT_EQ("App.jsa", dynamic.fileName);
        EXPECT_EQ((Strings{"-XX:ArchiveClassesAtExit=$APPDIR/App.jsa", "-Dostrel.training=true",
                           "-Xlog:cds=info:file=$APPDIR/App.jsa.log"}),
                  dynamic.trainingOptions);
        // The value joins two archives with a colon, the base first and the dynamic one on top of
        // it. The base is the runtime's own classes.jsa, so it lies below $ROOTDIR and not beside
        // App.jsa.
        EXPECT_EQ((Strings{"-XX:SharedArchiveFile=$ROOTDIR/Contents/runtime/Contents/Home/lib/"
                           "server/classes.jsa:$APPDIR/App.jsa",
                           "-Xlog:cds*=off"}),
                  dynamic.options);
    }
    // The refusals have three wordings: 13 and 19 get the reason about absolute paths, 8 and 12
    // only the release needed, and 0 stands for a release that is not known. 12 and 13 pin the
    // border between the first two.
    const struct {
        int feature;
        std::string message;
    } refused[] = {
        {19, "runtime release 19 matches a class-data archive by the bundle's absolute path, and "
             "the bundle is built beside its destination: an archive made there would fit "
             "nowhere; a start-up cache needs runtime release 20 or later"},
        {13, "runtime release 13 matches a class-data archive by the bundle's absolute path, and "
             "the bundle is built beside its destination: an archive made there would fit "
             "nowhere; a start-up cache needs runtime release 20 or later"},
        {12, "runtime release 12 cannot make a start-up cache: that needs release 20 or later"},
        {8, "runtime release 8 cannot make a start-up cache: that needs release 20 or later"},
        {0, "a runtime of unknown release cannot make a start-up cache: that needs release 20 "
            "or later"},
    };
    for (const auto& c : refused) {
        try {
            startupCache::plan(c.feature, "App");
            ADD_FAILURE() << c.feature;
        } catch (const std::runtime_error& e) {
            EXPECT_EQ(c.message, e.what());
        }
    }
}

TEST(StartupCacheTest, AnApplicationFileWhereTheCacheGoesIsRefusedBeforeTheTrainingRun) {
    // The names made by adding a suffix to App.aot are reserved as well as the cache file itself.
    for (const char* taken : {"App.aot", "App.aot.sha256", "App.aot.config", "App.aot.log"}) {
        testing_support::TempDir tmp;
        const std::string app = tmp / "App.app/Contents/app";
        testing_support::writeFile(app + "/App.cfg", "[Application]\napp.mainclass=A\n");
        testing_support::writeFile(app + "/" + taken, "the application's");
        std::ostringstream err;
        try {
            startupCache::make(startupCache::plan(25, "App"), tmp / "App.app", "App", {}, err);
            ADD_FAILURE() << taken;
        } catch (const std::runtime_error& e) {
            EXPECT_EQ("Contents/app/" + std::string(taken) +
                          " is an application file, where the start-up cache goes: rename it",
                      e.what());
        }
        EXPECT_EQ("", err.str());
        // A refusal must leave the application's file with its bytes unchanged.
        EXPECT_EQ("the application's", testing_support::readFile(app + "/" + taken));
    }
}

TEST(StartupCacheTest, ADynamicArchiveNeedsTheRuntimesDefaultArchive) {
    testing_support::TempDir tmp;
    // Release 21 selects the dynamic archive, and a bundle with only a cfg file lacks the base
    // archive it needs.
    testing_support::writeFile(tmp / "App.app/Contents/app/App.cfg", "[Application]\n");
    std::ostringstream err;
    try {
        startupCache::make(startupCache::plan(21, "App"), tmp / "App.app", "App", {}, err);
        ADD_FAILURE();
    } catch (const std::runtime_error& e) {
        EXPECT_EQ("the runtime has no default class-data archive (lib/server/classes.jsa), "
                  "which a dynamic archive is made on top of",
                  std::string(e.what()));
    }
}

} // namespace
