/*
 * Checks how path strings are taken apart, joined and rewritten. Each table test lists inputs with
 * their expected results and hands one FileUtils function to checkTable, whose overload follows
 * from the row type. Both '/' and '\' count as separators in the inputs, even mixed in one path.
 * The tests share no state, so they can run in any order.
 */
#include "FileUtils.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <string>

namespace {

struct OneArgCase {
    std::string input;
    std::string expected;
};

// Taking the array by reference lets the compiler deduce N, so a row can be added without touching
// a count. A failed row does not stop the loop, and the trace names its input.
template <class Function, std::size_t N>
void checkTable(Function function, const OneArgCase (&cases)[N]) {
    for (const auto& c : cases) {
        SCOPED_TRACE("input \"" + c.input + "\"");
        EXPECT_EQ(c.expected, function(c.input));
    }
}

struct TwoArgCase {
    std::string first;
    std::string second;
    std::string expected;
};

template <class Function, std::size_t N>
void checkTable(Function function, const TwoArgCase (&cases)[N]) {
    for (const auto& c : cases) {
        SCOPED_TRACE("inputs \"" + c.first + "\", \"" + c.second + "\"");
        EXPECT_EQ(c.expected, function(c.first, c.second));
    }
}

} // namespace

TEST(FileUtilsSeparators, SlashAndBackslashOnly) {
    EXPECT_TRUE(FileUtils::isDirSeparator('/'));
    EXPECT_TRUE(FileUtils::isDirSeparator('\\'));
    EXPECT_FALSE(FileUtils::isDirSeparator(':'));
    EXPECT_FALSE(FileUtils::isDirSeparator('.'));
    EXPECT_FALSE(FileUtils::isDirSeparator('\0'));
    EXPECT_EQ(':', FileUtils::pathSeparator);
}

TEST(FileUtilsDirname, Table) {
    // A trailing "/." does not count as a part of its own: "/a/b/." gives "/a", while "/a/b/"
    // gives "/a/b". A parent that is the root comes out as "", not "/".
    const OneArgCase cases[] = {
        {"/a/b/c", "/a/b"},
        {"/a/b/", "/a/b"},
        {"/a/b//c", "/a/b"},
        {"/a/b/.", "/a"},
        {"a\\b\\c", "a\\b"},
        {"a\\b\\.", "a"},
        {"a/b\\c", "a/b"},
        {"./x", "."},
        {"a/..", "a"},
        {"/a", ""},
        {"//a", ""},
        {"/", ""},
        {"a", ""},
        {"a/.", ""},
        {"/.", ""},
        {".", ""},
        {"", ""},
    };
    checkTable(FileUtils::dirname, cases);
}

TEST(FileUtilsBasename, Table) {
    const OneArgCase cases[] = {
        {"/a/b/c", "c"}, {"/a/b/", ""}, {"a\\b", "b"}, {"a\\b/c", "c"},        {"a/b\\c", "c"},
        {"a", "a"},      {"/", ""},     {"", ""},      {"a/b/c/Name", "Name"},
    };
    checkTable(FileUtils::basename, cases);
}

TEST(FileUtilsSuffix, Table) {
    // Only the last part of the path matters, so "a.b/c" has no suffix. A lone "." is its own
    // suffix, but ".." has none.
    const OneArgCase cases[] = {
        {"a/b.txt", ".txt"},
        {"archive.tar.gz", ".gz"},
        {"a/.profile", ".profile"},
        {".profile", ".profile"},
        {"name.", "."},
        {"a/.", "."},
        {"a..b", ".b"},
        {"a.b/c", ""},
        {"a.b\\c", ""},
        {"noext", ""},
        {"..", ""},
        {"a/..", ""},
        {"a\\..", ""},
        {"", ""},
    };
    checkTable(FileUtils::suffix, cases);
}

TEST(FileUtilsCombinePath, Table) {
    // An empty side leaves the other one unchanged, "//b" included. Otherwise the separators at
    // the seam are reduced, though not always to one: "/a//" and "//b" give "/a//b".
    const TwoArgCase cases[] = {
        {"/a", "b", "/a/b"},
        {"/a/", "/b", "/a/b"},
        {"/a//", "//b", "/a//b"},
        {"/", "b", "/b"},
        {"a\\b", "c", "a\\b/c"},
        {"a\\", "b", "a/b"},
        {"a", "\\b", "a/b"},
        {"", "b", "b"},
        {"", "//b", "//b"},
        {"a/", "", "a/"},
        {"", "", ""},
    };
    checkTable(FileUtils::combinePath, cases);
}

TEST(FileUtilsRemoveTrailingSlash, Table) {
    const OneArgCase cases[] = {
        {"a/b/", "a/b"}, {"a/b///", "a/b"}, {"a/b\\/\\", "a/b"}, {"/", ""},
        {"\\\\", ""},    {"/a", "/a"},      {"a", "a"},          {"", ""},
    };
    checkTable(FileUtils::removeTrailingSlash, cases);
}

TEST(FileUtilsNormalizePath, Table) {
    const OneArgCase cases[] = {
        {"a\\b\\c", "a/b/c"},
        {"\\\\a\\\\b", "//a//b"},
        {"a\\.\\..\\b/", "a/./../b/"},
        {"a/b", "a/b"},
        {"", ""},
    };
    checkTable(FileUtils::normalizePath, cases);
}

TEST(FileUtilsReplaceSuffix, Table) {
    // Where there is no suffix the new one is appended, so "a/.." becomes "a/...x". No dot is
    // supplied: "name" and "cfg" give "namecfg".
    const TwoArgCase cases[] = {
        {"a/b.txt", ".cfg", "a/b.cfg"}, {"a/b", ".cfg", "a/b.cfg"}, {"a.d/b", ".cfg", "a.d/b.cfg"},
        {"a/b.txt", "", "a/b"},         {"a/..", ".x", "a/...x"},   {"a/.profile", ".x", "a/.x"},
        {"name", "cfg", "namecfg"},     {"", ".cfg", ".cfg"},
    };
    checkTable(FileUtils::replaceSuffix, cases);
}
