/*
 * Checks the JDK search against made-up JDK directories below a temporary one, so that the results
 * do not depend on the JDKs installed on the machine. fakeJdk() lays out just what the search
 * looks at, and can leave out javac or the release file to make a directory that must be passed
 * over. ScopedEnv then points JAVA_HOME or PATH at these directories for one scope.
 */
#include "Jdk.h"

#include <sys/stat.h>

#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "TestSupport.h"

using testing_support::findJdk;
using testing_support::jdkFeatureRelease;
using testing_support::ScopedEnv;
using testing_support::TempDir;
using testing_support::writeFile;

namespace {

/// A directory that passes for a JDK's home: an executable bin/javac and, unless release is
/// empty, a release file with that JAVA_VERSION line.
void fakeJdk(const std::string& home, const std::string& release, bool withJavac = true) {
    if (withJavac) {
        writeFile(home + "/bin/javac", "#!/bin/sh\n");
        ::chmod((home + "/bin/javac").c_str(), 0755);
    } else {
        // bin still exists, so that the missing javac alone is what rules the directory out.
        testing_support::makeDirs(home + "/bin");
    }
    if (!release.empty()) {
        writeFile(home + "/release", "IMPLEMENTOR=\"x\"\nJAVA_VERSION=\"" + release + "\"\n");
    }
}

} // namespace

TEST(Jdk, FeatureReleaseFromTheReleaseFile) {
    const TempDir tmp;
    // A similar key must not be taken for JAVA_VERSION: this file has to give 0.
    writeFile(tmp / "other/release", "IMPLEMENTOR=\"x\"\nJAVA_RUNTIME_VERSION=\"17\"\n");
    struct {
        const char* version; // null: no release file
        int feature;
    } const cases[] = {
        {"17.0.15", 17}, {"25", 25}, {"25.0.3", 25}, {"1.8.0_392", 8},
        {"21-ea", 21},   {"x", 0},   {nullptr, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.version ? c.version : "(no file)");
        const std::string home = tmp / (c.version ? c.version : "none");
        testing_support::makeDirs(home);
        if (c.version) {
            writeFile(home + "/release", std::string("JAVA_VERSION=\"") + c.version + "\"\n");
        }
        EXPECT_EQ(c.feature, jdkFeatureRelease(home));
    }
    EXPECT_EQ(0, jdkFeatureRelease(tmp / "other"));
}

TEST(Jdk, FindsAReleaseBesideTheDefaultJdk) {
    const TempDir tmp;
    fakeJdk(tmp / "jvm/a-17", "17.0.15");
    fakeJdk(tmp / "jvm/c-25", "25.0.3");
    // Sorts before c-25 although it is made after it, so that creation order and name order
    // differ.
    fakeJdk(tmp / "jvm/b-25", "25");
    fakeJdk(tmp / "jvm/a-21-no-javac", "21", false);
    fakeJdk(tmp / "jvm/a-22-no-release", "");
    std::filesystem::create_directory_symlink(tmp / "jvm/c-25", tmp / "jvm/0-link-25");
    // The same JDKs as bundles, as macOS installs them.
    fakeJdk(tmp / "vms/a.jdk/Contents/Home", "17.0.15");
    fakeJdk(tmp / "vms/b.jdk/Contents/Home", "25");

    struct {
        std::string javaHome;
        int release;
        std::string expected;
    } const cases[] = {
        {tmp / "jvm/a-17", 17, tmp / "jvm/a-17"},
        {tmp / "jvm/a-17", 25, tmp / "jvm/c-25"}, // the link's name sorts first
        {tmp / "jvm/b-25", 17, tmp / "jvm/a-17"},
        {tmp / "jvm/a-17", 21, ""},
        {tmp / "jvm/a-17", 22, ""},
        {tmp / "vms/a.jdk/Contents/Home", 25, tmp / "vms/b.jdk/Contents/Home"},
        {tmp / "vms/b.jdk/Contents/Home", 17, tmp / "vms/a.jdk/Contents/Home"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.javaHome + " for " + std::to_string(c.release));
        const ScopedEnv javaHome("JAVA_HOME", c.javaHome);
        // The search returns resolved paths, so this holds only while the temporary directory's
        // own path contains no links.
        EXPECT_EQ(c.javaHome, findJdk());
        EXPECT_EQ(c.expected, findJdk(c.release));
    }
}

TEST(Jdk, JavacOnThePathIsResolvedThroughLinks) {
    const TempDir tmp;
    fakeJdk(tmp / "jvm/a-17", "17.0.15");
    fakeJdk(tmp / "jvm/b-25", "25");
    fakeJdk(tmp / "broken", "");
    testing_support::makeDirs(tmp / "bin");
    std::filesystem::create_symlink(tmp / "jvm/a-17/bin/javac", tmp / "bin/javac");
    // Not a JDK: JAVA_HOME is passed over.
    const ScopedEnv javaHome("JAVA_HOME", tmp / "broken");
    // The first entry names a directory that was never made, so the search has to move on to the
    // second.
    const ScopedEnv path("PATH", tmp / "empty:" + (tmp / "bin"));
    EXPECT_EQ(tmp / "jvm/a-17", findJdk());
    // The neighbours are those of the resolved home, jvm/a-17, and not of the bin directory that
    // holds the link.
    EXPECT_EQ(tmp / "jvm/b-25", findJdk(25));
}
