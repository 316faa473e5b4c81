// `ostrel bundle` bringing in what the manifests' Class-Path names outside the inputs, against
// the stand-in runtime of this folder: which files come in under which names, the class path
// and the start they get, the warnings and the refusal, and the verification that a bundle
// without them would not pass. Bundles that start with the outside hidden: linux/.../bundle.

#include "bundle/BroughtFiles.h"

#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "BundleFixture.h"
#include "CfgFile.h"
#include "ClassBytes.h"
#include "JarWriter.h"
#include "TestSupport.h"

namespace fs = std::filesystem;

using testing_support::Outcome;
using testing_support::classBytes;
using testing_support::readFile;
using testing_support::writeJar;

namespace {

using namespace bundle_fixture;

class BroughtFiles : public Bundle {
public:
    void SetUp() override {
        Bundle::SetUp();
        // As a distribution shares its jars: absolute names, and relative ones among them.
        writeJar(tmp / "share/java/x.jar",
                 {{"META-INF/MANIFEST.MF", "Class-Path: y.jar\n"}, {"x/X.class", classBytes(61)}});
        writeJar(tmp / "share/java/y.jar", {{"y/Y.class", classBytes(61)}});
        fs::create_symlink("x.jar", tmp / "share/java/x-1.0.jar");
        // A Mac's file system takes X.jar and x.jar for one name.
        writeJar(tmp / "other/X.jar", {{"other/X.class", classBytes(61)}});
        writeFile(tmp / "share/classes/c/C.class", classBytes(61));
        writeJar(tmp / "app/lib/inside.jar", {{"inside/I.class", classBytes(61)}});
    }

    /// app.jar with app.Main, whose manifest has these lines.
    std::string appJar(const std::string& manifest) const {
        writeJar(tmp / "app/app.jar",
                 {{"META-INF/MANIFEST.MF", manifest}, {"app/Main.class", classBytes(61)}});
        return tmp / "app/app.jar";
    }

    CfgFile::PropertyMap application() const {
        return CfgFile::load(bundle() + "/Contents/app/Hello.cfg")
            .getProperties(SectionName::Application);
    }
};

} // namespace

TEST_F(BroughtFiles, WhatTheManifestsNameOutsideTheInputsComesInOntoTheClassPath) {
    const std::string jar =
        appJar("Class-Path: " + (tmp / "share/java/x.jar") +
               " ../other/X.jar file:" + (tmp / "share/classes/") + " gone.jar lib/inside.jar " +
               (tmp / "share/java/x-1.0.jar") + " http://example.invalid/z.jar bad%zz.jar\n");
    const Outcome outcome =
        run(with(withValue(complete(), "--main-class", "app.Main"), {"--input", jar}));

    ASSERT_EQ(0, outcome.status) << outcome.err;
    EXPECT_EQ(runtimeLine() + "warning: the Class-Path of \"" + jar + "\" names \"gone.jar\" (\"" +
                  (tmp / "app/gone.jar") +
                  "\"), which does not exist: the JVM passes over it\n"
                  "warning: the Class-Path of \"" +
                  jar +
                  "\" names \"bad%zz.jar\", whose '%' is not followed by two hexadecimal "
                  "digits: the JVM passes over it (release 17 stops loading classes there)\n" +
                  checkedLine() +
                  "copying the launcher and 2 application files\n"
                  "copying 4 jars and 1 class directory that the manifests' Class-Path names "
                  "outside the inputs into Contents/app/lib\n"
                  "copying the runtime " +
                  fs::canonical(runtime()).string() + "\n" + notStarted(),
              outcome.err);
    // In the order the runtime searches them; the second x.jar is another file, the link to
    // the first is the same.
    EXPECT_EQ((Strings{"X-2.jar", "classes", "inside.jar", "x.jar", "y.jar"}),
              entries(bundle() + "/Contents/app/lib"));
    EXPECT_EQ(readFile(tmp / "other/X.jar"), readFile(bundle() + "/Contents/app/lib/X-2.jar"));
    EXPECT_EQ((std::vector<std::string>{"$APPDIR/classes", "$APPDIR/app.jar", "$APPDIR/lib/x.jar",
                                        "$APPDIR/lib/y.jar", "$APPDIR/lib/X-2.jar",
                                        "$APPDIR/lib/classes", "$APPDIR/lib/inside.jar"}),
              application()[PropertyName::classpath]);

    // What a relative entry names inside the inputs is copied with them, and nothing comes in.
    appJar("Class-Path: lib/inside.jar\n");
    const Outcome inside = run(with(withValue(complete(), "--main-class", "app.Main"),
                                    {"--input", tmp / "app", "--force"}));
    ASSERT_EQ(0, inside.status) << inside.err;
    EXPECT_EQ(std::string::npos, inside.err.find("Contents/app/lib")) << inside.err;
    EXPECT_FALSE(fs::exists(bundle() + "/Contents/app/lib"));
}

TEST_F(BroughtFiles, AMainJarThatNeedsThemStartsByItsMainClassWithTheClassPath) {
    const std::string jar = appJar("Main-Class: app.Main\n"
                                   "Add-Opens: java.base/java.lang java.desktop/sun.awt\n"
                                   "Add-Exports: java.base/sun.nio.ch\n"
                                   "Class-Path: " +
                                   (tmp / "share/java/x.jar") + "\n");
    const Outcome outcome = run(with(without(without(complete(), "--input"), "--main-class"),
                                     {"--main-jar", jar, "--java-option", "-Xmx64m"}));

    ASSERT_EQ(0, outcome.status) << outcome.err;
    EXPECT_EQ(runtimeLine() +
                  "starting the main jar's Main-Class app.Main with the class path, since -jar "
                  "would take no jar beside the main jar's own Class-Path\n" +
                  checkedLine() +
                  "copying the launcher and 1 application file\n"
                  "copying 2 jars that the manifests' Class-Path names outside the inputs into "
                  "Contents/app/lib\n"
                  "copying the runtime " +
                  fs::canonical(runtime()).string() + "\n" + notStarted(),
              outcome.err);
    CfgFile::PropertyMap expected;
    expected[PropertyName::version] = {"1.0"};
    expected[PropertyName::classpath] = {"$APPDIR/app.jar", "$APPDIR/lib/x.jar",
                                         "$APPDIR/lib/y.jar"};
    expected[PropertyName::mainclass] = {"app.Main"};
    EXPECT_EQ(expected, application());
    EXPECT_EQ((std::vector<std::string>{"--add-opens=java.base/java.lang=ALL-UNNAMED",
                                        "--add-opens=java.desktop/sun.awt=ALL-UNNAMED",
                                        "--add-exports=java.base/sun.nio.ch=ALL-UNNAMED",
                                        "-Xmx64m"}),
              CfgFile::load(bundle() + "/Contents/app/Hello.cfg")
                  .getProperties(SectionName::JavaOptions)
                  .at(PropertyName::javaOptions));

    // One whose Class-Path the inputs hold keeps -jar.
    appJar("Main-Class: app.Main\nClass-Path: lib/inside.jar\n");
    const Outcome kept = run(with(without(without(complete(), "--input"), "--main-class"),
                                  {"--main-jar", jar, "--input", tmp / "app/lib", "--force"}));
    ASSERT_EQ(0, kept.status) << kept.err;
    EXPECT_EQ((std::vector<std::string>{"$APPDIR/app.jar"}), application()[PropertyName::mainjar]);
    EXPECT_EQ(0u, application().count(PropertyName::classpath));
}

// An input named lib (Maven's jars are in one) keeps its name; what comes in goes to lib-2.
TEST_F(BroughtFiles, AnInputThatTakesTheirDirectoryKeepsIt) {
    const std::string jar = appJar("Class-Path: " + (tmp / "share/java/y.jar") + "\n");
    writeJar(tmp / "mine/lib/own.jar", {{"own/O.class", classBytes(61)}});
    writeJar(tmp / "mine/Lib-2/other.jar", {{"other/O.class", classBytes(61)}});
    const Outcome outcome =
        run(with(withValue(complete(), "--main-class", "app.Main"),
                 {"--input", jar, "--input", tmp / "mine/lib", "--input", tmp / "mine/Lib-2"}));
    ASSERT_EQ(0, outcome.status) << outcome.err;
    EXPECT_NE(std::string::npos,
              outcome.err.find("copying 1 jar that the manifests' Class-Path names outside the "
                               "inputs into Contents/app/lib-3\n"))
        << outcome.err;
    EXPECT_EQ(Strings{"own.jar"}, entries(bundle() + "/Contents/app/lib"));
    EXPECT_EQ(Strings{"y.jar"}, entries(bundle() + "/Contents/app/lib-3"));
    EXPECT_EQ((std::vector<std::string>{"$APPDIR/classes", "$APPDIR/app.jar", "$APPDIR/lib/own.jar",
                                        "$APPDIR/Lib-2/other.jar", "$APPDIR/lib-3/y.jar"}),
              application()[PropertyName::classpath]);
}
