/*
 * Exercises the reading of a Java runtime's release text, the search for a runtime's home in a
 * directory, and the choice of runtime modules from a module resolution or from jdeps. No real JDK
 * is needed: directories under a TempDir hold empty library files, and a shell script at the path
 * that JavaRuntime::tool gives takes the place of jdeps. The script has to be executable before
 * classPathModules runs it.
 */
#include "runtime/JavaRuntime.h"

#include <sys/stat.h>

#include <filesystem>

#include <gtest/gtest.h>

#include "TestSupport.h"

namespace fs = std::filesystem;

using testing_support::TempDir;
using testing_support::readFile;
using testing_support::writeFile;

namespace {

// Zero with an empty version is the answer when JAVA_VERSION is absent or empty;
// JAVA_RUNTIME_VERSION does not stand in for it. The old scheme takes its second number, so
// 1.8.0_402 gives 8, while 26-ea gives 26.
TEST(JavaRuntimeTest, FeatureReleaseOfTheReleaseFile) {
    const struct {
        std::string text;
        int feature;
        std::string version;
    } cases[] = {
        {"IMPLEMENTOR=\"x\"\nJAVA_VERSION=\"17.0.15\"\nMODULES=\"java.base\"\n", 17, "17.0.15"},
        {"JAVA_VERSION=\"25\"\r\n", 25, "25"},
        {"JAVA_VERSION=\"26-ea\"", 26, "26-ea"},
        {"JAVA_VERSION=\"1.8.0_402\"\n", 8, "1.8.0_402"},
        {"JAVA_RUNTIME_VERSION=\"17.0.15+6\"\n", 0, ""},
        {"JAVA_VERSION=\"\"\n", 0, ""},
        {"", 0, ""},
    };
    for (const auto& c : cases) {
        std::string version;
        EXPECT_EQ(c.feature, tool::featureRelease(c.text, &version)) << c.text;
        EXPECT_EQ(c.version, version) << c.text;
    }
}

TEST(JavaRuntimeTest, FindsTheRuntimeOfEveryLayout) {
    TempDir tmp;
    writeFile(tmp / "linux/lib/libjli.so", "");
    writeFile(tmp / "linux/release", "JAVA_VERSION=\"21.0.1\"\n");
    writeFile(tmp / "home/lib/libjli.dylib", "");
    writeFile(tmp / "bundle/Contents/Home/lib/libjli.dylib", "");
    writeFile(tmp / "bundle/Contents/Home/release", "JAVA_VERSION=\"17\"\n");
    writeFile(tmp / "none/lib/libjvm.so", "");
    fs::create_directory_symlink(tmp / "linux", tmp / "link");
    // Expected paths are built from the canonical root, as findRuntimeIn resolves links: the
    // temporary directory may itself lie behind one, and tmp/link has to come back as real/linux.
    const std::string real = fs::canonical(tmp.path()).string();
    const struct {
        std::string dir;
        std::string home;
        std::string library;
        int feature;
    } cases[] = {
        {tmp / "linux", real + "/linux", real + "/linux/lib/libjli.so", 21},
        {tmp / "link", real + "/linux", real + "/linux/lib/libjli.so", 21},
        {tmp / "home", real + "/home", real + "/home/lib/libjli.dylib", 0},
        {tmp / "bundle", real + "/bundle/Contents/Home",
         real + "/bundle/Contents/Home/lib/libjli.dylib", 17},
        {tmp / "none", "", "", 0},
        {tmp / "linux/release", "", "", 0},
        {tmp / "missing", "", "", 0},
    };
    for (const auto& c : cases) {
        const std::optional<tool::JavaRuntime> runtime = tool::findRuntimeIn(c.dir);
        // An empty home in the table means no runtime: none has a libjvm.so but no libjli, and
        // linux/release is a file. The home case lacks a release file and is still found, with
        // feature 0.
        ASSERT_EQ(!c.home.empty(), runtime.has_value()) << c.dir;
        if (runtime) {
            EXPECT_EQ(c.home, runtime->home) << c.dir;
            EXPECT_EQ(c.library, runtime->library) << c.dir;
            EXPECT_EQ(c.feature, runtime->feature) << c.dir;
        }
    }
}

TEST(JavaRuntimeTest, ModulesOfAResolutionAreTheRuntimesOnes) {
    const std::string resolution = "root java.sql jrt:/java.sql\n"
                                   "root app file:///x/app.jar\n"
                                   "app requires lib file:///x/mods/lib.jar\n"
                                   "app requires java.logging jrt:/java.logging\n"
                                   "lib requires java.sql jrt:/java.sql\n"
                                   "java.sql requires java.xml jrt:/java.xml\n"
                                   "java.base binds jdk.localedata jrt:/jdk.localedata\n"
                                   "\n";
    // app and lib lie at file: and drop out, and java.sql, reached twice, is listed once.
    // jdk.localedata is left out though it is at jrt:, since it comes by binds and not by root or
    // requires.
    EXPECT_EQ((std::vector<std::string>{"java.logging", "java.sql", "java.xml"}),
              tool::runtimeModulesOfResolution(resolution));
}

TEST(JavaRuntimeTest, JdepsTakesEveryPathForAPathEvenWhenItBeginsWithADash) {
    // A file named --class-path would take the next jar away from the analysis, and the runtime
    // would lack the modules that jar needs.
    TempDir tmp;
    tool::JavaRuntime jdk;
    jdk.home = tmp.path();
    writeFile(jdk.tool("jdeps"), "#!/bin/sh\nprintf '%s\\n' \"$@\" >\"$0.args\"\necho java.sql\n");
    ::chmod(jdk.tool("jdeps").c_str(), 0755);
    EXPECT_EQ(
        std::vector<std::string>{"java.sql"},
        tool::classPathModules(jdk, {"--class-path", "db.jar", "-x/a.jar", tmp / "c.jar"}).modules);
    // The script's redirection truncates its file at each run, so these are the arguments of the
    // last one: all four jars together. Paths that begin with a dash gain ./ in front; the others
    // stay as given.
    EXPECT_EQ("--print-module-deps\n--ignore-missing-deps\n./--class-path\ndb.jar\n./-x/a.jar\n" +
                  (tmp / "c.jar") + "\n",
              readFile(jdk.tool("jdeps") + ".args"));
}

} // namespace

namespace {

TEST(JavaRuntimeTest, AJarThatJdepsCannotAnalyseTakesNoOtherJarsModulesAway) {
    TempDir tmp;
    tool::JavaRuntime jdk;
    jdk.home = tmp.path();
    // Fails for any run with bad.jar in it, as jdeps does for all of its inputs at once.
    writeFile(jdk.tool("jdeps"), "#!/bin/sh\n"
                                 "for a; do case $a in *bad.jar) echo \"Error: $a is broken\" >&2;"
                                 " exit 1;; esac; done\n"
                                 "for a; do case $a in *a.jar) echo java.sql;;"
                                 " *c.jar) echo java.xml;; esac; done\n");
    ::chmod(jdk.tool("jdeps").c_str(), 0755);
    // One run over all three jars exits with 1 before it prints a module, so java.sql and java.xml
    // can only come from runs that leave bad.jar out.
    const tool::ModuleAnalysis analysis =
        tool::classPathModules(jdk, {tmp / "a.jar", tmp / "bad.jar", tmp / "c.jar"});
    EXPECT_EQ((std::vector<std::string>{"java.sql", "java.xml"}), analysis.modules);
    ASSERT_EQ(1u, analysis.failures.size());
    EXPECT_EQ(tmp / "bad.jar", analysis.failures[0].first);
    EXPECT_EQ("Error: " + (tmp / "bad.jar") + " is broken", analysis.failures[0].second);
    // When it fails for every input, the bundle cannot be built: jdeps's own report.
    EXPECT_THROW(tool::classPathModules(jdk, {tmp / "bad.jar"}), std::runtime_error);
}

} // namespace
