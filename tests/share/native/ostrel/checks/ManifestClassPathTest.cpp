// The class path that manifests extend: Class-Path entries resolved as the JDK resolves them
// (checked against the installed JDKs' own class loader), and the walk through them, on jars
// written with the archive library: links back to a directory, long and deep chains, schemes
// the runtime passes over, and the causes named when a main class is not found.

#include "checks/ManifestClassPath.h"

#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ChildProcess.h"
#include "ClassBytes.h"
#include "JarWriter.h"
#include "Jdk.h"
#include "TestSupport.h"
#include "checks/AppChecks.h"

namespace fs = std::filesystem;

using testing_support::ChildProcess;
using testing_support::ProcessResult;
using testing_support::TempDir;
using testing_support::classBytes;
using testing_support::describe;
using testing_support::jvmProcess;
using testing_support::lines;
using testing_support::makeDirs;
using testing_support::writeFile;
using testing_support::writeJar;
using tool::checks::Application;
using tool::checks::ApplicationFiles;
using tool::checks::ClassContainer;
namespace walk = tool::checks::manifestClassPath;
using Kind = walk::Resolved::Kind;

namespace {

using Strings = std::vector<std::string>;

/// "@" in text replaced by dir.
std::string at(const std::string& text, const std::string& dir) {
    // Each "@" is replaced, so "file:@/abs/b.jar" with dir "/b/app" becomes
    // "file:/b/app/abs/b.jar". Text without one comes back unchanged.
    std::string result;
    for (const char c : text) {
        result += c == '@' ? dir : std::string(1, c);
    }
    return result;
}

/// Entries as manifests write them, each with what it names from the jar "@/sub/c.jar" ("@"
/// its case's directory), and a link the case lays out before it.
const struct ResolveCase {
    // As it stands in the manifest, escapes included; "@" is replaced before use.
    const char* entry;
    Kind kind;
    // The path expected after "@" is replaced, or empty for the kinds that give no path. Escapes
    // are decoded and a fragment is dropped, but a query stays part of the name, as in "r.jar?x".
    const char* path;
    const char* link = "";   ///< below "@"
    const char* target = ""; ///< what the link points to
} resolveCases[] = {
    {"lib/a.jar", Kind::Jar, "@/sub/lib/a.jar"},
    {"@/abs/a.jar", Kind::Jar, "@/abs/a.jar"},
    {"file:@/abs/b.jar", Kind::Jar, "@/abs/b.jar"},
    {"file://@/abs/c.jar", Kind::Jar, "@/abs/c.jar"},
    {"file://localhost@/abs/d.jar", Kind::Jar, "@/abs/d.jar"},
    {"FILE:rel/e.jar", Kind::Jar, "@/sub/rel/e.jar"},
    {"file://otherhost@/abs/f.jar", Kind::NoFile, ""},
    {"//otherhost@/abs/g.jar", Kind::NoFile, ""},
    {"http://example.invalid/h.jar", Kind::NoFile, ""},
    {"jar:file:@/abs/i.jar!/", Kind::NoFile, ""},
    {"#only-a-fragment", Kind::NoFile, ""},
    {"%00u.jar", Kind::NoFile, ""},
    {"data:x", Kind::UnknownScheme, ""},
    {"C:/j.jar", Kind::UnknownScheme, ""},
    {"1a:k.jar", Kind::Jar, "@/sub/1a:k.jar"},
    {"dir/a:l.jar", Kind::Jar, "@/sub/dir/a:l.jar"},
    {"sp%20ace/m%20n.jar", Kind::Jar, "@/sub/sp ace/m n.jar"},
    {"%6Fo.jar", Kind::Jar, "@/sub/oo.jar"},
    {"q/p.jar#frag", Kind::Jar, "@/sub/q/p.jar"},
    {"q/r.jar?x", Kind::Jar, "@/sub/q/r.jar?x"},
    {"back\\slash.jar", Kind::Jar, "@/sub/back\\slash.jar"},
    {"bad%zz.jar", Kind::BadEscape, ""},
    {"end.jar%", Kind::BadEscape, ""},
    {"classes/", Kind::Directory, "@/sub/classes"},
    {"x/./y/../t.jar", Kind::Jar, "@/sub/x/t.jar"},
    {"../up/s.jar", Kind::Jar, "@/up/s.jar"},
    // ".." takes away the name before it, whatever the link there points to.
    {"link/../v.jar", Kind::Jar, "@/sub/v.jar", "sub/link", "../other/deep"},
};

// Words for a failure message, where the bare enumerator would print as a number. There is no
// default label, so a compiler that warns of unhandled enumerators points here when a kind is
// added.
std::string kindName(Kind kind) {
    switch (kind) {
    case Kind::Jar: return "jar";
    case Kind::Directory: return "directory";
    case Kind::NoFile: return "no file";
    case Kind::BadEscape: return "bad escape";
    case Kind::UnknownScheme: return "unknown scheme";
    }
    return "?";
}

/// a.jar, b.jar and c/ as ApplicationFiles::read starts them: on the class path of an
/// application whose main class is mainClass.
Application classPathOf(const TempDir& tmp, const Strings& entries, const std::string& mainClass) {
    Application app;
    app.hasClassPath = true;
    for (std::size_t i = 0; i != entries.size(); ++i) {
        // Whether the file exists is not looked at: a test may list a jar that is not there and
        // expect the checks to name it. Each path goes in with its index, so "a.jar", "e.jar"
        // become tmp's a.jar with 0 and e.jar with 1.
        app.classPath.push_back({tmp / entries[i], i});
    }
    app.mainClass = mainClass;
    return app;
}

/// The containers' paths below tmp, each with who names it: "b.jar<a.jar".
Strings reachedFrom(const TempDir& tmp, const std::vector<ClassContainer>& containers) {
    Strings reached;
    // Works on the text of the path and follows no link, so a jar reached as "l/y.jar" is shown
    // that way and not as "y.jar". The tests need to see which spelling the walk kept.
    const auto below = [&](const std::string& path) {
        return path.empty() ? std::string()
                            : fs::path(path).lexically_relative(tmp.path()).string();
    };
    for (const ClassContainer& container : containers) {
        // A container from the class path itself has no namedBy and stands bare, which tells it
        // from one that a manifest brought in.
        reached.push_back(below(container.path) +
                          (container.namedBy.empty() ? "" : "<" + below(container.namedBy)));
    }
    return reached;
}

// The line break at the end matters: manifest readers may ignore a last line that lacks it.
// Several entries go in as one string with spaces between them.
std::string manifestNaming(const std::string& classPath) {
    return "Manifest-Version: 1.0\nClass-Path: " + classPath + "\n";
}

} // namespace

// Checks the table against resolve alone. Nothing is laid out on disk, not even the link of the
// last case, so the result has to come from the text of the two paths.
TEST(ManifestClassPath, EntriesAreResolvedAsTheRuntimeResolvesThem) {
    // Entries are relative to the jar's directory, here /b/app/sub. So "../up/s.jar" gives
    // /b/app/up/s.jar, and "x/./y/../t.jar" gives /b/app/sub/x/t.jar.
    const std::string dir = "/b/app";
    for (const ResolveCase& c : resolveCases) {
        SCOPED_TRACE(c.entry);
        const walk::Resolved resolved = walk::resolve(dir + "/sub/c.jar", at(c.entry, dir));
        EXPECT_EQ(kindName(c.kind), kindName(resolved.kind));
        EXPECT_EQ(at(c.path, dir), resolved.path);
    }
}

// Holds the same table against real class loaders. Each case's files are laid out where resolve
// says they are, then a small Java program asks a loader for them. If resolve and the JDK disagree
// on a path, the marker is not found.
TEST(ManifestClassPath, TheInstalledRuntimesFindWhatTheEntriesAreResolvedTo) {
    TempDir tmp;
    // Each case's jar holds self-N.txt and names its entry; what the entry is resolved to, and
    // only that, holds marker-N.txt.
    Strings jars;
    // The index ties everything together: directory, self file, marker and the jar's place among
    // Probe's arguments. So jars has to be filled in the table's order, with no case left out.
    for (std::size_t i = 0; i != std::size(resolveCases); ++i) {
        const ResolveCase& c = resolveCases[i];
        const std::string dir = tmp / ("case" + std::to_string(i));
        const std::string jar = dir + "/sub/c.jar";
        // Written before the link is made, because the link goes into the directory sub, which has
        // to exist by then.
        writeJar(jar, {{"META-INF/MANIFEST.MF", manifestNaming(at(c.entry, dir))},
                       {"self-" + std::to_string(i) + ".txt", "self"}});
        if (*c.link) {
            // The link's target is a real directory. From sub, "../other/deep" is the case's
            // other/deep, so a loader that followed the link before applying ".." would look for
            // other/v.jar, where there is no marker.
            makeDirs(dir + "/other/deep");
            fs::create_symlink(c.target, dir + "/" + c.link);
        }
        const walk::Resolved resolved = walk::resolve(jar, at(c.entry, dir));
        const std::string marker = "marker-" + std::to_string(i) + ".txt";
        // The other kinds get no marker anywhere, so for them the lookup has nothing to find.
        if (resolved.kind == Kind::Jar) {
            writeJar(resolved.path, {{marker, "found"}});
        } else if (resolved.kind == Kind::Directory) {
            writeFile(resolved.path + "/" + marker, "found");
        }
        jars.push_back(jar);
    }
    // Prints one line for each jar, in argument order. The loader's parent is null, which keeps
    // Probe's own class path out of the search. The self file tells two failures apart: the marker
    // alone missing gives "none", while both missing adds ", jar passed over". An exception from
    // the lookup is printed by its class name, so the remaining jars are still tried.
    writeFile(tmp / "Probe.java",
              "import java.io.File; import java.net.*;\n"
              "public class Probe { public static void main(String[] jars) throws Exception {\n"
              "  for (int i = 0; i < jars.length; i++) {\n"
              "    URLClassLoader loader = new URLClassLoader("
              "new URL[] {new File(jars[i]).toURI().toURL()}, null);\n"
              "    try { System.out.println((loader.getResource(\"marker-\" + i + \".txt\") != null"
              " ? \"found\" : \"none\") + (loader.getResource(\"self-\" + i + \".txt\") != null"
              " ? \"\" : \", jar passed over\"));\n"
              "    } catch (RuntimeException e) { System.out.println(e.getClass().getName()); }\n"
              "  } } }\n");
    bool ran = false;
    // Either may be empty when no such JDK is installed. The test passes with one of them and is
    // skipped when there is neither.
    for (const std::string& jdk : {testing_support::findJdk(), testing_support::findJdk(25)}) {
        if (jdk.empty()) {
            continue;
        }
        SCOPED_TRACE(jdk);
        ran = true;
        const std::string classes = tmp / ("classes-" + std::to_string(ran));
        const ProcessResult compiled =
            jvmProcess(
                ChildProcess(jdk + "/bin/javac").args({"javac", "-d", classes, tmp / "Probe.java"}))
                .run();
        ASSERT_EQ(0, compiled.exitStatus) << describe(compiled);
        // The first string is the program's own name, argv[0]; the jars follow the class name and
        // so become main's arguments.
        Strings argv = {"java", "-cp", classes, "Probe"};
        argv.insert(argv.end(), jars.begin(), jars.end());
        const ProcessResult probed = jvmProcess(ChildProcess(jdk + "/bin/java").args(argv)).run();
        ASSERT_EQ(0, probed.exitStatus) << describe(probed);
        const Strings found = lines(probed.out);
        // An assertion that ends the test, since the loop below uses one index for both the output
        // and the table.
        ASSERT_EQ(std::size(resolveCases), found.size()) << probed.out;
        const int release = testing_support::jdkFeatureRelease(jdk);
        for (std::size_t i = 0; i != found.size(); ++i) {
            const Kind kind = resolveCases[i].kind;
            SCOPED_TRACE(resolveCases[i].entry);
            if (kind == Kind::Jar || kind == Kind::Directory) {
                // The whole line is compared, so this also shows that the jar itself was searched:
                // otherwise the suffix would follow "found".
                EXPECT_EQ("found", found[i]);
            } else if (kind == Kind::UnknownScheme) {
                // One entry of an unknown scheme costs the jar all its content: not even its self
                // file is found.
                EXPECT_EQ("none, jar passed over", found[i]);
            } else if (kind == Kind::BadEscape && release < 25) {
                // Release 17 throws from the lookup (IllegalArgumentException, or
                // IndexOutOfBoundsException for a '%' at the end).
                EXPECT_NE(std::string::npos, found[i].find("Exception")) << found[i];
            } else {
                EXPECT_EQ("none", found[i]);
            }
        }
    }
    if (!ran) {
        GTEST_SKIP() << "no JDK found: set JAVA_HOME or put javac on PATH";
    }
}

// Walks three starting jars whose manifests lead to each other. a.jar brings b.jar, which brings
// abs/d.jar before a.jar's next entry, classes/, has its turn. What is reached again by another
// name is left out.
TEST(ManifestClassPath, TheWalkGoesDepthFirstAndReadsEachRealFileOnce) {
    TempDir tmp;
    writeJar(tmp / "a.jar", {{"META-INF/MANIFEST.MF", manifestNaming("b.jar classes/ gone.jar")},
                             {"a/A.class", classBytes(61)}});
    // One string with two entries: the absolute path of abs/d.jar, then "a.jar" relative to
    // b.jar's directory. The second leads back to where the walk started.
    writeJar(tmp / "b.jar", {{"META-INF/MANIFEST.MF", manifestNaming(tmp / "abs/d.jar a.jar")}});
    writeJar(tmp / "abs/d.jar", {{"d/D.class", classBytes(61)}});
    writeFile(tmp / "classes/c/C.class", classBytes(61));
    // Another spelling of b.jar, which has been read by then, so e.jar adds nothing but itself.
    writeJar(tmp / "e.jar", {{"META-INF/MANIFEST.MF", manifestNaming("./abs/../b.jar")}});
    // The target is relative to the link's directory. This start is the same file as abs/d.jar and
    // therefore absent from the expected list, although the class path names it directly.
    fs::create_symlink("abs/d.jar", tmp / "d-link.jar");

    const ApplicationFiles files =
        ApplicationFiles::read(classPathOf(tmp, {"a.jar", "e.jar", "d-link.jar"}, "d.D"));
    EXPECT_EQ((Strings{"a.jar", "b.jar<a.jar", "abs/d.jar<b.jar", "classes<a.jar", "e.jar"}),
              reachedFrom(tmp, files.classPath));
    // gone.jar is no container but is kept aside, with the entry as written, the path it resolves
    // to and the jar that names it. The messages about a main class not found are built from
    // these.
    ASSERT_EQ(1u, files.missing.size());
    EXPECT_EQ(tmp / "a.jar", files.missing[0].namedBy);
    EXPECT_EQ("gone.jar", files.missing[0].entry);
    EXPECT_EQ(tmp / "gone.jar", files.missing[0].path);
    // Empty means that the walk came to its end without meeting a limit.
    EXPECT_EQ("", files.walkStopped);
    // The main class d.D lies in abs/d.jar, reached through two manifests. Once it is found, the
    // missing gone.jar is no problem in itself.
    EXPECT_TRUE(tool::checks::checkClasses(files).empty());
}

TEST(ManifestClassPath, LinksBackToTheDirectoryEndTheWalk) {
    TempDir tmp;
    // x.jar names itself through two links to its own directory: spelt out, the paths would
    // branch for ever (l/x.jar, l/l/x.jar, l/m/x.jar...).
    writeJar(tmp / "x.jar", {{"META-INF/MANIFEST.MF", manifestNaming("l/x.jar m/x.jar l/y.jar")},
                             {"X.class", classBytes(61)}});
    // Leads to x.jar once more, now by way of l/m/l/x.jar, from a jar that was itself reached
    // through a link.
    writeJar(tmp / "y.jar", {{"META-INF/MANIFEST.MF", manifestNaming("m/l/x.jar")}});
    // "." is taken from the link's own directory, so l and m both stand for tmp, and a path may
    // pass through them any number of times.
    fs::create_symlink(".", tmp / "l");
    fs::create_symlink(".", tmp / "m");
    const ApplicationFiles files = ApplicationFiles::read(classPathOf(tmp, {"x.jar"}, "X"));
    // l/x.jar and m/x.jar are x.jar again and are dropped. y.jar is new and keeps the spelling it
    // was reached by.
    EXPECT_EQ((Strings{"x.jar", "l/y.jar<x.jar"}), reachedFrom(tmp, files.classPath));
    EXPECT_TRUE(tool::checks::checkClasses(files).empty());
}

// First the default limits, which both layouts stay within, then limits set just below what each
// layout needs, to see where the walk stops and what it says.
TEST(ManifestClassPath, LongAndDeepManifestsAreWalkedWithinTheirLimits) {
    TempDir tmp;
    // A thousand entries that name nothing, then the jar that holds the main class.
    std::string many;
    // The trailing space separates the last of these from "main.jar", which is added below and
    // makes 1001 entries in all.
    for (int i = 0; i != 1000; ++i) {
        many += "missing-" + std::to_string(i) + ".jar ";
    }
    writeJar(tmp / "many.jar", {{"META-INF/MANIFEST.MF", manifestNaming(many + "main.jar")}});
    writeJar(tmp / "main.jar", {{"Main.class", classBytes(61)}});
    const ApplicationFiles files = ApplicationFiles::read(classPathOf(tmp, {"many.jar"}, "Main"));
    EXPECT_EQ((Strings{"many.jar", "main.jar<many.jar"}), reachedFrom(tmp, files.classPath));
    // Each absent jar is recorded, and none of them keeps the walk from reaching main.jar after
    // them.
    EXPECT_EQ(1000u, files.missing.size());
    EXPECT_TRUE(tool::checks::checkClasses(files).empty());

    // A chain, each jar naming the next: read to the end, or as far as the limits go.
    for (int i = 0; i != 6; ++i) {
        // Jars 0 to 5; the last one names 6.jar, which is not written, so the chain ends at a
        // missing file.
        writeJar(tmp / ("chain/" + std::to_string(i) + ".jar"),
                 {{"META-INF/MANIFEST.MF", manifestNaming(std::to_string(i + 1) + ".jar")}});
    }
    const std::vector<walk::Located> start = {*walk::classPathEntry(tmp / "chain/0.jar")};
    // The jars 0 to 5. The start counts as a container, the absent 6.jar does not.
    EXPECT_EQ(6u, walk::walk(start, 0, walk::onDisk).containers.size());
    walk::Limits limits;
    // 0.jar to 3.jar fill the limit. 4.jar would be the fifth, so the walk stops there and the
    // message names it.
    limits.containers = 4;
    const walk::Walk cut = walk::walk(start, 0, walk::onDisk, limits);
    EXPECT_EQ(4u, cut.containers.size());
    EXPECT_EQ("the manifests' Class-Path names more than 4 jars and directories (\"" +
                  (tmp / "chain/4.jar") + "\" among them)",
              cut.stopped);
    // Back to the defaults, so that the limit on containers plays no part in what follows.
    limits = walk::Limits();
    limits.entries = 999;
    const walk::Walk long_ =
        walk::walk({*walk::classPathEntry(tmp / "many.jar")}, 0, walk::onDisk, limits);
    // Just many.jar: main.jar is entry 1001, beyond the 999 that are allowed, and is not reached.
    EXPECT_EQ(1u, long_.containers.size());
    EXPECT_EQ("the manifests' Class-Path has more than 999 entries (\"" + (tmp / "many.jar") +
                  "\"'s among them)",
              long_.stopped);

    // A walk that stopped does not prove the main class is there, nor that nothing is left out.
    Application app = classPathOf(tmp, {"many.jar"}, "Main");
    ApplicationFiles stopped = ApplicationFiles::read(app);
    // Set by hand, because read walks this jar to its end under the default limits. Main has been
    // found in these files, so the one problem expected below comes from walkStopped alone.
    stopped.walkStopped = long_.stopped;
    ASSERT_EQ(1u, tool::checks::checkClasses(stopped).size());
    EXPECT_EQ(long_.stopped +
                  ": ostrel follows no more of it, and the JVM would search them all for every "
                  "class it loads",
              tool::checks::checkClasses(stopped)[0].message);
}

// The entries have to be looked at together before one is followed: dep.jar stands ahead of
// "data:x" and exists, yet it must not be reached.
TEST(ManifestClassPath, AJarThatNamesAnUnknownSchemeIsPassedOverWhole) {
    TempDir tmp;
    writeJar(tmp / "odd.jar", {{"META-INF/MANIFEST.MF", manifestNaming("dep.jar data:x")},
                               {"Main.class", classBytes(61)}});
    writeJar(tmp / "dep.jar", {{"Dep.class", classBytes(61)}});
    const ApplicationFiles files = ApplicationFiles::read(classPathOf(tmp, {"odd.jar"}, "Main"));
    EXPECT_EQ((Strings{"odd.jar"}), reachedFrom(tmp, files.classPath)) << "dep.jar not followed";
    // The jar stays in the list of containers, marked with the entry that rules it out, so that
    // the checks can name the cause.
    EXPECT_EQ("data:x", files.classPath[0].passedOver);
    Strings messages;
    for (const auto& problem : tool::checks::checkClasses(files)) {
        messages.push_back(problem.message);
    }
    // Two problems, in this order. odd.jar does hold Main.class, but a jar passed over does not
    // count as holding it; the second message tells why.
    EXPECT_EQ((Strings{"main class \"Main\" is not on the class path",
                       "\"" + (tmp / "odd.jar") +
                           "\" names \"data:x\" in its manifest's Class-Path, a URL of a scheme "
                           "the runtime does not know: the JVM passes over the whole jar"}),
              messages);
}

// The missing jars are offered as the likely cause within the message on the main class. The
// wording changes with their number and with whether a class of a similar name was found.
TEST(ManifestClassPath, AMainClassNotFoundNamesTheMissingJarsThatMayHaveHeldIt) {
    TempDir tmp;
    writeJar(tmp / "app.jar",
             {{"META-INF/MANIFEST.MF", manifestNaming("lib/gone.jar")},
              {"app/Util.class", testing_support::mainClassBytes("app/Util", 61)}});
    const struct {
        const char* what;
        // Names below tmp. main.jar in the first case does not exist yet: it is written after this
        // loop, and writing it earlier would change the expected message.
        Strings classPath;
        std::string mainClass;
        std::string message;
    } cases[] = {
        {"a deleted jar of the class path",
         {"app.jar", "main.jar"},
         "app.Main",
         "main class \"app.Main\" is not on the class path: class path entry \"" +
             (tmp / "main.jar") + "\" and \"" + (tmp / "lib/gone.jar") +
             "\" (named by the Class-Path of \"" + (tmp / "app.jar") +
             "\"), which do not exist, probably held it"},
        {"one missing jar, and a near name",
         {"app.jar"},
         "app.Utli",
         "main class \"app.Utli\" is not on the class path; did you mean app.Util, or was it in "
         "\"" +
             (tmp / "lib/gone.jar") + "\" (named by the Class-Path of \"" + (tmp / "app.jar") +
             "\"), which does not exist?"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::vector<tool::checks::Problem> problems = tool::checks::checkClasses(
            ApplicationFiles::read(classPathOf(tmp, c.classPath, c.mainClass)));
        // One problem in all: the missing jars appear in its text and not as problems of their
        // own.
        ASSERT_EQ(1u, problems.size());
        EXPECT_EQ(c.message, problems[0].message);
    }

    // The main jar's Main-Class, in a jar that its Class-Path names and that is gone.
    writeJar(tmp / "main.jar",
             {{"META-INF/MANIFEST.MF", "Main-Class: app.Main\nClass-Path: lib/gone.jar\n"}});
    // Only mainJar is set. The main class comes from the manifest's Main-Class, and so the message
    // speaks of the jar and its Class-Path where the cases above speak of the class path.
    Application jar;
    jar.mainJar = tmp / "main.jar";
    const std::vector<tool::checks::Problem> problems =
        tool::checks::checkClasses(ApplicationFiles::read(jar));
    ASSERT_EQ(1u, problems.size());
    EXPECT_EQ("main class \"app.Main\" that the manifest of \"" + (tmp / "main.jar") +
                  "\" names is in neither the jar nor its Class-Path: \"" + (tmp / "lib/gone.jar") +
                  "\" (named by the Class-Path of \"" + (tmp / "main.jar") +
                  "\"), which does not exist, probably held it",
              problems[0].message);
}
