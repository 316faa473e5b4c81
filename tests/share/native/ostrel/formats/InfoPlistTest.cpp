#include "formats/InfoPlist.h"

#include <optional>
#include <string>

#include <gtest/gtest.h>

namespace {

TEST(InfoPlistTest, BundleExecutable) {
    using State = tool::InfoPlistFile::State;
    const struct {
        const char* what;
        std::string content;
        State state;
        std::optional<std::string> executable;
    } cases[] = {
        {"plain", "<dict><key>CFBundleExecutable</key>\n\t<string>Hello</string></dict>",
         State::Read, "Hello"},
        {"entities", "<key>CFBundleExecutable</key><string>A &amp; B&lt;&gt;&quot;</string>",
         State::Read, "A & B<>\""},
        {"empty", "<key>CFBundleExecutable</key><string/>", State::Read, ""},
        {"absent", "<dict><key>CFBundleName</key><string>Hello</string></dict>", State::Read,
         std::nullopt},
        {"unclosed", "<key>CFBundleExecutable</key><string>Hello", State::Read, std::nullopt},
        {"binary", "bplist00\x01\x02", State::Binary, std::nullopt},
    };
    for (const auto& c : cases) {
        const tool::InfoPlistFile plist = tool::InfoPlistFile::parse(c.content);
        EXPECT_EQ(c.state, plist.state) << c.what;
        EXPECT_EQ(c.executable, plist.bundleExecutable) << c.what;
    }
}

// What `ostrel bundle` writes, the doctor reads back, whatever the name holds.
TEST(InfoPlistTest, TheWrittenExecutableNameReadsBack) {
    for (const std::string name : {"Hello", "A & B <C> \"D\" 'E'", "Caf\xc3\xa9"}) {
        tool::InfoPlist written;
        written.name = name;
        written.identifier = "app.ostrel.x";
        written.version = "1.0";
        written.minimumSystemVersion = "11.0";
        const tool::InfoPlistFile read = tool::InfoPlistFile::parse(written.text());
        EXPECT_EQ(tool::InfoPlistFile::State::Read, read.state) << name;
        EXPECT_EQ(name, read.bundleExecutable.value_or("<none>")) << name;
    }
}

} // namespace
