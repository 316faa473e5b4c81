#include "StartupCache.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

using Strings = std::vector<std::string>;
namespace startupCache = tool::startupCache;

namespace {

TEST(StartupCacheTest, FeatureReleaseComesFromJavaVersion) {
    const struct {
        std::string text;
        int feature;
    } cases[] = {
        {"IMPLEMENTOR=\"Eclipse Adoptium\"\nJAVA_VERSION=\"25.0.1\"\nMODULES=\"java.base\"\n", 25},
        {"JAVA_VERSION=\"17.0.15\"\n", 17},
        {"JAVA_VERSION=\"13\"", 13},
        {"JAVA_VERSION=\"1.8.0_392\"\n", 8},
        {"JAVA_VERSION=21.0.2\n", 21},
        {"JAVA_VERSION_DATE=\"2025-01-01\"\nJAVA_VERSION=\"26-ea\"\n", 26},
        {"JAVA_VERSION=\"\"\n", -1},
        {"JAVA_VERSION=\"x17\"\n", -1},
        {"JAVA_VERSION=\"99999999999999999999\"\n", 9999},
        {"IMPLEMENTOR=\"x\"\n", -1},
        {"", -1},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.feature, startupCache::featureRelease(c.text)) << c.text;
    }
}

TEST(StartupCacheTest, PlanFollowsTheRuntimeRelease) {
    const startupCache::Plan aot = startupCache::plan(25, "App");
    EXPECT_EQ(startupCache::Kind::AotCache, aot.kind);
    EXPECT_EQ("App.aot", aot.fileName);
    EXPECT_EQ((Strings{"-XX:AOTCacheOutput=$APPDIR/App.aot", "-Dostrel.training=true"}),
              aot.trainingOptions);
    EXPECT_EQ((Strings{"-XX:AOTCache=$APPDIR/App.aot", "-Xlog:aot*=off,cds*=off"}), aot.options);
    EXPECT_EQ("", aot.note);

    for (int feature : {13, 17, 19, 20, 24}) {
        const startupCache::Plan dynamic = startupCache::plan(feature, "App");
        EXPECT_EQ(startupCache::Kind::DynamicArchive, dynamic.kind) << feature;
        EXPECT_EQ("App.jsa", dynamic.fileName);
        EXPECT_EQ((Strings{"-XX:ArchiveClassesAtExit=$APPDIR/App.jsa", "-Dostrel.training=true"}),
                  dynamic.trainingOptions);
        EXPECT_EQ((Strings{"-XX:SharedArchiveFile=$ROOTDIR/Contents/runtime/Contents/Home/lib/"
                           "server/classes.jsa:$APPDIR/App.jsa",
                           "-Xlog:cds*=off"}),
                  dynamic.options);
        EXPECT_EQ(feature <= 19 ? "note: runtime release " + std::to_string(feature) +
                                      " uses the class-data archive only where the bundle is "
                                      "now: moved or installed elsewhere, it starts without it "
                                      "(release 20 and later keep it)"
                                : "",
                  dynamic.note);
    }
    for (int feature : {12, 8, -1}) {
        try {
            startupCache::plan(feature, "App");
            ADD_FAILURE() << feature;
        } catch (const std::runtime_error& e) {
            EXPECT_EQ("runtime release " + std::to_string(feature) +
                          " cannot make a start-up cache: that needs release 13 or later",
                      e.what());
        }
    }
}

} // namespace
