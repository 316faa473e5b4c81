/*
 * Checks how a runtime's feature release decides the plan for a start-up cache. A successful plan
 * carries the kind of cache, its file name, the options of the training run that writes it and the
 * options of later starts that read it. Releases that have no usable cache end in an exception,
 * whose text is compared word for word. Only strings are compared here, so no JVM is started.
 */
#include "StartupCache.h"

#include <gtest/gtest.h>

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
        EXPECT_EQ((Strings{"-XX:AOTCacheOutput=$APPDIR/App.aot", "-Dostrel.training=true"}),
                  aot.trainingOptions);
        EXPECT_EQ((Strings{"-XX:AOTCache=$APPDIR/App.aot", "-Xlog:aot*=off,cds*=off"}),
                  aot.options);
    }
    // 20 and 24 are the two ends of this range: 19 is refused below it, and 25 takes the AOT cache
    // above it.
    for (int feature : {20, 24}) {
        const startupCache::Plan dynamic = startupCache::plan(feature, "App");
        EXPECT_EQ(startupCache::Kind::DynamicArchive, dynamic.kind) << feature;
        EXPECT_EQ("App.jsa", dynamic.fileName);
        EXPECT_EQ((Strings{"-XX:ArchiveClassesAtExit=$APPDIR/App.jsa", "-Dostrel.training=true"}),
                  dynamic.trainingOptions);
        // The value joins two archives with a colon: the runtime's own base archive first, then
        // the dynamic one that builds on it.
        EXPECT_EQ((Strings{"-XX:SharedArchiveFile=$ROOTDIR/Contents/runtime/Contents/Home/lib/"
                           "server/classes.jsa:$APPDIR/App.jsa",
                           "-Xlog:cds*=off"}),
                  dynamic.options);
    }
    // 19 and 13 get the reason about absolute paths, 12 and 8 the plain refusal, and 0 is worded
    // as an unknown release.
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

} // namespace
