/*
 * Feeds bytes to the readers of tool::classFile and checks what they give: a version, a module
 * declaration, whether a class declares a main method, and the references of a constant pool. The
 * input is built with the helpers of ClassBytes.h or spelled out here byte by byte. After the
 * well-formed cases the same bytes are cut at successive lengths and overwritten at random places,
 * with fixed seeds so that a failing round fails again on the next run. Cut input must give
 * nothing, and what altered module or main-class bytes give must still be found in them.
 */
#include "formats/ClassFile.h"

#include <algorithm>
#include <cstdint>
#include <functional>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ClassBytes.h"

namespace {

using testing_support::classWithMethods;
using testing_support::mainClassBytes;
using testing_support::moduleInfoBytes;
using tool::classFile::ModuleInfo;

// The descriptor of a method that takes one String array and returns void. declaresMain has to
// match it whole: the table below has a main that differs only in its return type.
const char* const mainDescriptor = "([Ljava/lang/String;)V";

/// The class-file version that the bytes give at their start, when they begin as a class file.
std::optional<int> majorAtStart(const std::string& bytes) {
    // Eight bytes are the least that hold a version: four of magic, two of minor version and two
    // of major. The size is tested first, so that the indexes 6 and 7 below stay within the
    // string.
    if (bytes.size() < 8 || bytes.compare(0, 4, "\xCA\xFE\xBA\xBE") != 0) {
        return std::nullopt;
    }
    // The major version is big-endian. The casts keep a byte of 0x80 or more from being
    // sign-extended where char is signed. Bytes 00 3D give 0 << 8 | 61, which is 61.
    return static_cast<unsigned char>(bytes[6]) << 8 | static_cast<unsigned char>(bytes[7]);
}

} // namespace

TEST(ClassFile, VersionOfAClassFileAndNothingForOtherBytes) {
    // The length is passed because the literal holds NUL bytes, at the first of which a plain C
    // string would end. The 0x45 at index 7 is 69, and the four bytes after it show that a version
    // needs no end of input behind it.
    const auto v = tool::classFile::version(std::string("\xCA\xFE\xBA\xBE\0\0\0\x45rest", 12));
    ASSERT_TRUE(v);
    EXPECT_EQ(69, v->major);
    EXPECT_EQ(0, v->minor);
    // A minor version of 0xFFFF marks a class that uses preview features, so it has to come back
    // as 65535 and not as -1.
    const auto preview = tool::classFile::version(std::string("\xCA\xFE\xBA\xBE\xFF\xFF\0\x3D", 8));
    ASSERT_TRUE(preview);
    EXPECT_EQ(61, preview->major);
    EXPECT_EQ(65535, preview->minor);
    // In turn: nothing at all, a right start that is one byte short, text that is long enough but
    // has no magic, and a magic whose last byte is off by one.
    for (const std::string& bytes :
         {std::string(), std::string("\xCA\xFE\xBA\xBE\0\0\0", 7), std::string("class bytes"),
          std::string("\xCA\xFE\xBA\xBF\0\0\0\x45", 8)}) {
        EXPECT_FALSE(tool::classFile::version(bytes)) << bytes;
    }
    // The release is the major version less 44: 52 - 44 = 8, and 45 - 44 = 1 at the low end.
    EXPECT_EQ(8, tool::classFile::releaseOf(52));
    EXPECT_EQ(17, tool::classFile::releaseOf(61));
    EXPECT_EQ(25, tool::classFile::releaseOf(69));
    EXPECT_EQ(1, tool::classFile::releaseOf(45));
}

TEST(ClassFile, ModuleInfoNameRequiresAndMainClass) {
    // The number beside each required module is its flags. Of the three values only 0x0040,
    // static, may set isStatic; 0x8000 on java.base must not.
    const std::string bytes =
        moduleInfoBytes("com.example.app", {{"java.base", 0x8000}, {"lib", 0}, {"tools", 0x0040}},
                        "com/example/app/Main");
    const std::optional<ModuleInfo> info = tool::classFile::moduleInfo(bytes);
    ASSERT_TRUE(info);
    EXPECT_EQ("com.example.app", info->name);
    // This has to be an ASSERT, since the lines below index the vector up to 2.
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

TEST(ClassFile, TheMainMethodThatTheJavaLauncherStartsAClassBy) {
    // The numbers are access flags, which add up: 0x0001 public, 0x0008 static, 0x0010 final,
    // 0x0020 synchronized and 0x0080 varargs. So 0x0009 is public static, 0x0019 is that and
    // final, and 0x00A9 is 0x0009 + 0x0020 + 0x0080. Extra flags must not hide a main method,
    // while a missing public or static must.
    const struct {
        const char* what;
        std::vector<testing_support::Method> methods;
        bool declares;
    } cases[] = {
        {"public static", {{0x0009, "main", mainDescriptor}}, true},
        {"after other methods",
         {{0x0001, "<init>", "()V"},
          {0x0009, "run", mainDescriptor},
          {0x0019, "main", mainDescriptor}},
         true},
        {"with varargs and synchronized", {{0x00A9, "main", mainDescriptor}}, true},
        {"not public", {{0x0008, "main", mainDescriptor}}, false},
        {"not static", {{0x0001, "main", mainDescriptor}}, false},
        {"without arguments", {{0x0009, "main", "()V"}}, false},
        {"returning int", {{0x0009, "main", "([Ljava/lang/String;)I"}}, false},
        {"of another name", {{0x0009, "Main", mainDescriptor}}, false},
        {"no methods", {}, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.declares,
                  tool::classFile::declaresMain(classWithMethods("app/Main", 61, c.methods)))
            << c.what;
    }
    // Cut short anywhere, the file is none the runtime loads.
    const std::string good = mainClassBytes("app/Main", 52);
    // The loop stops one short of the whole file, which does declare main. Even a cut that leaves
    // the method itself complete must give false, so the reader has to walk the file to its end
    // before it answers.
    for (std::size_t length = 0; length < good.size(); ++length) {
        EXPECT_FALSE(tool::classFile::declaresMain(good.substr(0, length))) << length;
    }
    // A module declaration that names a main class still has no main method, and the text of a
    // name and descriptor is no class file.
    EXPECT_FALSE(tool::classFile::declaresMain(moduleInfoBytes("app", {}, "app/Main")));
    EXPECT_FALSE(tool::classFile::declaresMain("main([Ljava/lang/String;)V"));
}

// Whatever the bytes, the readers return: a file cut short anywhere, or with any byte changed,
// gives a declaration or nothing, and what they give comes from the bytes (a reader that read
// past them would return what it found there). The sanitizer build checks every read as well.
TEST(ClassFile, HostileBytesGiveNothingOrADeclarationNeverACrash) {
    const std::string good = moduleInfoBytes("app", {{"java.base", 0}, {"lib", 0}}, "app/Main");
    for (std::size_t length = 0; length < good.size(); ++length) {
        EXPECT_FALSE(tool::classFile::moduleInfo(good.substr(0, length))) << length;
    }
    const std::string withMain = mainClassBytes("app/Main", 61);
    // The seed is fixed and std::mt19937 gives the same numbers on every platform, so the round
    // that SCOPED_TRACE prints identifies its bytes again.
    std::mt19937 random(7);
    for (int round = 0; round != 20000; ++round) {
        const std::string& original = round % 2 == 0 ? good : withMain;
        std::string bytes = original;
        // One to four bytes are overwritten. Two writes may hit the same place or put back the
        // value that was there, so some rounds run on fewer changes or none; the checks below
        // therefore allow a full declaration as well as nothing.
        for (int flips = 1 + static_cast<int>(random() % 4); flips != 0; --flips) {
            bytes[random() % bytes.size()] = static_cast<char>(random());
        }
        SCOPED_TRACE(round);
        const auto inBytes = [&](const std::string& text) {
            return !text.empty() && bytes.find(text) != std::string::npos;
        };
        if (const std::optional<ModuleInfo> info = tool::classFile::moduleInfo(bytes)) {
            EXPECT_TRUE(inBytes(info->name)) << info->name;
            // Each required module takes six bytes in the file: the index of its name, its flags
            // and the index of its version, two bytes each. More entries than the bytes have room
            // for would mean that a count was believed without data behind it.
            EXPECT_LE(info->requires.size() * 6, bytes.size());
            for (const auto& required : info->requires) {
                EXPECT_TRUE(inBytes(required.module)) << required.module;
            }
            // The main class's name has '/' made '.'.
            std::string dotted = bytes;
            std::replace(dotted.begin(), dotted.end(), '/', '.');
            EXPECT_TRUE(info->mainClass.empty() ||
                        dotted.find(info->mainClass) != std::string::npos)
                << info->mainClass;
        }
        const auto version = tool::classFile::version(bytes);
        // majorAtStart works the version out separately, so this also checks that version gives
        // nothing exactly when the start is too short or has another magic.
        EXPECT_EQ(majorAtStart(bytes), version ? std::optional<int>(version->major) : std::nullopt);
        if (tool::classFile::declaresMain(bytes)) {
            // A text constant is stored as a two-byte length and then its characters, so the name
            // main appears as 00 04 and four letters. The length 6 is given because the literal
            // starts with a NUL byte.
            EXPECT_TRUE(inBytes(std::string("\0\4main", 6)) && inBytes(mainDescriptor));
        }
    }
    // Counts that promise far more than the bytes hold.
    std::string huge = good;
    // Bytes 8 and 9, right after the major version, are the count of the constant pool. 0xFFFF
    // promises 65534 entries, so the reader must run out of bytes and give up.
    huge[8] = '\xFF';
    huge[9] = '\xFF';
    EXPECT_FALSE(tool::classFile::moduleInfo(huge));
    // An ordinary class is no module.
    std::string ordinary = good;
    // The first 80 00 is taken for the access flags that mark a module, and 00 21 are those of an
    // ordinary public class. java.base was given the flags 0 above, so its own flags add no
    // further 80 00.
    ordinary.replace(ordinary.find(std::string("\x80\x00", 2)), 2, std::string("\x00\x21", 2));
    EXPECT_FALSE(tool::classFile::moduleInfo(ordinary));
}

TEST(ClassFile, ReferencesOfTheConstantPool) {
    using testing_support::Bytes;
    Bytes pool;
    const std::vector<std::string> texts = {
        "app/Main",                                                             // 1
        "Ljava/beans/ConstructorProperties;",                                   // 2: an annotation
        "<T::Ljava/lang/Comparable<TT;>;>(Ljava/util/List<Ljava/sql/Date;>;)V", // 3
        "[Ljava/awt/Point;",                                                    // 4
        "com.sun.tools.javac.Main",                                             // 5
        "Lnot/a/Type;",                       // 6: a string's text
        "java/util/Locale",                   // 7
        "GERMANY",                            // 8
        "Ljava/util/Locale;",                 // 9
        "java.awt.headless",                  // 10
        "Ljava/util/Map<TK;TV;>.Entry<TK;>;", // 11
    };
    // Entries are numbered from 1 in the order they are added, and the entries below refer to
    // these numbers. A text put in anywhere but at the end shifts the ones after it.
    for (const std::string& text : texts) {
        pool.utf8(text);
    }
    pool.u1(7).u2(1);         // 12: Class app/Main
    pool.u1(7).u2(4);         // 13: Class of an array
    pool.u1(8).u2(5);         // 14: String
    pool.u1(8).u2(6);         // 15: String
    pool.u1(7).u2(7);         // 16: Class java/util/Locale
    pool.u1(12).u2(8).u2(9);  // 17: NameAndType GERMANY
    pool.u1(9).u2(16).u2(17); // 18: Fieldref
    // A long takes up two numbers of the pool though it is written once, so the next entry is 21.
    // A reader that counted it once would be out of step from here on.
    pool.u1(5).u4(0).u4(1);   // 19, 20: a long
    pool.u1(15).u1(1).u2(18); // 21: MethodHandle
    // The count in the header is one more than the highest number used, 21, because number 0 is
    // not an entry.
    const std::string head = Bytes().u4(0xCAFEBABE).u2(0).u2(61).u2(22).text;
    const std::optional<tool::classFile::References> refs =
        tool::classFile::references(head + pool.text + "the rest of the class");
    ASSERT_TRUE(refs);
    // Names come from class entries and also from descriptors and signatures: entry 3 alone gives
    // Comparable, List and Date. Array marks and type arguments are taken off, and entry 11 gives
    // the outer class Map only. The text of entry 6 looks like a descriptor but is left out, as a
    // string constant uses it.
    EXPECT_EQ((std::set<std::string>{"app/Main", "java/awt/Point",
                                     "java/beans/ConstructorProperties", "java/lang/Comparable",
                                     "java/sql/Date", "java/util/List", "java/util/Locale",
                                     "java/util/Map"}),
              refs->classes);
    // A string that reads as a dotted class name is listed with slashes. Entry 10 is dotted too,
    // but no string entry refers to it, so it is in neither this set nor the strings below.
    EXPECT_EQ((std::set<std::string>{"com/sun/tools/javac/Main"}), refs->namedClasses);
    EXPECT_EQ((std::vector<std::string>{"com.sun.tools.javac.Main", "Lnot/a/Type;"}),
              refs->strings);
    // Fieldref 18 leads to class 16 and from there to text 7, and to NameAndType 17 and from there
    // to text 8. The pair is made of those two texts, without the field's type.
    EXPECT_EQ((std::set<std::pair<std::string, std::string>>{{"java/util/Locale", "GERMANY"}}),
              refs->members);
    // Cut anywhere in its pool, or with bytes changed, it gives references or nothing.
    const std::string whole = head + pool.text;
    for (std::size_t length = 0; length < whole.size(); ++length) {
        EXPECT_FALSE(tool::classFile::references(whole.substr(0, length))) << length;
    }
    std::mt19937 random(11);
    for (int round = 0; round != 20000; ++round) {
        std::string bytes = whole;
        bytes[random() % bytes.size()] = static_cast<char>(random());
        // The result is dropped on purpose: a changed byte may leave a readable pool or not, and
        // what counts here is that the call returns.
        tool::classFile::references(bytes);
    }
}
