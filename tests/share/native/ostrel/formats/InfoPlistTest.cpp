/*
 * Checks an Info.plist in both directions. InfoPlistFile::parse turns XML or binary content into a
 * state, an executable name, a dictionary of keys and an error text, and it reports bad input
 * through these rather than by throwing. InfoPlist::text writes fields out as XML and throws when
 * a value cannot be carried by it. The tests run from single inputs with their exact messages,
 * through nesting and size limits, to text that is written and then read back, once by Python's
 * plistlib and once by parse itself.
 */
#include "formats/InfoPlist.h"

#include <cstdint>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "Plistlib.h"
#include "TestSupport.h"
#include "formats/PropertyList.h"

namespace {

using State = tool::InfoPlistFile::State;

// Two hex digits make one byte, so "62706c" gives "bpl". A digit left over at the end is dropped,
// and std::stoi throws if a pair does not start with a hex digit.
std::string fromHex(const std::string& hex) {
    std::string bytes;
    // Written as i + 1 < size, since size() - 1 would wrap round to a huge number for an empty
    // string.
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2) {
        bytes += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
    }
    return bytes;
}

std::string xml(const std::string& dict) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n<dict>" + dict +
           "</dict>\n</plist>\n";
}

// Sets a handful of fields and leaves the others at their defaults. The name is also what text
// writes as CFBundleExecutable, which is why the tests can compare it with bundleExecutable.
tool::InfoPlist plain(const std::string& name) {
    tool::InfoPlist plist;
    plist.name = name;
    plist.identifier = "app.ostrel.x";
    plist.version = "1.0";
    plist.minimumSystemVersion = "11.0";
    return plist;
}

// Valid property lists, several of which a search for "<key>CFBundleExecutable</key>" misread,
// and ones that are none.
TEST(InfoPlistTest, ReadsCFBundleExecutableOfEveryFormOfPropertyList) {
    // Three outcomes are kept apart. A file can be read and have the key as a string, even an
    // empty one; it can be read and have no such string, as when the key is absent or holds an
    // integer, which leaves the executable unset and is no error; or it can be unparsable, with a
    // message that says why. The last case wraps maximumSize spaces in the XML of a property list,
    // so the whole is over the limit by the length of that wrapping.
    const struct {
        const char* what;
        std::string content;
        State state;
        std::optional<std::string> executable;
        // Compared as a whole, so a change of wording in parse has to be made here too.
        std::string error;
    } cases[] = {
        {"plain", xml("<key>CFBundleExecutable</key>\n\t<string>Hello</string>"), State::Read,
         "Hello", ""},
        {"entities", xml("<key>CFBundleExecutable</key><string>A &amp; B&lt;&gt;&quot;</string>"),
         State::Read, "A & B<>\"", ""},
        {"a character reference", xml("<key>CFBundleExecutable</key><string>T&#112;l</string>"),
         State::Read, "Tpl", ""},
        {"a CDATA section",
         xml("<key>CFBundleExecutable</key><string><![CDATA[R&D <1>]]></string>"), State::Read,
         "R&D <1>", ""},
        {"a commented-out key before the real one",
         xml("<!-- <key>CFBundleExecutable</key><string>Old</string> -->"
             "<key>CFBundleExecutable</key><string>New</string>"),
         State::Read, "New", ""},
        {"the key as a value of another key",
         xml("<key>Note</key><string>CFBundleExecutable</string>"
             "<key>CFBundleExecutable</key><string>Hello</string>"),
         State::Read, "Hello", ""},
        {"empty", xml("<key>CFBundleExecutable</key><string/>"), State::Read, "", ""},
        {"absent", xml("<key>CFBundleName</key><string>Hello</string>"), State::Read, std::nullopt,
         ""},
        {"not a string", xml("<key>CFBundleExecutable</key><integer>1</integer>"), State::Read,
         std::nullopt, ""},
        {"binary",
         // plistlib's {"CFBundleExecutable": "Helo"}.
         fromHex("62706c6973743030d101025f1012434642756e646c6545786563757461626c655448656c6f08"
                 "0b200000000000000101000000000000000300000000000000000000000000000025"),
         State::Read, "Helo", ""},
        {"unclosed", "<plist version=\"1.0\"><dict><key>CFBundleExecutable</key><string>Hello",
         State::Unparsable, std::nullopt,
         "it is neither well-formed XML of a property list nor a binary one"},
        {"an undefined entity", xml("<key>CFBundleExecutable</key><string>&hello;</string>"),
         State::Unparsable, std::nullopt,
         "it is neither well-formed XML of a property list nor a binary one"},
        {"empty file", "", State::Unparsable, std::nullopt, "it is empty"},
        {"an array at the top", "<plist version=\"1.0\"><array/></plist>", State::Unparsable,
         std::nullopt, "its top level is an array, not a dictionary"},
        {"text that is not UTF-8", xml("<key>CFBundleExecutable</key><string>Caf\xe9</string>"),
         State::Unparsable, std::nullopt, "it holds text that is not UTF-8"},
        {"a NUL byte in XML",
         xml(std::string("<key>CFBundleExecutable</key><string>a") + '\0' + "b</string>"),
         State::Unparsable, std::nullopt, "it holds a NUL byte"},
        // The library's string reader aborts the process on such a string (it cuts one of
        // ASCII text short).
        {"a NUL byte in a binary string",
         // plistlib's {"CFBundleExecutable": "\u00e9\0z"}.
         fromHex("62706c6973743030d101025f1012434642756e646c6545786563757461626c656300e90000007a"
                 "080b200000000000000101000000000000000300000000000000000000000000000027"),
         State::Unparsable, std::nullopt, "it holds a NUL byte in a string"},
        // XML 1.0 allows no control character but tab, line feed and carriage return, which
        // the library reads all the same: xmllint and plistlib refuse such a file.
        {"a control character", xml("<key>CFBundleExecutable</key>\n<string>a\x1b</string>"),
         State::Unparsable, std::nullopt,
         "it holds U+001B on line 4, which XML 1.0 does not allow"},
        {"a control character in a comment",
         xml("<!-- \x07 --><key>CFBundleExecutable</key><string>a</string>"), State::Unparsable,
         std::nullopt, "it holds U+0007 on line 3, which XML 1.0 does not allow"},
        {"a control character as a character reference",
         xml("<key>CFBundleExecutable</key><string>a&#x1b;</string>"), State::Unparsable,
         std::nullopt,
         "its string under \"CFBundleExecutable\" holds U+001B, which XML 1.0 does not allow"},
        {"a control character in a key", xml("<key>K&#1;</key><string>a</string>"),
         State::Unparsable, std::nullopt,
         "its key \"K\\x01\" holds U+0001, which XML 1.0 does not allow"},
        {"a tab, a line feed and a carriage return",
         xml("<key>CFBundleExecutable</key><string>a\tb\nc&#13;</string>"), State::Read,
         "a\tb\nc\r", ""},
        {"a truncated binary list", "bplist00\xd1\x01\x02", State::Unparsable, std::nullopt,
         "it is a binary property list that cannot be read"},
        {"too large", xml(std::string(tool::propertyList::maximumSize, ' ')), State::Unparsable,
         std::nullopt, "it is larger than 1 MiB"},
    };
    for (const auto& c : cases) {
        // parse is called outside any try block: bad content has to come back as a state and a
        // message, and an exception would fail the test.
        const tool::InfoPlistFile plist = tool::InfoPlistFile::parse(c.content);
        EXPECT_EQ(c.state, plist.state) << c.what;
        EXPECT_EQ(c.executable, plist.bundleExecutable) << c.what;
        EXPECT_EQ(c.error, plist.error) << c.what;
    }
}

/// A binary property list of arrays nested levels deep, each holding the next, with object
/// references and offsets of three bytes.
std::string nestedBinaryList(std::uint32_t levels) {
    const auto bigEndian = [](std::uint64_t value, int bytes) {
        std::string out;
        // The highest byte goes out first. With three bytes the shifts are 16, 8 and 0, so 18000,
        // which is 0x4650, becomes 00 46 50. The shift has to be signed, or the test for >= 0
        // would never end the loop.
        for (int shift = 8 * (bytes - 1); shift >= 0; shift -= 8) {
            out += static_cast<char>((value >> shift) & 0xff);
        }
        return out;
    };
    std::string list = "bplist00";
    std::string offsets;
    for (std::uint32_t i = 0; i <= levels; ++i) {
        // The offset is taken before the object is added, while the list's size is still the place
        // where that object will start: 8 for the first, right after the header, then 12, 16 and
        // so on.
        offsets += bigEndian(list.size(), 3);
        // The high half of the marker byte says array and the low half gives its length, so 0xa1
        // is followed by one reference and 0xa0 by none.
        list += i == levels ? std::string("\xa0") : "\xa1" + bigEndian(i + 1, 3);
    }
    const std::size_t offsetTable = list.size();
    // The trailer is 32 bytes, which readers look for at the very end: six zero bytes, the width
    // of an offset and of a reference (3 and 3), then the number of objects, the number of the top
    // object (0) and the place of the offset table, in eight bytes each.
    return list + offsets + std::string(6, '\0') + "\x03\x03" + bigEndian(levels + 1, 8) +
           bigEndian(0, 8) + bigEndian(offsetTable, 8);
}

// The library recurses once a level of nesting in freeing what it read, and a file of the
// largest size read nests deep enough to come near the end of an ordinary thread's stack; its
// binary reader takes time that grows with the square of the nesting.
TEST(InfoPlistTest, DeepNestingIsRefusedWithoutOverflowingTheStack) {
    std::string closed = "<plist version=\"1.0\">";
    std::string unclosed = closed;
    // 60000 levels take 15 bytes each with their closing tags, about 900,000 bytes in all. That
    // stays below the size limit, so the refusal has to come from the depth.
    for (int i = 0; i != 60000; ++i) {
        closed += "<array>";
    }
    for (int i = 0; i != 60000; ++i) {
        closed += "</array>";
    }
    closed += "</plist>";
    // The 7 is the length of "<array>". The loop fills the text up to the limit without passing
    // it, which makes close to 150,000 levels in 1 MiB.
    while (unclosed.size() + 7 <= tool::propertyList::maximumSize) {
        unclosed += "<array>";
    }
    // By the size formula 18000 levels make 126,044 bytes, under the 131,072 of 128 KiB, and the
    // 19000 used below make 133,044, over it. The assertion keeps the first on its side of the
    // limit, as otherwise the size message would come instead of the one about nesting.
    const std::string binary = nestedBinaryList(18000);
    ASSERT_LE(binary.size(), tool::propertyList::maximumBinarySize);
    const struct {
        const char* what;
        // A reference, so the large texts are not copied. The list built in place for the last
        // case lives as long as the array, because a temporary bound to a member in braces like
        // these has its life extended.
        const std::string& content;
        std::string error;
    } cases[] = {
        {"XML", closed, "it nests deeper than 64 levels"},
        {"unclosed XML", unclosed,
         "it is neither well-formed XML of a property list nor a binary one"},
        {"binary", binary, "it nests deeper than 64 levels"},
        {"binary, of more than the size read", nestedBinaryList(19000),
         "it is a binary property list larger than 128 KiB"},
    };
    for (const auto& c : cases) {
        const tool::InfoPlistFile plist = tool::InfoPlistFile::parse(c.content);
        EXPECT_EQ(State::Unparsable, plist.state) << c.what;
        EXPECT_EQ(c.error, plist.error) << c.what;
    }
}

TEST(InfoPlistTest, ReadsEveryTypeOfABinaryList) {
    // plistlib's {"CFBundleExecutable": "Hello", "N": -5, "L": [1, "x", True],
    // "Data": b"\0\1", "D": datetime(2020, 1, 2, 3, 4, 5)}.
    const tool::InfoPlistFile plist = tool::InfoPlistFile::parse(
        fromHex("62706c6973743030d50102030405060708090d5f1012434642756e646c6545786563757461626c65"
                "51445444617461514c514e5548656c6c6f3341c1deca92800000420001a30a0b0c100151780913ff"
                "fffffffffffffb0813282a2f3133394245494b4d4e0000000000000101000000000000000e000000"
                "00000000000000000000000057"));
    // Stops here on failure, since comparing the keys of a list that was not read would only bury
    // the error text.
    ASSERT_EQ(State::Read, plist.state) << plist.error;
    tool::PlistValue expected;
    expected.set("CFBundleExecutable", tool::PlistValue::ofString("Hello"));
    tool::PlistValue date;
    date.type = tool::PlistValue::Type::Date;
    // From 2001-01-01 to 2020-01-02 are 6940 days, or 599,616,000 seconds, and 03:04:05 adds
    // 11,045.
    date.real = 599627045; // seconds from 2001 to 2020-01-02 03:04:05
    expected.set("D", date);
    tool::PlistValue data;
    data.type = tool::PlistValue::Type::Data;
    // The length is given because the data starts with a NUL byte, at which a plain C string would
    // end.
    data.text = std::string("\0\1", 2);
    expected.set("Data", data);
    tool::PlistValue one;
    one.type = tool::PlistValue::Type::Integer;
    one.integer = 1;
    expected.set("L", tool::PlistValue::ofArray({one, tool::PlistValue::ofString("x"),
                                                 tool::PlistValue::ofBoolean(true)}));
    // Copied from the integer above to keep its type. A negative number takes the full eight bytes
    // in a binary list, so this also checks that the sign survives.
    tool::PlistValue minusFive = one;
    minusFive.integer = -5;
    expected.set("N", minusFive);
    // On a mismatch the dictionary that was read is printed as XML.
    EXPECT_TRUE(expected == plist.keys) << tool::propertyList::xml(plist.keys);
}

// Used by both the exact-text test and the plistlib test, so a changed field has to be changed in
// the expectations of both. The name holds the five characters that have predefined XML entities.
tool::InfoPlist withEveryEscape() {
    tool::InfoPlist plist;
    plist.name = "A&B <C> \"D\" 'E'";
    plist.identifier = "app.ostrel.A-B";
    plist.version = "1.2";
    plist.minimumSystemVersion = "11.0";
    plist.iconFile = "A&B <C> \"D\" 'E'.icns";
    return plist;
}

// The exact text, for a name with each of the characters that XML text must not hold raw.
TEST(InfoPlistTest, WritesTheNameWithEveryXmlSpecialCharacterEscaped) {
    // One field can fill several keys: the name goes into the executable, the name and the display
    // name, and the version into both version keys. The comparison also fixes the order of the
    // keys, tabs and line ends. Fields that were not set leave no key behind.
    EXPECT_EQ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
              "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" "
              "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
              "<plist version=\"1.0\">\n<dict>\n"
              "\t<key>CFBundleDevelopmentRegion</key>\n\t<string>en</string>\n"
              "\t<key>CFBundleExecutable</key>\n"
              "\t<string>A&amp;B &lt;C&gt; &quot;D&quot; &apos;E&apos;</string>\n"
              "\t<key>CFBundleIconFile</key>\n"
              "\t<string>A&amp;B &lt;C&gt; &quot;D&quot; &apos;E&apos;.icns</string>\n"
              "\t<key>CFBundleIdentifier</key>\n\t<string>app.ostrel.A-B</string>\n"
              "\t<key>CFBundleInfoDictionaryVersion</key>\n\t<string>6.0</string>\n"
              "\t<key>CFBundleName</key>\n"
              "\t<string>A&amp;B &lt;C&gt; &quot;D&quot; &apos;E&apos;</string>\n"
              "\t<key>CFBundleDisplayName</key>\n"
              "\t<string>A&amp;B &lt;C&gt; &quot;D&quot; &apos;E&apos;</string>\n"
              "\t<key>CFBundlePackageType</key>\n\t<string>APPL</string>\n"
              "\t<key>CFBundleShortVersionString</key>\n\t<string>1.2</string>\n"
              "\t<key>CFBundleVersion</key>\n\t<string>1.2</string>\n"
              "\t<key>LSMinimumSystemVersion</key>\n\t<string>11.0</string>\n"
              "\t<key>NSHighResolutionCapable</key>\n\t<true/>\n"
              "\t<key>NSSupportsAutomaticGraphicsSwitching</key>\n\t<true/>\n"
              "</dict>\n</plist>\n",
              withEveryEscape().text());
}

// What a property-list reader makes of it: every value as it was given.
TEST(InfoPlistTest, EveryValueReadsBackThroughPlistlib) {
    namespace plistlib = testing_support::plistlib;
    // Without a usable plistlib the test is skipped with the reason, not failed.
    if (!plistlib::unavailable().empty()) {
        GTEST_SKIP() << plistlib::unavailable();
    }
    testing_support::TempDir tmp;
    testing_support::writeFile(tmp / "Info.plist", withEveryEscape().text());
    // The name as JSON spells it: the double quotes have a backslash before them, while &, < and
    // the apostrophe stand as they are. An XML entity left over from the file would show up here.
    const std::string name = "A&B <C> \\\"D\\\" 'E'";
    // The keys are expected in alphabetical order, so CFBundleDisplayName comes before
    // CFBundleExecutable here though the file has it after CFBundleName.
    EXPECT_EQ("{\"CFBundleDevelopmentRegion\": \"en\", \"CFBundleDisplayName\": \"" + name +
                  "\", \"CFBundleExecutable\": \"" + name + "\", \"CFBundleIconFile\": \"" + name +
                  ".icns\", \"CFBundleIdentifier\": \"app.ostrel.A-B\", "
                  "\"CFBundleInfoDictionaryVersion\": \"6.0\", \"CFBundleName\": \"" +
                  name +
                  "\", \"CFBundlePackageType\": \"APPL\", \"CFBundleShortVersionString\": "
                  "\"1.2\", \"CFBundleVersion\": \"1.2\", \"LSMinimumSystemVersion\": \"11.0\", "
                  "\"NSHighResolutionCapable\": true, \"NSSupportsAutomaticGraphicsSwitching\": "
                  "true}\n",
              plistlib::asJson(tmp / "Info.plist"));
}

// What `ostrel bundle` writes, by hand or through the library, the doctor reads back key by key
// as the dictionary it was written from.
TEST(InfoPlistTest, TheWrittenTextReadsBackAsItsDictionary) {
    for (const std::string name : {"Hello", "A & B <C> \"D\" 'E'", "Caf\xc3\xa9"}) {
        tool::InfoPlist withKeys = plain(name);
        withKeys.documentTypes = {{"Notes", {"txt", "hello"}, "Viewer"}};
        withKeys.urlSchemes = {"hello"};
        withKeys.copyright = "\xc2\xa9 " + name;
        for (const tool::InfoPlist& written : {plain(name), withKeys}) {
            const tool::InfoPlistFile read = tool::InfoPlistFile::parse(written.text());
            EXPECT_EQ(State::Read, read.state) << name << ": " << read.error;
            // The substitute text makes a missing executable fail as a plain mismatch, where
            // calling value() would throw.
            EXPECT_EQ(name, read.bundleExecutable.value_or("<none>")) << name;
            // Compares all keys, not just the executable, with the dictionary that the text stands
            // for.
            EXPECT_TRUE(written.dictionary() == read.keys) << written.text();
        }
    }
}

// The library writes control characters and carriage returns raw: a file that XML readers
// refuse, or read with a line feed in place of the carriage return.
TEST(InfoPlistTest, WritesNoValueThatXmlCannotCarry) {
    const struct {
        const char* what;
        // Each value is built by a lambda that is called on the spot, as the nested dictionaries
        // take several statements to fill.
        tool::PlistValue value;
        std::string problem;
    } cases[] = {
        {"a carriage return",
         [] {
             tool::PlistValue keys;
             // The problem is reported with its path: the key A and then the place in the array,
             // counted from 0. "x" is A/0 and passes, so the carriage return is at A/1.
             keys.set("A", tool::PlistValue::ofStrings({"x", "a\rb"}));
             return keys;
         }(),
         "its string under \"A/1\" holds U+000D, which the XML written would read back as a line "
         "feed"},
        {"an escape in a key",
         [] {
             tool::PlistValue keys;
             tool::PlistValue inner;
             // Keys are checked as well as values, at each level. The message spells the character
             // out as \x1b, so that it does not itself carry a raw control character.
             inner.set("B\x1b", tool::PlistValue::ofString("b"));
             keys.set("A", inner);
             return keys;
         }(),
         "its key \"A/B\\x1b\" holds U+001B, which XML 1.0 does not allow"},
    };
    for (const auto& c : cases) {
        // unwritable describes the problem without throwing, and xml throws with the same
        // description after a fixed beginning. Checking both against one text keeps the two in
        // step.
        EXPECT_EQ(c.problem, tool::propertyList::unwritable(c.value)) << c.what;
        try {
            tool::propertyList::xml(c.value);
            // Reached only if xml returned, which would mean that it wrote the value.
            ADD_FAILURE() << c.what << ": written";
        } catch (const std::runtime_error& e) {
            EXPECT_EQ("the property list cannot be written as XML: " + c.problem, e.what())
                << c.what;
        }
    }
    // The same refusal has to reach a caller who only fills in fields and asks for the text.
    tool::InfoPlist plist = plain("Hello\x07");
    EXPECT_THROW(plist.text(), std::runtime_error);
    // Tab and line feed are control characters that XML 1.0 allows and that read back unchanged,
    // unlike the carriage return above, so they must not be reported.
    EXPECT_EQ("", tool::propertyList::unwritable(plain("Tab\tand\nline").dictionary()));
}

} // namespace
