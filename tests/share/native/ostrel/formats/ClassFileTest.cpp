/*
 * Checks the readers of Java class files: version and releaseOf for the version numbers,
 * moduleInfo for a compiled module declaration. Well-formed input comes from moduleInfoBytes; the
 * last test then cuts or alters those bytes to show that damaged input is refused or at least
 * survived.
 */
#include "formats/ClassFile.h"

#include <cstdint>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ClassBytes.h"

namespace {

using testing_support::moduleInfoBytes;
using tool::classFile::ModuleInfo;

} // namespace

// After the magic come the minor and then the major version, two big-endian bytes each, so 00 00
// 00 45 is 69.0. Eight bytes suffice and what follows is ignored; seven are refused. The explicit
// lengths keep the NUL bytes in the strings.
TEST(ClassFile, VersionOfAClassFileAndNothingForOtherBytes) {
    const auto v = tool::classFile::version(std::string("\xCA\xFE\xBA\xBE\0\0\0\x45rest", 12));
    ASSERT_TRUE(v);
    EXPECT_EQ(69, v->major);
    EXPECT_EQ(0, v->minor);
    const auto preview = tool::classFile::version(std::string("\xCA\xFE\xBA\xBE\xFF\xFF\0\x3D", 8));
    ASSERT_TRUE(preview);
    EXPECT_EQ(61, preview->major);
    EXPECT_EQ(65535, preview->minor);
    for (const std::string& bytes :
         {std::string(), std::string("\xCA\xFE\xBA\xBE\0\0\0", 7), std::string("class bytes"),
          std::string("\xCA\xFE\xBA\xBF\0\0\0\x45", 8)}) {
        EXPECT_FALSE(tool::classFile::version(bytes)) << bytes;
    }
    // In each of these pairs the release is the major version less 44.
    EXPECT_EQ(8, tool::classFile::releaseOf(52));
    EXPECT_EQ(17, tool::classFile::releaseOf(61));
    EXPECT_EQ(25, tool::classFile::releaseOf(69));
    EXPECT_EQ(1, tool::classFile::releaseOf(45));
}

TEST(ClassFile, ModuleInfoNameRequiresAndMainClass) {
    // The flag 0x0040 marks a requirement as static; 0x8000 on java.base must not. The main class
    // goes in with slashes and is read back with dots.
    const std::string bytes =
        moduleInfoBytes("com.example.app", {{"java.base", 0x8000}, {"lib", 0}, {"tools", 0x0040}},
                        "com/example/app/Main");
    const std::optional<ModuleInfo> info = tool::classFile::moduleInfo(bytes);
    ASSERT_TRUE(info);
    EXPECT_EQ("com.example.app", info->name);
    ASSERT_EQ(3u, info->requires.size());
    EXPECT_EQ("java.base", info->requires[0].module);
    EXPECT_FALSE(info->requires[0].isStatic);
    EXPECT_EQ("lib", info->requires[1].module);
    EXPECT_EQ("tools", info->requires[2].module);
    EXPECT_TRUE(info->requires[2].isStatic);
    EXPECT_EQ("com.example.app.Main", info->mainClass);

    const std::optional<ModuleInfo> plain =
        tool::classFile::moduleInfo(moduleInfoBytes("m", {}, ""));
    ASSERT_TRUE(plain);
    EXPECT_EQ("m", plain->name);
    EXPECT_EQ("", plain->mainClass);
}

// Whatever the bytes, a module-info reader returns: a file cut short anywhere, or with any byte
// changed, gives a declaration or nothing. The sanitizer build checks that nothing is read
// outside the bytes.
TEST(ClassFile, HostileBytesGiveNothingOrADeclarationNeverACrash) {
    const std::string good = moduleInfoBytes("app", {{"java.base", 0}, {"lib", 0}}, "app/Main");
    for (std::size_t length = 0; length < good.size(); ++length) {
        EXPECT_FALSE(tool::classFile::moduleInfo(good.substr(0, length))) << length;
    }
    // The fixed seed gives the same 20000 inputs in each run, so a failure can be repeated.
    // Results are ignored because a changed file may still be a valid declaration.
    std::mt19937 random(7);
    for (int round = 0; round != 20000; ++round) {
        std::string bytes = good;
        for (int flips = 1 + static_cast<int>(random() % 4); flips != 0; --flips) {
            bytes[random() % bytes.size()] = static_cast<char>(random());
        }
        tool::classFile::moduleInfo(bytes);
        tool::classFile::version(bytes);
    }
    // Counts that promise far more than the bytes hold.
    std::string huge = good;
    // Bytes 8 and 9 hold the constant pool count, which becomes 65535.
    huge[8] = '\xFF';
    huge[9] = '\xFF';
    EXPECT_FALSE(tool::classFile::moduleInfo(huge));
    // An ordinary class is no module.
    std::string ordinary = good;
    // Replaces the class's access flags, the first 80 00 in the bytes. The requirements in good
    // carry flags of 0, not 0x8000; replace would throw if nothing were found.
    ordinary.replace(ordinary.find(std::string("\x80\x00", 2)), 2, std::string("\x00\x21", 2));
    EXPECT_FALSE(tool::classFile::moduleInfo(ordinary));
}
