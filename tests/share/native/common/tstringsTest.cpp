/*
 * Checks the string helpers: building text with tstrings::any, joining, replacing, trimming,
 * splitting, lower-casing, comparing and printf-style formatting. Most tests loop over a table of
 * inputs and expected results, with a trace that names the failing row. The tables lean on the
 * edges: empty strings, overlapping matches, embedded zero bytes and enum values without a name.
 * The formatting tests at the end look at lengths around the buffer's growth steps and at the two
 * errors that must throw. The tests share no state.
 */
#include "tstrings.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using Strings = std::vector<std::string>;

// Puts each element in quotes so that empty ones stay visible in a failure message: two elements,
// "a" and an empty one, print as {"a", ""}.
std::string show(const Strings& values) {
    std::string result = "{";
    for (std::size_t i = 0; i < values.size(); ++i) {
        result += (i ? ", \"" : "\"") + values[i] + "\"";
    }
    return result + "}";
}

} // namespace

TEST(tstringsAny, AppendsInStreamFormat) {
    tstrings::any msg;
    msg << "Need " << 42 << " bytes for JvmlLauncherData buffer";
    EXPECT_EQ("Need 42 bytes for JvmlLauncherData buffer", msg.text());
}

// A standard string stream built from a text starts writing at its beginning by default, so ":"
// after "prefix" would give ":refix". The helper must start at the end instead.
TEST(tstringsAny, StartsFromGivenTextAndKeepsAppending) {
    EXPECT_EQ("", tstrings::any().text());
    EXPECT_EQ("abc", (tstrings::any(std::string("ab")) << "c").text());
    EXPECT_EQ("ab-7", (tstrings::any("ab") << -7).text());
    // The initial text must not be overwritten by later appends.
    EXPECT_EQ("prefix:tail", (tstrings::any("prefix") << ":" << std::string("tail")).text());
}

TEST(tstringsAny, WritesNumbersAndPointersAsTheStandardStreamDoes) {
    int value = 0;
    const void* pointer = &value;
    // The largest 64-bit value, so this expects a std::size_t of 64 bits.
    const std::size_t size = 18446744073709551615u;
    std::ostringstream expected;
    // The smallest int is written as a subtraction because 2147483648 does not fit an int. Minus
    // binds tighter than "<<", so it is streamed as one number.
    expected << pointer << "|" << size << "|" << -2147483647 - 1;

    tstrings::any msg;
    msg << pointer << "|" << size << "|" << -2147483647 - 1;
    EXPECT_EQ(expected.str(), msg.text());
    // text() reads without consuming.
    EXPECT_EQ(expected.str(), msg.text());
}

TEST(tstringsJoin, PutsTheDelimiterBetweenEachTwoElements) {
    // The delimiter depends on the position, not on the content: two empty strings still give ":",
    // while a single element gets none.
    const struct {
        Strings values;
        std::string delimiter;
        std::string expected;
    } cases[] = {
        {{}, ":", ""},
        {{"a"}, ":", "a"},
        {{"a", "b", "c"}, ":", "a:b:c"},
        {{"a", "", "b"}, ":", "a::b"},
        {{"", ""}, ":", ":"},
        {{"a", "b"}, ", ", "a, b"},
        {{"a", "b"}, "", "ab"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(show(c.values) + " with \"" + c.delimiter + "\"");
        EXPECT_EQ(c.expected, tstrings::join(c.values.begin(), c.values.end(), c.delimiter));
    }
}

TEST(tstringsJoin, GlobalJoinUsesOneCharacter) {
    EXPECT_EQ("", join(Strings{}, ':'));
    // The empty third element stays, which leaves two colons in a row.
    EXPECT_EQ("/a:/b::/c", join(Strings{"/a", "/b", "", "/c"}, ':'));
}

TEST(tstringsReplace, ReplacesEveryOccurrenceLeftToRightWithoutRescanning) {
    // The search goes on behind each inserted text. Replacing "a" by "aa" in "aaa" therefore gives
    // six letters and ends, and "aaa" with "aa" to "b" gives "ba". An empty search string changes
    // nothing.
    const struct {
        std::string str;
        std::string search;
        std::string replacement;
        std::string expected;
    } cases[] = {
        {"abc", "", "x", "abc"},
        {"", "a", "x", ""},
        {"$APPDIR/a:$APPDIR/b", "$APPDIR", "/opt/app", "/opt/app/a:/opt/app/b"},
        {"aaa", "a", "aa", "aaaaaa"},
        {"aaaa", "aa", "b", "bb"},
        {"aaa", "aa", "b", "ba"},
        {"abcabc", "abc", "", ""},
        {"abc", "abcd", "x", "abc"},
        {"xyz", "y", "y", "xyz"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("\"" + c.str + "\" / \"" + c.search + "\" -> \"" + c.replacement + "\"");
        EXPECT_EQ(c.expected, tstrings::replace(c.str, c.search, c.replacement));
    }
}

TEST(tstringsTrim, StripsBytesOfTheSetAtBothEnds) {
    // The second text is a set of characters, not a word: "yx" strips "xyaxy" down to "a".
    // Characters of the set between others stay. The last row passes lengths, because a plain
    // literal would end at its first zero byte.
    const struct {
        std::string str;
        std::string chars;
        std::string expected;
    } cases[] = {
        {" \t a \t b\t ", " \t", "a \t b"},
        {"   ", " \t", ""},
        {"", " ", ""},
        {"  a  ", "", "  a  "},
        {"xyaxy", "yx", "a"},
        {"abc", "x", "abc"},
        {std::string("\0a\0", 3), std::string("\0", 1), "a"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("\"" + c.str + "\" set \"" + c.chars + "\"");
        EXPECT_EQ(c.expected, tstrings::trim(c.str, c.chars));
    }
}

TEST(tstringsSplit, CutsAtEachOccurrenceAndAppends) {
    // n delimiters give n + 1 tokens, so "," alone yields two empty ones, but an empty input
    // yields none. An empty delimiter yields none either, even for "a,b". Matches do not overlap:
    // "aaa" at "aa" gives "" and "a".
    const struct {
        std::string str;
        std::string delimiter;
        Strings allTokens;
        Strings nonEmptyTokens;
    } cases[] = {
        {"a,b,,c", ",", {"a", "b", "", "c"}, {"a", "b", "c"}},
        {",a,", ",", {"", "a", ""}, {"a"}},
        {"x,y", ",", {"x", "y"}, {"x", "y"}},
        {"abc", ",", {"abc"}, {"abc"}},
        {",", ",", {"", ""}, {}},
        {"", ",", {}, {}},
        {"a,b", "", {}, {}},
        {"a::b:c", "::", {"a", "b:c"}, {"a", "b:c"}},
        {"aaa", "aa", {"", "a"}, {"a"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("\"" + c.str + "\" at \"" + c.delimiter + "\"");
        Strings all;
        tstrings::split(all, c.str, c.delimiter, tstrings::AllTokens);
        EXPECT_EQ(c.allTokens, all) << show(all);
        Strings nonEmpty;
        tstrings::split(nonEmpty, c.str, c.delimiter, tstrings::SkipEmptyTokens);
        EXPECT_EQ(c.nonEmptyTokens, nonEmpty) << show(nonEmpty);
        // Any value other than AllTokens skips empty tokens.
        Strings other;
        tstrings::split(other, c.str, c.delimiter, static_cast<tstrings::SplitType>(7));
        EXPECT_EQ(c.nonEmptyTokens, other) << show(other);
    }
}

TEST(tstringsSplit, KeepsWhatTheOutputAlreadyHolds) {
    Strings out{"old"};
    tstrings::split(out, "a,,b", ",", tstrings::AllTokens);
    EXPECT_EQ((Strings{"old", "a", "", "b"}), out);
    // An empty input adds nothing, not even an empty token, and does not clear the list.
    tstrings::split(out, "", ",", tstrings::AllTokens);
    EXPECT_EQ((Strings{"old", "a", "", "b"}), out);
}

TEST(tstringsToLower, FoldsOnlyAsciiLetters) {
    // The characters '@', '[', '`' and '{' lie directly beside the ASCII letter ranges, so a range
    // check that is off by one would change one of them.
    EXPECT_EQ("abc-xyz_09@[`{", tstrings::toLower("ABC-xYz_09@[`{"));
    // Bytes from 0x80 upwards must pass through unchanged, so that multi-byte characters are not
    // damaged.
    const std::string high = "\xC3\x84\xD0\x96\xFF\x80";
    EXPECT_EQ(high, tstrings::toLower(high));
    EXPECT_EQ(std::string("a\0b", 3), tstrings::toLower(std::string("A\0B", 3)));
}

TEST(tstringsCompare, EqualsStartsWithAndEndsWith) {
    const auto sensitive = tstrings::CaseSensitive;
    const auto ignore = tstrings::IgnoreCase;
    // Only IgnoreCase folds; every other value compares exactly.
    const auto other = static_cast<tstrings::CompareType>(2);
    // The rows with "a\0b" and "a\0c" differ only behind a zero byte, so a comparison of C strings
    // would wrongly find them equal. A prefix or suffix longer than the text never matches, and an
    // empty one always does.
    const struct {
        const char* op;
        std::string a;
        std::string b;
        tstrings::CompareType type;
        bool expected;
    } cases[] = {
        {"equals", "ABC", "abc", sensitive, false},
        {"equals", "ABC", "abc", ignore, true},
        {"equals", "ABC", "abc", other, false},
        {"equals", "abc", "abc", sensitive, true},
        {"equals", "abc", "abcd", ignore, false},
        {"equals", "", "", sensitive, true},
        {"equals", "\xC3\x84", "\xC3\xA4", ignore, false},
        {"equals", std::string("a\0b", 3), std::string("a\0c", 3), sensitive, false},
        {"startsWith", "-psn_0_1234", "-psn_", sensitive, true},
        {"startsWith", "-psn", "-psn_", sensitive, false},
        {"startsWith", "", "-psn_", sensitive, false},
        {"startsWith", "-PSN_1", "-psn_", sensitive, false},
        {"startsWith", "-PSN_1", "-psn_", ignore, true},
        {"startsWith", "anything", "", sensitive, true},
        {"startsWith", "", "", sensitive, true},
        {"endsWith", "/a/b/.", "/.", sensitive, true},
        {"endsWith", "/a/b/", "/.", sensitive, false},
        {"endsWith", "a.", "/.", sensitive, false},
        {"endsWith", ".", "/.", sensitive, false},
        {"endsWith", "NAME.CFG", ".cfg", sensitive, false},
        {"endsWith", "NAME.CFG", ".cfg", ignore, true},
        {"endsWith", "NAME.CFG", ".cfg", other, false},
        {"endsWith", "anything", "", sensitive, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.op) + "(\"" + c.a + "\", \"" + c.b + "\", " +
                     std::to_string(c.type) + ")");
        const std::string op = c.op;
        bool actual = false;
        // Any name other than the first two runs endsWith, so rows for a further function need a
        // branch of their own.
        if (op == "equals") {
            actual = tstrings::equals(c.a, c.b, c.type);
        } else if (op == "startsWith") {
            actual = tstrings::startsWith(c.a, c.b, c.type);
        } else {
            actual = tstrings::endsWith(c.a, c.b, c.type);
        }
        EXPECT_EQ(c.expected, actual);
    }
}

TEST(tstringsUnsafeFormat, FormatsLikePrintf) {
    EXPECT_EQ("", tstrings::unsafe_format("%s", ""));
    // The arguments must match the format in type, as -1L does for %ld, because a variadic call
    // does not convert them to what the format asks for. "%%" prints one percent sign.
    EXPECT_EQ("x=42 y=-1 s=abc 1.50%",
              tstrings::unsafe_format("x=%d y=%ld s=%s %.2f%%", 42, -1L, "abc", 1.5));
}

TEST(tstringsUnsafeFormat, ReturnsTheWholeTextWhateverItsLength) {
    // Around the initial buffer size, its steps, and far beyond.
    const std::size_t lengths[] = {254, 255, 256, 257, 511, 512, 513, 100000};
    for (const std::size_t length : lengths) {
        SCOPED_TRACE(length);
        std::string expected;
        for (std::size_t i = 0; i < length; ++i) {
            // Cycling through the alphabet makes lost or shifted characters show, which one
            // repeated letter would hide.
            expected += static_cast<char>('a' + i % 26);
        }
        // Two arguments, so that a retry that did not start from the first one shows.
        const std::string head = expected.substr(0, length / 2);
        const std::string tail = expected.substr(length / 2);
        // Formatting again after a buffer that was too small needs a fresh argument list, as the
        // first pass has used up the old one.
        const std::string actual = tstrings::unsafe_format("%s%s", head.c_str(), tail.c_str());
        EXPECT_EQ(length, actual.size());
        EXPECT_EQ(expected, actual);
    }
}

TEST(tstringsUnsafeFormat, NullFormatThrows) {
    // volatile: the compiler must not see the null at the call.
    const char* volatile format = nullptr;
    // Reaching FAIL means that the null was accepted. It records the failure and returns, so the
    // handler below sees only real exceptions.
    try {
        tstrings::unsafe_format(format, 1);
        FAIL() << "no exception";
    } catch (const std::invalid_argument& e) {
        EXPECT_STREQ("Destination buffer can't be NULL", e.what());
    }
}

TEST(tstringsUnsafeFormat, EncodingErrorThrowsInsteadOfLooping) {
    // U+0100 has no representation in the C locale, so the C library reports an error.
    try {
        // "%ls" converts wide characters by the current locale, which is "C" until a program calls
        // setlocale. The failure is a negative return value, and treating that as "buffer too
        // small" would retry without end.
        tstrings::unsafe_format("%ls", L"\u0100");
        FAIL() << "no exception";
    } catch (const std::invalid_argument& e) {
        EXPECT_STREQ("Invalid format string or argument", e.what());
    }
}
