#include "cli/Json.h"

#include <string>

#include <gtest/gtest.h>

using namespace std::string_literals;

namespace {

TEST(JsonTest, StringsAreEscapedAndAlwaysValidUtf8) {
    // The s suffix makes a std::string of the literal's full length; without it "a\0b" would end
    // at the NUL.
    const struct {
        const char* what;
        std::string text;
        std::string json;
    } cases[] = {
        {"plain", "/a/b c", "\"/a/b c\""},
        {"quote and backslash", "say \"\\\"", "\"say \\\"\\\\\\\"\""},
        {"named control bytes", "\b\f\n\r\t", "\"\\b\\f\\n\\r\\t\""},
        {"other control bytes and DEL", "\x01\x1f\x7f"s, "\"\\u0001\\u001f\\u007f\""},
        {"NUL", "a\0b"s, "\"a\\u0000b\""},
        {"valid UTF-8 of every length", "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80",
         "\"\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80\""},
        {"a stray continuation byte", "a\x80z", "\"a\\ufffdz\""},
        {"a Latin-1 byte", "caf\xE9", "\"caf\\ufffd\""},
        {"a sequence cut short", "\xE2\x82", "\"\\ufffd\\ufffd\""},
        {"an overlong form", "\xC0\xAF", "\"\\ufffd\\ufffd\""},
        {"an encoded surrogate", "\xED\xA0\x80", "\"\\ufffd\\ufffd\\ufffd\""},
        {"beyond U+10FFFF", "\xF4\x90\x80\x80", "\"\\ufffd\\ufffd\\ufffd\\ufffd\""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.json, tool::jsonString(c.text)) << c.what;
    }
}

} // namespace
