/*
 * Checks how configuration text becomes sections, properties and value lists, how those are
 * changed and read back, and how macros in values are expanded. Parser tests write bytes to a
 * temporary file, load it and flatten the result with dump, so whole configurations are compared
 * as nested maps of strings. Expansion tests mostly skip the file and send one value through
 * expandOne. Expected failures go through launcherError, which checks the reported position as
 * well as the message. Most tests are tables of cases, with the case shown in the failure output.
 */
#include "CfgFile.h"

#include <cerrno>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ErrorHandling.h"
#include "ErrorPosition.h"
#include "TestSupport.h"

using testing_support::TempDir;
using testing_support::writeFile;
using namespace std::string_literals;

namespace {

// The values of one property in file order; repeated lines append, so order and duplicates matter
// in comparisons.
typedef std::vector<std::string> Values;
typedef std::map<std::string, Values> PropertyDump;
// Section name to property name to values. The maps sort by name, so a comparison ignores the
// order of sections and properties in the file but not the order of values.
typedef std::map<std::string, PropertyDump> Dump;

// dump looks at these sections and no others, so a section added to the launcher must be added
// here too, or its contents would go unnoticed in each comparison.
const CfgFile::Id<CfgFile::SectionNameTag> allSections[] = {
    SectionName::Application,       SectionName::JavaOptions,
    SectionName::AppCDSJavaOptions, SectionName::AppCDSGenerateCacheJavaOptions,
    SectionName::ArgOptions,
};

// Everything a CfgFile holds, by names, for comparing whole configurations.
Dump dump(const CfgFile& cfg) {
    Dump result;
    for (const auto& section : allSections) {
        for (const auto& property : cfg.getProperties(section)) {
            // The section's entry comes into being with its first property. A section without
            // properties is therefore missing from the dump, whether the file never named it or
            // named it without a known property. A property with an empty value list does show up,
            // as an empty vector.
            result[section.name()][property.first.name()] = property.second;
        }
    }
    return result;
}

CfgFile loadText(const std::string& bytes) {
    TempDir dir;
    writeFile(dir / "app.cfg", bytes);
    return CfgFile::load(dir / "app.cfg");
}

// The launcher's three macros for a bundle at root, as the application launcher sets them.
CfgFile::MacroMap bundleMacros(const std::string& root) {
    // The dollar sign is part of the macro name. With root "/A.app", $APPDIR stands for
    // "/A.app/Contents/app" and $ROOTDIR for "/A.app" itself. A root that contains one of the
    // names makes the replacements contain it too, which the runaway cases rely on.
    return {{"$APPDIR", root + "/Contents/app"},
            {"$BINDIR", root + "/Contents/MacOS"},
            {"$ROOTDIR", root}};
}

std::string expandOne(const std::string& value, const CfgFile::MacroMap& macros) {
    CfgFile cfg;
    // Which property carries the value does not matter, but it must be the one property of the
    // section, because the result is read from begin(). The expanded temporary lives until the end
    // of the return expression, so the reference into it is still valid while asString reads it.
    cfg.setPropertyValue(SectionName::Application, PropertyName::mainjar, {value});
    return CfgFile::asString(
        *cfg.expandMacros(macros).getProperties(SectionName::Application).begin());
}

// Runs action, which must throw the launcher's error; returns its bare message and checks that
// the position names CfgFile's source and the given function.
template <class Action>
std::string launcherError(Action action, const std::string& function) {
    const auto error = testing_support::errorOf(action);
    // The line number in the position is masked as '#', so edits that move code within CfgFile.cpp
    // don't break the expectations. The function name is compared, so moving a throw into another
    // function does.
    EXPECT_EQ("CfgFile.cpp(#) at " + function + "(): " + error.rawMessage(),
              testing_support::hideLineNumbers(error.what()));
    return error.rawMessage();
}

} // namespace

TEST(CfgFileLoad, ParsesLinesAsSpecified) {
    struct Case {
        const char* name;
        std::string bytes;
        Dump expected;
    };
    // A line is split at its first '=', and nothing is trimmed or unescaped: "app.classpath\=x=y"
    // has the unknown name "app.classpath\", while "app.mainjar=a\=b" keeps the backslash in its
    // value. A header name ends at the last ']' of the line, so "[Application] ; see [1]" names
    // the unknown section "Application] ; see [1". The carriage return of a CRLF line stays in the
    // value. The literal with NUL bytes needs its s suffix, since a plain C string would end at
    // the first one.
    const Case cases[] = {
        {"the example file",
         "; settings\n"
         "app.version=1.0\n"
         "[Application]\n"
         "app.mainjar=$APPDIR/main.jar\n"
         "app.classpath=$APPDIR/a.jar\n"
         "app.classpath=$APPDIR/b.jar\n"
         "\n"
         "[Extra]\n"
         "app.splash=x.png\n"
         "[JavaOptions]\n"
         "java-options=-Xmx512m\n",
         {{"Application",
           {{"app.mainjar", {"$APPDIR/main.jar"}},
            {"app.classpath", {"$APPDIR/a.jar", "$APPDIR/b.jar"}}}},
          {"JavaOptions", {{"java-options", {"-Xmx512m"}}}}}},
        {"empty file", "", {}},
        {"blank lines and comments only", "\n; one\n\n;[Application]\n\n", {}},
        {"lines before the first header", "app.mainjar=a.jar\njava-options=-X\n", {}},
        {"every known section and property",
         "[Application]\napp.version=1\napp.mainjar=j\napp.mainmodule=m\napp.mainclass=c\n"
         "app.classpath=cp\napp.modulepath=mp\napp.runtime=r\napp.splash=s\napp.memory=auto\n"
         "[JavaOptions]\njava-options=o\n[AppCDSJavaOptions]\njava-options=a\n"
         "[AppCDSGenerateCacheJavaOptions]\njava-options=g\n[ArgOptions]\narguments=x\n",
         {{"Application",
           {{"app.version", {"1"}},
            {"app.mainjar", {"j"}},
            {"app.mainmodule", {"m"}},
            {"app.mainclass", {"c"}},
            {"app.classpath", {"cp"}},
            {"app.modulepath", {"mp"}},
            {"app.runtime", {"r"}},
            {"app.splash", {"s"}},
            {"app.memory", {"auto"}}}},
          {"JavaOptions", {{"java-options", {"o"}}}},
          {"AppCDSJavaOptions", {{"java-options", {"a"}}}},
          {"AppCDSGenerateCacheJavaOptions", {{"java-options", {"g"}}}},
          {"ArgOptions", {{"arguments", {"x"}}}}}},
        {"any property in any section",
         "[ArgOptions]\napp.mainjar=m.jar\n",
         {{"ArgOptions", {{"app.mainjar", {"m.jar"}}}}}},
        {"names are case-sensitive",
         "[application]\napp.mainjar=a\n[Application]\nAPP.MAINJAR=b\n",
         {}},
        {"unknown property names",
         "[Application]\napp.mainjarx=a\napp.main=b\napp.mainjar=c\n",
         {{"Application", {{"app.mainjar", {"c"}}}}}},
        {"spaces around '='",
         "[Application]\napp.mainjar = a.jar\napp.splash=s.png\n",
         {{"Application", {{"app.splash", {"s.png"}}}}}},
        {"spaces belong to the value",
         "[Application]\napp.mainjar= a.jar \n",
         {{"Application", {{"app.mainjar", {" a.jar "}}}}}},
        {"leading space before ';' and before a header",
         "[JavaOptions]\n ;java-options=a\n [Application]\njava-options=b\n",
         {{"JavaOptions", {{"java-options", {"b"}}}}}},
        {"spaces inside the brackets", "[ Application ]\napp.mainjar=a\n", {}},
        {"empty header", "[]\napp.mainjar=a\n", {}},
        {"header followed by text",
         "[Application] main part\napp.mainjar=a\n",
         {{"Application", {{"app.mainjar", {"a"}}}}}},
        {"header whose trailing comment holds ']'", "[Application] ; see [1]\napp.mainjar=a\n", {}},
        {"header name up to the last ']'", "[Appli]cation]\napp.mainjar=a\n", {}},
        {"value with further '='",
         "[JavaOptions]\njava-options=-Dkey=value\n",
         {{"JavaOptions", {{"java-options", {"-Dkey=value"}}}}}},
        {"empty values",
         "[JavaOptions]\njava-options=\njava-options\n",
         {{"JavaOptions", {{"java-options", {"", ""}}}}}},
        {"backslash before '=' stays in the name",
         "[Application]\napp.classpath\\=x=y\napp.mainjar\\=a\n",
         {}},
        {"backslash before '=' then a separating '='",
         "[Application]\napp.mainjar=a\\=b\n",
         {{"Application", {{"app.mainjar", {"a\\=b"}}}}}},
        {"leading '='", "[Application]\n=app.mainjar\n", {}},
        {"leading '=' even after a backslash name", "[Application]\n\\=\n=\n", {}},
        {"CRLF line ends",
         "[Application]\r\napp.mainjar=a.jar\r\n\r\n[JavaOptions]\r\njava-options=-X\r\n",
         {{"Application", {{"app.mainjar", {"a.jar\r"}}}},
          {"JavaOptions", {{"java-options", {"-X\r"}}}}}},
        {"byte-order mark hides the first header",
         "\xEF\xBB\xBF[Application]\napp.mainjar=a.jar\n[JavaOptions]\njava-options=-X\n",
         {{"JavaOptions", {{"java-options", {"-X"}}}}}},
        {"no line feed after the last line",
         "[Application]\napp.mainjar=a.jar",
         {{"Application", {{"app.mainjar", {"a.jar"}}}}}},
        {"two values in file order",
         "[JavaOptions]\njava-options=-Xb\njava-options=-Xa\n",
         {{"JavaOptions", {{"java-options", {"-Xb", "-Xa"}}}}}},
        {"repeated block replaces, not merges",
         "[Application]\napp.mainjar=a.jar\napp.classpath=c.jar\n"
         "[JavaOptions]\njava-options=1\n"
         "[Application]\napp.mainjar=b.jar\n"
         "[JavaOptions]\njava-options=2\n",
         {{"Application", {{"app.mainjar", {"b.jar"}}}},
          {"JavaOptions", {{"java-options", {"2"}}}}}},
        {"repeated block without known properties keeps the earlier one",
         "[JavaOptions]\njava-options=1\n[JavaOptions]\nfoo=bar\n; nothing\n",
         {{"JavaOptions", {{"java-options", {"1"}}}}}},
        {"unknown section ends a block",
         "[Application]\napp.mainjar=a\n[Extra]\napp.mainjar=b\napp.splash=s\n",
         {{"Application", {{"app.mainjar", {"a"}}}}}},
        {"NUL bytes are kept in values and make names unknown",
         "[Application]\napp.mainjar=a\0b\napp.splash\0=s\n[ArgOptions\0]\narguments=x\n"s,
         {{"Application", {{"app.mainjar", {"a\0b"s}}}}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case loads a file of its own, so no block from an earlier case can show up.
        // Comparing the whole dump also catches properties that should have been dropped, not just
        // missing ones.
        EXPECT_EQ(c.expected, dump(loadText(c.bytes)));
    }
}

TEST(CfgFileLoad, ReportsFailuresWithExactMessages) {
    TempDir dir;
    // The blank line and the comment count, so the header without ']' is reported at 3.
    writeFile(dir / "bad.cfg", "\n; comment\n[Application\napp.mainjar=a.jar\n");
    // A good block before the broken header does not rescue the load: the call throws and returns
    // no partial configuration.
    writeFile(dir / "late.cfg", "[Application]\napp.mainjar=a\n[JavaOptions\n");
    // A directory can be opened for reading but not read, so this path reaches the read error,
    // EISDIR, instead of the open error that the missing file gives.
    testing_support::makeDirs(dir / "dir.cfg");
    struct Case {
        std::string path;
        std::string expected;
    };
    // The system's part of the message comes from strerror here as well, so the test does not
    // depend on its wording. The parse error quotes the path in brackets, the two file errors in
    // quotation marks.
    const Case cases[] = {
        {dir / "bad.cfg",
         "Error parsing [" + (dir / "bad.cfg") + "] file at 3: Missing ']' character"},
        {dir / "late.cfg",
         "Error parsing [" + (dir / "late.cfg") + "] file at 3: Missing ']' character"},
        {dir / "missing.cfg",
         "Error opening \"" + (dir / "missing.cfg") + "\" file: " + std::strerror(ENOENT)},
        {dir / "dir.cfg", "Failed to read \"" + (dir / "dir.cfg") +
                              "\" file up to the end: " + std::strerror(EISDIR)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        // All four cases must report load as the throwing function, the parse errors included.
        EXPECT_EQ(c.expected, launcherError([&] { CfgFile::load(c.path); }, "load"));
    }
}

TEST(CfgFileModel, GetPropertiesOfAbsentSectionIsEmpty) {
    // The JavaOptions block has a header but no known property, so nothing is stored for it and it
    // must look the same as ArgOptions, which the file does not mention.
    const CfgFile cfg = loadText("[Application]\napp.mainjar=a\n[JavaOptions]\nfoo=bar\n");
    // Asking for an absent section gives an empty map, not an error, so callers can look up a
    // property without checking for the section first.
    EXPECT_TRUE(cfg.getProperties(SectionName::ArgOptions).empty());
    EXPECT_TRUE(cfg.getProperties(SectionName::JavaOptions).empty());
    EXPECT_EQ(1u, cfg.getProperties(SectionName::Application).count(PropertyName::mainjar));
    EXPECT_EQ(0u, cfg.getProperties(SectionName::Application).count(PropertyName::splash));
}

TEST(CfgFileModel, IdsCompareByText) {
    // A local array has its own address, so equality with PropertyName::mainjar can't come from
    // comparing pointers.
    const char text[] = "app.mainjar"; // same text, another pointer
    const CfgFile::Id<CfgFile::PropertyNameTag> copy(text);
    EXPECT_TRUE(copy == PropertyName::mainjar);
    EXPECT_FALSE(copy != PropertyName::mainjar);
    const CfgFile cfg = loadText("[Application]\napp.mainjar=a\n");
    // The map lookup goes through the ordering rather than through ==, so this checks that both
    // agree on what the same id is.
    EXPECT_EQ(1u, cfg.getProperties(SectionName::Application).count(copy));

    // Byte order with unsigned bytes; a prefix sorts first.
    const CfgFile::Id<CfgFile::PropertyNameTag> high("\xC3\xA9"), low("z"), prefix("app");
    // The byte C3 is 195 unsigned and sorts after 'z', which is 122. Compared as signed char it
    // would be -61 and sort first, so the order would depend on the platform's char type.
    EXPECT_TRUE(low < high);
    EXPECT_FALSE(high < low);
    EXPECT_TRUE(prefix < PropertyName::mainjar);
    EXPECT_EQ("app.mainjar", PropertyName::mainjar.name());
}

TEST(CfgFileModel, SetPropertyValueReplacesOnlyThatProperty) {
    // Three class path values make the difference between replacing and appending visible: after
    // the call just "z" may be left, while app.mainjar in the same section and the JavaOptions
    // section stay as loaded.
    CfgFile cfg = loadText("[Application]\napp.classpath=a\napp.classpath=b\napp.classpath=c\n"
                           "app.mainjar=m\n[JavaOptions]\njava-options=-X\n");
    // Each call returns the object it was called on, so the chain changes cfg itself. ArgOptions
    // and AppCDSJavaOptions do not exist yet and are created by the calls.
    CfgFile& same =
        cfg.setPropertyValue(SectionName::Application, PropertyName::classpath, {"z"})
            .setPropertyValue(SectionName::ArgOptions, PropertyName::arguments, {"1", "2"})
            .setPropertyValue(SectionName::AppCDSJavaOptions, PropertyName::javaOptions, {});
    EXPECT_EQ(&cfg, &same);
    // Setting an empty list does not remove the property: AppCDSJavaOptions is expected with
    // java-options present and no values.
    const Dump expected = {
        {"Application", {{"app.classpath", {"z"}}, {"app.mainjar", {"m"}}}},
        {"JavaOptions", {{"java-options", {"-X"}}}},
        {"ArgOptions", {{"arguments", {"1", "2"}}}},
        {"AppCDSJavaOptions", {{"java-options", {}}}},
    };
    EXPECT_EQ(expected, dump(cfg));
}

TEST(CfgFileModel, CopiesAreIndependent) {
    CfgFile original = loadText("[Application]\napp.mainjar=a\n");
    CfgFile copy(original);
    // Changes the copy and then looks at the original; value lists shared between the two would
    // make the original show "b".
    copy.setPropertyValue(SectionName::Application, PropertyName::mainjar, {"b"});
    EXPECT_EQ((Dump{{"Application", {{"app.mainjar", {"a"}}}}}), dump(original));
}

TEST(CfgFileModel, AsStringAndAsPathList) {
    struct Case {
        Values values;
        std::string string;
        std::string pathList;
    };
    // asString takes the last value, so a later line in the file overrides an earlier one, and
    // asPathList joins all of them with ':'. Empty values keep their place: "", "x", "" gives
    // ":x:", and its string is the last, empty value.
    const Case cases[] = {
        {{"a", "b"}, "b", "a:b"},
        {{"a"}, "a", "a"},
        {{"", "x", ""}, "", ":x:"},
        {{}, "", ""}, // never produced by the parser; documented as ""
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.values));
        // Builds the map entry by hand, because both functions take a whole entry and the empty
        // list can't be had from a loaded file.
        const CfgFile::PropertyMap::value_type property(PropertyName::classpath, c.values);
        EXPECT_EQ(c.string, CfgFile::asString(property));
        EXPECT_EQ(c.pathList, CfgFile::asPathList(property));
    }
}

TEST(CfgFileExpandMacros, ExpandsUntilAPassChangesNothing) {
    const CfgFile::MacroMap bundle = bundleMacros("/A.app");
    struct Case {
        const char* name;
        std::string value;
        CfgFile::MacroMap macros;
        std::string expected;
    };
    // Macros are applied one after another within a pass, and passes repeat until one leaves the
    // text as it found it. "$ROOTDIR/x" becomes "$APPDIR/../x" in the first pass, after $APPDIR
    // had its turn, then "/a/../x" in the second; the third changes nothing. With $A and $B naming
    // each other, "$B" turns into "$A" in the first pass; the second goes to "$B" and back to
    // "$A", which counts as unchanged and ends the loop. An empty macro name is ignored, as it
    // would match everywhere.
    const Case cases[] = {
        {"empty macro map", "$APPDIR/x", {}, "$APPDIR/x"},
        {"no macro name", "/opt/lib:-Dx=y", bundle, "/opt/lib:-Dx=y"},
        {"the launcher's macros", "$APPDIR/lib:$ROOTDIR/x", bundle,
         "/A.app/Contents/app/lib:/A.app/x"},
        {"every occurrence, no delimiter needed", "$BINDIR$BINDIRX", bundle,
         "/A.app/Contents/MacOS/A.app/Contents/MacOSX"},
        {"case-sensitive", "$appdir/$AppDir", bundle, "$appdir/$AppDir"},
        {"later macro in the same pass",
         "$BINDIR/x",
         {{"$BINDIR", "$ROOTDIR/bin"}, {"$ROOTDIR", "/r"}},
         "/r/bin/x"},
        {"earlier macro in the next pass",
         "$ROOTDIR/x",
         {{"$APPDIR", "/a"}, {"$ROOTDIR", "$APPDIR/.."}},
         "/a/../x"},
        {"three levels across passes",
         "$C",
         {{"$A", "/a"}, {"$B", "$A/b"}, {"$C", "$B/c"}},
         "/a/b/c"},
        {"replacement equal to its name", "$APPDIR/x", {{"$APPDIR", "$APPDIR"}}, "$APPDIR/x"},
        {"names that turn into each other within a pass", "$B", {{"$A", "$B"}, {"$B", "$A"}}, "$A"},
        {"empty macro name", "a/b", {{"", "X"}}, "a/b"},
        {"empty replacement", "$APPDIR/x", {{"$APPDIR", ""}}, "/x"},
        // Names that form only as text around them is removed: one pass per level, more than
        // any limit derived from the number of macros would allow.
        {"names formed by removal", "$$$$$AAAAA/x", {{"$A", ""}}, "/x"},
        {"NUL bytes", "\0$APPDIR\0"s, {{"$APPDIR", "a\0b"s}}, "\0a\0b\0"s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.expected, expandOne(c.value, c.macros));
    }
}

TEST(CfgFileExpandMacros, ExpandsEveryValueAndKeepsTheOriginal) {
    const CfgFile original = loadText("[Application]\napp.mainjar=$APPDIR/m.jar\n"
                                      "app.classpath=$APPDIR/a.jar\napp.classpath=$ROOTDIR/b\n"
                                      "[JavaOptions]\njava-options=-Dp=$BINDIR\n");
    // Expansion returns a new configuration and leaves its source alone, so the dumps below must
    // differ: one with paths, the other with the macro names still in place. The second class path
    // value shows that lists are expanded beyond their first entry.
    const CfgFile expanded = original.expandMacros(bundleMacros("/A.app"));
    EXPECT_EQ((Dump{{"Application",
                     {{"app.mainjar", {"/A.app/Contents/app/m.jar"}},
                      {"app.classpath", {"/A.app/Contents/app/a.jar", "/A.app/b"}}}},
                    {"JavaOptions", {{"java-options", {"-Dp=/A.app/Contents/MacOS"}}}}}),
              dump(expanded));
    EXPECT_EQ((Dump{{"Application",
                     {{"app.mainjar", {"$APPDIR/m.jar"}},
                      {"app.classpath", {"$APPDIR/a.jar", "$ROOTDIR/b"}}}},
                    {"JavaOptions", {{"java-options", {"-Dp=$BINDIR"}}}}}),
              dump(original));
}

// A bundle below a directory whose name holds a macro name makes that macro's replacement
// contain the macro: expansion must stop with an error at once instead of growing forever.
TEST(CfgFileExpandMacros, RunawayExpansionFails) {
    struct Case {
        const char* name;
        std::string value;
        CfgFile::MacroMap macros;
        std::string expected;
    };
    const Case cases[] = {
        {"directory named after a macro", "$APPDIR/main.jar", bundleMacros("/t/$APPDIR/A.app"),
         "Failed to expand macros in \"$APPDIR/main.jar\": \"$APPDIR\" reappears in its own "
         "expansion"},
        {"macro inside a directory name", "-Dx=$BINDIR/x", bundleMacros("/t/my$BINDIRs/A.app"),
         "Failed to expand macros in \"-Dx=$BINDIR/x\": \"$BINDIR\" reappears in its own "
         "expansion"},
        {"macro among name letters", "$BINDIR", bundleMacros("/t/DIR$BINDIR/A.app"),
         "Failed to expand macros in \"$BINDIR\": \"DIR$BINDIR\" reappears in its own "
         "expansion"},
        {"doubling through another macro", "$APPDIR", bundleMacros("/$ROOTDIR$ROOTDIR"),
         "Failed to expand macros in \"$APPDIR\": \"$ROOTDIR$ROOTDIR\" reappears in its own "
         "expansion"},
        {"two macros naming each other",
         "$A",
         {{"$A", "/x/$B"}, {"$B", "$A/y"}},
         "Failed to expand macros in \"$A\": \"$A\" reappears in its own expansion"},
        // No byte outside the macro names to tell the pieces apart: the work limit stops these
        // (the pass counts follow from the limit).
        {"growth without separators",
         "$A",
         {{"$A", "$A$A"}},
         "Failed to expand macros in \"$A\": still changing after 20 passes"},
        {"linear growth without separators",
         "$A",
         {{"$A", "A$A"}},
         "Failed to expand macros in \"$A\": still changing after 2883 passes"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The two pass counts differ because the text grows at different speeds. Doubling gives
        // 2,097,152 bytes after 20 passes, and the lengths after each pass add up to 4,194,300.
        // Adding one byte per pass gives 2,885 bytes after 2883 passes, with a sum of 4,163,052. A
        // change to the work limit, or to how the work is counted, changes these expected
        // messages.
        EXPECT_EQ(c.expected, launcherError([&] { expandOne(c.value, c.macros); }, "expand"));
    }
}
