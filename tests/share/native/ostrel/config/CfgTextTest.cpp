/*
 * Checks that JVM options inserted into a configuration text land in the [JavaOptions] block that
 * counts, ahead of the options already there. One table gives the input, the exact edited text and
 * the options expected from it. The loop edits each input with insertJavaOptions and passes the
 * result to javaOptionsOf, which loads it from a temporary file with CfgFile. The first comparison
 * fixes the layout of the text, the second what a launcher would get from it.
 */
#include "config/CfgText.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "CfgFile.h"
#include "TestSupport.h"

using Strings = std::vector<std::string>;

namespace {

/// The java-options that the launcher's own parser reads from text.
Strings javaOptionsOf(const std::string& text) {
    testing_support::TempDir tmp;
    testing_support::writeFile(tmp / "a.cfg", text);
    const CfgFile cfg = CfgFile::load(tmp / "a.cfg");
    const CfgFile::PropertyMap& options = cfg.getProperties(SectionName::JavaOptions);
    const auto found = options.find(PropertyName::javaOptions);
    // A file without java-options in the section leaves find at end(), which must not be
    // dereferenced; the result is then an empty list.
    return found == options.end() ? Strings() : found->second;
}

TEST(CfgTextTest, InsertedOptionsComeBeforeTheApplicationsOwnInTheBlockTheLauncherReads) {
    const struct {
        const char* name;
        std::string text;
        std::string edited;
        Strings read;
    } cases[] = {
        {"no block: a new one at the end",
         "[Application]\napp.mainclass=A\n",
         "[Application]\napp.mainclass=A\n\n[JavaOptions]\njava-options=-Xa\njava-options=-Xb\n",
         {"-Xa", "-Xb"}},
        {"no line break at the end",
         "[Application]\napp.mainclass=A",
         "[Application]\napp.mainclass=A\n\n[JavaOptions]\njava-options=-Xa\njava-options=-Xb\n",
         {"-Xa", "-Xb"}},
        {"one block, followed by another section",
         "[JavaOptions]\njava-options=-Xmx1g\n[ArgOptions]\narguments=x\n",
         "[JavaOptions]\njava-options=-Xa\njava-options=-Xb\njava-options=-Xmx1g\n"
         "[ArgOptions]\narguments=x\n",
         {"-Xa", "-Xb", "-Xmx1g"}},
        {"a later block replaces an earlier one: the later gets them",
         "[JavaOptions]\njava-options=-Xold\n[JavaOptions]\njava-options=-Xnew\n",
         "[JavaOptions]\njava-options=-Xold\n[JavaOptions]\njava-options=-Xa\n"
         "java-options=-Xb\njava-options=-Xnew\n",
         {"-Xa", "-Xb", "-Xnew"}},
        {"a later block with comments and unknown names only counts for nothing",
         "[JavaOptions]\njava-options=-Xold\n[JavaOptions]\n; note\nunknown=1\n",
         "[JavaOptions]\njava-options=-Xa\njava-options=-Xb\njava-options=-Xold\n"
         "[JavaOptions]\n; note\nunknown=1\n",
         {"-Xa", "-Xb", "-Xold"}},
        {"an empty block only: a new one",
         "[JavaOptions]\n",
         "[JavaOptions]\n\n[JavaOptions]\njava-options=-Xa\njava-options=-Xb\n",
         {"-Xa", "-Xb"}},
        {"a header with text after it is still the section",
         "[JavaOptions] ; the JVM's\njava-options=-Xmx1g",
         "[JavaOptions] ; the JVM's\njava-options=-Xa\njava-options=-Xb\njava-options=-Xmx1g",
         {"-Xa", "-Xb", "-Xmx1g"}},
    };
    for (const auto& c : cases) {
        // Both options keep their order: a block with -Xmx1g reads back as -Xa, -Xb, -Xmx1g. For a
        // setting such as -Xmx the JVM takes the last one given, so the application's own still
        // prevails over an inserted one.
        const std::string edited = tool::cfgText::insertJavaOptions(c.text, {"-Xa", "-Xb"});
        EXPECT_EQ(c.edited, edited) << c.name;
        EXPECT_EQ(c.read, javaOptionsOf(edited)) << c.name;
    }
}

} // namespace
