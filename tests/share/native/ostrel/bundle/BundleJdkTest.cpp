// `ostrel bundle` with real JDKs: bundles whose reduced runtimes start the application, with no
// JDK on PATH, after a move and through a link. Each test runs with the default JDK and again
// with a JDK 25 when one is installed beside it; without a JDK they are skipped. Tests that are
// not about the runtime share one reduced runtime per JDK, linked once into the build tree.

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ChildProcess.h"
#include "Jdk.h"
#include "TestSupport.h"
#include "runtime/JavaRuntime.h"
#include "runtime/RuntimeImage.h"

namespace fs = std::filesystem;

using testing_support::ChildProcess;
using testing_support::ProcessResult;
using testing_support::TempDir;
using testing_support::describe;
using testing_support::jvmProcess;
using testing_support::lines;
using testing_support::makeDirs;
using testing_support::readFile;
using testing_support::writeFile;

namespace {

using Strings = std::vector<std::string>;

// Pairs a JDK's directory with its feature release, the two facts that the fixture and the helpers
// below pass around. The fixture's set-up fills it from the test parameter, run() starts the tools
// in home's bin, sharedRuntime() builds its cache name from both fields, and the test on newer
// classes compares releases through feature. An empty home means that no JDK was found; the test
// is then skipped before a tool is run.
struct Jdk {
    std::string home;
    int feature = 0;
};

/// A reduced runtime of java.base made by this JDK's jlink as `ostrel bundle` makes one, built
/// once into the build tree; later runs and parallel tests find it there.
std::string sharedRuntime(const Jdk& jdk) {
    // The name holds the release for a reader and a hash of the JDK's path for uniqueness, so two
    // JDKs of release 17 in different directories get two runtimes, both named 17- and a number.
    // The key is the path, not the JDK's content: delete the directory to have the runtime linked
    // again.
    const std::string cache = std::string(OSTREL_TEST_BINARY_DIR) + "/runtime-cache/" +
                              std::to_string(jdk.feature) + "-" +
                              std::to_string(std::hash<std::string>()(jdk.home));
    // The directory appears under this name by a rename, after the runtime was completed
    // elsewhere, so its release file being there means that the rest is there too.
    if (fs::exists(cache + "/release")) {
        return cache;
    }
    makeDirs(fs::path(cache).parent_path().string());
    // The process ID keeps parallel test processes from writing into one directory, and the place
    // beside the cache keeps the rename below within one file system. What a former process with
    // the same ID left behind is removed first.
    const std::string partial = cache + ".partial-" + std::to_string(::getpid());
    fs::remove_all(partial);
    tool::RuntimeImage image;
    image.jdk.home = jdk.home;
    image.jdk.feature = jdk.feature;
    image.modules = {"java.base"};
    image.cache = false;
    std::ostringstream progress;
    try {
        // A failure to link becomes a recorded test failure and an empty path. ASSERT and FAIL
        // cannot be used in a function that returns a value, so callers must check the result and
        // stop by themselves.
        tool::makeRuntime(image, partial, progress);
    } catch (const std::runtime_error& e) {
        ADD_FAILURE() << e.what();
        return "";
    }
    std::error_code error;
    // The overload with an error code does not throw when another process has already put its
    // runtime at this name: a directory cannot be renamed onto one with files in it. That runtime
    // was made from the same JDK with the same settings, so it serves as well, and the partial one
    // is dropped. After a successful rename the removal finds nothing to do.
    fs::rename(partial, cache, error);
    fs::remove_all(partial, error); // another test's rename came first
    return cache;
}

// Directory iteration has no specified order, so the names are sorted to be comparable with a
// literal list. It does not descend into subdirectories, and it throws when dir does not exist,
// which gtest reports as a failure of the test.
Strings entriesOf(const std::string& dir) {
    Strings names;
    for (const fs::directory_entry& entry : fs::directory_iterator(dir)) {
        names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

// The parameter picks the JDK: 0 is the default one, another number is a feature release to look
// for. A test usually goes through compile(), run("jar", ...), bundle() and launch() in that
// order, each step reading from tmp what the one before it wrote there.
class BundleJdk : public ::testing::TestWithParam<int> {
protected:
    void SetUp() override {
        jdk.home = GetParam() == 0 ? testing_support::findJdk()
                                   : testing_support::findJdk(GetParam());
        // This is asked before the check for an empty home, so jdkFeatureRelease() is also called
        // with an empty string when no JDK was found. The skip below returns from the set-up, and
        // gtest then does not run the test's body.
        jdk.feature = testing_support::jdkFeatureRelease(jdk.home);
        if (jdk.home.empty()) {
            GTEST_SKIP() << (GetParam() == 0 ? std::string("no JDK found: set JAVA_HOME or put "
                                                           "javac on PATH")
                                             : "no JDK " + std::to_string(GetParam()) +
                                                   " installed beside the default one");
        }
        makeDirs(tmp / "out");
        makeDirs(tmp / "work");
        // Stays empty: launch() makes it the whole PATH, so that a launcher that looked for a java
        // command there would find none.
        makeDirs(tmp / "nojdk");
    }

    // The program is given by its full path, so the tool's name has to be put in front as argv[0].
    // The assertion leaves only this method, not the test that called it: after a failed tool the
    // test goes on with its failure recorded, and later checks may fail as a consequence.
    void run(const std::string& tool, Strings argv, const std::string& dir = "") const {
        argv.insert(argv.begin(), tool);
        const ProcessResult result = jvmProcess(ChildProcess(jdk.home + "/bin/" + tool).args(argv))
                                         .cwd(dir.empty() ? tmp.path() : dir)
                                         .run();
        ASSERT_EQ(0, result.exitStatus) << describe(result);
    }

    /// Compiles sources (file name, text) into tmp/<classes>.
    void compile(const std::string& classes,
                 const std::vector<std::pair<std::string, std::string>>& sources,
                 Strings options = {}) const {
        // A source's name may hold directories: app/module-info.java is written to
        // tmp/src/app/module-info.java, the layout that the modular tests name with
        // --module-source-path. Files of earlier calls stay in tmp/src, but javac is given just
        // those of this call; a source of the same name is overwritten.
        Strings argv = {"-d", tmp / classes};
        argv.insert(argv.end(), options.begin(), options.end());
        for (const auto& source : sources) {
            writeFile(tmp / ("src/" + source.first), source.second);
            argv.push_back(tmp / ("src/" + source.first));
        }
        run("javac", argv);
    }

    /// Runs the built ostrel bundle for Hello.app into tmp/out; the bundle's path, or "" after
    /// a failure it has reported.
    std::string bundle(const Strings& options) const {
        // The first element is argv[0], the second the subcommand. The given options come last,
        // and the tests that need --force or the progress text build their own command line
        // instead.
        Strings argv = {OSTREL_TOOL, "bundle", "--name", "Hello", "--dest", tmp / "out"};
        argv.insert(argv.end(), options.begin(), options.end());
        const ProcessResult made = jvmProcess(ChildProcess(OSTREL_TOOL).args(argv)).run();
        // These are expectations, not assertions, because the method returns a value; the empty
        // path it returns after a failure lets the caller stop with ASSERT_FALSE(app.empty()). The
        // tool's standard output must be the bundle's path and a newline, nothing more: progress
        // goes to standard error.
        EXPECT_EQ(0, made.exitStatus) << describe(made);
        EXPECT_EQ(tmp / "out/Hello.app\n", made.out);
        return made.exitStatus == 0 ? tmp / "out/Hello.app" : "";
    }

    /// Starts a launcher with no JDK on PATH and no JAVA_HOME: only the bundle's runtime.
    ProcessResult launch(const std::string& launcher, const Strings& arguments) const {
        // The working directory set below is empty and lies outside the bundle, so a launcher or
        // configuration that resolved a path against the current directory would not find its
        // files.
        Strings argv = {launcher};
        argv.insert(argv.end(), arguments.begin(), arguments.end());
        return jvmProcess(ChildProcess(launcher).args(argv))
            .env("PATH", tmp / "nojdk")
            .unsetEnv("JAVA_HOME")
            .cwd(tmp / "work")
            .run();
    }

    TempDir tmp;
    Jdk jdk;
};

} // namespace

// The full JDK is given as --runtime, so the tool has to reduce it itself. The sample is then
// started from a new place, directly and through a link, to show that no path from the build was
// kept.
TEST_P(BundleJdk, SampleApplicationWithAReducedRuntimeRunsAnywhere) {
    compile("classes", {{"Hello.java", readFile(OSTREL_HELLO_JAVA)}});
    run("jar", {"--create", "--file", tmp / "hello.jar", "-C", tmp / "classes", "."});
    const std::string app =
        bundle({"--runtime", jdk.home, "--input", tmp / "hello.jar", "--main-class", "Hello",
                "--java-option", "-Dhello.greeting=Hello there", "--arg", "default argument"});
    ASSERT_FALSE(app.empty());
    const std::string home = app + "/Contents/runtime/Contents/Home";
    // The closing quote right after java.base makes this an exact check: with a second module the
    // line would go on with a space and that module's name, and the text would not be found.
    EXPECT_NE(std::string::npos, readFile(home + "/release").find("MODULES=\"java.base\""));
    EXPECT_TRUE(fs::is_regular_file(home + "/lib/server/classes.jsa"))
        << "the runtime's own class-data archive";

    // Moved away from where it was built, and started through a relative link from elsewhere.
    makeDirs(tmp / "moved");
    fs::rename(app, tmp / "moved/Hello.app");
    // The sample prints java.home as a resolved path, and the temporary directory may itself be
    // reached through a link, as on macOS. Without canonical() the comparison of the two as text
    // could fail for the same directory.
    const std::string moved = fs::canonical(tmp / "moved/Hello.app").string();
    makeDirs(tmp / "links");
    // The target is relative to the link's own directory, tmp/links, and not to the working
    // directory of the launch, which is tmp/work. The launcher has to resolve the link before it
    // can find the runtime beside it.
    fs::create_symlink("../moved/Hello.app/Contents/MacOS/Hello", tmp / "links/Hello");
    for (const std::string& launcher : {moved + "/Contents/MacOS/Hello", tmp / "links/Hello"}) {
        SCOPED_TRACE(launcher);
        const ProcessResult result = launch(launcher, {"one", "two words"});
        ASSERT_EQ(0, result.exitStatus) << describe(result);
        // A warning of the JVM would leave the exit status at 0; this check makes it fail the
        // test.
        EXPECT_EQ("", result.err);
        const Strings printed = lines(result.out);
        // An assertion, because the lines are read by index below. Indexes count from 0: the first
        // four lines are compared together, then 5 and 7, while the content of 4, 6 and 8 is left
        // open.
        ASSERT_EQ(9u, printed.size()) << result.out;
        // Two arguments are counted, so the default given with --arg is replaced by those on the
        // command line and not put before them. The space in "two words" must survive too, as must
        // the one in the value of hello.greeting.
        EXPECT_EQ((Strings{"Hello from a bundled Java application", "arguments: 2", "arg[0]: one",
                           "arg[1]: two words"}),
                  Strings(printed.begin(), printed.begin() + 4));
        EXPECT_EQ("hello.greeting: Hello there", printed[5]);
        EXPECT_EQ("java.home: " + moved + "/Contents/runtime/Contents/Home", printed[7]);
    }
    // Without arguments on the command line the value of --arg is passed, as one argument in spite
    // of its space.
    const ProcessResult defaults = launch(moved + "/Contents/MacOS/Hello", {});
    ASSERT_EQ(0, defaults.exitStatus) << describe(defaults);
    EXPECT_NE(std::string::npos, defaults.out.find("arguments: 1\narg[0]: default argument\n"))
        << defaults.out;
}

// Three bundles are made in a row at the same place, and the order matters: the first links the
// runtime, the second must find it in the tool's cache, and the third asks for an archive that the
// cached one lacks. The first check holds only if the cache has no matching runtime when the test
// starts.
TEST_P(BundleJdk, ASecondBundleCopiesItsRuntimeFromTheCacheAndStartsAsTheFirst) {
    compile("classes", {{"Hello.java", readFile(OSTREL_HELLO_JAVA)}});
    run("jar", {"--create", "--file", tmp / "hello.jar", "-C", tmp / "classes", "."});
    // bundle() does not fit here: replacing the bundle of the run before needs --force, and the
    // checks read the progress lines, so this returns the tool's standard error.
    const auto bundleWith = [&](const Strings& options) {
        Strings argv = {OSTREL_TOOL,       "bundle",       "--name",    "Hello",  "--dest",
                        tmp / "out",       "--force",      "--runtime", jdk.home, "--input",
                        tmp / "hello.jar", "--main-class", "Hello"};
        argv.insert(argv.end(), options.begin(), options.end());
        const ProcessResult made = jvmProcess(ChildProcess(OSTREL_TOOL).args(argv)).run();
        EXPECT_EQ(0, made.exitStatus) << describe(made);
        return made.err;
    };
    const std::string home = tmp / "out/Hello.app/Contents/runtime/Contents/Home";
    const std::string verified = "starting the bundle once with the JVM's --dry-run\n";
    const std::string first = bundleWith({});
    // Joining the two lines in one search also checks their order: the start that verifies the
    // bundle must follow directly on the line about the runtime.
    EXPECT_NE(std::string::npos,
              first.find("linking a runtime of java.base with jlink\n" + verified))
        << first;
    EXPECT_TRUE(fs::is_regular_file(home + "/lib/server/classes.jsa"));
    EXPECT_FALSE(fs::exists(home + "/lib/server/classes_nocoops.jsa"));
    // Kept as bytes to be compared with the second bundle's file, since the next run replaces the
    // bundle.
    const std::string modules = readFile(home + "/lib/modules");
    // Without it, a start that must have its archive fails for uncompressed object pointers.
    const ProcessResult withoutArchive =
        jvmProcess(ChildProcess(home + "/bin/java")
                       .args({"java", "-XX:-UseCompressedOops", "-Xshare:on", "-version"}))
            .run();
    // The failure comes from -Xshare:on, which makes the JVM stop when it cannot map an archive.
    // By default it would go on without one, and the exit status would say nothing about the
    // missing file.
    EXPECT_NE(0, withoutArchive.exitStatus) << describe(withoutArchive);

    const std::string second = bundleWith({});
    EXPECT_NE(std::string::npos,
              second.find("copying a runtime of java.base from the cache\n" + verified))
        << second;
    // The copy from the cache must equal the linked image byte for byte, not merely list the same
    // module.
    EXPECT_EQ(modules, readFile(home + "/lib/modules"));
    const ProcessResult started = launch(tmp / "out/Hello.app/Contents/MacOS/Hello", {});
    ASSERT_EQ(0, started.exitStatus) << describe(started);
    // Position 0 means that the output begins with the greeting; a message printed before it would
    // fail the check.
    EXPECT_EQ(0u, started.out.find("Hello from a bundled Java application\n")) << started.out;

    // The options need the second archive: the verification's start, which must map it, passes.
    const std::string large =
        bundleWith({"--java-option", "-XX:-UseCompressedOops", "--java-option", "-Xshare:on"});
    EXPECT_NE(std::string::npos, large.find("keeping the class-data archive for uncompressed "
                                            "object pointers: -XX:-UseCompressedOops may turn "
                                            "them off\n"))
        << large;
    // The module set is that of the two runs before, yet the runtime is linked again: a cached
    // runtime without the second archive must not be taken for options that need it.
    EXPECT_NE(std::string::npos,
              large.find("linking a runtime of java.base with jlink\n" + verified))
        << large;
    EXPECT_TRUE(fs::is_regular_file(home + "/lib/server/classes_nocoops.jsa"));
}

/// The MODULES line of a runtime's release file.
std::string modulesOf(const std::string& home) {
    // The eight characters compared are "MODULES=" itself. The line is returned whole, with key
    // and quotes, such as MODULES="java.base lib", so callers compare the exact set and its order.
    // A file without the line gives an empty string, which matches none of the expected values.
    for (const std::string& line : lines(readFile(home + "/release"))) {
        if (line.compare(0, 8, "MODULES=") == 0) {
            return line;
        }
    }
    return "";
}

TEST_P(BundleJdk, ModulesReachedByNameOrAsServicesAreInTheRuntime) {
    // What jdeps never sees: a class loaded by name, the compiler as a service (which reads the
    // application's own jar through the zip file system), locale data, a charset of
    // jdk.charsets. The bundle must print what java prints on the full JDK.
    compile("classes",
            {{"Main.java",
              "import java.nio.charset.Charset; import java.nio.file.*; import java.text.*;"
              " import java.util.Locale;\n"
              "public class Main { public static void main(String[] a) throws Exception {"
              " System.out.println(Class.forName(\"com.sun.tools.javac.Main\").getSimpleName());"
              " Path dir = Paths.get(a[0]); Path source = dir.resolve(\"Uses.java\");"
              " Files.writeString(source, \"class Uses { Main m; }\");"
              " String jar = Paths.get(Main.class.getProtectionDomain().getCodeSource()"
              ".getLocation().toURI()).toString();"
              " System.out.println(javax.tools.ToolProvider.getSystemJavaCompiler().run(null,"
              " null, null, \"-cp\", jar, \"-d\", dir.toString(), source.toString()));"
              " System.out.println(NumberFormat.getInstance(Locale.GERMANY).format(1234567.89));"
              " System.out.println(\"A\".getBytes(Charset.forName(\"IBM037\"))[0]); } }"}});
    // The application must run from a jar, not a directory: it passes its own location to the
    // compiler as the class path, and reading a jar there is what needs the zip file system.
    run("jar", {"--create", "--file", tmp / "app.jar", "-C", tmp / "classes", "."});
    // Each run compiles Uses.java into a directory of its own; with a shared one, the class file
    // checked at the end could be left over from the run on the full JDK.
    makeDirs(tmp / "direct");
    makeDirs(tmp / "bundled");
    const ProcessResult direct =
        jvmProcess(ChildProcess(jdk.home + "/bin/java")
                       .args({"java", "-cp", tmp / "app.jar", "Main", tmp / "direct"}))
            .run();
    ASSERT_EQ(0, direct.exitStatus) << describe(direct);
    // The literal output guards against a direct run that goes wrong in the same way as the
    // bundled one. The 0 is the compiler's result. IBM037 encodes A as 0xC1, which is 193, and
    // Java prints it as a signed byte: 193 - 256 = -63.
    EXPECT_EQ("Main\n0\n1.234.567,89\n-63\n", direct.out);

    Strings argv = {OSTREL_TOOL, "bundle", "--name",  "Hello",         "--dest",       tmp / "out",
                    "--runtime", jdk.home, "--input", tmp / "app.jar", "--main-class", "Main"};
    // The tool is run here without bundle() because the reasons for the added modules are in its
    // standard error.
    const ProcessResult made = jvmProcess(ChildProcess(OSTREL_TOOL).args(argv)).run();
    ASSERT_EQ(0, made.exitStatus) << describe(made);
    for (const std::string& line : {
             std::string("adding jdk.compiler: Main (app.jar) names com.sun.tools.javac.Main"),
             std::string("adding jdk.localedata: Main (app.jar) formats for Locale.GERMANY, "
                         "whose data java.base lacks"),
             std::string("adding jdk.charsets: Main (app.jar) names the charset IBM037"),
         }) {
        // The newlines on both sides require the complete line, so a longer message that merely
        // contains the text does not pass.
        EXPECT_NE(std::string::npos, made.err.find("\n" + line + "\n")) << made.err;
    }
    const ProcessResult bundled =
        launch(tmp / "out/Hello.app/Contents/MacOS/Hello", {tmp / "bundled"});
    ASSERT_EQ(0, bundled.exitStatus) << describe(bundled);
    EXPECT_EQ(direct.out, bundled.out);
    EXPECT_TRUE(fs::exists(tmp / "bundled/Uses.class"));
}

TEST_P(BundleJdk, ModularApplicationIsLinkedIntoTheRuntime) {
    // app reads a module that requires java.sql without using it: the runtime must have it, or
    // the module graph does not resolve.
    compile("modules",
            {{"app/module-info.java", "module app { requires lib; requires java.logging; }"},
             {"app/app/Main.java",
              "package app; public class Main { public static void main(String[] a) {"
              " java.util.logging.Logger.getLogger(\"x\");"
              " System.out.println(lib.Lib.greeting() + \" \" + String.join(\",\", a)); } }"},
             {"lib/module-info.java", "module lib { exports lib; requires java.sql; }"},
             {"lib/lib/Lib.java", "package lib; public class Lib {"
                                  " public static String greeting() { return \"modular\"; } }"}},
            {"--module-source-path", tmp / "src"});
    makeDirs(tmp / "mods");
    // For a modular jar, the jar tool records --main-class in module-info.class. That is why the
    // bundle can be asked for with --main-module app and no class name.
    run("jar", {"--create", "--file", tmp / "app.jar", "--main-class", "app.Main", "-C",
                tmp / "modules/app", "."});
    // This module goes into a directory and app.jar is named directly, so the two forms of a
    // --module-path value are both used.
    run("jar", {"--create", "--file", tmp / "mods/lib.jar", "-C", tmp / "modules/lib", "."});
    const std::string app = bundle({"--runtime", jdk.home, "--module-path", tmp / "app.jar",
                                    "--module-path", tmp / "mods", "--main-module", "app"});
    ASSERT_FALSE(app.empty());
    // Both modules are in the runtime's image, and the start names the class that app's
    // module-info.class names: no module path, nothing of the modules in Contents/app.
    EXPECT_EQ("[Application]\napp.version=1.0\napp.mainmodule=app/app.Main\n",
              readFile(app + "/Contents/app/Hello.cfg"));
    EXPECT_EQ((Strings{"Hello.cfg"}), entriesOf(app + "/Contents/app"));
    // lib requires java.sql, which brings in java.transaction.xa and java.xml. In this order a
    // module stands after those it requires: java.sql follows java.logging, java.transaction.xa
    // and java.xml, then come lib and app. The comparison is exact, so an extra module fails it as
    // well.
    EXPECT_EQ("MODULES=\"java.base java.logging java.transaction.xa java.xml java.sql lib app\"",
              modulesOf(app + "/Contents/runtime/Contents/Home"));

    makeDirs(tmp / "moved");
    fs::rename(app, tmp / "moved/Hello.app");
    // The printed word comes from lib and the joined arguments from app, so the one line shows
    // that both linked modules were resolved in the moved bundle.
    const ProcessResult result = launch(tmp / "moved/Hello.app/Contents/MacOS/Hello", {"x", "y"});
    ASSERT_EQ(0, result.exitStatus) << describe(result);
    EXPECT_EQ("modular x,y\n", result.out);
}

TEST_P(BundleJdk, AutomaticModulesAndWhatNeedsThemStayOnTheModulePath) {
    compile("text", {{"textutil/Text.java", "package textutil; public class Text {"
                                            " public static String up(String s) {"
                                            " return s.toUpperCase(); } }"}});
    // Without a module-info the jar is an automatic module, and its name is derived from the file
    // name: textutil-1.2.jar loses the extension and the version and becomes textutil, the name
    // that app requires. Renaming the file would break the compilation below.
    run("jar", {"--create", "--file", tmp / "textutil-1.2.jar", "-C", tmp / "text", "."});
    compile("modules",
            {{"app/module-info.java", "module app { requires lib; requires textutil; }"},
             {"app/app/Main.java", "package app; public class Main {"
                                   " public static void main(String[] a) {"
                                   " System.out.println(textutil.Text.up(lib.Lib.word())); } }"},
             {"lib/module-info.java", "module lib { exports lib; }"},
             {"lib/lib/Lib.java", "package lib; public class Lib {"
                                  " public static String word() { return \"linked\"; } }"}},
            {"--module-source-path", tmp / "src", "--module-path", tmp / "textutil-1.2.jar"});
    makeDirs(tmp / "mods");
    run("jar", {"--create", "--file", tmp / "mods/app.jar", "-C", tmp / "modules/app", "."});
    run("jar", {"--create", "--file", tmp / "mods/lib.jar", "-C", tmp / "modules/lib", "."});
    // No main class was recorded in app.jar this time, so it is named after the slash.
    const std::string app =
        bundle({"--runtime", jdk.home, "--module-path", tmp / "mods", "--module-path",
                tmp / "textutil-1.2.jar", "--main-module", "app/app.Main"});
    ASSERT_FALSE(app.empty());
    EXPECT_NE(std::string::npos,
              readFile(app + "/Contents/app/Hello.cfg")
                  .find("\napp.modulepath=$APPDIR/mods:$APPDIR/textutil-1.2.jar\n"));
    // jlink does not accept automatic modules. app requires textutil, so it has to stay outside
    // with it, while lib depends on neither and can be linked although it came from the same
    // directory.
    EXPECT_EQ((Strings{"app.jar"}), entriesOf(app + "/Contents/app/mods")) << "lib is linked";
    EXPECT_EQ("MODULES=\"java.base lib\"", modulesOf(app + "/Contents/runtime/Contents/Home"));
    const ProcessResult result = launch(app + "/Contents/MacOS/Hello", {});
    ASSERT_EQ(0, result.exitStatus) << describe(result);
    // The word is lib's and the upper case is textutil's: the output needs the linked module and
    // the automatic one in the same module graph.
    EXPECT_EQ("LINKED\n", result.out);
}

TEST_P(BundleJdk, MainJarWhoseManifestNamesTheMainClassAndItsClassPath) {
    compile("classes", {{"Main.java", "public class Main { public static void main(String[] a) {"
                                      " System.out.println(Dep.text()); } }"},
                        {"Dep.java", "public class Dep {"
                                     " static String text() { return \"from the manifest\"; } }"}});
    // The newline at the end is needed: the last line of a manifest file without one is not read.
    // The entry is resolved against the location of main.jar, so the bundle has to keep the two
    // jars side by side.
    writeFile(tmp / "manifest.txt", "Class-Path: dep.jar\n");
    // Main.class alone is packed; with Dep in this jar too, the application would start even if
    // the Class-Path entry had no effect.
    run("jar", {"--create", "--file", tmp / "main.jar", "--main-class", "Main", "--manifest",
                tmp / "manifest.txt", "-C", tmp / "classes", "Main.class"});
    run("jar", {"--create", "--file", tmp / "dep.jar", "-C", tmp / "classes", "Dep.class"});
    // The application uses java.base alone, so the shared runtime is enough and no linking is
    // needed for this test.
    const std::string runtime = sharedRuntime(jdk);
    ASSERT_FALSE(runtime.empty());
    const std::string app =
        bundle({"--runtime", runtime, "--main-jar", tmp / "main.jar", "--input", tmp / "dep.jar"});
    ASSERT_FALSE(app.empty());

    const ProcessResult result = launch(app + "/Contents/MacOS/Hello", {});
    ASSERT_EQ(0, result.exitStatus) << describe(result);
    EXPECT_EQ("from the manifest\n", result.out);
}

TEST_P(BundleJdk, DirectoryOfJarsPutsEachJarOnTheClassPath) {
    compile("classes", {{"Main.java", "public class Main { public static void main(String[] a) {"
                                      " System.out.println(Dep.text()); } }"},
                        {"Dep.java", "public class Dep {"
                                     " static String text() { return \"two jars\"; } }"}});
    makeDirs(tmp / "lib");
    run("jar", {"--create", "--file", tmp / "lib/main.jar", "-C", tmp / "classes", "Main.class"});
    run("jar", {"--create", "--file", tmp / "lib/dep.jar", "-C", tmp / "classes", "Dep.class"});
    const std::string runtime = sharedRuntime(jdk);
    ASSERT_FALSE(runtime.empty());
    const std::string app =
        bundle({"--runtime", runtime, "--input", tmp / "lib", "--main-class", "Main"});
    ASSERT_FALSE(app.empty());
    // The two entries are expected in the order of their names, dep.jar before main.jar, although
    // main.jar was made first. The text spans both lines, so they must also follow each other
    // directly.
    EXPECT_NE(std::string::npos, readFile(app + "/Contents/app/Hello.cfg")
                                     .find("app.classpath=$APPDIR/lib/dep.jar\n"
                                           "app.classpath=$APPDIR/lib/main.jar\n"));

    const ProcessResult result = launch(app + "/Contents/MacOS/Hello", {});
    ASSERT_EQ(0, result.exitStatus) << describe(result);
    EXPECT_EQ("two jars\n", result.out);
}

TEST_P(BundleJdk, EveryJarBelowADirectoryInputIsAnalysed) {
    // As in a tree of an installed application: the jar on the class path loads the others
    // from lib/, and the one in lib/log needs java.logging.
    compile("main", {{"Main.java",
                      "import java.net.*; import java.nio.file.*;\n"
                      "public class Main { public static void main(String[] a) throws Exception {"
                      " Path self = Paths.get(Main.class.getProtectionDomain().getCodeSource()"
                      ".getLocation().toURI());"
                      " URL lib = self.resolveSibling(\"lib/log/log.jar\").toUri().toURL();"
                      " Class<?> log = new URLClassLoader(new URL[] {lib}).loadClass(\"Log\");"
                      " System.out.println(log.getMethod(\"name\").invoke(null)); } }"}});
    // Compiled apart from Main, which reaches Log by name alone: neither jar's class files refer
    // to the other, and the analysis cannot get from main.jar to log.jar by following references.
    compile("log", {{"Log.java", "public class Log { public static String name() {"
                                 " return java.util.logging.Logger.getLogger(\"app\").getName();"
                                 " } }"}});
    makeDirs(tmp / "tree/lib/log");
    run("jar", {"--create", "--file", tmp / "tree/main.jar", "-C", tmp / "main", "."});
    run("jar", {"--create", "--file", tmp / "tree/lib/log/log.jar", "-C", tmp / "log", "."});
    Strings argv = {OSTREL_TOOL, "bundle", "--name",  "Hello",      "--dest",       tmp / "out",
                    "--runtime", jdk.home, "--input", tmp / "tree", "--main-class", "Main"};
    const ProcessResult made = jvmProcess(ChildProcess(OSTREL_TOOL).args(argv)).run();
    ASSERT_EQ(0, made.exitStatus) << describe(made);
    // The count shows that the nested jar was found too: main.jar at the top and log.jar two
    // directories below it.
    EXPECT_NE(std::string::npos,
              made.err.find("\nfinding the modules the application uses in its class files: 2 "
                            "jars\n"))
        << made.err;
    // java.logging is used in log.jar alone, so its presence here proves that the nested jar was
    // analysed and not just counted.
    EXPECT_EQ("MODULES=\"java.base java.logging\"",
              modulesOf(tmp / "out/Hello.app/Contents/runtime/Contents/Home"));
    const ProcessResult result = launch(tmp / "out/Hello.app/Contents/MacOS/Hello", {});
    ASSERT_EQ(0, result.exitStatus) << describe(result);
    // The logger's name comes back through a class loader on lib/log/log.jar beside main.jar, so
    // the bundle must also have kept the shape of the tree.
    EXPECT_EQ("app\n", result.out);
}

namespace {

/// One application with one mistake that `ostrel bundle` must find before the bundle is done.
struct Mistake {
    // Names the case in a failure's output, through SCOPED_TRACE.
    const char* what;
    std::vector<std::pair<std::string, std::string>> sources; ///< compiled into tmp/classes
    /// The jar made of the classes, as jar's options after --file app.jar; the classes of
    /// package com.example.lib are left out of it.
    Strings jar;
    // The word JAR as an element stands for the path of app.jar and is replaced when the command
    // line is built. If the first option is --main-jar, no --input is added, so that option has to
    // come first in its row.
    Strings options; ///< after --input app.jar (or --module-path app.jar with a module)
    // The exit status expected of the tool. A row with 0 is checked for its warning and for the
    // replaced bundle, and its line and jvmSays are not looked at.
    int status;
    std::string line;        ///< what follows "ostrel bundle: "
    std::string jvmSays;     ///< in the output after that line; "" for none
    bool needsJdeps = false; ///< with the JDK as --runtime: the shared runtime has no jdeps
};

// Main and Dep are in different packages so that a row can compile both and then leave Dep out of
// the jar by packing the directory com/example/app alone.
const char* const mainSource = "package com.example.app; public class Main {"
                               " public static void main(String[] a) {"
                               " System.out.println(com.example.lib.Dep.text()); } }";
const char* const depSource = "package com.example.lib; public class Dep {"
                              " public static String text() { return \"dep\"; } }";

} // namespace

// Each mistake found by a hostile run of the tool, as a small application: the bundle is not
// made, the line says why, and the destination, with a bundle of that name in it, is as it
// was.
TEST_P(BundleJdk, MistakesThatWouldNotStartAreRefusedWithOneLine) {
    const std::vector<std::pair<std::string, std::string>> app = {
        {"com/example/app/Main.java", mainSource}, {"com/example/lib/Dep.java", depSource}};
    const Strings allClasses = {"-C", tmp / "classes", "."};
    // The table is inside the test because its rows hold paths in tmp. In a row for a module,
    // module-info.java must be the first source: that decides between --module-path and --input.
    // The two rows whose class name is misspelt and the one without a main class expect no JVM
    // output, while the others refused carry the JVM's own message.
    const Mistake mistakes[] = {
        {"a main class one letter off",
         app,
         allClasses,
         {"--main-class", "com.example.app.Mian"},
         1,
         "the bundle would not start: main class \"com.example.app.Mian\" is not on the class "
         "path; did you mean com.example.app.Main?",
         ""},
        {"a library jar left out: code that may never run",
         app,
         {"-C", tmp / "classes", "com/example/app"},
         {"--main-class", "com.example.app.Main"},
         0,
         "",
         "",
         true},
        {"a superclass of the main class left out",
         {{"com/example/app/Main.java",
           "package com.example.app; public class Main extends com.example.lib.Base {"
           " public static void main(String[] a) {} }"},
          {"com/example/lib/Base.java", "package com.example.lib; public class Base {}"}},
         {"-C", tmp / "classes", "com/example/app"},
         {"--main-class", "com.example.app.Main"},
         1,
         "the bundle would not start: its start with the JVM's --dry-run failed (exit status "
         "1); the JVM's output:",
         "java.lang.NoClassDefFoundError: com/example/lib/Base"},
        {"two JVM options in one value",
         app,
         allClasses,
         {"--main-class", "com.example.app.Main", "--java-option", "-Xmx512m -Dfoo=bar"},
         1,
         "the bundle would not start: its start with the JVM's --dry-run failed (exit status "
         "1); the JVM's output:",
         "Invalid maximum heap size: -Xmx512m -Dfoo=bar"},
        {"a main jar whose manifest names no main class",
         app,
         allClasses,
         {"--main-jar", "JAR"},
         1,
         "the bundle would not start: main jar \"" + (tmp / "app.jar") +
             "\" names no Main-Class in its manifest: the JVM stops with \"no main manifest "
             "attribute\"",
         ""},
        {"a main module's class one letter off",
         {{"module-info.java", "module app { }"},
          {"app/Main.java", "package app; public class Main {"
                            " public static void main(String[] a) {} }"}},
         allClasses,
         {"--main-module", "app/app.Mian"},
         1,
         "the bundle would not start: main class \"app.Mian\" is not in module app; did you "
         "mean app.Main?",
         ""},
        {"a module that the runtime lacks",
         {{"module-info.java", "module app { requires java.sql; }"},
          {"app/Main.java", "package app; public class Main {"
                            " public static void main(String[] a) {} }"}},
         allClasses,
         {"--main-module", "app/app.Main"},
         1,
         "the bundle would not start: its start with the JVM's --dry-run failed (exit status "
         "1); the JVM's output:",
         "java.lang.module.FindException: Module java.sql not found, required by app"},
    };
    // It holds java.base alone, which is what makes the row that requires java.sql fail.
    const std::string runtime = sharedRuntime(jdk);
    ASSERT_FALSE(runtime.empty());
    for (const Mistake& m : mistakes) {
        SCOPED_TRACE(m.what);
        // The rows share these directories, and most of them pack the whole of tmp/classes. A
        // module-info.class or a Dep left from the row before would end up in the next jar and
        // change the case.
        fs::remove_all(tmp / "classes");
        fs::remove_all(tmp / "src");
        fs::remove_all(tmp / "out");
        compile("classes", m.sources);
        Strings jar = {"--create", "--file", tmp / "app.jar"};
        jar.insert(jar.end(), m.jar.begin(), m.jar.end());
        fs::remove(tmp / "app.jar");
        run("jar", jar);
        // An existing bundle of the name, which a refused run must leave as it was.
        writeFile(tmp / "out/Hello.app/Contents/app/old", "old");
        const bool modular = m.sources.front().first == "module-info.java";
        Strings argv = {OSTREL_TOOL, "bundle",    "--name",
                        "Hello",     "--dest",    tmp / "out",
                        "--force",   "--runtime", m.needsJdeps ? jdk.home : runtime};
        if (m.options.front() != "--main-jar") {
            argv.insert(argv.end(), {modular ? "--module-path" : "--input", tmp / "app.jar"});
        }
        for (const std::string& option : m.options) {
            argv.push_back(option == "JAR" ? tmp / "app.jar" : option);
        }
        const ProcessResult result = jvmProcess(ChildProcess(OSTREL_TOOL).args(argv)).run();
        EXPECT_EQ(m.status, result.exitStatus) << describe(result);
        // Collects the tool's own messages, without their prefix of 15 characters, from among the
        // progress lines and the JVM's output. Comparing the whole list below also checks that
        // there is exactly one message, or none for the row that succeeds.
        Strings said;
        for (const std::string& line : lines(result.err)) {
            if (line.compare(0, 15, "ostrel bundle: ") == 0) {
                said.push_back(line.substr(15));
            }
        }
        if (m.status == 0) {
            EXPECT_EQ(Strings{}, said);
            EXPECT_NE(std::string::npos,
                      result.err.find("\nwarning: classes of package com.example.lib, which "
                                      "app.jar uses, are in neither the application nor the "
                                      "runtime: code that uses them fails with "
                                      "NoClassDefFoundError (an optional dependency that is "
                                      "left out is fine)\n"))
                << result.err;
            // The bundle was made with --force, so the earlier one with its file must have been
            // replaced as a whole, not written over.
            EXPECT_FALSE(fs::exists(tmp / "out/Hello.app/Contents/app/old"));
            continue;
        }
        EXPECT_EQ(Strings{m.line}, said) << result.err;
        const std::string::size_type at = result.err.find("ostrel bundle: ");
        // The search starts at the tool's message, so the JVM's words must come after it. Where
        // none are expected, the message must be the last line: the first newline after it has to
        // be the final character of the output.
        if (!m.jvmSays.empty()) {
            EXPECT_NE(std::string::npos, result.err.find(m.jvmSays, at)) << result.err;
        } else {
            EXPECT_EQ(result.err.size(), result.err.find('\n', at) + 1) << result.err;
        }
        EXPECT_EQ("", result.out);
        // The destination holds the earlier bundle and nothing else, so a refused run has also
        // removed what it had begun to build there.
        EXPECT_EQ((Strings{"Hello.app"}), entriesOf(tmp / "out"));
        EXPECT_EQ((Strings{"old"}), entriesOf(tmp / "out/Hello.app/Contents/app"));
    }
}

TEST_P(BundleJdk, ClassesNewerThanTheRuntimeAreRefusedWithTheReleaseTheyNeed) {
    std::string newer;
    // Takes the nearest newer release: with JDK 17 under test and 21 and 25 installed, the loop
    // stops at 21. The limit of 100 merely ends the search.
    for (int release = jdk.feature + 1; release < 100 && newer.empty(); ++release) {
        newer = testing_support::findJdk(release);
    }
    if (newer.empty()) {
        GTEST_SKIP() << "no JDK newer than " << jdk.home << " beside it";
    }
    const Jdk compiler{newer, testing_support::jdkFeatureRelease(newer)};
    writeFile(tmp / "src/Main.java",
              "public class Main { public static void main(String[] a) {} }");
    // compile() would use the javac of the JDK under test, whose classes its own runtime can read,
    // so the newer compiler is started directly. Packing with the older jar tool does no harm, as
    // it leaves the class files' version as it is.
    ASSERT_EQ(0, jvmProcess(ChildProcess(newer + "/bin/javac")
                                .args({"javac", "-d", tmp / "classes", tmp / "src/Main.java"}))
                     .run()
                     .exitStatus);
    run("jar", {"--create", "--file", tmp / "app.jar", "-C", tmp / "classes", "."});
    const std::string runtime = sharedRuntime(jdk);
    ASSERT_FALSE(runtime.empty());
    Strings argv = {OSTREL_TOOL, "bundle", "--name",  "Hello",         "--dest",       tmp / "out",
                    "--runtime", runtime,  "--input", tmp / "app.jar", "--main-class", "Main"};
    const ProcessResult result = jvmProcess(ChildProcess(OSTREL_TOOL).args(argv)).run();
    EXPECT_EQ(1, result.exitStatus) << describe(result);
    const std::string release = std::to_string(compiler.feature);
    const std::string own = std::to_string(jdk.feature);
    // Class file versions run 44 ahead of the release: 17 gives 61 and 21 gives 65. The message is
    // compared with the last line because progress lines come before it.
    EXPECT_EQ("ostrel bundle: the bundle would not start: " + (tmp / "app.jar") +
                  " holds classes for release " + release + " (class file version " +
                  std::to_string(compiler.feature + 44) +
                  ", Main among them), and the runtime is release " + own +
                  ": compile them for release " + own + " (javac --release " + own +
                  ") or take a runtime of release " + release + " or later",
              lines(result.err).back());
    // No earlier bundle was put here, so a refusal must leave the directory as empty as the set-up
    // made it.
    EXPECT_TRUE(fs::is_empty(tmp / "out"));
}

// The values are what the set-up reads: 0 for the default JDK, 25 for that release. The function
// turns them into readable suffixes, DefaultJdk and Jdk25, and gtest allows letters, digits and
// underscores there, so a JDK's path would not do.
INSTANTIATE_TEST_SUITE_P(Jdks, BundleJdk, ::testing::Values(0, 25),
                         [](const ::testing::TestParamInfo<int>& info) {
                             return info.param == 0 ? std::string("DefaultJdk")
                                                    : "Jdk" + std::to_string(info.param);
                         });
