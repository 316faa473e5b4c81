// The checks without the JVM on applications laid out by hand: jars written with the archive
// library, class files of which only the version matters, module declarations of fixed bytes.
// The same checks on applications that javac compiled run in BundleVerificationJdkTest.

#include "checks/AppChecks.h"

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "CfgFile.h"
#include "ClassBytes.h"
#include "JarWriter.h"
#include "JimageBytes.h"
#include "TestSupport.h"

using testing_support::TempDir;
using testing_support::classBytes;
using testing_support::mainClassBytes;
using testing_support::makeDirs;
using testing_support::moduleInfoBytes;
using testing_support::jimageBytes;
using testing_support::writeFile;
using testing_support::writeJar;
using tool::checks::Application;
using tool::checks::ApplicationFiles;
using tool::checks::Problem;

namespace {

using Strings = std::vector<std::string>;

/// "error app.mainclass: message", "warning -: message".
Strings describe(const std::vector<Problem>& problems) {
    // A reported value index follows the property in brackets: an error on value 1 of
    // app.classpath becomes "error app.classpath[1]: ...". A problem tied to no property gets "-"
    // in its place, and a level other than Error reads as "warning". The tests compare these lines
    // whole, so a change to this format breaks their expectations at once.
    Strings lines;
    for (const Problem& p : problems) {
        lines.push_back(std::string(p.level == tool::checks::Level::Error ? "error " : "warning ") +
                        (p.property ? p.property->name() : "-") +
                        (p.value ? "[" + std::to_string(*p.value) + "]" : "") + ": " + p.message);
    }
    return lines;
}

// GoogleTest builds a new fixture object for each test, so the applications below are laid out
// afresh and a jar that one test adds under tmp is not there for the next.
class AppChecks : public ::testing::Test {
public:
    void SetUp() override {
        // Main and Maim lie close together so that one misspelling has two candidates. The class
        // bytes are given the bare names, while the suggestions expected below carry
        // com.example.app: the package comes from the entry's path in the jar.
        writeJar(tmp / "app.jar", {{"com/example/app/Main.class", mainClassBytes("Main", 61)},
                                   {"com/example/app/Maim.class", mainClassBytes("Maim", 61)},
                                   {"com/example/app/Util.class", mainClassBytes("Util", 61)}});
        // Hello is made with classBytes and so has no main method, unlike the others. Versions 55
        // and 52 belong to releases 11 and 8, older than the runtime, so these classes draw no
        // message about their release.
        writeFile(tmp / "classes/Hello.class", classBytes(55));
        writeFile(tmp / "classes/pkg/Other.class", mainClassBytes("pkg/Other", 52));
        writeFile(tmp / "runtime/release",
                  "JAVA_VERSION=\"17.0.9\"\nMODULES=\"java.base linked\"\n");
    }

    /// An application with the runtime of release 17 and these class path entries.
    Application app(const Strings& classPath) const {
        // hasClassPath is true even for an empty list. A test that wants an application without
        // app.classpath has to set it to false itself.
        Application a;
        a.hasClassPath = true;
        for (std::size_t i = 0; i != classPath.size(); ++i) {
            a.classPath.push_back({tmp / classPath[i], i});
        }
        a.runtimeHome = tmp / "runtime";
        // A class file's version is its release plus 44, so release 17 takes versions up to 61.
        // Tests of other matters keep their classes at 61 or below, or a message about the release
        // would join the expected ones.
        a.runtimeRelease = 17;
        // "linked" stands for a module that is found in the runtime alone; the module path test
        // relies on it.
        a.runtimeModules = {"java.base", "linked"};
        return a;
    }

    // Each call reads the application again before checking it, so a test can change one field or
    // file and call check() again on the same object.
    Strings check(const Application& a) const {
        return describe(tool::checks::checkClasses(ApplicationFiles::read(a)));
    }

    TempDir tmp;
};

} // namespace

TEST_F(AppChecks, TheMainClassIsLookedForOnTheClassPathWithNearNamesWhenItIsNotThere) {
    const struct {
        const char* what;
        Strings classPath;
        std::string mainClass;
        // An empty list means that the check must stay silent.
        Strings problems;
    } cases[] = {
        {"in a jar", {"classes", "app.jar"}, "com.example.app.Main", {}},
        {"in a class directory", {"app.jar", "classes"}, "pkg.Other", {}},
        {"one letter off",
         {"app.jar", "classes"},
         "com.example.app.Mian",
         {"error app.mainclass: main class \"com.example.app.Mian\" is not on the class path; did "
          "you mean com.example.app.Main or com.example.app.Maim?"}},
        {"without its package",
         {"app.jar"},
         "Util",
         {"error app.mainclass: main class \"Util\" is not on the class path; did you mean "
          "com.example.app.Util?"}},
        {"far from every name",
         {"app.jar"},
         "org.other.Start",
         {"error app.mainclass: main class \"org.other.Start\" is not on the class path"}},
        {"as a file name",
         {"classes"},
         "pkg/Other",
         {"error app.mainclass: main class \"pkg/Other\" is not on the class path; did you mean "
          "pkg.Other?"}},
        {"every entry missing",
         {"none.jar", "gone"},
         "Hello",
         {"error app.classpath: none of the class path's 2 entries exists: the JVM finds none of "
          "the application's classes"}},
        {"a wildcard of a missing directory",
         {"gone/*"},
         "Hello",
         {"error app.classpath: the class path's one entry does not exist: the JVM finds none "
          "of the application's classes"}},
        {"a wildcard of a directory without jars",
         {"empty/*"},
         "Hello",
         {"error app.mainclass: main class \"Hello\" is not on the class path"}},
        {"a wildcard of a directory with a jar", {"empty/*", "lib/*"}, "com.example.app.Main", {}},
    };
    // The wildcard cases need these directories before the loop runs: empty holds nothing and lib
    // holds one jar. The names "gone" and "none.jar" must stay unused, since their cases depend on
    // nothing being there.
    makeDirs(tmp / "empty");
    std::filesystem::create_directories(tmp / "lib");
    // copy_file does not create the directory it copies into, so lib has to be made first.
    std::filesystem::copy_file(tmp / "app.jar", tmp / "lib/app.jar");
    for (const auto& c : cases) {
        // The cases share one assertion, so the trace is what tells which of them failed.
        SCOPED_TRACE(c.what);
        Application a = app(c.classPath);
        a.mainClass = c.mainClass;
        EXPECT_EQ(c.problems, check(a));
    }

    // Hello.class does exist under classes, but without a class path it is not looked for there,
    // and the message explains where the JVM looks instead of suggesting a name.
    Application none = app({});
    none.hasClassPath = false;
    none.mainClass = "Hello";
    EXPECT_EQ((Strings{"error app.mainclass: main class \"Hello\" is not on the class path: "
                       "[Application] has no app.classpath, so the JVM looks in the working "
                       "directory, which is / when macOS opens the bundle"}),
              check(none));
}

// As users misspell the main classes of real applications: a case, a package, a simple name
// held in a longer one. Nested classes and classes without a main method are never offered.
TEST_F(AppChecks, SuggestionsAreClassesWithAMainMethodWeighedByTheirSimpleName) {
    // Classes with these bytes are decoys: their names are close to a misspelt one, but they
    // cannot be started.
    const std::string noMain = classBytes(61);
    // For JEdit only jEdit may be offered. JEdits is a single letter away but has no main method,
    // and jEdit$1 and jEdit$2 have one but are nested.
    writeJar(tmp / "jedit.jar",
             {{"org/gjt/sp/jedit/jEdit.class", mainClassBytes("org/gjt/sp/jedit/jEdit", 61)},
              {"org/gjt/sp/jedit/jEdit$1.class", mainClassBytes("org/gjt/sp/jedit/jEdit$1", 61)},
              {"org/gjt/sp/jedit/jEdit$2.class", mainClassBytes("org/gjt/sp/jedit/jEdit$2", 61)},
              {"org/gjt/sp/jedit/JEdits.class", noMain}});
    // For groovy.ui.Main, the class GroovyMain of the same package comes first because its simple
    // name holds "Main", then classes called Main in other packages. org.other.cli.Main would fit
    // as well, but the expected message ends after three names. Mains has no main method and
    // Main$Runner is nested, so both are left out.
    writeJar(tmp / "groovy.jar",
             {{"groovy/ui/GroovyMain.class", mainClassBytes("groovy/ui/GroovyMain", 61)},
              {"groovy/ui/Mains.class", noMain},
              {"groovy/ui/Main$Runner.class", mainClassBytes("groovy/ui/Main$Runner", 61)},
              {"org/apache/tools/Main.class", mainClassBytes("org/apache/tools/Main", 61)},
              {"org/other/cli/Main.class", mainClassBytes("org/other/cli/Main", 61)},
              {"groovy/lang/Main.class", mainClassBytes("groovy/lang/Main", 61)},
              {"groovy/ui/Console.class", mainClassBytes("groovy/ui/Console", 61)}});
    // A multi-release jar: the class the runtime of release 17 loads is the one with main.
    writeJar(tmp / "multi.jar",
             {{"META-INF/MANIFEST.MF", "Multi-Release: true\n"},
              {"tool/Start.class", noMain},
              {"META-INF/versions/11/tool/Start.class", mainClassBytes("tool/Start", 55)},
              {"META-INF/versions/21/tool/Start.class", noMain}});
    // tool.Strat tests the multi-release jar: release 17 takes the class under versions/11, the
    // highest that is not above 17. Reading the base class or the one under versions/21 would find
    // no main method and lose the suggestion. The Console case shows that a name written as a file
    // path is compared without its slashes and its .class ending.
    const struct {
        std::string mainClass;
        std::string suggestion;
    } cases[] = {
        {"org.gjt.sp.jedit.JEdit", "org.gjt.sp.jedit.jEdit"},
        {"groovy.ui.Main", "groovy.ui.GroovyMain, groovy.lang.Main or org.apache.tools.Main"},
        {"groovy.ui.Groovymain", "groovy.ui.GroovyMain"},
        {"groovy/ui/Console.class", "groovy.ui.Console"},
        {"tool.Strat", "tool.Start"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mainClass);
        // All three jars are on the class path in every case, so a suggestion also has to win
        // against the classes of the other two.
        Application a = app({"jedit.jar", "groovy.jar", "multi.jar"});
        a.mainClass = c.mainClass;
        EXPECT_EQ((Strings{"error app.mainclass: main class \"" + c.mainClass +
                           "\" is not on the class path; did you mean " + c.suggestion + "?"}),
                  check(a));
    }
}

TEST_F(AppChecks, JarsOfTheManifestsClassPathCountAndOnesTheJvmCannotReadAreNamed) {
    // No class path entry names this jar in the first check. It is reached through the manifest of
    // start.jar alone, whose Class-Path is resolved against the directory of start.jar.
    writeJar(tmp / "lib/dep.jar", {{"dep/Dep.class", mainClassBytes("dep/Dep", 52)}});
    // nowhere.jar does not exist, and the expected messages do not mention it: a missing jar in a
    // manifest's Class-Path draws no problem.
    writeJar(tmp / "start.jar", {{"META-INF/MANIFEST.MF", "Class-Path: lib/dep.jar nowhere.jar\n"},
                                 {"Start.class", classBytes(52)}});
    writeFile(tmp / "broken.jar", "not a zip");
    // dep.Dep is found through the manifest, so the unreadable jar leaves just a warning, with its
    // position 1 in brackets.
    Application a = app({"start.jar", "broken.jar"});
    a.mainClass = "dep.Dep";
    EXPECT_EQ((Strings{"warning app.classpath[1]: class path entry \"" + (tmp / "broken.jar") +
                       "\" cannot be read as a jar (Unrecognized archive format): the JVM passes "
                       "over it"}),
              check(a));
    // A main class that none of the jars read holds may be in the one that was not: ostrel
    // bundle refuses at this error alone, so it names that jar too.
    Application unread = app({"lib/dep.jar", "broken.jar"});
    // app.Main resembles no class in dep.jar, so the error carries no suggestion and points to the
    // unreadable jar. The warning about that jar still follows as a line of its own.
    unread.mainClass = "app.Main";
    EXPECT_EQ((Strings{"error app.mainclass: main class \"app.Main\" is not on the class path: "
                       "class path entry \"" +
                           (tmp / "broken.jar") +
                           "\", which cannot be read as a jar (Unrecognized archive format), "
                           "probably held it",
                       "warning app.classpath[1]: class path entry \"" + (tmp / "broken.jar") +
                           "\" cannot be read as a jar (Unrecognized archive format): the JVM "
                           "passes over it"}),
              check(unread));
    // Dpe is a swap away from Dep, so the suggestion and the unreadable jar share one question in
    // the message.
    unread.mainClass = "dep.Dpe";
    // Only the first line is compared, as the warning after it was covered just above. at() throws
    // on an empty list, which fails the test instead of reading past the end.
    EXPECT_EQ("error app.mainclass: main class \"dep.Dpe\" is not on the class path; did you mean "
              "dep.Dep, or was it in class path entry \"" +
                  (tmp / "broken.jar") +
                  "\", which cannot be read as a jar (Unrecognized archive format)?",
              check(unread).at(0));

    // A main jar: -jar ignores the class path and takes the jar and its Class-Path.
    writeJar(tmp / "main.jar",
             {{"META-INF/MANIFEST.MF", "Main-Class: dep.Dpe\nClass-Path: lib/dep.jar\n"},
              {"Start.class", classBytes(52)}});
    // app.jar is there to be ignored: once mainJar is set, the class to start is the manifest's
    // Main-Class, looked for in that jar and its Class-Path.
    Application jar = app({"app.jar"});
    jar.mainJar = tmp / "main.jar";
    EXPECT_EQ((Strings{"error app.mainjar: main class \"dep.Dpe\" that the manifest of \"" +
                       (tmp / "main.jar") +
                       "\" names is in neither the jar nor its Class-Path; did you mean dep.Dep?"}),
              check(jar));
    // start.jar has a manifest, but one without Main-Class. That is a different error from a class
    // that is named and not found.
    jar.mainJar = tmp / "start.jar";
    EXPECT_EQ((Strings{"error app.mainjar: main jar \"" + (tmp / "start.jar") +
                       "\" names no Main-Class in its manifest: the JVM stops with \"no main "
                       "manifest attribute\""}),
              check(jar));
    // The same broken jar that was a warning as a class path entry is an error as the main jar,
    // because the JVM has nothing else to start from.
    jar.mainJar = tmp / "broken.jar";
    EXPECT_EQ((Strings{"error app.mainjar: main jar \"" + (tmp / "broken.jar") +
                       "\" cannot be read as a jar (Unrecognized archive format): the JVM stops "
                       "with \"Invalid or corrupt jarfile\""}),
              check(jar));
}

TEST_F(AppChecks, TheMainModuleIsFoundOnTheModulePathWithItsMainClass) {
    // This declaration names app/Main, so "app" can be started without a class. The module lib
    // names none and needs the form lib/CLASS.
    writeJar(tmp / "mods/app.jar",
             {{"module-info.class", moduleInfoBytes("app", {{"lib", 0}}, "app/Main")},
              {"app/Main.class", mainClassBytes("app/Main", 61)}});
    writeJar(tmp / "mods/lib.jar", {{"module-info.class", moduleInfoBytes("lib", {}, "")},
                                    {"lib/Lib.class", classBytes(61)}});
    // Without a module-info.class the module's name comes from the file name: the version is
    // dropped and the hyphen becomes a dot, so commons-text-1.10.0.jar is commons.text.
    writeJar(tmp / "commons-text-1.10.0.jar", {{"org/text/Text.class", classBytes(52)}});
    // A module laid out as a directory, which is itself an entry of the module path, where mods is
    // a directory that holds modules.
    writeFile(tmp / "exploded/module-info.class", moduleInfoBytes("exploded", {}, ""));
    writeFile(tmp / "exploded/ex/Main.class", classBytes(61));
    // The case "linked" is found in runtimeModules, not on the path, and passes without a class.
    // lib.Lib and ex.Main have no main method and still pass, so for a named class the check asks
    // whether it is there. "ap" gets no suggestion although app is one letter away, while the
    // longer "exploder" does.
    const struct {
        std::string mainModule;
        Strings problems;
    } cases[] = {
        {"app", {}},
        {"app/app.Main", {}},
        {"lib/lib.Lib", {}},
        {"exploded/ex.Main", {}},
        {"commons.text/org.text.Text", {}},
        {"linked", {}},
        {"app/app.Mian",
         {"error app.mainmodule: main class \"app.Mian\" is not in module app; did you mean "
          "app.Main?"}},
        {"lib",
         {"error app.mainmodule: main module \"lib\" names no main class (its module-info.class "
          "has no ModuleMainClass): give lib/CLASS"}},
        {"commons.text",
         {"error app.mainmodule: main module \"commons.text\" is an automatic module (a jar "
          "without module-info.class), which names no main class: give commons.text/CLASS"}},
        {"ap",
         {"error app.mainmodule: main module \"ap\" is not on the module path nor in the runtime"}},
        {"exploder/ex.Main",
         {"error app.mainmodule: main module \"exploder\" is not on the module path nor in the "
          "runtime; did you mean exploded?"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mainModule);
        Application a = app({});
        a.hasClassPath = false;
        // The number is the position of the property's value, not of the entry in this list: the
        // first two entries share value 0, as when one app.modulepath line names two paths.
        a.modulePath = {{tmp / "mods", 0},
                        {tmp / "commons-text-1.10.0.jar", 0},
                        {tmp / "exploded", 1}};
        a.mainModule = c.mainModule;
        EXPECT_EQ(c.problems, check(a));
    }
}

TEST_F(AppChecks, ClassFilesNewerThanTheRuntimeAreNamedWithTheReleaseTheyNeed) {
    // Two versions in one jar: the message goes by the higher, 69, and 69 - 44 gives release 25.
    // Old, at 52, would run and is not named.
    writeJar(tmp / "new.jar", {{"a/Old.class", classBytes(52)},
                               {"a/New.class", classBytes(69)},
                               {"module-info.class", classBytes(69)}});
    writeFile(tmp / "newclasses/b/B.class", classBytes(65));
    // A multi-release jar whose newer classes serve newer runtimes only.
    writeJar(tmp / "multi.jar", {{"META-INF/MANIFEST.MF", "Multi-Release: true\n"},
                                 {"m/M.class", classBytes(52)},
                                 {"META-INF/versions/21/m/M.class", classBytes(65)}});
    // Entries 0 and 3 must draw nothing. app.jar is at 61, just what release 17 takes, and the
    // version 65 class in multi.jar lies under versions/21, where a runtime of release 17 does not
    // look.
    Application a = app({"app.jar", "new.jar", "newclasses", "multi.jar"});
    a.mainClass = "com.example.app.Main";
    EXPECT_EQ((Strings{"error app.classpath[1]: " + (tmp / "new.jar") +
                           " holds classes for release 25 (class file version 69, a.New among "
                           "them), and the runtime is release 17: compile them for release 17 "
                           "(javac --release 17) or take a runtime of release 25 or later",
                       "error app.classpath[2]: " + (tmp / "newclasses") +
                           " holds classes for release 21 (class file version 65, b.B among "
                           "them), and the runtime is release 17: compile them for release 17 "
                           "(javac --release 17) or take a runtime of release 21 or later"}),
              check(a));
    // Release 25 takes versions up to 69, so the newest class here is exactly at the limit and
    // passes.
    a.runtimeRelease = 25;
    EXPECT_EQ(Strings{}, check(a));
    a.runtimeRelease = 0; // not known: not compared
    EXPECT_EQ(Strings{}, check(a));

    // Modules too, their module-info.class among their classes.
    writeJar(tmp / "mods/lib.jar", {{"module-info.class", moduleInfoBytes("lib", {}, "")},
                                    {"lib/Lib.class", classBytes(61)}});
    // The directory is called new and the module newer: the module is found by the name in its
    // declaration.
    writeFile(tmp / "mods/new/module-info.class", moduleInfoBytes("newer", {}, "newer/Main"));
    writeFile(tmp / "mods/new/newer/Main.class", classBytes(65));
    Application modular = app({});
    modular.hasClassPath = false;
    // One value, mods, leads to two modules. The message has the value's position 0 but the path
    // of the module at fault, mods/new, and lib, at version 61, is not mentioned.
    modular.modulePath = {{tmp / "mods", 0}};
    modular.mainModule = "newer";
    EXPECT_EQ((Strings{"error app.modulepath[0]: " + (tmp / "mods/new") +
                       " holds classes for release 21 (class file version 65, newer.Main among "
                       "them), and the runtime is release 17: compile them for release 17 "
                       "(javac --release 17) or take a runtime of release 21 or later"}),
              check(modular));

    // Shown relative to the bundle in the bundle's messages.
    a.runtimeRelease = 17;
    a.classPath = {{tmp / "new.jar", 0}};
    // The class path has just been cut down to new.jar, so the main class has to be one that this
    // jar holds, or an error about the main class would be reported too.
    a.mainClass = "a.New";
    a.shownBelow = tmp.path();
    // find() must return 0, so the message has to begin with this text: the path starts at the
    // last part of the shownBelow directory and not at the root of the file system.
    EXPECT_EQ(0u, check(a).front().find("error app.classpath[0]: " +
                                        std::filesystem::path(tmp.path()).filename().string() +
                                        "/new.jar holds classes for release 25"))
        << check(a).front();
}

TEST_F(AppChecks, TheRuntimeNeedsTheJvmLibraryThatItsJvmCfgNames) {
    const std::string home = tmp / "jre";
    Application a;
    a.runtimeHome = home;
    // The lambda looks at the files anew on each call, so the test can add one file at a time and
    // see which message goes away.
    const auto problems = [&] { return describe(tool::checks::checkRuntime(a)); };
    // The image comes first so that the missing jvm.cfg is the one thing left to report.
    writeFile(home + "/lib/modules", jimageBytes({"java.base"}));
    EXPECT_EQ((Strings{"error -: the runtime " + home +
                       " has no lib/jvm.cfg: its launcher library stops with \"could not open "
                       "jvm.cfg\""}),
              problems());
    // The expected library is in lib/server, from the KNOWN line; the comment line above it is
    // skipped.
    writeFile(home + "/lib/jvm.cfg", "# the VMs\n-server KNOWN\n-client IGNORE\n");
    EXPECT_EQ((Strings{"error -: the runtime " + home +
                       " has no JVM library (lib/server/libjvm.so or libjvm.dylib): its launcher "
                       "library stops with \"missing `server' JVM\""}),
              problems());
    // One of the two library names is enough. This test uses the .dylib and the next one the .so.
    writeFile(home + "/lib/server/libjvm.dylib", "");
    EXPECT_EQ(Strings{}, problems());
    // The first VM listed is now client, an alias of minimal, so the library is expected in
    // lib/minimal. The one still lying in lib/server does not count.
    writeFile(home + "/lib/jvm.cfg", "-client ALIASED_TO -minimal\n-server KNOWN\n");
    EXPECT_EQ(1u, problems().size());
    EXPECT_NE(std::string::npos, problems()[0].find("(lib/minimal/libjvm.so or libjvm.dylib)"));
    // An application without a runtime home has no runtime to check and gets no message.
    EXPECT_EQ(Strings{}, describe(tool::checks::checkRuntime(Application())));
}

// Without lib/modules, or with one damaged, the JVM stops at once; a release file of another
// image misleads what reads it.
TEST_F(AppChecks, TheRuntimeNeedsAWholeImageThatItsReleaseFileDescribes) {
    const std::string home = tmp / "jre";
    // jvm.cfg and the library are in place for every case, so each message expected below is about
    // lib/modules or the release file.
    writeFile(home + "/lib/jvm.cfg", "-server KNOWN\n");
    writeFile(home + "/lib/server/libjvm.so", "jvm");
    const std::string good = jimageBytes({"java.base", "java.sql"});
    std::string bigEndian = good;
    // Just the first four bytes are turned round and the rest stays as it was, which is enough for
    // the image to be taken as one of the other byte order.
    std::reverse(bigEndian.begin(), bigEndian.begin() + 4);
    std::string damagedIndex = good;
    // The byte is changed in place, so the file keeps its full length and the message has to come
    // from the index and not from a missing end.
    damagedIndex[28 + 8] = '\x7F'; // the first location's offset, past the locations
    std::string version2 = good;
    // The case that uses this expects no problem: an image whose layout version is not the known
    // one is left unjudged instead of being called damaged.
    version2[6] = 2;
    const std::string remedy = ": link the runtime again (jlink) or copy it whole";
    // The messages for an unreadable image are put together as this beginning, the reason, then
    // stops and remedy, so the cases differ in the reason alone.
    const std::string unreadable =
        "error -: the runtime " + home + " has a lib/modules that the JVM cannot read: ";
    const std::string stops = "; the JVM stops with \"Error occurred during initialization of VM\"";
    const struct {
        const char* what;
        // Runs inside the loop, not when the table is built. The lambdas capture home and the
        // images by reference, so those variables have to outlive the loop.
        std::function<void()> setUp;
        // Order does not matter: the first case lists java.sql before java.base and still agrees
        // with the image. An empty list means there is nothing to compare.
        std::vector<std::string> modules; ///< what the release file names
        Strings problems;
    } cases[] = {
        {"a whole image",
         [&] { writeFile(home + "/lib/modules", good); },
         {"java.sql", "java.base"},
         {}},
        {"no release file to agree with", [&] { writeFile(home + "/lib/modules", good); }, {}, {}},
        {"no image",
         [&] { std::filesystem::remove(home + "/lib/modules"); },
         {},
         {"error -: the runtime " + home +
          " has no lib/modules, the image of its classes: the JVM stops with \"Failed setting "
          "boot class path\"" +
          remedy}},
        {"a directory",
         [&] { makeDirs(home + "/lib/modules"); },
         {},
         {"error -: the runtime " + home +
          " has a lib/modules that is no regular file: the JVM cannot read its classes from it" +
          remedy}},
        {"no image at all",
         [&] { writeFile(home + "/lib/modules", "not an image, but long enough for a header"); },
         {},
         {unreadable + "it is no runtime image (jimage)" + stops + remedy}},
        {"another byte order",
         [&] { writeFile(home + "/lib/modules", bigEndian); },
         {},
         {unreadable + "it is an image for big-endian machines" + stops + remedy}},
        {"cut short in its header",
         [&] { writeFile(home + "/lib/modules", good.substr(0, 20)); },
         {},
         {unreadable + "it is cut short within its header" + stops + remedy}},
        {"cut short in its index",
         [&] { writeFile(home + "/lib/modules", good.substr(0, 60)); },
         {},
         {unreadable + "it is cut short within its index" + stops + remedy}},
        {"cut short in its classes",
         [&] { writeFile(home + "/lib/modules", good.substr(0, good.size() - 1)); },
         {},
         {unreadable + "it is cut short: its classes reach past its end" + stops + remedy}},
        {"a damaged index",
         [&] { writeFile(home + "/lib/modules", damagedIndex); },
         {},
         {unreadable + "its index is damaged" + stops + remedy}},
        {"a layout of another version",
         [&] { writeFile(home + "/lib/modules", version2); },
         {},
         {}},
        {"no java.base",
         [&] { writeFile(home + "/lib/modules", jimageBytes({"java.sql"})); },
         {},
         {"error -: the runtime " + home +
          "'s lib/modules holds no java.base: the JVM stops with \"java/lang/NoClassDefFoundError: "
          "java/lang/Object\"" +
          remedy}},
        {"a release file of another image",
         [&] {
             // The two lists differ in both directions: java.sql and java.xml are named but not in
             // the image, and jdk.net is in the image but not named. java.base is in both and is
             // not mentioned. The result is a warning, where a faulty image is an error.
             writeFile(home + "/lib/modules", jimageBytes({"java.base", "jdk.net"}));
         },
         {"java.base", "java.sql", "java.xml"},
         {"warning -: the runtime " + home +
          "'s release file does not describe its lib/modules (its MODULES names java.sql, "
          "java.xml, which lib/modules lacks; lib/modules holds jdk.net, which MODULES does not "
          "name): it belongs to another image" +
          remedy}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The case before may have left a file or, once, a directory here. remove_all clears both
        // and accepts a missing path, so each setUp starts from nothing.
        std::filesystem::remove_all(home + "/lib/modules");
        c.setUp();
        Application a;
        a.runtimeHome = home;
        a.runtimeModules = c.modules;
        EXPECT_EQ(c.problems, describe(tool::checks::checkRuntime(a)));
    }
}

TEST_F(AppChecks, ValuesThatTheLauncherTakesOtherwiseThanTheyLook) {
    // Some of these values must stay silent. $APPDIR/fine.jar is spelt right although its
    // neighbour in the same value is not, and so is the one in arguments. In "-Dk=a b=c" the part
    // after the space does not begin with a dash, so it passes as a single option with a space in
    // its value.
    writeFile(tmp / "app.cfg", "[Application]\n"
                               "app.classpath=${APPDIR}/app.jar\n"
                               "app.classpath=$APPDIR/fine.jar:$(ROOTDIR)/x.jar\n"
                               "app.splash=$AppDir/s.png\n"
                               "[JavaOptions]\n"
                               "java-options=-Xmx512m -Dfoo=bar\n"
                               "java-options=-Dk=a b=c\n"
                               "java-options=-Dpath=%BINDIR%\n"
                               "[ArgOptions]\n"
                               "arguments=$APPDIR is fine\n");
    const CfgFile cfg = CfgFile::load(tmp / "app.cfg");
    // Positions count within one property: the splash value is number 0 although it is the third
    // line, and java-options goes from 0 to 2 because value 1 is the silent one. The messages come
    // in the order of the file.
    EXPECT_EQ((Strings{"warning app.classpath[0]: the value of app.classpath writes $APPDIR as "
                       "\"${APPDIR}\": the launcher replaces only $APPDIR, spelt just so, and "
                       "leaves \"${APPDIR}\" as it is",
                       "warning app.classpath[1]: the value of app.classpath writes $ROOTDIR as "
                       "\"$(ROOTDIR)\": the launcher replaces only $ROOTDIR, spelt just so, and "
                       "leaves \"$(ROOTDIR)\" as it is",
                       "warning app.splash[0]: the value of app.splash writes $APPDIR as "
                       "\"$AppDir\": the launcher replaces only $APPDIR, spelt just so, and leaves "
                       "\"$AppDir\" as it is",
                       "warning java-options[0]: java-options \"-Xmx512m -Dfoo=bar\" is one JVM "
                       "argument, which the JVM takes for one option; one option a line is "
                       "probably meant: java-options=-Xmx512m and java-options=-Dfoo=bar",
                       "warning java-options[2]: the value of java-options writes $BINDIR as "
                       "\"%BINDIR%\": the launcher replaces only $BINDIR, spelt just so, and "
                       "leaves \"%BINDIR%\" as it is"}),
              describe(tool::checks::checkValues(cfg)));
}
