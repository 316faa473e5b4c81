// The signing plan and its run, with a stand-in codesign first on PATH that records its calls:
// the order and flags are computed the same way on every system, so they are checked here too.

#include "bundle/Signing.h"

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <stdexcept>

#include <gtest/gtest.h>

#include "Plistlib.h"
#include "TestSupport.h"

namespace fs = std::filesystem;

using testing_support::ScopedEnv;
using testing_support::TempDir;
using testing_support::lines;
using testing_support::readFile;
using testing_support::writeFile;
namespace plistlib = testing_support::plistlib;

namespace {

using Strings = std::vector<std::string>;

// The length is given because the bytes contain zeros: without it the string would end at the
// first one, after 5 bytes.
const std::string machO64("\xcf\xfa\xed\xfe\x07\x00\x00\x01", 8);

/// The header of a 64-bit Mach-O file for x86-64 of fileType: 2 an executable, 6 a library.
std::string machOHeader(char fileType) {
    // The file type belongs at offset 12: 8 bytes of machO64 and 4 more come before it. It is a
    // little-endian 32-bit field, so one byte holds the value and the padding supplies its other
    // three. Here 13 bytes are filled with 19 zeros to 32, the size of a 64-bit Mach-O header.
    std::string header = machO64 + std::string("\x03\0\0\0", 4) + fileType;
    return header + std::string(32 - header.size(), '\0');
}

TEST(SigningTest, TellsMachOFilesFromOthers) {
    TempDir tmp;
    // Universal files and Java class files begin with the same four bytes, so the next four must
    // decide: 2 is a count of architectures, while 0x3d, 61, is the class file version of Java 17.
    // The ELF literal is split after \x7f because the E that follows would be read as another hex
    // digit.
    const struct {
        const char* what;
        std::string bytes;
        bool machO;
    } cases[] = {
        {"64-bit, little-endian", machO64, true},
        {"32-bit, little-endian", std::string("\xce\xfa\xed\xfe\x07\x00\x00\x00", 8), true},
        {"64-bit, big-endian", std::string("\xfe\xed\xfa\xcf\x00\x00\x00\x12", 8), true},
        {"universal, two architectures", std::string("\xca\xfe\xba\xbe\x00\x00\x00\x02", 8), true},
        {"a Java 17 class file", std::string("\xca\xfe\xba\xbe\x00\x00\x00\x3d", 8), false},
        {"an ELF library",
         std::string("\x7f"
                     "ELF\x02\x01\x01\x00",
                     8),
         false},
        {"shorter than a header", std::string("\xcf\xfa\xed", 3), false},
        {"empty", "", false},
    };
    for (const auto& c : cases) {
        writeFile(tmp / "file", c.bytes);
        EXPECT_EQ(c.machO, tool::isMachO(tmp / "file")) << c.what;
    }
    // A file that does not exist gives false, not an exception.
    EXPECT_FALSE(tool::isMachO(tmp / "missing"));
}

// The signature of a bundle covers the code inside it, so signing an inner file afterwards would
// break the outer one. That is why the bundle comes last and the check after it. --deep belongs to
// the verifying command only.
TEST(SigningTest, SignsFromTheInsideOutNeverDeepTheRuntimesProgramsWithTheJvmsEntitlements) {
    const Strings flags = {"--force", "--timestamp", "--options", "runtime", "--sign", "Dev ID"};
    const auto with = [&flags](const Strings& rest) {
        Strings command = flags;
        command.insert(command.end(), rest.begin(), rest.end());
        return command;
    };
    const std::vector<Strings> expected = {
        with({"B.app/r/a.dylib"}),
        with({"--entitlements", "jvm.plist", "B.app/r/java"}),
        with({"--entitlements", "e.plist", "B.app/Contents/MacOS/B"}),
        with({"--entitlements", "e.plist", "B.app"}),
        {"--verify", "--deep", "--strict", "B.app"},
    };
    // The flag beside each path marks a program: java, with true, gets jvm.plist, while the
    // library, with false, gets no entitlements. The launcher and the bundle get e.plist.
    EXPECT_EQ(expected,
              tool::signingCommands("B.app", "B", "Dev ID", "e.plist", "jvm.plist",
                                    {{"B.app/r/a.dylib", false}, {"B.app/r/java", true}}));
}

/// The keys of an entitlements file, each of which must be set to true.
Strings entitlementKeys(const std::string& path) {
    // Finds keys by plain text search. For "<key>a</key>" at 0, end is 6 and the key is the 6 - 0
    // - 5 = 1 character after the 5 of "<key>".
    const std::string text = readFile(path);
    Strings keys;
    for (std::string::size_type at = text.find("<key>"); at != std::string::npos;
         at = text.find("<key>", at + 1)) {
        const std::string::size_type end = text.find("</key>", at);
        keys.push_back(text.substr(at + 5, end - at - 5));
        const std::string setToTrue = "</key>\n\t<true/>\n";
        // Accepts only this exact layout, with a newline and one tab before <true/>. It has to be
        // an EXPECT: the ASSERT macros return without a value, which a function returning Strings
        // cannot do.
        EXPECT_EQ(0, text.compare(end, setToTrue.size(), setToTrue))
            << keys.back() << " in " << text;
    }
    return keys;
}

// Builds a bundle that mixes files to be signed with files to be passed over, so that a test can
// compare the full list of codesign calls with the tree.
class SignBundle : public ::testing::Test {
protected:
    void SetUp() override {
        // Records each call's arguments, one a line, and a line of its own between calls.
        writeFile(tmp / "bin/codesign",
                  "#!/bin/sh\nfor a in \"$@\"; do echo \"$a\"; done >>\"" + (tmp / "calls") +
                      "\"\necho -- >>\"" + (tmp / "calls") + "\"\n" +
                      "case \"$*\" in *Unknown*) echo 'no identity found' >&2; exit 1;; esac\n");
        ::chmod((tmp / "bin/codesign").c_str(), 0755);
        const std::string home = bundle() + "/Contents/runtime/Contents/Home";
        // The file type in the header is what tells these apart: the two libraries have 6 and java
        // has 2, and only java is signed with the JVM's entitlements.
        writeFile(home + "/lib/server/libjvm.dylib", machOHeader(6));
        writeFile(home + "/lib/libjli.dylib", machOHeader(6));
        writeFile(home + "/bin/java", machOHeader(2));
        // This file, the class file and the link below must not be signed. The class file shares
        // its first bytes with universal Mach-O files, and following the link would sign
        // libjli.dylib twice.
        writeFile(home + "/lib/modules", "modules");
        writeFile(home + "/lib/Some.class", std::string("\xca\xfe\xba\xbe\x00\x00\x00\x3d", 8));
        fs::create_symlink("libjli.dylib", home + "/lib/libjli-link.dylib");
        writeFile(bundle() + "/Contents/MacOS/B", machO64);
        // Holds only the first 8 bytes of a header, with no file type, and is still signed, as a
        // file without entitlements.
        writeFile(bundle() + "/Contents/app/native/libapp.dylib", machO64);
        writeFile(bundle() + "/Contents/app/app.jar", "PK");
    }

    std::string bundle() const { return tmp / "B.app"; }

    TempDir tmp;
};

TEST_F(SignBundle, SignsEveryMachOFileOfRuntimeAndApplicationThenLauncherAndBundle) {
    const char* path = std::getenv("PATH");
    const ScopedEnv onPath("PATH", (tmp / "bin") + ":" + (path ? path : ""));
    std::ostringstream progress;
    // With no entitlements file given, signBundle writes entitlements.plist itself into the work
    // directory, here tmp, beside jvm-entitlements.plist.
    tool::signBundle(bundle(), "B", "Developer ID Application: Someone", "", tmp.path(), progress);

    // The 4 files are libjli, libjvm, java and libapp, and the 1 program is java. The launcher and
    // the bundle are named apart and not counted.
    EXPECT_EQ("signing 4 files of the runtime and the application (1 program with the JVM's "
              "entitlements), the launcher and the bundle as Developer ID Application: Someone\n",
              progress.str());
    const std::string home = bundle() + "/Contents/runtime/Contents/Home";
    const Strings flags = {"--force", "--timestamp", "--options",
                           "runtime", "--sign",      "Developer ID Application: Someone"};
    Strings expected;
    const auto call = [&](const Strings& rest) {
        expected.insert(expected.end(), flags.begin(), flags.end());
        expected.insert(expected.end(), rest.begin(), rest.end());
        expected.push_back("--");
    };
    // The libraries that the runtime's programs load before the programs themselves.
    call({home + "/lib/libjli.dylib"});
    call({home + "/lib/server/libjvm.dylib"});
    call({"--entitlements", tmp / "jvm-entitlements.plist", home + "/bin/java"});
    call({bundle() + "/Contents/app/native/libapp.dylib"});
    call({"--entitlements", tmp / "entitlements.plist", bundle() + "/Contents/MacOS/B"});
    call({"--entitlements", tmp / "entitlements.plist", bundle()});
    // The verifying call has none of the signing flags, so it is added without the helper.
    expected.insert(expected.end(), {"--verify", "--deep", "--strict", bundle(), "--"});
    // Compares all calls as one flat list, so a missing, extra or reordered call fails the test.
    EXPECT_EQ(expected, lines(readFile(tmp / "calls")));
    // What the JVM needs under the hardened runtime, and no more: the launcher's two keys, and
    // for the runtime's programs the loading of libraries that another team signed too.
    const Strings jit = {"com.apple.security.cs.allow-jit",
                         "com.apple.security.cs.allow-unsigned-executable-memory"};
    // The keys are compared in the order in which they stand in the file.
    EXPECT_EQ(jit, entitlementKeys(tmp / "entitlements.plist"));
    Strings jvm = jit;
    jvm.push_back("com.apple.security.cs.disable-library-validation");
    EXPECT_EQ(jvm, entitlementKeys(tmp / "jvm-entitlements.plist"));
    // The text search above does not show that the files are well-formed property lists, so where
    // plistlib is available they are parsed as well.
    if (plistlib::unavailable().empty()) {
        EXPECT_EQ("{\"com.apple.security.cs.allow-jit\": true, "
                  "\"com.apple.security.cs.allow-unsigned-executable-memory\": true}\n",
                  plistlib::asJson(tmp / "entitlements.plist"));
        EXPECT_EQ("{\"com.apple.security.cs.allow-jit\": true, "
                  "\"com.apple.security.cs.allow-unsigned-executable-memory\": true, "
                  "\"com.apple.security.cs.disable-library-validation\": true}\n",
                  plistlib::asJson(tmp / "jvm-entitlements.plist"));
    }
}

// The first file in signing order is libjli.dylib, so the message must name it and no later file
// may be tried.
TEST_F(SignBundle, StopsAtTheFirstFailureWithCodesignsReason) {
    const char* path = std::getenv("PATH");
    const ScopedEnv onPath("PATH", (tmp / "bin") + ":" + (path ? path : ""));
    std::ostringstream progress;
    writeFile(tmp / "mine.plist", "<plist/>");
    try {
        tool::signBundle(bundle(), "B", "Unknown", tmp / "mine.plist", tmp.path(), progress);
        ADD_FAILURE() << "no exception";
    } catch (const std::runtime_error& e) {
        EXPECT_EQ("codesign --force --timestamp --options runtime --sign Unknown " + bundle() +
                      "/Contents/runtime/Contents/Home/lib/libjli.dylib failed (exit status 1):\n"
                      "no identity found",
                  std::string(e.what()));
    }
    // Six flags, the file and the closing "--" make the 8 lines of a single call, which is
    // recorded even though it fails.
    EXPECT_EQ(8u, lines(readFile(tmp / "calls")).size()) << "one call only";
    // The default file must not be written when the caller passes one of its own.
    EXPECT_FALSE(fs::exists(tmp / "entitlements.plist")) << "the given file is used";
}

} // namespace
