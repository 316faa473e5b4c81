/*
 * Decides sets of JDK modules from scan results and groups the classes that nothing provides, then
 * compares the outcome with expected module lists and message texts. No jar is written or read: a
 * JDK description parsed from text and hand-filled ScannedFile values go straight into
 * decideModules and missingClasses, so a case holds just the references that matter to it.
 * Messages are compared whole, so a changed word or a changed order fails a test. The tests share
 * no state, since each one parses the JDK and builds its files anew.
 */
#include "checks/ModuleSet.h"

#include <gtest/gtest.h>

namespace {

using tool::JdkModules;
using tool::checks::ScannedFile;
using Strings = std::vector<std::string>;

/// A JDK of a few modules, described as the JDK's own program describes one.
JdkModules jdk() {
    // A module line opens a module, and the requires, package, uses and provides lines below it
    // belong to that module; charset and tool lines name their module themselves. The uses and
    // provides lines must pair up for a provider to be found: javax.tools.JavaCompiler is used by
    // java.compiler and provided by jdk.compiler. Cases below depend on these pairs, so removing a
    // line here can change what they prove.
    return JdkModules::parse("module java.base\npackage java.lang\npackage java.util\n"
                             "package java.util.spi\npackage java.nio.file\npackage javax.net.ssl\n"
                             "uses java.nio.charset.spi.CharsetProvider\n"
                             "uses java.nio.file.spi.FileSystemProvider\n"
                             "uses java.util.spi.ToolProvider\nuses java.security.Provider\n"
                             "module java.compiler\nrequires java.base\npackage javax.tools\n"
                             "uses javax.tools.JavaCompiler\n"
                             "module jdk.compiler\nrequires java.compiler\n"
                             "package com.sun.tools.javac\nprovides javax.tools.JavaCompiler\n"
                             "provides java.util.spi.ToolProvider\n"
                             "module jdk.jartool\npackage sun.tools.jar\n"
                             "provides java.util.spi.ToolProvider\n"
                             "module jdk.zipfs\npackage jdk.nio.zipfs\n"
                             "provides java.nio.file.spi.FileSystemProvider\n"
                             "module java.sql\nrequires java.logging\npackage java.sql\n"
                             "module java.logging\npackage java.util.logging\n"
                             "module jdk.charsets\npackage sun.nio.cs.ext\n"
                             "provides java.nio.charset.spi.CharsetProvider\n"
                             "module jdk.localedata\npackage sun.util.resources.cldr.provider\n"
                             "module jdk.crypto.ec\npackage sun.security.ec\n"
                             "provides java.security.Provider\n"
                             "charset java.base UTF-8 UTF8\ncharset jdk.charsets IBM037 cp037 037\n"
                             "tool jdk.compiler javac\ntool jdk.jartool jar\nend\n");
}

/// A jar app.jar of class app/Main that refers to what is given.
ScannedFile file(std::map<std::string, std::string> references,
                 std::map<std::string, std::string> named = {},
                 std::map<std::string, std::string> strings = {},
                 std::map<std::string, std::string> members = {}, bool referencesCount = true) {
    // In each map the key is what is referred to and the value is the class that refers to it,
    // which is the one a reason names. The path has a directory so that the tests show where
    // messages shorten it to app.jar.
    ScannedFile f;
    f.scan.path = "lib/app.jar";
    f.scan.classes = {"app/Main"};
    f.scan.references = std::move(references);
    f.scan.namedClasses = std::move(named);
    f.scan.strings = std::move(strings);
    f.scan.members = std::move(members);
    f.referencesCount = referencesCount;
    return f;
}

// The copy lets a result be compared with a braced list. It keeps the order in which the set
// iterates, so expected lists have to be written in that order, which is alphabetical in these
// tests.
Strings modulesOf(const tool::checks::ModuleSet& set) {
    return Strings(set.modules.begin(), set.modules.end());
}

} // namespace

// Some cases set off a chain: a use of javax.tools.JavaCompiler brings java.compiler, whose
// service brings its provider jdk.compiler, and that brings jdk.zipfs, because javac reads jars as
// file systems. Others show where a chain must not start: java.base itself uses
// FileSystemProvider, yet an application that refers to String alone does not get jdk.zipfs.
TEST(ModuleSet, ModulesUsedNamedAndReachedAsServicesEachWithItsReason) {
    const JdkModules modules = jdk();
    const struct {
        const char* what;
        ScannedFile file;
        Strings modules;
        std::string reason; ///< of the last module added; "" for none
    } cases[] = {
        {"nothing but java.base", file({{"java/lang/String", "app/Main"}}), {"java.base"}, ""},
        {"a class used",
         file({{"java/sql/Connection", "app/Main"}}),
         {"java.base", "java.sql"},
         "app.Main (app.jar) uses java.sql.Connection"},
        {"a class named in a text, as Class.forName takes it",
         file({}, {{"com/sun/tools/javac/Main", "app/Main"}}),
         {"java.base", "jdk.compiler", "jdk.zipfs"},
         "jdk.compiler is in the runtime, and javac reads the jars of its class path as zip file "
         "systems"},
        {"a service type used: its providers",
         file({{"javax/tools/JavaCompiler", "app/Main"}}),
         {"java.base", "java.compiler", "jdk.compiler", "jdk.zipfs"},
         "jdk.compiler is in the runtime, and javac reads the jars of its class path as zip file "
         "systems"},
        {"a tool named for ToolProvider",
         file({{"java/util/spi/ToolProvider", "app/Main"}}, {}, {{"jar", "app/Tools"}}),
         {"java.base", "jdk.jartool"},
         "app.Tools (app.jar) names the tool jar of java.util.spi.ToolProvider"},
        {"a charset that java.base lacks",
         file({}, {}, {{"Ibm037", "app/Main"}, {"UTF-8", "x"}}),
         {"java.base", "jdk.charsets"},
         "app.Main (app.jar) names the charset Ibm037"},
        {"a charset's alias of digits alone is any number",
         file({}, {}, {{"037", "app/Main"}}),
         {"java.base"},
         ""},
        {"a locale other than the root and English ones",
         file({}, {}, {}, {{"java/util/Locale.GERMANY", "app/Main"}}),
         {"java.base", "jdk.localedata"},
         "app.Main (app.jar) formats for Locale.GERMANY, whose data java.base lacks"},
        {"the English locales are java.base's",
         file({}, {}, {}, {{"java/util/Locale.US", "app/Main"}, {"java/util/Locale.ROOT", "x"}}),
         {"java.base"},
         ""},
        {"TLS",
         file({{"javax/net/ssl/SSLContext", "app/Net"}}),
         {"java.base", "jdk.crypto.ec"},
         "app.Net (app.jar) uses javax.net.ssl.SSLContext, and TLS needs the elliptic curves of "
         "jdk.crypto.ec"},
        {"a zip file system opened",
         file({}, {}, {}, {{"java/nio/file/FileSystems.newFileSystem", "app/Main"}}),
         {"java.base", "jdk.zipfs"},
         "app.Main (app.jar) opens file systems with FileSystems.newFileSystem, which jdk.zipfs "
         "provides for zip files"},
        {"java.security.Provider is no reason for every provider",
         file({{"java/security/Provider", "app/Main"}}),
         {"java.base"},
         ""},
        {"an explicit module's own references are its requires",
         file({{"java/sql/Connection", "app/Main"}}, {}, {}, {}, false),
         {"java.base"},
         ""},
    };
    for (const auto& c : cases) {
        const tool::checks::ModuleSet set = tool::checks::decideModules(modules, {c.file});
        // The list holds what was asked for, not what those modules require in turn: a use of
        // java.sql.Connection gives java.base and java.sql, although java.sql requires
        // java.logging.
        EXPECT_EQ(c.modules, modulesOf(set)) << c.what;
        // Only the last reason is compared, so in a chain it is the one for jdk.zipfs. The check
        // for empty comes first because back() on an empty list is undefined; java.base alone
        // leaves the list empty, as it is not counted as added.
        EXPECT_EQ(c.reason, set.added.empty() ? "" : set.added.back().reason) << c.what;
        // This matters most for the ToolProvider case: the text "jar" names a tool that the JDK
        // describes, so the warning about tools that are not named must stay away.
        EXPECT_EQ(Strings{}, set.warnings) << c.what;
    }
}

// A reference adds a module only if no scanned file holds the class and no linked module already
// brings it. The two calls below test one half of that rule each.
TEST(ModuleSet, WhatTheApplicationHoldsItselfAndWhatIsLinkedAnywayAddNothing) {
    const JdkModules modules = jdk();
    ScannedFile app = file({{"java/sql/Driver", "app/Main"}}, {{"java/util/logging/Logger", "x"}});
    // Its own copy of a class of a JDK package, as old jars have them.
    ScannedFile own = file({});
    own.scan.path = "lib/sql.jar";
    // This makes the reference from app.jar to java.sql.Driver one that the application answers
    // itself. The classes of all the files count together, not just those of the file that refers.
    own.scan.classes = {"java/sql/Driver"};
    const tool::checks::ModuleSet set = tool::checks::decideModules(modules, {app, own});
    EXPECT_EQ((Strings{"java.base", "java.logging"}), modulesOf(set)) << "java.sql is not used";
    // Named but linked already: java.sql requires java.logging.
    const tool::checks::ModuleSet linked =
        tool::checks::decideModules(modules, {app}, {"java.sql"});
    // Here own is left out, so java.sql.Driver is not in the application, but java.sql is linked.
    // The logging module is reached through its requires and therefore neither listed nor added.
    EXPECT_EQ((Strings{"java.base", "java.sql"}), modulesOf(linked));
    EXPECT_TRUE(linked.added.empty());
}

TEST(ModuleSet, ToolsNotNamedAndClassesNotReadAreWarnings) {
    // The file has no texts at all, so neither javac nor jar can be recognised as the tool that is
    // meant.
    ScannedFile tools = file({{"java/util/spi/ToolProvider", "app/Runner"}});
    tools.scan.unread = {"app/Huge", "app/Broken"};
    const tool::checks::ModuleSet set = tool::checks::decideModules(jdk(), {tools});
    // Neither problem is settled by a guess: the set stays at java.base and the user is told which
    // option to give.
    EXPECT_EQ((Strings{"java.base"}), modulesOf(set));
    EXPECT_EQ((Strings{"app.Runner (app.jar) runs tools of java.util.spi.ToolProvider that it "
                       "does not name: give --add-modules with their modules (jdk.compiler for "
                       "javac, jdk.jartool for jar)",
                       "2 class files of lib/app.jar cannot be read (app.Huge among them): the "
                       "runtime gets none of the modules they may need; name them with "
                       "--add-modules"}),
              set.warnings);
}

// Eight references from two jars shrink to five groups. A group is named by what the packages
// share, by the JDK module if the class is one of the JDK's, or as the unnamed package.
TEST(ModuleSet, MissingClassesInOneGroupPerDependency) {
    ScannedFile guava = file({{"com/google/errorprone/annotations/CanIgnoreReturnValue", "g/A"},
                              {"com/google/errorprone/annotations/concurrent/GuardedBy", "g/B"},
                              {"javax/annotation/CheckForNull", "g/C"},
                              {"java/sql/Connection", "g/D"},
                              {"org/slf4j/spi/LoggerFactoryBinder", "g/F"},
                              {"Loose", "g/E"}});
    guava.scan.path = "lib/guava.jar";
    ScannedFile other =
        file({{"com/google/errorprone/annotations/Immutable", "o/A"}, {"org/slf4j/Logger", "o/B"}});
    other.scan.path = "other.jar";
    const std::vector<tool::checks::MissingGroup> groups =
        tool::checks::missingClasses(jdk(), {"java.base"}, {guava, other});
    // The indices below rely on groups sorted by name, where the parenthesis of the unnamed
    // package comes before letters. This has to be an ASSERT, since a shorter list would be read
    // past its end.
    ASSERT_EQ(5u, groups.size());
    EXPECT_EQ("(the unnamed package)", groups[0].name);
    // One class stands for each package: other.jar uses Immutable of
    // com.google.errorprone.annotations too, but CanIgnoreReturnValue from guava.jar already
    // represents that package, so neither this line nor the details mention other.jar.
    EXPECT_EQ("classes of 2 packages under com.google.errorprone, which guava.jar uses, are in "
              "neither the application nor the runtime: code that uses them fails with "
              "NoClassDefFoundError (an optional dependency that is left out is fine)",
              tool::checks::missingGroupLine(groups[1]));
    EXPECT_EQ((Strings{"com.google.errorprone.annotations: CanIgnoreReturnValue, used by g.A "
                       "(guava.jar)",
                       "com.google.errorprone.annotations.concurrent: GuardedBy, used by g.B "
                       "(guava.jar)"}),
              tool::checks::missingGroupDetails(groups[1]));
    EXPECT_EQ("java.sql", groups[2].name) << "a module that the runtime lacks";
    EXPECT_EQ("javax.annotation", groups[3].name);
    // A package under another one's group is of its dependency, whichever comes first.
    EXPECT_EQ("classes of 2 packages under org.slf4j, which other.jar and guava.jar use, are in "
              "neither the application nor the runtime: code that uses them fails with "
              "NoClassDefFoundError (an optional dependency that is left out is fine)",
              tool::checks::missingGroupLine(groups[4]));
    // With java.sql linked, its classes are there.
    EXPECT_EQ(4u, tool::checks::missingClasses(jdk(), {"java.sql"}, {guava, other}).size());
    // The same from the packages that a runtime's image holds.
    const std::vector<tool::checks::MissingGroup> fromImage = tool::checks::missingClasses(
        std::set<std::string>{"java/lang", "java/sql", "java/util/logging"}, {guava, other});
    // This overload gets packages, not modules. The image holds java/sql, so that group disappears
    // and the ones after it move down by one: javax.annotation goes from index 3 to 2 and
    // org.slf4j from 4 to 3.
    ASSERT_EQ(4u, fromImage.size());
    EXPECT_EQ("(the unnamed package)", fromImage[0].name);
    EXPECT_EQ(tool::checks::missingGroupDetails(groups[1]),
              tool::checks::missingGroupDetails(fromImage[1]));
    EXPECT_EQ("javax.annotation", fromImage[2].name);
    EXPECT_EQ(tool::checks::missingGroupLine(groups[4]),
              tool::checks::missingGroupLine(fromImage[3]));
}
