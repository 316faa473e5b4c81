#include "formats/ClassFile.h"

#include <cstdint>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

using tool::classFile::ModuleInfo;

/// Big-endian bytes of a class file, written the way javac lays them out.
struct Bytes {
    std::string text;
    Bytes& u1(std::uint32_t v) {
        text += static_cast<char>(v & 0xFF);
        return *this;
    }
    Bytes& u2(std::uint32_t v) { return u1(v >> 8).u1(v); }
    Bytes& u4(std::uint32_t v) { return u2(v >> 16).u2(v); }
    Bytes& utf8(const std::string& s) {
        u1(1).u2(static_cast<std::uint32_t>(s.size()));
        text += s;
        return *this;
    }
};

struct Required {
    std::string name;
    std::uint32_t flags;
};

/// A module-info.class of version 61.0 for module name, with a long constant in its pool (two
/// slots), a ModuleMainClass attribute when mainClass is given (internal form, '/'-separated),
/// and an attribute the reader does not know.
std::string moduleInfoBytes(const std::string& name, const std::vector<Required>& requires,
                            const std::string& mainClass) {
    Bytes pool;
    std::uint32_t next = 1;
    const auto add = [&](const std::function<void(Bytes&)>& write, std::uint32_t slots = 1) {
        write(pool);
        const std::uint32_t index = next;
        next += slots;
        return index;
    };
    const std::uint32_t thisName = add([](Bytes& b) { b.utf8("module-info"); });
    const std::uint32_t thisClass = add([&](Bytes& b) { b.u1(7).u2(thisName); });
    add([](Bytes& b) { b.u1(5).u4(0).u4(42); }, 2);
    const std::uint32_t moduleAttribute = add([](Bytes& b) { b.utf8("Module"); });
    const std::uint32_t sourceAttribute = add([](Bytes& b) { b.utf8("SourceFile"); });
    const std::uint32_t moduleName = add([&](Bytes& b) { b.utf8(name); });
    const std::uint32_t module = add([&](Bytes& b) { b.u1(19).u2(moduleName); });
    std::vector<std::pair<std::uint32_t, std::uint32_t>> requiredModules;
    for (const Required& r : requires) {
        const std::uint32_t utf8 = add([&](Bytes& b) { b.utf8(r.name); });
        requiredModules.emplace_back(add([&](Bytes& b) { b.u1(19).u2(utf8); }), r.flags);
    }
    std::uint32_t mainAttribute = 0;
    std::uint32_t mainClassIndex = 0;
    if (!mainClass.empty()) {
        mainAttribute = add([](Bytes& b) { b.utf8("ModuleMainClass"); });
        const std::uint32_t utf8 = add([&](Bytes& b) { b.utf8(mainClass); });
        mainClassIndex = add([&](Bytes& b) { b.u1(7).u2(utf8); });
    }

    Bytes file;
    file.u4(0xCAFEBABE).u2(0).u2(61).u2(next);
    file.text += pool.text;
    file.u2(0x8000).u2(thisClass).u2(0).u2(0).u2(0).u2(0);
    Bytes moduleBody;
    moduleBody.u2(module).u2(0).u2(0).u2(static_cast<std::uint32_t>(requiredModules.size()));
    for (const auto& r : requiredModules) {
        moduleBody.u2(r.first).u2(r.second).u2(0);
    }
    moduleBody.u2(0).u2(0).u2(0).u2(0); // exports, opens, uses, provides
    file.u2(mainClass.empty() ? 2 : 3);
    file.u2(sourceAttribute).u4(2).u2(thisName);
    file.u2(moduleAttribute).u4(static_cast<std::uint32_t>(moduleBody.text.size()));
    file.text += moduleBody.text;
    if (!mainClass.empty()) {
        file.u2(mainAttribute).u4(2).u2(mainClassIndex);
    }
    return file.text;
}

} // namespace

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
    EXPECT_EQ(8, tool::classFile::releaseOf(52));
    EXPECT_EQ(17, tool::classFile::releaseOf(61));
    EXPECT_EQ(25, tool::classFile::releaseOf(69));
    EXPECT_EQ(1, tool::classFile::releaseOf(45));
}

TEST(ClassFile, ModuleInfoNameRequiresAndMainClass) {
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
    huge[8] = '\xFF';
    huge[9] = '\xFF';
    EXPECT_FALSE(tool::classFile::moduleInfo(huge));
    // An ordinary class is no module.
    std::string ordinary = good;
    ordinary.replace(ordinary.find(std::string("\x80\x00", 2)), 2, std::string("\x00\x21", 2));
    EXPECT_FALSE(tool::classFile::moduleInfo(ordinary));
}
