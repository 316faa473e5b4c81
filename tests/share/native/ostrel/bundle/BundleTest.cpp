// `ostrel bundle` run in this process against stand-ins: a launcher script, a runtime directory
// with lib/libjli.so and, where the runtime's tools matter, jlink and jdeps scripts that record
// their calls. The bundles that start real JVMs are in BundleJdkTest.

#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "BundleFixture.h"
#include "CfgFile.h"
#include "ChildProcess.h"
#include "ClassBytes.h"
#include "JarWriter.h"
#include "JimageBytes.h"
#include "MachOBytes.h"
#include "Plistlib.h"
#include "TestSupport.h"
#include "Tool.h"
#include "ToolRun.h"
#include "bundle/Bundle.h"
#include "bundle/BundleOptions.h"
#include "formats/PngImage.h"

namespace fs = std::filesystem;

using testing_support::ChildProcess;
using testing_support::Outcome;
using testing_support::ProcessResult;
using testing_support::ScopedEnv;
using testing_support::TempDir;
using testing_support::describe;
using testing_support::makeDirs;
using testing_support::readFile;
using testing_support::runTool;
using testing_support::writeFile;
namespace plistlib = testing_support::plistlib;

namespace {

using namespace bundle_fixture;

/// What macOS's own checker says of a property list: "" when it is well-formed or when there is
/// no plutil (off macOS), else its report.
std::string plutilLint(const std::string& path) {
    // Without plutil the answer is the same "" as for a well-formed file, so a caller that expects
    // "" passes on other systems without a check. The contents are compared apart from this,
    // through plistlib or as text.
    if (::access("/usr/bin/plutil", X_OK) != 0) {
        return "";
    }
    // The program's path is given to ChildProcess, and the first of the args is argv[0], the name
    // under which plutil sees itself called.
    const ProcessResult result =
        ChildProcess("/usr/bin/plutil").args({"plutil", "-lint", path}).run();
    return result.exitStatus == 0 ? "" : describe(result);
}

} // namespace

// One build takes inputs of several kinds and is then examined from three sides: the files on
// disk, the configuration as CfgFile parses it, and Info.plist as Python's plistlib reads it.
TEST_F(Bundle, WritesTheLayoutInfoPlistAndAConfigurationTheLauncherReadsBack) {
    writeFile(tmp / "extra.jar", "jar");
    writeFile(tmp / "lib/b.jar", "b");
    writeFile(tmp / "lib/a.jar", "a");
    // Copied with its directory and counted as an application file, but it must not turn up on the
    // class path, which takes only the jars of lib.
    writeFile(tmp / "lib/notes.txt", "not a jar");
    writeFile(tmp / "m1.jar", "module");
    writeFile(tmp / "mods/m2.jar", "module 2");
    writeFile(tmp / "splash.png", "png");
    writeFile(tmp / "Hello.icns", "icns");
    // --main-class has to go, because it cannot be combined with --main-module. The trailing slash
    // of lib/ is deliberate input: the directory must still arrive as Contents/app/lib.
    const Strings options =
        with(without(complete(), "--main-class"),
             {"--input", tmp / "extra.jar", "--input", tmp / "lib/", "--module-path",
              tmp / "m1.jar", "--module-path", tmp / "mods", "--main-module",
              "app/com.example.Main", "--splash", tmp / "splash.png", "--icon", tmp / "Hello.icns",
              "--version", "2.10.3", "--identifier", "com.example.hello", "--java-option",
              "-Xmx64m", "--java-option", "-Dk=a b=c", "--arg", "", "--arg", "two words",
              // Its modules are no jars: not started.
              "--no-verify"});
    const Outcome outcome = run(options);

    ASSERT_EQ(0, outcome.status) << outcome.err;
    EXPECT_EQ(bundle() + "\n", outcome.out);
    // The eight files are Hello.class, extra.jar, the three files of lib, m1.jar, m2.jar and
    // splash.png. The icon is not among them, since it goes to Resources. The text ends with the
    // runtime's line because --no-verify leaves out the start and the checks.
    EXPECT_EQ(runtimeLine() +
                  "copying the launcher and 8 application files\n"
                  "copying the runtime " +
                  fs::canonical(runtime()).string() + "\n",
              outcome.err);
    EXPECT_EQ((Strings{"Hello.app"}), entries(tmp / "out")) << "no staging directory is left";
    // The whole listing is compared, so a directory that is added to the layout has to be added
    // here as well.
    EXPECT_EQ((Strings{"Info.plist", "MacOS", "PkgInfo", "Resources", "app", "runtime"}),
              entries(bundle() + "/Contents"));
    EXPECT_EQ((Strings{"Hello.cfg", "classes", "extra.jar", "lib", "m1.jar", "mods", "splash.png"}),
              entries(bundle() + "/Contents/app"));

    const std::string executable = bundle() + "/Contents/MacOS/Hello";
    EXPECT_EQ("#!/bin/sh\necho launcher\n", readFile(executable));
    struct stat info;
    ASSERT_EQ(0, ::stat(executable.c_str(), &info));
    // The mask keeps the set-user-ID, set-group-ID and sticky bits beside the permissions, so the
    // comparison also fails if one of those is set.
    EXPECT_EQ(0755u, info.st_mode & 07777);
    EXPECT_EQ("APPL????", readFile(bundle() + "/Contents/PkgInfo"));
    EXPECT_EQ("icns", readFile(bundle() + "/Contents/Resources/Hello.icns"));
    EXPECT_EQ("class bytes", readFile(bundle() + "/Contents/app/classes/Hello.class"));
    EXPECT_EQ("module 2", readFile(bundle() + "/Contents/app/mods/m2.jar"));
    // This runtime has no jlink and is copied as it is, hence the fixture's "jvm" without a line
    // feed. The runtimes that the jlink script writes hold "jvm\n".
    EXPECT_EQ("jvm", readFile(home() + "/lib/server/libjvm.so"));
    // Relative, so that the bundle can be moved.
    ASSERT_TRUE(fs::is_symlink(home() + "/lib/libjli.dylib"));
    EXPECT_EQ("libjli.so", fs::read_symlink(home() + "/lib/libjli.dylib").string());

    // From here on the written file is read back through CfgFile and compared section by section,
    // so quoting or spacing that the parser would not undo shows up as a difference.
    const CfgFile cfg = CfgFile::load(bundle() + "/Contents/app/Hello.cfg");
    CfgFile::PropertyMap application;
    application[PropertyName::version] = {"2.10.3"};
    // A directory without jars is an entry itself, and a directory with jars becomes one entry for
    // each jar, sorted by name: a.jar comes first although b.jar was written first. The order of
    // the --input options is kept between them.
    application[PropertyName::classpath] = {"$APPDIR/classes", "$APPDIR/extra.jar",
                                            "$APPDIR/lib/a.jar", "$APPDIR/lib/b.jar"};
    // Unlike the class path, which is a list of values, the module path is one value joined with
    // ':'. Directories on it stay directories, so mods is named and m2.jar is not.
    application[PropertyName::modulepath] = {"$APPDIR/m1.jar:$APPDIR/mods"};
    application[PropertyName::mainmodule] = {"app/com.example.Main"};
    application[PropertyName::splash] = {"$APPDIR/splash.png"};
    EXPECT_EQ(application, cfg.getProperties(SectionName::Application));
    CfgFile::PropertyMap javaOptions;
    javaOptions[PropertyName::javaOptions] = {"-Xmx64m", "-Dk=a b=c"};
    EXPECT_EQ(javaOptions, cfg.getProperties(SectionName::JavaOptions));
    CfgFile::PropertyMap arguments;
    // An empty argument is a value like another one and must keep its place before "two words";
    // dropping it would shift the application's arguments.
    arguments[PropertyName::arguments] = {"", "two words"};
    EXPECT_EQ(arguments, cfg.getProperties(SectionName::ArgOptions));

    EXPECT_EQ("", plutilLint(bundle() + "/Contents/Info.plist"));
    // GTEST_SKIP returns from the test, so it stands after the checks that need no Python: those
    // have run by then and their failures count.
    if (!plistlib::unavailable().empty()) {
        GTEST_SKIP() << plistlib::unavailable();
    }
    const std::string plist = plistlib::asJson(bundle() + "/Contents/Info.plist");
    // The keys are in sorted order here, not in the file's order, which
    // InfoPlistWithoutAddedKeysIsTheTextItHasAlwaysBeen checks. One --version supplies both
    // version keys, and the icon is named after the application.
    EXPECT_EQ("{\"CFBundleDevelopmentRegion\": \"en\", \"CFBundleDisplayName\": \"Hello\", "
              "\"CFBundleExecutable\": \"Hello\", \"CFBundleIconFile\": \"Hello.icns\", "
              "\"CFBundleIdentifier\": \"com.example.hello\", "
              "\"CFBundleInfoDictionaryVersion\": \"6.0\", \"CFBundleName\": \"Hello\", "
              "\"CFBundlePackageType\": \"APPL\", \"CFBundleShortVersionString\": \"2.10.3\", "
              "\"CFBundleVersion\": \"2.10.3\", \"LSMinimumSystemVersion\": \"" +
                  std::string(OSTREL_MINIMUM_SYSTEM_VERSION) +
                  "\", \"NSHighResolutionCapable\": true, "
                  "\"NSSupportsAutomaticGraphicsSwitching\": true}\n",
              plist);
}

TEST_F(Bundle, EscapesTheNameInInfoPlistAndDerivesTheIdentifierFromIt) {
    // Holds the characters that XML must escape, and ends in a letter of two UTF-8 bytes and a
    // character of four. In the JSON below the last one appears as a surrogate pair, because it
    // lies beyond U+FFFF.
    const std::string name = "R&D <\"Tool\"> it's \xc3\xa9\xf0\x9f\x90\xa6";
    const Outcome outcome = run(withValue(complete(), "--name", name));
    ASSERT_EQ(0, outcome.status) << outcome.err;
    // The name is also a directory name, used as it was given: the escaping belongs to Info.plist
    // alone.
    const std::string path = tmp / ("out/" + name + ".app/Contents/Info.plist");
    EXPECT_EQ("", plutilLint(path));
    if (!plistlib::unavailable().empty()) {
        GTEST_SKIP() << plistlib::unavailable();
    }
    // Every value as it was given: the file is well-formed and its strings decode to the name.
    const std::string plist = plistlib::asJson(path);
    EXPECT_NE(std::string::npos, plist.find("\"CFBundleExecutable\": \"R&D <\\\"Tool\\\"> it's "
                                            "\\u00e9\\ud83d\\udc26\""))
        << plist;
    EXPECT_NE(std::string::npos, plist.find("\"CFBundleName\": \"R&D <\\\"Tool\\\"> it's "
                                            "\\u00e9\\ud83d\\udc26\""))
        << plist;
    // Each byte outside the letters and digits becomes one '-', counted in bytes and not in
    // characters: the space, the two bytes and the four bytes at the end of the name give the
    // seven dashes after the 's'.
    EXPECT_NE(std::string::npos,
              plist.find("\"CFBundleIdentifier\": \"app.ostrel.R-D---Tool---it-s-------\""))
        << plist;
    // The defaults: version 1.0 when --version is not given, and no icon key at all when there is
    // no --icon.
    EXPECT_NE(std::string::npos, plist.find("\"CFBundleShortVersionString\": \"1.0\""));
    EXPECT_EQ(std::string::npos, plist.find("CFBundleIconFile"));
}

// With java -jar the JVM ignores the class path and takes further jars from the main jar's own
// manifest, which names them relative to that jar. So the inputs must lie beside it, and the
// configuration must not list them.
TEST_F(Bundle, MainJarHasItsOtherInputsBesideItAndNotOnTheClassPath) {
    writeFile(tmp / "main.jar", "main");
    writeFile(tmp / "dep.jar", "dep");
    // The main jar is no jar: the bundle would not start, and is not checked.
    const Outcome outcome =
        run(with(without(complete(), "--main-class"),
                 {"--main-jar", tmp / "main.jar", "--input", tmp / "dep.jar", "--no-verify"}));
    ASSERT_EQ(0, outcome.status) << outcome.err;
    // The file is compared whole, which is what proves that there is neither an app.classpath nor
    // an app.mainclass line.
    EXPECT_EQ("[Application]\n"
              "app.version=1.0\n"
              "app.mainjar=$APPDIR/main.jar\n",
              readFile(bundle() + "/Contents/app/Hello.cfg"));
    EXPECT_EQ("dep", readFile(bundle() + "/Contents/app/dep.jar"));
    EXPECT_EQ("class bytes", readFile(bundle() + "/Contents/app/classes/Hello.class"));
}

TEST_F(Bundle, LinkRuntimeLinksTheInstalledLibrary) {
    const Outcome outcome = run(with(complete(), {"--link-runtime"}));
    ASSERT_EQ(0, outcome.status) << outcome.err;
    // For a runtime with lib/libjli.so nothing is copied: the bundle's home holds a single link,
    // under the name that a Mac's library has, and the link is absolute because the JDK stays
    // where it is installed.
    EXPECT_EQ((Strings{"lib"}), entries(home()));
    EXPECT_EQ((Strings{"libjli.dylib"}), entries(home() + "/lib"));
    EXPECT_EQ(fs::canonical(runtime() + "/lib/libjli.so"),
              fs::read_symlink(home() + "/lib/libjli.dylib"));

    // A macOS runtime is linked whole, so that its library finds the JDK however it looks.
    writeFile(tmp / "Some.jdk/Contents/Home/lib/libjli.dylib", "jli");
    writeFile(tmp / "Some.jdk/Contents/Home/lib/jvm.cfg", "-server KNOWN\n");
    writeFile(tmp / "Some.jdk/Contents/Home/lib/server/libjvm.dylib", "jvm");
    fs::copy_file(runtime() + "/lib/modules", tmp / "Some.jdk/Contents/Home/lib/modules");
    // --runtime names the outer directory, and the home is found in Contents/Home below it.
    // --force is needed because the first half of the test left a bundle at the destination.
    const Outcome mac = run(
        with(withValue(complete(), "--runtime", tmp / "Some.jdk"), {"--link-runtime", "--force"}));
    ASSERT_EQ(0, mac.status) << mac.err;
    const std::string macHome = fs::canonical(tmp / "Some.jdk/Contents/Home").string();
    // This JDK has no release file, so its release is reported as unknown, and that does not stop
    // the build.
    EXPECT_EQ("runtime: release unknown at " + macHome + " (--runtime)\n" + checkedLine() +
                  "copying the launcher and 1 application file\nlinking the runtime " + macHome +
                  "\n" + notStarted(),
              mac.err);
    // Here the home itself is the link, where the first half had a real directory with a link
    // inside.
    ASSERT_TRUE(fs::is_symlink(home()));
    EXPECT_EQ(fs::canonical(tmp / "Some.jdk/Contents/Home"), fs::read_symlink(home()));
}

// A runtime that no scan of the class files decided, here the JDK linked: the verification
// scans the bundle's files against the packages of the runtime's image, as the doctor does.
TEST_F(Bundle, WithoutTheModulesScanTheVerificationFindsMissingClassesInTheRuntimesImage) {
    fs::remove(runtime() + "/lib/modules");
    // An image with a short list of modules and two classes of java.lang, so that the runtime's
    // packages are known exactly and javax.servlet is not one of them.
    writeFile(runtime() + "/lib/modules",
              testing_support::jimageBytes(
                  {"java.base", "java.logging", "java.sql", "jdk.crypto.cryptoki", "jdk.crypto.ec",
                   "jdk.localedata"},
                  {{"java.base", "java/lang/Object"}, {"java.base", "java/lang/String"}}));
    fs::remove(tmp / "classes/Hello.class");
    // 61 is the class file version of release 17, the fixture's runtime, so the checks before the
    // copy let these classes pass and the scan for missing classes is reached.
    writeFile(tmp / "classes/Hello.class", testing_support::mainClassBytes("Hello", 61));
    // The class names FilterConfig in nothing but a method's descriptor, so the scan has to look
    // into descriptors to find the package that is missing.
    writeFile(tmp / "classes/Filter.class",
              testing_support::classWithMethods(
                  "Filter", 61, {{0x0001, "init", "(Ljavax/servlet/FilterConfig;)V"}}));
    const std::string missing =
        "warning: classes of package javax.servlet, which classes uses, are in neither the "
        "application nor the runtime: code that uses them fails with NoClassDefFoundError (an "
        "optional dependency that is left out is fine)\n";
    // The link line shows that no jlink and no jdeps took part, which is the condition under which
    // the verification does the scan itself.
    const std::string linked =
        "linking the runtime library of " + fs::canonical(runtime()).string() + "\n";
    // Missing classes are a warning and not an error, since they may belong to an optional
    // dependency: the bundle is made and the status is 0.
    const Outcome outcome = run(with(complete(), {"--link-runtime"}));
    ASSERT_EQ(0, outcome.status) << outcome.err;
    EXPECT_EQ(runtimeLine() + checkedLine() + "copying the launcher and 2 application files\n" +
                  linked + missing + notStarted(),
              outcome.err);
    // --verbose keeps the warning as it is and adds which class uses which missing class, and from
    // which input.
    const Outcome verbose = run(with(complete(), {"--link-runtime", "--force", "--verbose"}));
    ASSERT_EQ(0, verbose.status) << verbose.err;
    EXPECT_NE(std::string::npos,
              verbose.err.find(missing +
                               "  javax.servlet: FilterConfig, used by Filter (classes)\n"))
        << verbose.err;
}

TEST_F(Bundle, ReplacesAnExistingBundleOnlyWhenForced) {
    // This file marks the old bundle. It must survive a refusal untouched, and it must be gone
    // after --force, which replaces the directory instead of merging into it.
    writeFile(bundle() + "/Contents/app/old", "old");

    const Outcome refused = run(complete());
    // Status 2 stands for a request that is refused, as in the tables of refusals below. A build
    // that was begun and failed gives status 1.
    EXPECT_EQ(2, refused.status);
    EXPECT_EQ("ostrel bundle: '" + bundle() + "' exists: add --force to replace it\n", refused.err);
    EXPECT_EQ("old", readFile(bundle() + "/Contents/app/old"));

    const Outcome forced = run(with(complete(), {"--force"}));
    ASSERT_EQ(0, forced.status) << forced.err;
    EXPECT_FALSE(fs::exists(bundle() + "/Contents/app/old"));
    EXPECT_TRUE(fs::exists(bundle() + "/Contents/app/Hello.cfg"));
    // Neither the staging directory nor a copy of the old bundle may be left beside the new one.
    EXPECT_EQ((Strings{"Hello.app"}), entries(tmp / "out"));
}

TEST_F(Bundle, ReducesAJdkWithItsJlinkAndTheModulesJdepsFinds) {
    // A JDK whose tools record their arguments; jlink writes a runtime as the real one does.
    writeFile(runtime() + "/bin/.keep", "");
    // The script logs its arguments and then prints the list of modules that the tool reads from
    // its standard output.
    writeScript(runtime() + "/bin/jdeps",
                "echo \"$@\" >>\"$(dirname \"$0\")/../jdeps.calls\"; echo java.base,java.sql\n");
    // A single '>' keeps just the last call, so the file holds one line that can be cut by
    // position below.
    writeScript(runtime() + "/bin/jlink",
                "echo \"$@\" >\"$(dirname \"$0\")/../jlink.call\"\n" + linkedRuntime("17.0.9"));
    // A real jar with a real class: this build is verified, unlike those with --no-verify, whose
    // jars hold plain words.
    testing_support::writeJar(tmp / "lib/a.jar", {{"a/A.class", testing_support::classBytes(61)}});
    const Outcome outcome =
        run(with(complete(), {"--input", tmp / "lib", "--add-modules", "jdk.localedata,java.sql",
                              "--add-modules", "jdk.crypto.ec"}));

    ASSERT_EQ(0, outcome.status) << outcome.err;
    // The modules are the union of what jdeps found (java.base and java.sql) and both
    // --add-modules options, sorted and without duplicates: java.sql comes from both sides and
    // appears once.
    EXPECT_EQ(runtimeLine() + checkedLine() + "copying the launcher and 2 application files\n" +
                  noModuleDescription() +
                  "finding the modules the application uses with jdeps: 1 jar and 1 class "
                  "directory\n"
                  "linking a runtime of java.base,java.sql,jdk.crypto.ec,jdk.localedata with "
                  "jlink\n" +
                  notStarted(),
              outcome.err);
    // The release for --multi-release is taken from the runtime (17.0.9 gives 17). jdeps reads the
    // inputs where they are, not their copies, and gets the jars of lib one by one.
    EXPECT_EQ("--print-module-deps --ignore-missing-deps --multi-release 17 " + (tmp / "classes") +
                  " " + (tmp / "lib/a.jar") + "\n",
              readFile(runtime() + "/jdeps.calls"));
    const std::string staged = readFile(runtime() + "/jlink.call");
    const std::string expected = "--add-modules java.base,java.sql,jdk.crypto.ec,jdk.localedata "
                                 "--strip-debug --no-header-files --no-man-pages --output ";
    // Must be an ASSERT: if the text were shorter than the expected part, the substr below would
    // throw instead of reporting what was recorded.
    ASSERT_EQ(expected, staged.substr(0, expected.size()));
    // The runtime was linked inside the staging directory's bundle, beside the destination.
    const std::string output = staged.substr(expected.size());
    // Only the beginning can be compared, because the name goes on with the number of the process.
    const std::string staging = tmp / "out/.Hello.app.partial-";
    EXPECT_EQ(staging, output.substr(0, staging.size()));
    // The expected end has 42 characters with its line feed: 10 for /Hello.app, 9 and 9 for the
    // two /Contents, 8 for /runtime, 5 for /Home and 1 for the line feed. Change the number
    // together with the text.
    EXPECT_EQ("/Hello.app/Contents/runtime/Contents/Home\n", output.substr(output.size() - 42));
    // The library comes from the script's runtime, recognisable by its line feed, and the relative
    // link for macOS is added after the link.
    EXPECT_EQ("jli\n", readFile(home() + "/lib/libjli.so"));
    EXPECT_EQ("libjli.so", fs::read_symlink(home() + "/lib/libjli.dylib").string());
    // The image's own java made the archive for compressed object pointers, and only that.
    EXPECT_EQ("archive\n", readFile(home() + "/lib/server/classes.jsa"));
    EXPECT_FALSE(fs::exists(home() + "/lib/server/classes_nocoops.jsa"));
}

TEST_F(Bundle, AFailedStepLeavesNothingBehind) {
    writeScript(runtime() + "/bin/jdeps", "echo java.base\n");
    // The script writes its reason to standard error and fails. The tool's message must carry both
    // the exit status and that text, or the user would not learn what was wrong.
    writeScript(runtime() + "/bin/jlink", "echo 'Error: no room' >&2; exit 1\n");
    const Outcome outcome = run(complete());
    EXPECT_EQ(1, outcome.status);
    EXPECT_EQ("", outcome.out);
    EXPECT_EQ(runtimeLine() + checkedLine() + "copying the launcher and 1 application file\n" +
                  noModuleDescription() +
                  "finding the modules the application uses with jdeps: 1 class "
                  "directory\n"
                  "linking a runtime of java.base with jlink\n"
                  "ostrel bundle: jlink failed (exit status 1):\nError: no room\n",
              outcome.err);
    // The launcher and the application had been copied when jlink failed, so an empty listing
    // shows that the staging directory was removed.
    EXPECT_EQ(Strings{}, entries(tmp / "out"));

    // A destination made for the bundle goes with it, and what was there stays.
    const Outcome deeper = run(withValue(complete(), "--dest", tmp / "out/made/for/it"));
    EXPECT_EQ(1, deeper.status) << deeper.err;
    // The three directories made, for and it did not exist before the run, and all of them are
    // gone, while out, which was there, remains.
    EXPECT_EQ(Strings{}, entries(tmp / "out"));
}

// A mistake in the application's own files costs no jdeps and no jlink: the inputs are checked
// where they are, before anything is copied or written.
TEST_F(Bundle, TheInputsAreCheckedBeforeJdepsAndJlinkRun) {
    using testing_support::classBytes;
    using testing_support::mainClassBytes;
    using testing_support::moduleInfoBytes;
    using testing_support::writeJar;
    // Both scripts do nothing but log their arguments. The mere existence of a log tells that the
    // tool was run, which is all this test asks of them.
    writeScript(runtime() + "/bin/jdeps", "echo \"$@\" >>\"$(dirname \"$0\")/../jdeps.calls\"\n");
    writeScript(runtime() + "/bin/jlink", "echo \"$@\" >>\"$(dirname \"$0\")/../jlink.calls\"\n");
    // Class file versions are the release plus 44: 61 is release 17, 52 is release 8 and 65 is
    // release 21. With a runtime of release 17, the first two pass and the third does not, which
    // sets new.jar and mods/app.jar apart from the rest.
    writeJar(tmp / "lib/app.jar",
             {{"com/example/Main.class", mainClassBytes("com/example/Main", 61)},
              {"com/example/Util.class", classBytes(61)}});
    writeJar(tmp / "lib/dep.jar", {{"dep/Dep.class", classBytes(52)}});
    writeJar(tmp / "new.jar", {{"n/New.class", classBytes(65)}});
    // The module declaration names its main class, which lets one of the cases give --main-module
    // app without a class.
    writeJar(tmp / "mods/app.jar", {{"module-info.class", moduleInfoBytes("app", {}, "app/Main")},
                                    {"app/Main.class", classBytes(65)}});
    // A jar without a Main-Class entry in its manifest, fit for the class path but not for
    // --main-jar.
    writeJar(tmp / "plain.jar", {{"p/P.class", classBytes(61)}});
    // The message is built from these two pieces because two cases share it and differ only in the
    // jar and in the class that is named as an example.
    const std::string newer = " (class file version 65, ";
    const std::string release21 = "), and the runtime is release 17: compile them for release "
                                  "17 (javac --release 17) or take a runtime of release 21 or "
                                  "later";
    // Each row brings its own inputs and its own way to start; the reason is the part of the
    // message after the words they all share.
    const struct {
        const char* what;
        Strings options;
        std::string reason;
    } cases[] = {
        {"a misspelt main class",
         {"--input", tmp / "lib", "--main-class", "com.example.Mian"},
         "main class \"com.example.Mian\" is not on the class path; did you mean "
         "com.example.Main?"},
        {"a class path jar newer than the runtime",
         {"--input", tmp / "lib", "--input", tmp / "new.jar", "--main-class", "com.example.Main"},
         tmp / "new.jar" + " holds classes for release 21" + newer + "n.New among them" +
             release21},
        {"a module newer than the runtime",
         {"--module-path", tmp / "mods", "--main-module", "app"},
         tmp / "mods/app.jar" + " holds classes for release 21" + newer + "app.Main among them" +
             release21},
        {"a main module that is not on the module path",
         {"--module-path", tmp / "mods", "--main-module", "apps/app.Main"},
         "main module \"apps\" is not on the module path nor in the runtime; did you mean app?"},
        {"a main jar that names no main class",
         {"--main-jar", tmp / "plain.jar"},
         "main jar \"" + (tmp / "plain.jar") +
             "\" names no Main-Class in its manifest: the JVM stops with \"no main manifest "
             "attribute\""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The inputs and the main class of complete() are taken out first: a second --main-class
        // would be refused as given twice, and the fixture's classes would be on the class path
        // beside the row's.
        Strings options = without(without(complete(), "--input"), "--main-class");
        options.insert(options.end(), c.options.begin(), c.options.end());
        const Outcome outcome = run(options);
        // Status 1 and not 2: the options are well-formed, and it is the application's files that
        // would not work.
        EXPECT_EQ(1, outcome.status);
        EXPECT_EQ(runtimeLine() + checkedLine() +
                      "ostrel bundle: the bundle would not start: " + c.reason + "\n",
                  outcome.err);
        // Nothing in the destination and no log from either tool: the mistake was found in the
        // inputs themselves, before the first step that costs time or writes.
        EXPECT_EQ(Strings{}, entries(tmp / "out"));
        EXPECT_FALSE(fs::exists(runtime() + "/jdeps.calls"));
        EXPECT_FALSE(fs::exists(runtime() + "/jlink.calls"));
    }

    // The checks are the verification's, which --no-verify leaves out.
    run(with(withValue(complete(), "--main-class", "com.example.Mian"), {"--no-verify"}));
    // The same misspelt class now gets as far as jdeps. The result of that run is not looked at,
    // since these scripts name no modules and write no runtime.
    EXPECT_TRUE(fs::exists(runtime() + "/jdeps.calls"));
}

// jlink links an explicit module only with all it requires: every module of a chain of requires
// that ends in an automatic one stays on the module path, however long the chain.
TEST_F(Bundle, AChainOfRequiresThatEndsInAnAutomaticModuleStaysOnTheModulePath) {
    using testing_support::classBytes;
    using testing_support::moduleInfoBytes;
    using testing_support::writeJar;
    // jlink has to be present for the runtime to count as one that can be reduced, but the script
    // can only fail: the test asks for the plan and links nothing.
    writeScript(runtime() + "/bin/jlink", "exit 1\n");
    // The chain is app, which requires lib, which requires util. app itself requires nothing
    // automatic, so a check of direct requirements alone would take it for a module that can be
    // linked.
    writeJar(tmp / "mods/app.jar", {{"module-info.class", moduleInfoBytes("app", {{"lib", 0}}, "")},
                                    {"app/Main.class", classBytes(61)}});
    writeJar(tmp / "mods/lib.jar",
             {{"module-info.class", moduleInfoBytes("lib", {{"util", 0}}, "")},
              {"lib/Lib.class", classBytes(61)}});
    // Requires only a module of the JDK, so it is the one module here that jlink can take, and it
    // keeps the test from passing with an empty list.
    writeJar(tmp / "mods/solo.jar",
             {{"module-info.class", moduleInfoBytes("solo", {{"java.sql", 0}}, "")},
              {"solo/Solo.class", classBytes(61)}});
    // There is no module-info, so Java treats this jar as an automatic module and derives its name
    // from the file name without the version: util, the name that lib requires.
    writeJar(tmp / "util-1.0.jar", {{"util/Util.class", classBytes(61)}});
    std::ostringstream progress;
    // planBundle is called directly because the division into linked modules and module path is a
    // field of the plan that the command's output does not show.
    const tool::BundleBuild build = tool::planBundle(
        tool::BundleOptions::parse(with(without(without(complete(), "--input"), "--main-class"),
                                        {"--module-path", tmp / "mods", "--module-path",
                                         tmp / "util-1.0.jar", "--main-module", "app/app.Main"})),
        progress);
    // Only solo is linked. The directory mods stays on the module path whole, solo.jar included,
    // since the path names directories and not single modules.
    EXPECT_EQ(Strings{"solo"}, build.linkedModules);
    EXPECT_EQ("$APPDIR/mods:$APPDIR/util-1.0.jar", build.config.modulePath);
}

TEST_F(Bundle, RefusesWhatCannotBeBuiltBeforeWritingAnything) {
    // Options and message are functions of the fixture and not plain values, because many of them
    // hold paths below its temporary directory. Some options functions also create the files that
    // their case needs.
    struct Case {
        const char* what;
        std::function<Strings(const Bundle&)> options;
        std::function<std::string(const Bundle&)> message;
    };
    // Wraps a message that does not depend on the fixture. The lambda keeps just the pointer,
    // which is sound for string literals because they live as long as the program; the text of a
    // local string would not do.
    const auto fixed = [](const char* text) {
        return [text](const Bundle&) { return std::string(text); };
    };
    const Case cases[] = {
        {"unknown option",
         [](const Bundle& t) {
             // The option resembles none of the known ones closely enough, so the message points
             // to the help instead of guessing.
             return with(t.complete(), {"--mian", "x"});
         },
         fixed("unknown option '--mian': see 'ostrel bundle --help'")},
        {"unknown option close to a known one",
         [](const Bundle& t) {
             // The correct option is taken out first, so the misspelling is the only thing that
             // can be wrong. The unknown option is reported ahead of the main class that is now
             // missing.
             return with(without(t.complete(), "--main-class"), {"--mainclass", "Hello"});
         },
         fixed("unknown option '--mainclass': did you mean --main-class?")},
        {"unknown option with its value in the word",
         [](const Bundle& t) {
             // With the value in the same word, only the part before '=' is looked up and quoted.
             return with(without(t.complete(), "--main-class"), {"--main-clas=Hello"});
         },
         fixed("unknown option '--main-clas': did you mean --main-class?")},
        {"option of one dash",
         [](const Bundle& t) {
             // One dash instead of two must not fall through as a value or an input; the
             // suggestion shows the right spelling.
             return with(without(t.complete(), "--name"), {"-name", "Hello"});
         },
         fixed("unknown option '-name': did you mean --name?")},
        {"flag with a value in its word",
         [](const Bundle& t) { return with(t.complete(), {"--force=yes"}); },
         fixed("--force takes no value: give --force alone")},
        {"empty value in the option's word",
         [](const Bundle& t) { return with(t.complete(), {"--splash="}); },
         fixed("--splash must not be empty: give a value or leave it out")},
        {"single option twice, once in its word",
         [](const Bundle& t) { return with(t.complete(), {"--name=Other"}); },
         fixed("--name given twice: give it once")},
        {"option without its value", [](const Bundle& t) { return with(t.complete(), {"--arg"}); },
         fixed("--arg needs a value: see 'ostrel bundle --help'")},
        {"single option twice",
         [](const Bundle& t) {
             // complete() already holds a --name. A second one is an error, where last-one-wins
             // would hide the mistake; options that make lists, such as --arg, may be repeated.
             return with(t.complete(), {"--name", "Other"});
         },
         fixed("--name given twice: give it once")},
        {"no name", [](const Bundle& t) { return without(t.complete(), "--name"); },
         fixed("missing --name NAME: the application's name, as in NAME.app")},
        {"name with a slash",
         [](const Bundle& t) { return withValue(t.complete(), "--name", "a/b"); },
         fixed("--name \"a/b\" must be a plain file name: no '/', no control character, no "
               "'.' at its start")},
        {"name with a leading period",
         [](const Bundle& t) { return withValue(t.complete(), "--name", ".Hello"); },
         fixed("--name \".Hello\" must be a plain file name: no '/', no control character, no "
               "'.' at its start")},
        {"name with a control character, shown as one",
         [](const Bundle& t) { return withValue(t.complete(), "--name", "He\x1b[2Jllo"); },
         fixed("--name \"He\\x1b[2Jllo\" must be a plain file name: no '/', no control "
               "character, no '.' at its start")},
        {"name that is not UTF-8",
         [](const Bundle& t) { return withValue(t.complete(), "--name", "Caf\xe9"); },
         fixed("--name must be UTF-8 text: Info.plist holds it")},
        {"name with an overlong UTF-8 form",
         [](const Bundle& t) {
             // An overlong encoding of '/', which a plain search for '/' would not find. The
             // literal is split because a hex escape takes every hex digit that follows, and the
             // 'b' would be read as part of it.
             return withValue(t.complete(), "--name",
                              "a\xc0\xaf"
                              "b");
         },
         fixed("--name must be UTF-8 text: Info.plist holds it")},
        {"name with a UTF-8 surrogate",
         [](const Bundle& t) { return withValue(t.complete(), "--name", "\xed\xa0\x80"); },
         fixed("--name must be UTF-8 text: Info.plist holds it")},
        {"name with a character that XML does not allow",
         [](const Bundle& t) { return withValue(t.complete(), "--name", "A\xef\xbf\xbe"); },
         fixed("--name must be UTF-8 text: Info.plist holds it")},
        {"name with a path separator",
         [](const Bundle& t) { return withValue(t.complete(), "--name", "Tools: Hello"); },
         fixed("--name 'Tools: Hello' must not contain ':': it separates the entries of the "
               "class path and the library search path, which hold the bundle's path")},
        {"name with a macro of the launcher",
         [](const Bundle& t) { return withValue(t.complete(), "--name", "Hello$ROOTDIRs"); },
         fixed("--name 'Hello$ROOTDIRs' must not contain $ROOTDIR: the launcher expands it in "
               "the bundle's path")},
        {"no destination", [](const Bundle& t) { return without(t.complete(), "--dest"); },
         fixed("missing --dest DIR: the directory that receives Hello.app")},
        {"destination that is a file",
         [](const Bundle& t) {
             // The case makes its own obstacle on disk while the options are built, before the
             // tool runs.
             writeFile(t.tmp / "file", "");
             return withValue(t.complete(), "--dest", t.tmp / "file");
         },
         [](const Bundle& t) {
             return "--dest '" + (t.tmp / "file") + "' cannot be used: '" + (t.tmp / "file") +
                    "' is not a directory";
         }},
        {"destination below a file",
         [](const Bundle& t) {
             // The missing directories sub and dir are skipped over on the way up, and the message
             // names the first path that exists, which is the real obstacle.
             writeFile(t.tmp / "file", "");
             return withValue(t.complete(), "--dest", t.tmp / "file/sub/dir");
         },
         [](const Bundle& t) {
             return "--dest '" + (t.tmp / "file/sub/dir") + "' cannot be used: '" +
                    (t.tmp / "file") + "' is not a directory";
         }},
        {"destination with a path separator",
         [](const Bundle& t) { return withValue(t.complete(), "--dest", t.tmp / "a:b"); },
         [](const Bundle& t) {
             return "--dest '" + (t.tmp / "a:b") +
                    "' must not contain ':': it separates the entries of the class path and the "
                    "library search path, which hold the bundle's path";
         }},
        {"destination through a link to a path with a path separator",
         [](const Bundle& t) {
             // The text of --dest is harmless here, and only the resolved path has the ':'. The
             // directory out does not exist yet, so the nearest existing parent is resolved and
             // the rest is appended, which the message shows as c:d/out.
             fs::create_directories(t.tmp / "c:d");
             fs::create_symlink(t.tmp / "c:d", t.tmp / "link");
             return withValue(t.complete(), "--dest", t.tmp / "link/out");
         },
         [](const Bundle& t) {
             return "--dest '" + (t.tmp / "link/out") + "' is '" + (t.tmp / "c:d/out") +
                    "', which must not contain ':': it separates the entries of the class path "
                    "and the library search path, which hold the bundle's path";
         }},
        {"destination below a dangling link",
         [](const Bundle& t) {
             // A dangling link does not exist for a test that follows links, yet no directory can
             // be made in its place, so it gets a message of its own.
             fs::create_symlink(t.tmp / "gone", t.tmp / "dangling");
             return withValue(t.complete(), "--dest", t.tmp / "dangling/dir");
         },
         [](const Bundle& t) {
             return "--dest '" + (t.tmp / "dangling/dir") + "' cannot be used: '" +
                    (t.tmp / "dangling") + "' is a link to nothing";
         }},
        {"nothing to start", [](const Bundle& t) { return without(t.complete(), "--main-class"); },
         fixed("missing --main-class, --main-jar or --main-module: nothing to start")},
        {"main class and main jar",
         [](const Bundle& t) {
             // a.jar is not created: the conflict between the options is reported before any file
             // is looked for. A later case, without the conflict, gets the message that it was not
             // found.
             return with(t.complete(), {"--main-jar", t.tmp / "a.jar"});
         },
         fixed("--main-class cannot be used with --main-jar: the jar's manifest names the main "
               "class (or put the jar on the class path with --input)")},
        {"main class and main module",
         [](const Bundle& t) {
             // The suggestion is made of the values given, the module app and the class Hello, and
             // is itself a valid --main-module.
             return with(t.complete(), {"--main-module", "app"});
         },
         fixed("--main-class cannot be used with --main-module: give --main-module app/Hello")},
        {"main jar and main module",
         [](const Bundle& t) {
             return with(without(t.complete(), "--main-class"),
                         {"--main-module", "app", "--main-jar", "a.jar"});
         },
         fixed("--main-jar cannot be used with --main-module: put the jar on the module path "
               "with --module-path")},
        {"value with a line break",
         [](const Bundle& t) {
             // The configuration file holds one value on each line, so a line feed inside a value
             // would make its second half, -Db=2, an entry of its own when the launcher reads it.
             return with(t.complete(), {"--java-option", "-Da=1\n-Db=2"});
         },
         fixed("--java-option must not contain a line break: give each value as an option of "
               "its own")},
        {"value with a carriage return",
         [](const Bundle& t) {
             // A carriage return alone counts as a line break too, and the rule holds for --arg as
             // for --java-option.
             return with(t.complete(), {"--arg", "a\r"});
         },
         fixed("--arg must not contain a line break: give each value as an option of its own")},
        {"identifier of the wrong form",
         [](const Bundle& t) {
             // An empty part between two periods is refused even though every single character is
             // allowed.
             return with(t.complete(), {"--identifier", "com..example"});
         },
         fixed("--identifier 'com..example' must be period-separated parts of A-Z a-z 0-9 and "
               "'-', for example com.example.Hello")},
        {"identifier with a space",
         [](const Bundle& t) {
             return with(t.complete(), {"--identifier", "com.my app"});
         },
         fixed("--identifier 'com.my app' must be period-separated parts of A-Z a-z 0-9 and "
               "'-', for example com.example.Hello")},
        {"version with four parts",
         [](const Bundle& t) {
             // Four integers are one too many, and a shortened version would not be what the user
             // asked for, so the value is refused as a whole.
             return with(t.complete(), {"--version", "1.2.3.4"});
         },
         fixed("--version '1.2.3.4' must be one to three period-separated integers, for "
               "example 1.2.3")},
        {"version with a letter",
         [](const Bundle& t) {
             return with(t.complete(), {"--version", "1.0b"});
         },
         fixed("--version '1.0b' must be one to three period-separated integers, for example "
               "1.2.3")},
        {"version with an empty part",
         [](const Bundle& t) {
             return with(t.complete(), {"--version", "1..2"});
         },
         fixed("--version '1..2' must be one to three period-separated integers, for example "
               "1.2.3")},
        {"icon neither PNG nor icns",
         [](const Bundle& t) {
             // The form is judged from the name before the file is opened: icon.jpg does not
             // exist, and that is not what the message complains of.
             return with(t.complete(), {"--icon", "icon.jpg"});
         },
         fixed("--icon 'icon.jpg' must be a .png file (square, 16x16 pixels or more) or an "
               ".icns file")},
        {"an .icns icon with another",
         [](const Bundle& t) {
             return with(t.complete(), {"--icon", "a.png", "--icon", "b.icns"});
         },
         fixed("--icon 'b.icns' cannot be given with other --icon files: an .icns file holds "
               "every size of the icon")},
        {"more PNG icons than sizes",
         [](const Bundle& t) {
             Strings options = t.complete();
             // Eight names, none of which exists, against the seven sides 16, 32, 64, 128, 256,
             // 512 and 1024. The count is checked before the files are looked for.
             for (int i = 0; i != 8; ++i) {
                 options.insert(options.end(), {"--icon", std::to_string(i) + ".png"});
             }
             return options;
         },
         fixed("--icon is given 8 times: an icon has 7 sizes (16 to 1024 pixels), give one PNG "
               "for each at most")},
        {"icon missing",
         [](const Bundle& t) {
             return with(t.complete(), {"--icon", t.tmp / "none.icns"});
         },
         [](const Bundle& t) { return "--icon '" + (t.tmp / "none.icns") + "' not found"; }},
        {"splash missing",
         [](const Bundle& t) {
             return with(t.complete(), {"--splash", t.tmp / "none.png"});
         },
         [](const Bundle& t) { return "--splash '" + (t.tmp / "none.png") + "' not found"; }},
        {"splash that is a directory",
         [](const Bundle& t) {
             // The name has the right ending and the path exists, so only a check for a regular
             // file can refuse it.
             makeDirs(t.tmp / "splash-dir.png");
             return with(t.complete(), {"--splash", t.tmp / "splash-dir.png"});
         },
         [](const Bundle& t) {
             return "--splash '" + (t.tmp / "splash-dir.png") + "' is not a regular file";
         }},
        {"input missing",
         [](const Bundle& t) {
             return with(t.complete(), {"--input", t.tmp / "none"});
         },
         [](const Bundle& t) { return "--input '" + (t.tmp / "none") + "' not found"; }},
        {"module path entry missing",
         [](const Bundle& t) {
             return with(t.complete(), {"--module-path", t.tmp / "none"});
         },
         [](const Bundle& t) { return "--module-path '" + (t.tmp / "none") + "' not found"; }},
        {"main jar missing",
         [](const Bundle& t) {
             return with(without(t.complete(), "--main-class"), {"--main-jar", t.tmp / "a.jar"});
         },
         [](const Bundle& t) { return "--main-jar '" + (t.tmp / "a.jar") + "' not found"; }},
        {"two inputs of one name",
         [](const Bundle& t) {
             // complete() has an input called classes already, and inputs are copied under their
             // last name, so two different directories would end in one place. Both paths are
             // named so the user can tell which to rename.
             makeDirs(t.tmp / "other/classes");
             return with(t.complete(), {"--input", t.tmp / "other/classes"});
         },
         [](const Bundle& t) {
             return "--input '" + (t.tmp / "other/classes") +
                    "' would be copied to Contents/app/classes, which --input '" +
                    (t.tmp / "classes") + "' already takes";
         }},
        {"a module path entry named like an input",
         [](const Bundle& t) {
             makeDirs(t.tmp / "m/classes");
             // Inputs and module path entries share Contents/app, so the clash is found across the
             // two options. The trailing slash does not hide the name, and the message quotes the
             // path as it was typed.
             return with(t.complete(), {"--module-path", t.tmp / "m/classes/"});
         },
         [](const Bundle& t) {
             return "--module-path '" + (t.tmp / "m/classes/") +
                    "' would be copied to Contents/app/classes, which --input '" +
                    (t.tmp / "classes") + "' already takes";
         }},
        {"an input named like the configuration",
         [](const Bundle& t) {
             // The tool writes NAME.cfg into the same directory, and here the name is Hello, so
             // this input would fight with the configuration for one file.
             writeFile(t.tmp / "Hello.cfg", "");
             return with(t.complete(), {"--input", t.tmp / "Hello.cfg"});
         },
         [](const Bundle& t) {
             return "--input '" + (t.tmp / "Hello.cfg") +
                    "' would be copied to Contents/app/Hello.cfg, which the configuration "
                    "already takes";
         }},
        {"an input whose name would break the class path",
         [](const Bundle& t) {
             // ':' separates the entries of a class path, and '$' begins the launcher's macros
             // such as $APPDIR, so a path with either would not be read back as the same path.
             writeFile(t.tmp / "a:b.jar", "");
             return with(t.complete(), {"--input", t.tmp / "a:b.jar"});
         },
         [](const Bundle& t) {
             return "--input '" + (t.tmp / "a:b.jar") +
                    "': a name with ':' or '$' cannot go into the configuration; rename it";
         }},
        {"a jar directory with a jar whose name would break the class path",
         [](const Bundle& t) {
             // The directory's own name is harmless, but its jars are listed in the configuration
             // one by one, so their names must keep the same rule.
             writeFile(t.tmp / "lib/a$b.jar", "");
             return with(t.complete(), {"--input", t.tmp / "lib"});
         },
         [](const Bundle& t) {
             return "--input '" + (t.tmp / "lib") +
                    "' holds \"a$b.jar\": a name with ':', '$' or a line break cannot go into "
                    "the configuration; rename it";
         }},
        {"a jar directory with a jar whose name holds a line break, named on one line",
         [](const Bundle& t) {
             // The line feed is shown as \x0a, which keeps the message on one line however the
             // file is called.
             writeFile(t.tmp / "lines/a\nb.jar", "");
             return with(t.complete(), {"--input", t.tmp / "lines"});
         },
         [](const Bundle& t) {
             return "--input '" + (t.tmp / "lines") +
                    "' holds \"a\\x0ab.jar\": a name with ':', '$' or a line break cannot go into "
                    "the configuration; rename it";
         }},
        {"an input that holds the destination",
         [](const Bundle& t) {
             // The input is the parent of out, where the bundle is built: the copy would run into
             // its own output.
             return with(t.complete(), {"--input", t.tmp.path()});
         },
         [](const Bundle& t) {
             return "--input '" + t.tmp.path() + "' holds the destination " +
                    fs::canonical(t.tmp / "out").string() + ": give another --dest";
         }},
        {"a destination inside a runtime that is copied as it is",
         [](const Bundle& t) {
             // The same trap from the other side: without a jlink the runtime is copied as it is,
             // and the destination lies within what would be copied.
             makeDirs(t.runtime() + "/apps");
             return withValue(t.complete(), "--dest", t.runtime() + "/apps");
         },
         [](const Bundle& t) {
             return "--dest '" + t.runtime() + "/apps' lies inside the runtime '" +
                    fs::canonical(t.runtime()).string() +
                    "', which is copied as it is: give a --dest outside it";
         }},
        {"runtime without a Java runtime",
         [](const Bundle& t) {
             // The directory exists and even has a lib, but none of the three libraries that mark
             // a Java runtime, and the message lists those places.
             makeDirs(t.tmp / "empty/lib");
             return withValue(t.complete(), "--runtime", t.tmp / "empty");
         },
         [](const Bundle& t) {
             return "--runtime '" + (t.tmp / "empty") +
                    "' holds no Java runtime: looked for lib/libjli.so, lib/libjli.dylib and "
                    "Contents/Home/lib/libjli.dylib";
         }},
        {"launcher not executable",
         [](const Bundle& t) {
             // The file exists and is a regular one, so the message can say exactly what is
             // missing, with the command that sets it.
             writeFile(t.tmp / "plain", "");
             return withValue(t.complete(), "--launcher", t.tmp / "plain");
         },
         [](const Bundle& t) {
             return "--launcher '" + (t.tmp / "plain") +
                    "' is not executable: make it so with chmod +x '" + (t.tmp / "plain") + "'";
         }},
        {"launcher a directory",
         [](const Bundle& t) {
             // A directory usually has its execute bits set, so a check of permissions alone would
             // take it for a launcher.
             makeDirs(t.tmp / "launcher-dir");
             return withValue(t.complete(), "--launcher", t.tmp / "launcher-dir");
         },
         [](const Bundle& t) {
             return "--launcher '" + (t.tmp / "launcher-dir") +
                    "' is not an executable file: give the ostrel-launcher built beside ostrel";
         }},
        {"add-modules with a runtime that has no jlink",
         [](const Bundle& t) {
             // The fixture's runtime has no bin/jlink unless a test writes one, and modules can be
             // chosen only by linking.
             return with(t.complete(), {"--add-modules", "java.sql"});
         },
         [](const Bundle& t) {
             return "--add-modules needs a JDK with bin/jlink; '" +
                    fs::canonical(t.runtime()).string() + "' has none";
         }},
        {"add-modules with an empty name",
         [](const Bundle& t) {
             // The trailing comma leaves an empty name after java.sql. It is refused here and not
             // handed on to jlink.
             return with(t.complete(), {"--add-modules", "java.sql,"});
         },
         fixed("--add-modules 'java.sql,' has an empty module name: give M[,M...]")},
        {"add-modules with a linked runtime",
         [](const Bundle& t) {
             return with(t.complete(), {"--link-runtime", "--add-modules", "java.sql"});
         },
         fixed("--add-modules cannot be used with --link-runtime: a linked runtime has all of "
               "the JDK's modules")},
        {"compression of a linked runtime",
         [](const Bundle& t) {
             return with(t.complete(), {"--link-runtime", "--compress"});
         },
         fixed("--compress cannot be used with --link-runtime: the JDK is linked as it is")},
        {"no cache for a linked runtime",
         [](const Bundle& t) {
             return with(t.complete(), {"--no-cache", "--link-runtime"});
         },
         fixed("--no-cache cannot be used with --link-runtime: the JDK is linked as it is")},
        {"entitlements without signing",
         [](const Bundle& t) {
             // The file e.plist does not exist: the missing --sign is found first, from the
             // options alone.
             return with(t.complete(), {"--entitlements", "e.plist"});
         },
         fixed("--entitlements needs --sign IDENTITY")},
        {"signing a linked runtime",
         [](const Bundle& t) {
             return with(t.complete(), {"--link-runtime", "--sign", "Me"});
         },
         fixed("--sign cannot be used with --link-runtime: a signed bundle holds its runtime")},
        {"training argument without the start-up cache",
         [](const Bundle& t) {
             return with(t.complete(), {"--training-arg", "x"});
         },
         fixed("--training-arg needs --startup-cache")},
        {"training time-out without the start-up cache",
         [](const Bundle& t) {
             return with(t.complete(), {"--training-timeout", "5"});
         },
         fixed("--training-timeout needs --startup-cache")},
        {"training time-out of no seconds",
         [](const Bundle& t) {
             // Zero is outside the range, which starts at 1. The next cases try the other ways out
             // of it: a sign, an empty value, one second above a day, and a number too long for an
             // integer.
             return with(t.complete(), {"--startup-cache", "--training-timeout", "0"});
         },
         fixed("--training-timeout '0' must be a number of seconds from 1 to 86400")},
        {"training time-out that is no number",
         [](const Bundle& t) {
             return with(t.complete(), {"--startup-cache", "--training-timeout", "-5"});
         },
         fixed("--training-timeout '-5' must be a number of seconds from 1 to 86400")},
        {"training time-out that is empty",
         [](const Bundle& t) {
             return with(t.complete(), {"--startup-cache", "--training-timeout", ""});
         },
         fixed("--training-timeout must not be empty: give a value or leave it out")},
        {"signing identity that is empty",
         [](const Bundle& t) {
             return with(t.complete(), {"--sign", ""});
         },
         fixed("--sign must not be empty: give a value or leave it out")},
        {"runtime that is empty",
         [](const Bundle& t) { return withValue(t.complete(), "--runtime", ""); },
         fixed("--runtime must not be empty: give a value or leave it out")},
        {"training time-out beyond a day",
         [](const Bundle& t) {
             return with(t.complete(), {"--startup-cache", "--training-timeout", "86401"});
         },
         fixed("--training-timeout '86401' must be a number of seconds from 1 to 86400")},
        {"training time-out of too many digits",
         [](const Bundle& t) {
             // Twenty digits do not fit into 64 bits, so the value must be refused as out of range
             // and must not wrap round into a number that looks valid.
             return with(t.complete(),
                         {"--startup-cache", "--training-timeout", "99999999999999999999"});
         },
         fixed("--training-timeout '99999999999999999999' must be a number of seconds from 1 "
               "to 86400")},
        {"start-up cache for a linked runtime",
         [](const Bundle& t) {
             return with(t.complete(), {"--startup-cache", "--link-runtime"});
         },
         fixed("--startup-cache cannot be used with --link-runtime: the cache is made for the "
               "bundle's own runtime")},
        {"start-up cache with a runtime of release 17",
         [](const Bundle& t) { return with(t.complete(), {"--startup-cache"}); },
         fixed("--startup-cache: runtime release 17 matches a class-data archive by the "
               "bundle's absolute path, and the bundle is built beside its destination: an "
               "archive made there would fit nowhere; a start-up cache needs runtime release 20 "
               "or later")},
        {"start-up cache with a runtime of unknown release",
         [](const Bundle& t) {
             // A release file without JAVA_VERSION, so the release is unknown. The loop below
             // writes the file anew after each case, or the cases that follow would run against
             // this one.
             writeFile(t.runtime() + "/release", "IMPLEMENTOR=\"x\"\n");
             return with(t.complete(), {"--startup-cache"});
         },
         fixed("--startup-cache: a runtime of unknown release cannot make a start-up cache: "
               "that needs release 20 or later")},
        {"a name with a backslash",
         [](const Bundle& t) { return withValue(t.complete(), "--name", "a\\b"); },
         fixed("--name 'a\\b' must not contain '\\': the launcher's path functions take it for "
               "a separator and would not find the bundle")},
        {"a name longer than a file name can hold with the build directory's additions",
         [](const Bundle& t) {
             // One byte over the limit. The staging directory's name is a period, the name and
             // ".app.partial-", which is 1 + 231 + 13 = 245 bytes and leaves 10 of the 255 for the
             // process number.
             return withValue(t.complete(), "--name", std::string(tool::longestName + 1, 'a'));
         },
         fixed("--name is 232 bytes long: at most 231, so that the directory the bundle is "
               "built in, .NAME.app.partial-PID, fits in a file name of 255 bytes")},
        {"an empty JVM option, as from an unset shell variable",
         [](const Bundle& t) {
             // An empty value is allowed for --arg but not here: every JVM option begins with '-',
             // and the JVM would take anything else for a main class.
             return with(t.complete(), {"--java-option", ""});
         },
         fixed("--java-option '' is not a JVM option: each value is one option that begins with "
               "'-', such as -Xmx512m or -Dkey=value")},
        {"a JVM option with a space before it",
         [](const Bundle& t) {
             return with(t.complete(), {"--java-option", " -Xmx64m "});
         },
         fixed("--java-option ' -Xmx64m ' is not a JVM option: each value is one option that "
               "begins with '-', such as -Xmx512m or -Dkey=value")},
        {"a comment for a JVM option",
         [](const Bundle& t) {
             // The configuration is a text file with comments and sections, so such a value could
             // change its meaning when it is read back. The rule of the leading '-' shuts this
             // out, and the section header and the '=' below as well.
             return with(t.complete(), {"--java-option", "#comment"});
         },
         fixed("--java-option '#comment' is not a JVM option: each value is one option that "
               "begins with '-', such as -Xmx512m or -Dkey=value")},
        {"a section header for a JVM option",
         [](const Bundle& t) {
             return with(t.complete(), {"--java-option", "[Application]"});
         },
         fixed("--java-option '[Application]' is not a JVM option: each value is one option "
               "that begins with '-', such as -Xmx512m or -Dkey=value")},
        {"an '=' for a JVM option",
         [](const Bundle& t) {
             return with(t.complete(), {"--java-option", "="});
         },
         fixed("--java-option '=' is not a JVM option: each value is one option that begins "
               "with '-', such as -Xmx512m or -Dkey=value")},
        {"an input named like the start-up cache",
         [](const Bundle& t) {
             writeFile(t.runtime() + "/release", "JAVA_VERSION=\"25.0.1\"\n");
             writeFile(t.tmp / "x/Hello.aot", "");
             // The fixture's class directory is replaced because the start-up cache refuses class
             // directories, as the next case shows, and that message would hide the clash of
             // names. Release 25 is set for the same reason: release 17 cannot have the cache.
             return with(withValue(t.complete(), "--input", t.tmp / "x/Hello.aot"),
                         {"--startup-cache"});
         },
         [](const Bundle& t) {
             return "--input '" + (t.tmp / "x/Hello.aot") +
                    "' would be copied to Contents/app/Hello.aot, which the start-up cache "
                    "already takes";
         }},
        {"a start-up cache for a class directory",
         [](const Bundle& t) {
             writeFile(t.runtime() + "/release", "JAVA_VERSION=\"25.0.1\"\n");
             // Release 25 gets past the check of the release, so the class directory is what is
             // left to refuse.
             return with(t.complete(), {"--startup-cache"});
         },
         [](const Bundle& t) {
             return "--startup-cache cannot cache the classes of --input '" + (t.tmp / "classes") +
                    "', a class directory: the runtime caches classes from jars only; make a "
                    "jar of it (jar --create --file classes.jar -C " +
                    (t.tmp / "classes") + " .)";
         }},
        {"training duration without the start-up cache",
         [](const Bundle& t) {
             return with(t.complete(), {"--training-duration", "5"});
         },
         fixed("--training-duration needs --startup-cache")},
        {"training duration of no seconds",
         [](const Bundle& t) {
             return with(t.complete(), {"--startup-cache", "--training-duration", "0"});
         },
         fixed("--training-duration '0' must be a number of seconds from 1 to 86400")},
        {"training duration as long as the time-out",
         [](const Bundle& t) {
             // 120 is the time-out's own default, so this is the boundary: equal is refused as
             // well as longer. The runtime is still of release 17 here, which shows that the two
             // times are compared before the release is looked at.
             return with(t.complete(), {"--startup-cache", "--training-duration", "120"});
         },
         fixed("--training-duration 120 must be shorter than --training-timeout (120 s), after "
               "which the training run is killed: the runtime writes its cache after the run is "
               "ended")},
        {"training duration with a runtime that makes a dynamic archive",
         [](const Bundle& t) {
             // Release 24 is recent enough for a start-up cache, which needs 20, but not for
             // ending the training run from outside, which needs 25.
             writeFile(t.runtime() + "/release", "JAVA_VERSION=\"24.0.2\"\n");
             return with(t.complete(), {"--startup-cache", "--training-duration", "5"});
         },
         fixed("--training-duration needs runtime release 25 or later: that release 24 writes "
               "its class-data archive when the training run is ended is not known; let the "
               "application end itself in training (it sees -Dostrel.training=true)")},
        {"an existing bundle",
         [](const Bundle& t) {
             // An empty directory is enough: what counts is that the path is taken, not what it
             // holds.
             makeDirs(t.bundle());
             return t.complete();
         },
         [](const Bundle& t) { return "'" + t.bundle() + "' exists: add --force to replace it"; }},
    };
    // All cases run in one fixture, one after another, so what they change in the shared places is
    // put back at the end of each round.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Called before the run because it may create the files, links and directories that the
        // case is about.
        const Strings options = c.options(*this);
        const Outcome outcome = run(options);

        // The three rules for a refusal: status 2, nothing on standard output, where a script
        // would look for the bundle's path, and one line on standard error.
        EXPECT_EQ(2, outcome.status);
        EXPECT_EQ("", outcome.out);
        EXPECT_EQ("ostrel bundle: " + c.message(*this) + "\n", outcome.err);
        const Strings left = entries(tmp / "out");
        // Hello.app may be there only because the last case made it itself. A staging directory
        // would be another entry and fail this.
        EXPECT_TRUE(left.empty() || left == Strings{"Hello.app"}) << left.size();
        fs::remove_all(bundle());
        // Puts release 17 back for the next case, since several cases write another release or
        // none.
        writeFile(runtime() + "/release", "IMPLEMENTOR=\"x\"\nJAVA_VERSION=\"17.0.9\"\n");
    }
}

// Only the first '=' separates option and value, so --java-option=-Dk=a=b gives -Dk=a=b. "--arg="
// is an empty argument, and after a lone "--arg" the next word is its value even when it looks
// like an option.
TEST_F(Bundle, TakesValuesInTheOptionsWordAndMakesTheDestinationWithItsParents) {
    const Outcome outcome =
        run({"--launcher=" + launcher(), "--name=Hello", "--runtime=" + runtime(),
             "--dest=" + (tmp / "new/deeper"), "--input=" + (tmp / "classes"), "--main-class=Hello",
             "--java-option=-Dk=a=b", "--arg=", "--arg", "--x=y"});
    ASSERT_EQ(0, outcome.status) << outcome.err;
    EXPECT_EQ(tmp / "new/deeper/Hello.app\n", outcome.out);
    EXPECT_EQ(Strings{"Hello.app"}, entries(tmp / "new/deeper"));
    // The whole text of the configuration: a section for each kind of value, one blank line
    // between them, and a repeated key for each argument, the empty one included.
    EXPECT_EQ("[Application]\n"
              "app.version=1.0\n"
              "app.classpath=$APPDIR/classes\n"
              "app.mainclass=Hello\n"
              "\n"
              "[JavaOptions]\n"
              "java-options=-Dk=a=b\n"
              "\n"
              "[ArgOptions]\n"
              "arguments=\n"
              "arguments=--x=y\n",
              readFile(tmp / "new/deeper/Hello.app/Contents/app/Hello.cfg"));
}

TEST_F(Bundle, TakesItsOptionsFromArgumentFiles) {
    // The file tries the quoting rules together: a comment line, single quotes, quotes in the
    // middle of a word, line ends as separators, a space kept inside quotes and a comment after a
    // value. The command name "bundle" comes from the file too.
    writeFile(tmp / "bundle.args",
              "# what every build of Hello shares\n"
              "bundle --name Hello --launcher '" +
                  launcher() +
                  "'\n"
                  "--runtime=\"" +
                  runtime() + "\" --input \"" + (tmp / "classes") +
                  "\"\n"
                  "--java-option \"-Dgreeting=two words\" # a comment after it\n");
    // Words that come from an argument file are not expanded again, so @literal stays as it is
    // here.
    writeFile(tmp / "main.args", "--main-class Hello --arg @literal\n");
    // runTool takes the whole command line, which is needed because the command itself comes from
    // a file. On the command line "@@" stands for an '@' that does not name a file, so @@twice
    // arrives as @twice.
    const Outcome outcome = runTool({"@" + (tmp / "bundle.args"), "--dest", tmp / "out",
                                     "@" + (tmp / "main.args"), "--arg", "@@twice"});
    ASSERT_EQ(0, outcome.status) << outcome.err;
    EXPECT_EQ(bundle() + "\n", outcome.out);
    const std::string cfg = readFile(bundle() + "/Contents/app/Hello.cfg");
    EXPECT_NE(std::string::npos, cfg.find("java-options=-Dgreeting=two words\n")) << cfg;
    // The order of the arguments is that of the words after each file has been put in its place.
    EXPECT_NE(std::string::npos, cfg.find("arguments=@literal\narguments=@twice\n")) << cfg;

    // A file that is missing is an error and not a literal word, and the message shows how to
    // write the literal. It begins with "ostrel:" because no command has been chosen yet.
    const Outcome missing = runTool({"bundle", "@" + (tmp / "none.args")});
    EXPECT_EQ(2, missing.status);
    EXPECT_EQ("ostrel: argument file '" + (tmp / "none.args") + "' not found (write @@" +
                  (tmp / "none.args") + " for an argument that begins with '@')\n",
              missing.err);
}

TEST_F(Bundle, ChecksAddModulesAgainstTheRuntimesOwnModulesBeforeWritingAnything) {
    // --add-modules is refused for a runtime without jlink, so the script must exist. It fails
    // when run, and the expected messages show that the names are checked before that.
    writeScript(runtime() + "/bin/jlink", "exit 1\n");
    const std::string home = fs::canonical(runtime()).string();
    // The rows are one near name, a wrong name after a right one, a name with two near candidates,
    // and a name near none, for which the message gives the command that lists the modules.
    const struct {
        const char* modules;
        std::string message;
    } cases[] = {
        {"java.sqll", "the runtime " + home + " has no module java.sqll: did you mean java.sql?"},
        {"java.base,java.loging",
         "the runtime " + home + " has no module java.loging: did you mean java.logging?"},
        {"jdk.crypto", "the runtime " + home +
                           " has no module jdk.crypto: did you mean jdk.crypto.cryptoki or "
                           "jdk.crypto.ec?"},
        {"com.example.app", "the runtime " + home +
                                " has no module com.example.app (its "
                                "modules: " +
                                home + "/bin/java --list-modules)"},
    };
    for (const auto& c : cases) {
        const Outcome outcome = run(with(complete(), {"--add-modules", c.modules}));
        EXPECT_EQ(2, outcome.status) << c.modules;
        EXPECT_EQ("ostrel bundle: --add-modules: " + c.message + "\n", outcome.err);
        // The check comes before the first directory is made, so nothing has to be cleaned up.
        EXPECT_EQ(Strings{}, entries(tmp / "out")) << c.modules;
    }

    // Without MODULES in its release file, the runtime's java lists them.
    writeFile(runtime() + "/release", "JAVA_VERSION=\"17.0.9\"\n");
    // The script prints only when --list-modules is its whole command line, and any other call
    // fails. Java lists modules with their version, and the suggestion below shows that "@17.0.9"
    // is cut off before names are compared.
    writeScript(runtime() + "/bin/java",
                "[ \"$*\" = --list-modules ] && printf 'java.base@17.0.9\\njava.sql@17.0.9\\n'\n");
    const Outcome listed = run(with(complete(), {"--add-modules", "java.sq"}));
    EXPECT_EQ(2, listed.status);
    EXPECT_EQ("ostrel bundle: --add-modules: the runtime " + home +
                  " has no module java.sq: did you mean java.sql?\n",
              listed.err);
}

TEST_F(Bundle, FindsTheJdkInJavaHomeElseThroughJavacOnPathAndNamesAWrongOne) {
    {
        // javac on PATH, through a link as alternatives systems install it.
        writeScript(runtime() + "/bin/javac", "");
        // The link lies in a directory that is no JDK. The home is found only if the link is
        // followed to runtime()/bin/javac and the two last parts are taken off.
        fs::create_directories(tmp / "bin");
        fs::create_symlink(runtime() + "/bin/javac", tmp / "bin/javac");
        // Without JAVA_HOME the search goes on to PATH, which is narrowed to the one directory, so
        // a JDK installed on the machine cannot answer instead.
        const ScopedEnv noJavaHome("JAVA_HOME");
        const ScopedEnv path("PATH", tmp / "bin");
        const Outcome found = run(without(complete(), "--runtime"));
        ASSERT_EQ(0, found.status) << found.err;
        EXPECT_EQ("jvm", readFile(home() + "/lib/server/libjvm.so"));

        // macOS has one more place to ask.
        if (::access("/usr/libexec/java_home", X_OK) != 0) {
            // The directory out holds a bundle but no javac, so the search comes up empty. That
            // bundle is also why --force is needed.
            const ScopedEnv noPath("PATH", tmp / "out");
            const Outcome none = run(with(without(complete(), "--runtime"), {"--force"}));
            EXPECT_EQ(2, none.status);
            EXPECT_EQ("ostrel bundle: no JDK found: give --runtime JAVA_HOME, set JAVA_HOME or "
                      "put javac on PATH\n",
                      none.err);
        }
    }
    // The block's variables have gone out of scope, and the old bundle is removed so that the run
    // with JAVA_HOME starts without one and needs no --force.
    fs::remove_all(bundle());
    // Another text than in the first half, so reading it back proves that this run copied the
    // library.
    writeFile(runtime() + "/lib/server/libjvm.so", "jvm of JAVA_HOME");
    const ScopedEnv javaHome("JAVA_HOME", runtime());
    const Outcome found = run(without(complete(), "--runtime"));
    ASSERT_EQ(0, found.status) << found.err;
    EXPECT_EQ("jvm of JAVA_HOME", readFile(home() + "/lib/server/libjvm.so"));

    // A JAVA_HOME that is set but holds no runtime ends the search with an error. Going on to PATH
    // would quietly bundle another JDK than the one the user named.
    const ScopedEnv wrong("JAVA_HOME", tmp / "classes");
    const Outcome refused = run(with(without(complete(), "--runtime"), {"--force"}));
    EXPECT_EQ(2, refused.status);
    EXPECT_EQ("ostrel bundle: JAVA_HOME '" + (tmp / "classes") +
                  "' holds no Java runtime: looked for lib/libjli.so, lib/libjli.dylib and "
                  "Contents/Home/lib/libjli.dylib (give --runtime JAVA_HOME)\n",
              refused.err);
}

TEST_F(Bundle, HelpGoesToStandardOutput) {
    // Once with all the options of a complete build, where help wins and nothing is built, and
    // once alone, where the missing options are not complained of.
    for (const Strings& args : {with(complete(), {"--help"}), Strings{"-h"}}) {
        const Outcome outcome = run(args);
        EXPECT_EQ(0, outcome.status);
        EXPECT_EQ(tool::bundleHelp(), outcome.out);
        EXPECT_EQ("", outcome.err);
    }
    std::ostringstream out;
    std::ostringstream err;
    tool::Streams streams{out, err};
    // The third way to the same text, through the tool's main, with streams of the test's own.
    EXPECT_EQ(0, tool::main({"help", "bundle"}, streams));
    EXPECT_EQ(tool::bundleHelp(), out.str());
    // A position of zero: the text begins with the usage line.
    EXPECT_EQ(0u, out.str().find("usage: ostrel bundle --name NAME --dest DIR\n"));
    EXPECT_EQ(Strings{}, entries(tmp / "out"));

    // As a value it is just a value.
    const Outcome value = run(with(complete(), {"--arg", "--help"}));
    // Words that follow an option are its value before they are looked at as options, so this one
    // goes to the application and a bundle is built.
    ASSERT_EQ(0, value.status) << value.err;
    EXPECT_NE(std::string::npos,
              readFile(bundle() + "/Contents/app/Hello.cfg").find("\narguments=--help\n"));
}

// Uses buildBundle directly, since a step is a function that the command line cannot pass. The
// step runs on the staged bundle, and what it changes there must be in the finished one.
TEST_F(Bundle, AStepBeforeSigningSeesTheStagedBundleAndMayRewriteItsConfiguration) {
    const tool::BundleOptions options =
        tool::BundleOptions::parse(with(complete(), {"--java-option", "-Xmx64m"}));
    std::ostringstream progress;
    std::string staged;
    // Captures by reference: the step notes where the staged bundle was, and the test looks at
    // that path again after the build. The step is called during buildBundle, while these locals
    // are alive.
    const tool::BundleStep training = [&](tool::BundleBuild& build) {
        staged = build.bundle();
        EXPECT_TRUE(fs::is_regular_file(build.configuration()));
        // By the time of the step the plan's runtime is the one inside the staged bundle, no
        // longer the JDK it was copied from.
        EXPECT_EQ(fs::canonical(build.runtimeHome()).string(), build.runtime.home);
        EXPECT_EQ(17, build.runtime.feature);
        EXPECT_EQ("17.0.9", build.runtime.version);
        EXPECT_EQ(fs::canonical(launcher()).string(), fs::canonical(build.launcher).string());
        // withJavaOptions gives the configuration with more options after those already there, and
        // the step writes it over the staged file. The order is checked below: -Xmx64m first, then
        // the archive.
        tool::writeConfiguration(build.configuration(),
                                 build.config.withJavaOptions({"-XX:SharedArchiveFile=x"}));
    };
    EXPECT_EQ(bundle(), tool::buildBundle(options, progress, {training}));
    // find() == 0 means that the path begins with the staging directory beside the destination.
    EXPECT_EQ(0u, staged.find(tmp / "out/.Hello.app.partial-")) << staged;
    // The staged path no longer exists, while the returned one does: the bundle was moved into
    // place after the step.
    EXPECT_FALSE(fs::exists(staged));
    EXPECT_NE(std::string::npos,
              readFile(bundle() + "/Contents/app/Hello.cfg")
                  .find("java-options=-Xmx64m\njava-options=-XX:SharedArchiveFile=x\n"));

    // A step that fails takes the whole bundle with it.
    const tool::BundleStep failing = [](tool::BundleBuild&) {
        throw std::runtime_error("training run failed");
    };
    // Without this the second build would meet the first one's bundle and could fail for that
    // reason, not for the step's exception.
    fs::remove_all(bundle());
    EXPECT_THROW(tool::buildBundle(options, progress, {failing}), std::runtime_error);
    EXPECT_EQ(Strings{}, entries(tmp / "out"));
}

TEST_F(Bundle, TheBuiltToolLooksForTheLauncherBesideItself) {
    // The tool is copied into a directory of its own, so the test decides what lies beside it; the
    // build directory may well hold a launcher.
    fs::create_directories(tmp / "bin");
    fs::copy_file(OSTREL_TOOL, tmp / "bin/ostrel");
    const Strings options = without(complete(), "--launcher");
    // The first word is argv[0]. The program started is the copy in tmp/bin, so the launcher has
    // to be sought beside the running file and not by this bare name.
    Strings argv = {"ostrel", "bundle"};
    argv.insert(argv.end(), options.begin(), options.end());

    const ProcessResult alone = ChildProcess(tmp / "bin/ostrel").args(argv).run();
    EXPECT_EQ(2, alone.exitStatus) << describe(alone);
    // The path in the message is the resolved one, so that the user sees where the launcher was
    // expected.
    EXPECT_EQ("ostrel bundle: no ostrel-launcher beside ostrel at '" +
                  fs::canonical(tmp / "bin").string() + "/ostrel-launcher': give --launcher FILE\n",
              alone.err);

    // The same command succeeds once the launcher is there. The first run made no bundle, so
    // --force is not needed.
    fs::copy_file(launcher(), tmp / "bin/ostrel-launcher");
    const ProcessResult beside = ChildProcess(tmp / "bin/ostrel").args(argv).run();
    ASSERT_EQ(0, beside.exitStatus) << describe(beside);
    EXPECT_EQ(bundle() + "\n", beside.out);
    EXPECT_EQ(readFile(launcher()), readFile(bundle() + "/Contents/MacOS/Hello"));
}

namespace {

/// Info.plist's keys in the order of the file, each with its value as JSON with sorted keys,
/// read by Python's plistlib; empty only without python3 or plistlib (a test then skips), and
/// "not read: " with Python's error when plistlib cannot read the file (a test then fails).
Strings plistKeys(const std::string& path) {
    // Callers read an empty list as "no Python here" and skip, so this must stay apart from a file
    // that cannot be read, which gives a list of one line that fails their comparison.
    if (!plistlib::unavailable().empty()) {
        return Strings();
    }
    // Python's dictionaries keep the order of insertion, so items() gives the order of the file.
    // json.dumps escapes line breaks, which keeps each key and its value on one line for lines()
    // below.
    const ProcessResult result =
        ChildProcess("/usr/bin/env")
            .args({"env", "python3", "-c",
                   "import json, plistlib, sys\n"
                   "for key, value in plistlib.load(open(sys.argv[1], 'rb')).items():\n"
                   "    print(key, json.dumps(value, sort_keys=True))",
                   path})
            .run();
    if (result.exitStatus != 0) {
        // The last line of a Python traceback is the exception itself, the part worth showing.
        // When there is none, the description of the process takes its place.
        const Strings errors = testing_support::lines(result.err);
        return {"not read: " + (errors.empty() ? describe(result) : errors.back())};
    }
    return testing_support::lines(result.out);
}

// Four bytes with the most significant first, as PNG and icns store their lengths: 13 becomes 00
// 00 00 0d.
std::string bigEndian(std::uint32_t value) {
    std::string bytes;
    for (int shift = 24; shift >= 0; shift -= 8) {
        bytes += static_cast<char>((value >> shift) & 0xff);
    }
    return bytes;
}

// The inverse of bigEndian() for the four bytes from at, which the caller must know to lie within
// the string.
std::uint32_t bigEndianAt(const std::string& bytes, std::size_t at) {
    std::uint32_t value = 0;
    for (std::size_t i = 0; i != 4; ++i) {
        // The cast keeps a byte above 0x7f from being widened as a negative number where char is
        // signed: 0x89 would otherwise set all the higher bits of the value.
        value = (value << 8) | static_cast<unsigned char>(bytes[at + i]);
    }
    return value;
}

/// The start of a PNG file of the size given: its signature and header, no image data.
std::string pngHeader(std::uint32_t width, std::uint32_t height) {
    // 13 is the length of the header's data: four bytes of width, four of height and five more.
    // Those five contain zeros and need the explicit length, or the string would end at the first
    // one. The last four bytes take the place of the checksum and are plain zeros, so the result
    // serves only cases that are refused by the size in the header.
    return "\x89PNG\r\n\x1a\n" + bigEndian(13) + "IHDR" + bigEndian(width) + bigEndian(height) +
           std::string("\x08\x06\x00\x00\x00", 5) + bigEndian(0);
}

/// A square image of side pixels in quadrants: red, blue at the top, green and transparent
/// below, as a PNG file.
std::string quadrantsPng(int side) {
    tool::PngImage image;
    image.width = side;
    image.height = side;
    for (int y = 0; y != side; ++y) {
        for (int x = 0; x != side; ++x) {
            // Integer halves: with a side of 32, columns 0 to 15 are left and 16 to 31 right, and
            // likewise for the rows from the top.
            const bool right = x >= side / 2;
            const bool bottom = y >= side / 2;
            // One channel for each quadrant that is not transparent: red at the top left, green at
            // the bottom left, blue at the top right. Alpha is 255 but for the bottom right, where
            // all four bytes are 0.
            const unsigned char pixel[4] = {static_cast<unsigned char>(!bottom && !right ? 255 : 0),
                                            static_cast<unsigned char>(bottom && !right ? 255 : 0),
                                            static_cast<unsigned char>(!bottom && right ? 255 : 0),
                                            static_cast<unsigned char>(bottom && right ? 0 : 255)};
            image.rgba.insert(image.rgba.end(), pixel, pixel + 4);
        }
    }
    return image.encoded();
}

/// A square image of side pixels of one colour, as a PNG file.
std::string solidPng(int side, unsigned char red, unsigned char green, unsigned char blue) {
    tool::PngImage image;
    image.width = side;
    image.height = side;
    // One run over all pixels, as their position does not matter. The largest side used here,
    // 2048, gives about four million, well within an int.
    for (int i = 0; i != side * side; ++i) {
        image.rgba.insert(image.rgba.end(), {red, green, blue, 255});
    }
    return image.encoded();
}

// One image of an icon file: the four characters that name its kind, and its PNG already decoded.
struct IcnsEntry {
    std::string type;
    tool::PngImage image;
};

/// The entries of an .icns file in order, each checked to be a PNG of a square image.
std::vector<IcnsEntry> icnsEntries(const std::string& icns) {
    // The file is "icns" and its whole length, eight bytes together, then entries that each have a
    // four-character type, a length and a PNG. An entry's length counts its own eight bytes of
    // type and length, so the PNG is length - 8 bytes long.
    std::vector<IcnsEntry> entries;
    EXPECT_EQ("icns", icns.substr(0, 4));
    EXPECT_EQ(icns.size(), bigEndianAt(icns, 4));
    std::size_t at = 8;
    // The condition makes sure that an entry's type and length lie within the file before they are
    // read.
    while (at + 8 <= icns.size()) {
        const std::uint32_t length = bigEndianAt(icns, at + 4);
        // A length below 8 would make the subtraction below wrap round, and a length of 0 would
        // keep the loop at one place forever. ADD_FAILURE with break is used because gtest's
        // ASSERT macros cannot leave a function that returns a value.
        if (length < 8 || at + length > icns.size()) {
            ADD_FAILURE() << "an entry of " << length << " bytes at " << at;
            break;
        }
        const std::string png = icns.substr(at + 8, length - 8);
        EXPECT_EQ("\x89PNG\r\n\x1a\n", png.substr(0, 8));
        // A PNG begins with eight bytes of signature and four of the first chunk's length, so the
        // chunk's type is at 12 and the width at 16.
        EXPECT_EQ("IHDR", png.substr(12, 4));
        entries.push_back({icns.substr(at, 4), tool::PngImage::decode(png)});
        // Compares the width written in the file with the one the decoder found.
        EXPECT_EQ(bigEndianAt(png, 16), std::uint32_t(entries.back().image.width));
        EXPECT_EQ(entries.back().image.width, entries.back().image.height);
        at += length;
    }
    // The entries must fill the file exactly: a few bytes left at the end would stop the loop but
    // fail here.
    EXPECT_EQ(icns.size(), at);
    return entries;
}

/// The types of the entries of every .icns that ostrel writes, with their sides.
const struct {
    const char* type;
    // Ten types but seven sides: 32, 256 and 512 occur twice, because macOS keeps an image for a
    // plain screen apart from the image of the same pixels for a Retina screen at half the size in
    // points.
    int side;
} icnsTypes[] = {
    {"icp4", 16},  {"ic11", 32},  {"icp5", 32},  {"ic12", 64},  {"ic07", 128},
    {"ic13", 256}, {"ic08", 256}, {"ic14", 512}, {"ic09", 512}, {"ic10", 1024},
};

} // namespace

// Without the options that add keys, Info.plist is the text bundles have always had, byte for
// byte: strings escaped by hand, quotes and apostrophes included.
TEST_F(Bundle, InfoPlistWithoutAddedKeysIsTheTextItHasAlwaysBeen) {
    // Shorter than the name in the escaping test and all ASCII, but again with the five characters
    // that are written as entities: '&', '<', '>' and both kinds of quote.
    const std::string name = "R&D <\"T\"> it's";
    writeFile(tmp / "Hello.icns", "icns");
    const Outcome outcome =
        run(with(withValue(complete(), "--name", name), {"--icon", tmp / "Hello.icns"}));
    ASSERT_EQ(0, outcome.status) << outcome.err;
    // Compared as text because a parser would not show a change of order, of indentation or of
    // escaping. The icon takes the application's name, R&D <"T"> it's.icns, although the file
    // given is Hello.icns.
    EXPECT_EQ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
              "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" "
              "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
              "<plist version=\"1.0\">\n"
              "<dict>\n"
              "\t<key>CFBundleDevelopmentRegion</key>\n\t<string>en</string>\n"
              "\t<key>CFBundleExecutable</key>\n"
              "\t<string>R&amp;D &lt;&quot;T&quot;&gt; it&apos;s</string>\n"
              "\t<key>CFBundleIconFile</key>\n"
              "\t<string>R&amp;D &lt;&quot;T&quot;&gt; it&apos;s.icns</string>\n"
              "\t<key>CFBundleIdentifier</key>\n\t<string>app.ostrel.R-D---T---it-s</string>\n"
              "\t<key>CFBundleInfoDictionaryVersion</key>\n\t<string>6.0</string>\n"
              "\t<key>CFBundleName</key>\n"
              "\t<string>R&amp;D &lt;&quot;T&quot;&gt; it&apos;s</string>\n"
              "\t<key>CFBundleDisplayName</key>\n"
              "\t<string>R&amp;D &lt;&quot;T&quot;&gt; it&apos;s</string>\n"
              "\t<key>CFBundlePackageType</key>\n\t<string>APPL</string>\n"
              "\t<key>CFBundleShortVersionString</key>\n\t<string>1.0</string>\n"
              "\t<key>CFBundleVersion</key>\n\t<string>1.0</string>\n"
              "\t<key>LSMinimumSystemVersion</key>\n\t<string>" +
                  std::string(OSTREL_MINIMUM_SYSTEM_VERSION) +
                  "</string>\n"
                  "\t<key>NSHighResolutionCapable</key>\n\t<true/>\n"
                  "\t<key>NSSupportsAutomaticGraphicsSwitching</key>\n\t<true/>\n"
                  "</dict>\n"
                  "</plist>\n",
              readFile(tmp / ("out/" + name + ".app/Contents/Info.plist")));
}

TEST_F(Bundle, MergesTheKeysOfAnInfoPlistFileAndOfTheOptions) {
    // The keys stand for the ways a file can meet the bundle's own: some are new, the identifier
    // and the package type repeat the value that the bundle has, the short version replaces a
    // default, and two are arrays to which the options below add.
    writeFile(tmp / "keys.plist",
              "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
              "<plist version=\"1.0\">\n<dict>\n"
              "<key>NSMicrophoneUsageDescription</key><string>Records &amp; plays notes</string>\n"
              "<key>LSUIElement</key><true/>\n"
              "<key>CFBundleShortVersionString</key><string>2.0 beta</string>\n"
              "<key>CFBundleIdentifier</key><string>com.example.hello</string>\n"
              "<key>CFBundlePackageType</key><string>APPL</string>\n"
              "<key>CFBundleURLTypes</key><array><dict><key>CFBundleURLSchemes</key>"
              "<array><string>hello-old</string></array></dict></array>\n"
              "<key>CFBundleDocumentTypes</key><array><dict><key>CFBundleTypeName</key>"
              "<string>Old</string></dict></array>\n"
              "<key>Nested</key><dict><key>Count</key><integer>-3</integer>"
              "<key>Ratio</key><real>0.5</real></dict>\n"
              "</dict>\n</plist>\n");
    // --identifier repeats the value in the file; a different one would be refused. "hello,HLO"
    // differs in case on purpose, and txt is an extension with a type of the system's own, where
    // md has none here.
    const Outcome outcome = run(
        with(complete(), {"--identifier", "com.example.hello", "--info-plist", tmp / "keys.plist",
                          "--document-type", "Hello Document:hello,HLO", "--document-type",
                          "Notes:txt,md:viewer", "--url-scheme", "hello", "--url-scheme",
                          "x-hello+v1.2", "--category", "public.app-category.developer-tools",
                          "--copyright", "\xc2\xa9 2025 Example & Co. <\"x\">"}));
    ASSERT_EQ(0, outcome.status) << outcome.err;

    const Strings keys = plistKeys(bundle() + "/Contents/Info.plist");
    if (keys.empty()) {
        // The bundle has been built by this point, so without Python the test has still shown that
        // the merge is accepted.
        GTEST_SKIP() << "no python3 to read Info.plist with";
    }
    const std::string minimum = OSTREL_MINIMUM_SYSTEM_VERSION;
    // The order is part of the check: the bundle's own keys first, then those the options add,
    // then the file's new keys in the file's order. The file's 2.0 beta replaces only the short
    // version, and CFBundleVersion stays 1.0. Entries of the file's arrays precede those of the
    // options. HLO is lowered to hlo, and txt becomes public.plain-text, so that only md is
    // declared as an exported type for Notes.
    EXPECT_EQ((Strings{
                  "CFBundleDevelopmentRegion \"en\"",
                  "CFBundleExecutable \"Hello\"",
                  "CFBundleIdentifier \"com.example.hello\"",
                  "CFBundleInfoDictionaryVersion \"6.0\"",
                  "CFBundleName \"Hello\"",
                  "CFBundleDisplayName \"Hello\"",
                  "CFBundlePackageType \"APPL\"",
                  "CFBundleShortVersionString \"2.0 beta\"",
                  "CFBundleVersion \"1.0\"",
                  "LSMinimumSystemVersion \"" + minimum + "\"",
                  "NSHighResolutionCapable true",
                  "NSSupportsAutomaticGraphicsSwitching true",
                  "CFBundleDocumentTypes [{\"CFBundleTypeName\": \"Old\"}, "
                  "{\"CFBundleTypeName\": \"Hello Document\", \"CFBundleTypeRole\": \"Editor\", "
                  "\"LSHandlerRank\": \"Owner\", "
                  "\"LSItemContentTypes\": [\"com.example.hello.hello\"]}, "
                  "{\"CFBundleTypeName\": \"Notes\", \"CFBundleTypeRole\": \"Viewer\", "
                  "\"LSHandlerRank\": \"Default\", \"LSItemContentTypes\": "
                  "[\"public.plain-text\", \"com.example.hello.md\"]}]",
                  "UTExportedTypeDeclarations [{\"UTTypeConformsTo\": [\"public.data\", "
                  "\"public.content\"], \"UTTypeDescription\": \"Hello Document\", "
                  "\"UTTypeIdentifier\": \"com.example.hello.hello\", \"UTTypeTagSpecification\": "
                  "{\"public.filename-extension\": [\"hello\", \"hlo\"]}}, "
                  "{\"UTTypeConformsTo\": [\"public.data\", \"public.content\"], "
                  "\"UTTypeDescription\": \"Notes\", \"UTTypeIdentifier\": "
                  "\"com.example.hello.md\", \"UTTypeTagSpecification\": "
                  "{\"public.filename-extension\": [\"md\"]}}]",
                  "CFBundleURLTypes [{\"CFBundleURLSchemes\": [\"hello-old\"]}, "
                  "{\"CFBundleURLName\": \"com.example.hello\", "
                  "\"CFBundleURLSchemes\": [\"hello\", \"x-hello+v1.2\"]}]",
                  "LSApplicationCategoryType \"public.app-category.developer-tools\"",
                  "NSHumanReadableCopyright \"\\u00a9 2025 Example & Co. <\\\"x\\\">\"",
                  "NSMicrophoneUsageDescription \"Records & plays notes\"",
                  "LSUIElement true",
                  "Nested {\"Count\": -3, \"Ratio\": 0.5}",
              }),
              keys);
    EXPECT_EQ("", plutilLint(bundle() + "/Contents/Info.plist"));
}

TEST_F(Bundle, TakesTheKeysOfABinaryInfoPlistFile) {
    // plistlib's {"LSUIElement": True} in the binary form.
    const char binary[] = "bplist00\xd1\x01\x02[LSUIElement\x09\x08\x0b\x17\0\0\0\0\0\0\x01\x01"
                          "\0\0\0\0\0\0\0\x03\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\x18";
    // The data has zero bytes in it, so the length is given from the array, less the terminator
    // that the compiler adds; a string made from the pointer alone would end at the first zero.
    writeFile(tmp / "keys.plist", std::string(binary, sizeof binary - 1));
    const Outcome outcome = run(with(complete(), {"--info-plist", tmp / "keys.plist"}));
    ASSERT_EQ(0, outcome.status) << outcome.err;
    const Strings keys = plistKeys(bundle() + "/Contents/Info.plist");
    if (keys.empty()) {
        GTEST_SKIP() << "no python3 to read Info.plist with";
    }
    // Keys from the file come after the bundle's own, so the single key of this file is the last
    // one.
    EXPECT_EQ("LSUIElement true", keys.back());
}

TEST_F(Bundle, RefusesInfoPlistKeysOfTheWrongFormBeforeWritingAnything) {
    writeFile(tmp / "empty.plist", "");
    writeFile(tmp / "text.plist", "hello");
    writeFile(tmp / "array.plist", "<plist version=\"1.0\"><array/></plist>");
    // Writes a property list with the given keys and returns its path, so a row of the table can
    // hold its file and its option in one expression. The files are all written while the table is
    // built, before the first run, and each needs its own name.
    const auto plist = [this](const std::string& name, const std::string& keys) {
        writeFile(tmp / name, "<plist version=\"1.0\"><dict>" + keys + "</dict></plist>");
        return tmp / name;
    };
    // The first rows are mistakes in the options' own values, and the later ones are files that
    // cannot be read, that contradict the bundle, or that hold text which XML could not carry.
    const struct {
        const char* what;
        Strings options;
        std::string message;
    } cases[] = {
        {"document type without extensions",
         {"--document-type", "Notes"},
         "--document-type 'Notes' must be NAME:EXT[,EXT...][:ROLE] with ROLE Editor or Viewer, "
         "for example 'Hello Document:hello,hlo:Editor'"},
        {"document type without a name",
         {"--document-type", ":txt"},
         "--document-type ':txt' must be NAME:EXT[,EXT...][:ROLE] with ROLE Editor or Viewer, "
         "for example 'Hello Document:hello,hlo:Editor'"},
        {"document type of four parts",
         {"--document-type", "a:b:Editor:c"},
         "--document-type 'a:b:Editor:c' must be NAME:EXT[,EXT...][:ROLE] with ROLE Editor or "
         "Viewer, for example 'Hello Document:hello,hlo:Editor'"},
        {"extension with its period",
         {"--document-type", "Notes:.txt"},
         "--document-type 'Notes:.txt': the extension '.txt' must be letters, digits and '-', "
         "without the period"},
        {"empty extension",
         {"--document-type", "Notes:txt,"},
         "--document-type 'Notes:txt,': the extension '' must be letters, digits and '-', "
         "without the period"},
        {"role of another kind",
         {"--document-type", "Notes:txt:Owner"},
         "--document-type 'Notes:txt:Owner': the role 'Owner' must be Editor (open and save) or "
         "Viewer (open only)"},
        {"document type name with a control character",
         {"--document-type", "No\ttes:txt"},
         "--document-type 'No\ttes:txt': the name must be UTF-8 text without control "
         "characters"},
        {"extension in two document types",
         {"--document-type", "Notes:txt", "--document-type", "Texts:TXT"},
         "--document-type: the extension 'txt' is in 'Notes' and 'Texts': give each extension "
         "to one document type"},
        {"scheme with '://'",
         {"--url-scheme", "hello://"},
         "--url-scheme 'hello://' must be a letter, then letters, digits, '+', '-' and '.', as "
         "in myapp (without ':' or '//')"},
        {"scheme starting with a digit",
         {"--url-scheme", "1hello"},
         "--url-scheme '1hello' must be a letter, then letters, digits, '+', '-' and '.', as in "
         "myapp (without ':' or '//')"},
        {"scheme twice",
         {"--url-scheme", "hello", "--url-scheme", "Hello"},
         "--url-scheme 'Hello' is given twice (schemes ignore case): give it once"},
        {"category without its prefix",
         {"--category", "utilities"},
         "--category 'utilities' is not an application category: did you mean "
         "public.app-category.utilities?"},
        {"misspelt category",
         {"--category", "public.app-category.game"},
         "--category 'public.app-category.game' is not an application category: did you mean "
         "public.app-category.games?"},
        {"category of another kind",
         {"--category", "com.example.tools"},
         "--category 'com.example.tools' is not an application category: give "
         "public.app-category.NAME, for example public.app-category.developer-tools"},
        {"copyright that is not UTF-8",
         {"--copyright", "\xa9 2025"},
         "--copyright must be UTF-8 text without control characters"},
        {"empty copyright",
         {"--copyright", ""},
         "--copyright must not be empty: give a value or "
         "leave it out"},
        {"Info.plist file missing",
         {"--info-plist", tmp / "none.plist"},
         "--info-plist '" + (tmp / "none.plist") + "' not found"},
        {"empty Info.plist file",
         {"--info-plist", tmp / "empty.plist"},
         "--info-plist '" + (tmp / "empty.plist") +
             "' cannot be read as a property list: it is empty"},
        {"Info.plist file that is no property list",
         {"--info-plist", tmp / "text.plist"},
         "--info-plist '" + (tmp / "text.plist") +
             "' cannot be read as a property list: it is neither well-formed XML of a "
             "property list nor a binary one"},
        {"Info.plist file of an array",
         {"--info-plist", tmp / "array.plist"},
         "--info-plist '" + (tmp / "array.plist") +
             "' must hold a dictionary at its top level, not an array"},
        {"Info.plist file naming another executable",
         {"--info-plist", plist("exe.plist", "<key>CFBundleExecutable</key><string>Hi</string>")},
         "--info-plist '" + (tmp / "exe.plist") +
             "' sets CFBundleExecutable to 'Hi', but the bundle's is 'Hello': leave the key out: "
             "--name names the launcher"},
        {"Info.plist file of another package type",
         {"--info-plist",
          plist("type.plist", "<key>CFBundlePackageType</key><string>FMWK</string>")},
         "--info-plist '" + (tmp / "type.plist") +
             "' sets CFBundlePackageType to 'FMWK', but the bundle's is 'APPL': leave the key "
             "out: an application's is APPL"},
        {"Info.plist file of another identifier",
         {"--info-plist",
          plist("id.plist", "<key>CFBundleIdentifier</key><string>com.example.x</string>")},
         "--info-plist '" + (tmp / "id.plist") +
             "' sets CFBundleIdentifier to 'com.example.x', but the bundle's is "
             "'app.ostrel.Hello': leave the key out, or give the identifier with --identifier"},
        {"Info.plist file of an identifier that is no string",
         {"--info-plist", plist("idn.plist", "<key>CFBundleIdentifier</key><integer>1</integer>")},
         "--info-plist '" + (tmp / "idn.plist") +
             "' sets CFBundleIdentifier to an integer, but the bundle's is 'app.ostrel.Hello': "
             "leave the key out, or give the identifier with --identifier"},
        {"Info.plist file whose document types are no array",
         {"--info-plist", plist("docs.plist", "<key>CFBundleDocumentTypes</key><dict/>"),
          "--document-type", "Notes:txt"},
         "--info-plist '" + (tmp / "docs.plist") +
             "' has CFBundleDocumentTypes as a dictionary, not an array: the options add to an "
             "array"},
        {"Info.plist file of another category",
         {"--info-plist",
          plist("cat.plist", "<key>LSApplicationCategoryType</key>"
                             "<string>public.app-category.games</string>"),
          "--category", "public.app-category.music"},
         "--category 'public.app-category.music' disagrees with LSApplicationCategoryType "
         "'public.app-category.games' of --info-plist '" +
             (tmp / "cat.plist") + "': give one of them"},
        {"Info.plist file with a control character",
         {"--info-plist", plist("esc.plist", "<key>NSFoo</key>\n<string>a\x1b</string>")},
         "--info-plist '" + (tmp / "esc.plist") +
             "' cannot be read as a property list: it holds U+001B on line 2, which XML 1.0 "
             "does not allow"},
        {"Info.plist file with a control character as a character reference",
         {"--info-plist", plist("bel.plist", "<key>NSFoo</key><string>a&#7;</string>")},
         "--info-plist '" + (tmp / "bel.plist") +
             "' cannot be read as a property list: its string under \"NSFoo\" holds U+0007, "
             "which XML 1.0 does not allow"},
        {"binary Info.plist file with a control character",
         // {"NSFoo": "a\x1b"}
         {"--info-plist",
          [&] {
              // Written by hand because plist() can make only XML. The first piece has its length,
              // 23, spelled out, and the runs of zero bytes are added as strings of their own. The
              // literal is split before the 'a', which the hex escape in front of it would
              // otherwise take in as a digit.
              writeFile(tmp / "esc-binary.plist", std::string("bplist00\xd1\x01\x02\x55NSFoo\x52"
                                                              "a\x1b\x08\x0b\x11",
                                                              23) +
                                                      std::string(6, '\0') + "\x01\x01" +
                                                      std::string(7, '\0') + "\x03" +
                                                      std::string(15, '\0') + "\x14");
              // The lambda is called on the spot, so the file exists and its path is the option's
              // value when the row is complete.
              return tmp / "esc-binary.plist";
          }()},
         "--info-plist '" + (tmp / "esc-binary.plist") +
             "' cannot go into Info.plist: its string under \"NSFoo\" holds U+001B, which XML "
             "1.0 does not allow"},
        {"Info.plist file with a carriage return",
         {"--info-plist", plist("cr.plist", "<key>NSFoo</key><string>a&#13;b</string>")},
         "--info-plist '" + (tmp / "cr.plist") +
             "' cannot go into Info.plist: its string under \"NSFoo\" holds U+000D, which the "
             "XML written would read back as a line feed"},
        {"scheme declared in the Info.plist file too",
         {"--info-plist",
          plist("url.plist", "<key>CFBundleURLTypes</key><array><dict>"
                             "<key>CFBundleURLSchemes</key><array><string>HELLO</string></array>"
                             "</dict></array>"),
          "--url-scheme", "hello"},
         "--url-scheme 'hello' is declared in --info-plist '" + (tmp / "url.plist") +
             "' as well: give it once"},
    };
    // No case makes a bundle, so the destination stays empty throughout and needs no clearing
    // between the rounds.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const Outcome outcome = run(with(complete(), c.options));
        EXPECT_EQ(2, outcome.status);
        EXPECT_EQ("", outcome.out);
        EXPECT_EQ("ostrel bundle: " + c.message + "\n", outcome.err);
        EXPECT_EQ(Strings{}, entries(tmp / "out"));
    }
}

TEST_F(Bundle, RefusesPngIconsThatMakeNoIconBeforeWritingAnything) {
    writeFile(tmp / "text.png", "not an image");
    // A build without PNG support can show only that it says so and names the way out. The test
    // returns here and does not skip, since that refusal has been checked.
    if (!tool::PngImage::available()) {
        const Outcome outcome = run(with(complete(), {"--icon", tmp / "text.png"}));
        EXPECT_EQ(2, outcome.status);
        EXPECT_EQ("ostrel bundle: --icon '" + (tmp / "text.png") +
                      "': this ostrel is built without PNG icons (OSTREL_PNG_ICONS=OFF): give an "
                      ".icns file\n",
                  outcome.err);
        EXPECT_EQ(Strings{}, entries(tmp / "out"));
        return;
    }
    // A header is enough for these three: the size in it is judged before any image data is
    // decoded, so 9000x9000 is refused without unpacking 81 million pixels.
    writeFile(tmp / "wide.png", pngHeader(600, 500));
    writeFile(tmp / "small.png", pngHeader(8, 8));
    writeFile(tmp / "huge.png", pngHeader(9000, 9000));
    // The first 100 bytes hold the signature and the whole header, 33 bytes together, so the size
    // passes as 512x512 and only the decoding can fail.
    writeFile(tmp / "cut.png", quadrantsPng(512).substr(0, 100));
    writeFile(tmp / "a.png", quadrantsPng(32));
    // Another file with the same side as a.png: what clashes is the size of the image, not the
    // path.
    writeFile(tmp / "b.png", quadrantsPng(32));
    makeDirs(tmp / "dir.png");
    // Opening a FIFO to read waits until something writes to it, and nothing does here. The kind
    // of file must be checked before it is opened, or the test would hang.
    ASSERT_EQ(0, ::mkfifo((tmp / "fifo.png").c_str(), 0644));
    writeFile(tmp / "big.png", pngHeader(1024, 1024));
    // The header is acceptable, 1024x1024, so the file's length alone can refuse it: one byte over
    // the limit, reached by extending the file without writing 64 MiB from memory.
    fs::resize_file(tmp / "big.png", tool::BundleIcon::maximumPngFile + 1);
    const struct {
        const char* what;
        Strings options;
        std::string message;
    } cases[] = {
        {"icon that is no PNG",
         {"--icon", tmp / "text.png"},
         "--icon '" + (tmp / "text.png") + "' is not a PNG image"},
        {"icon that is not square",
         {"--icon", tmp / "wide.png"},
         "--icon '" + (tmp / "wide.png") +
             "' is 600x500 pixels: give a square PNG of 16x16 pixels or more (1024x1024 makes "
             "the sharpest icon)"},
        {"icon too small",
         {"--icon", tmp / "small.png"},
         "--icon '" + (tmp / "small.png") +
             "' is 8x8 pixels: give a square PNG of 16x16 pixels or more (1024x1024 makes "
             "the sharpest icon)"},
        {"icon too large",
         {"--icon", tmp / "huge.png"},
         "--icon '" + (tmp / "huge.png") + "' is 9000x9000 pixels: give one of at most 4096x4096"},
        {"icon file too large",
         {"--icon", tmp / "big.png"},
         "--icon '" + (tmp / "big.png") + "' is larger than 64 MiB, more than a PNG icon takes"},
        {"two icons of one size",
         {"--icon", tmp / "a.png", "--icon", tmp / "b.png"},
         "--icon '" + (tmp / "b.png") + "' is 32x32 pixels, as --icon '" + (tmp / "a.png") +
             "' is: give each size once"},
        {"icon that is a directory",
         {"--icon", tmp / "dir.png"},
         "--icon '" + (tmp / "dir.png") + "' is not a regular file"},
        {"icon that is a FIFO",
         {"--icon", tmp / "fifo.png"},
         "--icon '" + (tmp / "fifo.png") + "' is not a regular file"},
        {"icon cut short",
         {"--icon", tmp / "cut.png"},
         "--icon '" + (tmp / "cut.png") +
             "' cannot be decoded as a PNG image: it is cut short, or its chunks are damaged"},
    };
    // The cases share one fixture without clean-up, since a refusal leaves the destination as it
    // was.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const Outcome outcome = run(with(complete(), c.options));
        EXPECT_EQ(2, outcome.status);
        EXPECT_EQ("", outcome.out);
        EXPECT_EQ("ostrel bundle: " + c.message + "\n", outcome.err);
        EXPECT_EQ(Strings{}, entries(tmp / "out"));
    }
}

// The icon read back entry by entry: each size macOS asks for, PNG-encoded, scaled from the
// image given (down from a large one, up from the smallest one taken).
TEST_F(Bundle, MakesAnIcnsOfEverySizeFromAPngIcon) {
    if (!tool::PngImage::available()) {
        GTEST_SKIP() << "built without PNG icons (OSTREL_PNG_ICONS=OFF)";
    }
    // 1536 is larger than every entry and no power of two, so all are scaled down, the largest by
    // 1.5. With 512 only the entry of 1024 is scaled up, and the expected output shows that this
    // gives no warning.
    for (const int side : {1536, 512}) {
        SCOPED_TRACE(side);
        writeFile(tmp / "icon.png", quadrantsPng(side));
        // --force is for the second round, which finds the first one's bundle.
        const Outcome outcome = run(with(complete(), {"--icon", tmp / "icon.png", "--force"}));
        ASSERT_EQ(0, outcome.status) << outcome.err;
        EXPECT_EQ(runtimeLine() + checkedLine() +
                      "copying the launcher and 1 application file\n"
                      "scaling the icon to 16 to 1024 pixels from " +
                      std::to_string(side) + "x" + std::to_string(side) + "\ncopying the runtime " +
                      fs::canonical(runtime()).string() + "\n" + notStarted(),
                  outcome.err);
        EXPECT_EQ((Strings{"Hello.icns"}), entries(bundle() + "/Contents/Resources"));

        const std::vector<IcnsEntry> icns =
            icnsEntries(readFile(bundle() + "/Contents/Resources/Hello.icns"));
        // Fatal when the count is wrong, because the loop walks both lists with one index.
        ASSERT_EQ(std::size(icnsTypes), icns.size());
        for (std::size_t i = 0; i != icns.size(); ++i) {
            const int entrySide = icnsTypes[i].side;
            const tool::PngImage& image = icns[i].image;
            SCOPED_TRACE(icns[i].type);
            EXPECT_EQ(icnsTypes[i].type, icns[i].type);
            // Also fatal: the positions of the pixels below are worked out from entrySide and
            // would miss, or lie outside, an image of another width.
            ASSERT_EQ(entrySide, image.width);
            // The middle of each quadrant, as far as a 16-pixel one keeps it.
            const auto pixel = [&](int x, int y) {
                // Four bytes for each pixel, row after row from the top: in an entry of 16 pixels,
                // the pixel at x 4 and y 11 starts at 4 * (11 * 16 + 4) = 720.
                const unsigned char* p = &image.rgba[4 * (std::size_t(y) * entrySide + x)];
                return std::vector<int>{p[0], p[1], p[2], p[3]};
            };
            // A quarter in from each side: 4 and 11 for an entry of 16 pixels, 256 and 767 for
            // 1024. These points are as far as possible from the edges between the quadrants,
            // where scaling mixes the colours.
            const int quarter = entrySide / 4;
            const int three = entrySide - 1 - quarter;
            EXPECT_EQ((std::vector<int>{255, 0, 0, 255}), pixel(quarter, quarter));
            EXPECT_EQ((std::vector<int>{0, 0, 255, 255}), pixel(three, quarter));
            EXPECT_EQ((std::vector<int>{0, 255, 0, 255}), pixel(quarter, three));
            // Only alpha is compared, since the colour of a fully transparent pixel cannot be seen
            // and may be anything.
            EXPECT_EQ(0, pixel(three, three)[3]);
        }
        // The icon's key is third, after the region and the executable. Without Python this one
        // check is left out and the rest of the round still counts.
        const Strings keys = plistKeys(bundle() + "/Contents/Info.plist");
        if (!keys.empty()) {
            EXPECT_EQ("CFBundleIconFile \"Hello.icns\"", keys[2]);
        }
    }
}

// Several PNGs make one icon: each entry scaled down from the nearest PNG at least as large, a
// PNG that no entry needs left out; below the largest one given, entries are scaled up, with a
// warning when that makes them soft.
TEST_F(Bundle, MakesEachIconEntryFromTheNearestLargerPng) {
    if (!tool::PngImage::available()) {
        GTEST_SKIP() << "built without PNG icons (OSTREL_PNG_ICONS=OFF)";
    }
    const std::vector<int> red = {255, 0, 0};
    const std::vector<int> green = {0, 255, 0};
    const std::vector<int> blue = {0, 0, 255};
    // Each PNG is of one colour, so the colour of an entry tells which file it was scaled from.
    // The yellow one of 2048 pixels is in none of the expected lists: 1024 is nearer for the
    // largest entry.
    writeFile(tmp / "32.png", solidPng(32, 255, 0, 0));
    writeFile(tmp / "256.png", solidPng(256, 0, 255, 0));
    writeFile(tmp / "1024.png", solidPng(1024, 0, 0, 255));
    writeFile(tmp / "2048.png", solidPng(2048, 255, 255, 0));
    writeFile(tmp / "48.png", solidPng(48, 255, 0, 0));
    // In the first row 16, 32 and 32 come from the red PNG of 32 pixels, 64, 128, 256 and 256 from
    // the green one of 256, and 512, 512 and 1024 from the blue one of 1024. In the second row a
    // single PNG serves all ten: the sides 16 and 32 are scaled down from 48, and everything from
    // 64 upwards is scaled up.
    const struct {
        const char* what;
        Strings icons;
        std::string steps;
        std::vector<std::vector<int>> colours; ///< of each entry
    } cases[] = {
        {"several",
         {tmp / "1024.png", tmp / "32.png", tmp / "2048.png", tmp / "256.png"},
         "scaling the icon to 16 to 1024 pixels from 32x32, 256x256 and 1024x1024\n",
         {red, red, red, green, green, green, green, blue, blue, blue}},
        {"one of 48 pixels",
         {tmp / "48.png"},
         "scaling the icon to 16 to 1024 pixels from 48x48\n"
         "warning: the largest --icon is 48x48 pixels: the icon's sizes of 64 to 1024 pixels are "
         "scaled up from it and look soft on Retina screens; give a PNG of 1024x1024 pixels for "
         "the sharpest icon\n",
         std::vector<std::vector<int>>(10, red)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Strings options = with(complete(), {"--force"});
        // The first row gives its files out of order, while the progress line lists the sizes that
        // are used from small to large and leaves out 2048x2048.
        for (const std::string& icon : c.icons) {
            options.insert(options.end(), {"--icon", icon});
        }
        const Outcome outcome = run(options);
        ASSERT_EQ(0, outcome.status) << outcome.err;
        EXPECT_EQ(runtimeLine() + checkedLine() + "copying the launcher and 1 application file\n" +
                      c.steps + "copying the runtime " + fs::canonical(runtime()).string() + "\n" +
                      notStarted(),
                  outcome.err);
        const std::vector<IcnsEntry> icns =
            icnsEntries(readFile(bundle() + "/Contents/Resources/Hello.icns"));
        ASSERT_EQ(std::size(icnsTypes), icns.size());
        for (std::size_t i = 0; i != icns.size(); ++i) {
            SCOPED_TRACE(icns[i].type);
            EXPECT_EQ(icnsTypes[i].type, icns[i].type);
            EXPECT_EQ(icnsTypes[i].side, icns[i].image.width);
            // The offset of the pixel in the middle, at four bytes a pixel: for a side of 16 it is
            // 4 * (8 * 16 + 8) = 544.
            const std::size_t middle =
                4 * (std::size_t(icns[i].image.width / 2) * icns[i].image.width +
                     icns[i].image.width / 2);
            // Three bytes, red, green and blue. Alpha is left out, as the expected colours have
            // none.
            const std::vector<int> colour(icns[i].image.rgba.begin() + middle,
                                          icns[i].image.rgba.begin() + middle + 3);
            EXPECT_EQ(c.colours[i], colour);
        }
    }
}

// A Mac's launcher: what its architectures cannot load is a warning; a Linux launcher has none.
TEST_F(Bundle, WarnsOfNativeCodeInJarsThatTheLaunchersArchitecturesCannotLoad) {
    // The jar lies inside the class directory, and the library inside the jar, so the search has
    // to look into jars wherever they are among the inputs. The warning's path leads through both.
    testing_support::writeJar(tmp / "classes/native.jar",
                              {{"com/x/libx.jnilib", testing_support::machOFile("x86-64")}});
    const std::string warning =
        "warning: Hello.app/Contents/app/classes/native.jar/com/x/libx.jnilib is a Mach-O "
        "dynamic library for x86-64, and no libx.jnilib of the application has code for arm64, "
        "which the launcher runs as: on a Mac with Apple silicon, loading it fails with "
        "UnsatisfiedLinkError\n";
    // The fixture's launcher is a shell script, no Mach-O file, so there are no architectures to
    // compare the library with.
    const Outcome linux = run(complete());
    EXPECT_EQ(0, linux.status) << linux.err;
    EXPECT_EQ(std::string::npos, linux.err.find("warning: ")) << linux.err;
    // Clears the way for the second build, which is run without --force.
    fs::remove_all(bundle());
    // Only the launcher changes, to a Mach-O file for arm64. The same jar, whose library has code
    // for x86-64 alone, now earns the warning.
    writeFile(launcher(), testing_support::machOFile("arm64", 2));
    // The file written is not a program that could be started here, so the verification is left
    // out. The warning must come all the same, and it does not change the status.
    const Outcome mac = run(with(complete(), {"--no-verify"}));
    EXPECT_EQ(0, mac.status) << mac.err;
    EXPECT_NE(std::string::npos, mac.err.find(warning)) << mac.err;
}
