// The application's Mach-O files as a Mac of each of the launcher's architectures and Apple's
// notary service take them, and their signing in jars with a stand-in codesign that records its
// calls and changes the file it signs, as codesign does.

#include "checks/NativeCode.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include <gtest/gtest.h>

#include "JarWriter.h"
#include "MachOBytes.h"
#include "TestSupport.h"
#include "bundle/NativeSigning.h"
#include "formats/JarNatives.h"

namespace fs = std::filesystem;

using testing_support::ScopedEnv;
using testing_support::TempDir;
using testing_support::TestSignature;
using testing_support::lines;
using testing_support::machOFile;
using testing_support::readFile;
using testing_support::universalFile;
using testing_support::writeFile;
using testing_support::writeJar;

namespace {

using Strings = std::vector<std::string>;

const std::string adHocArm64 = machOFile("arm64", 6, TestSignature{0x20002, ""});
const std::string unsignedX86 = machOFile("x86-64");

tool::BinaryHeader headerOf(const std::string& bytes) {
    std::istringstream in(bytes);
    return tool::readBinaryHeader(in);
}

tool::CodeSignature signatureOf(const std::string& bytes) {
    std::istringstream in(bytes);
    return tool::readCodeSignature(in, headerOf(bytes));
}

Strings messages(const std::vector<tool::checks::Problem>& problems) {
    Strings texts;
    for (const tool::checks::Problem& problem : problems) {
        texts.push_back(problem.message);
    }
    return texts;
}

/// A bundle's Contents/app with the files given, jars among them written as jars.
class NativeCode : public ::testing::Test {
protected:
    std::string bundle() const { return tmp / "Hello.app"; }
    std::string app() const { return bundle() + "/Contents/app"; }
    tool::checks::NativeCodeScan scan() const {
        return tool::checks::findNativeCode(app(), bundle());
    }

    TempDir tmp;
};

} // namespace

TEST(CodeSignature, EachSliceAsCodesignReadsIt) {
    using Kind = tool::CodeSignature::Kind;
    std::string damaged = adHocArm64;
    damaged[4096] = 'X'; // the super blob's magic
    const struct {
        const char* what;
        std::string bytes;
        std::vector<Kind> kinds;
    } cases[] = {
        {"unsigned", unsignedX86, {Kind::None}},
        {"signed ad hoc by the linker", adHocArm64, {Kind::AdHoc}},
        {"a damaged super blob", damaged, {Kind::Damaged}},
        {"cut short", adHocArm64.substr(0, 4100), {Kind::Damaged}},
        {"an identity without its CMS signature",
         machOFile("arm64", 6, TestSignature{0, ""}),
         {Kind::Damaged}},
        {"universal, one slice signed",
         universalFile({{"x86-64", unsignedX86}, {"arm64", adHocArm64}}),
         {Kind::None, Kind::AdHoc}},
        {"no Mach-O file",
         "\x7f"
         "ELF\x02\x01\x01\x00",
         {}},
    };
    for (const auto& c : cases) {
        std::vector<Kind> kinds;
        for (const auto& slice : signatureOf(c.bytes).slices) {
            kinds.push_back(slice.kind);
        }
        EXPECT_EQ(c.kinds, kinds) << c.what;
    }
}

TEST_F(NativeCode, AMissingArchitectureIsOneNoCopyOfTheLibraryHas) {
    writeJar(app() + "/lib/jna.jar",
             {{"com/sun/jna/darwin-aarch64/libjnidispatch.jnilib", adHocArm64},
              {"com/sun/jna/darwin-x86-64/libjnidispatch.jnilib", unsignedX86}});
    writeJar(app() + "/lib/old.jar", {{"native/libold.jnilib", unsignedX86}});
    writeFile(app() + "/classes/libloose.dylib", unsignedX86);
    const tool::checks::NativeCodeScan found = scan();
    Strings shown;
    for (const auto& code : found.code) {
        shown.push_back(code.shown);
    }
    EXPECT_EQ((Strings{"Hello.app/Contents/app/classes/libloose.dylib",
                       "Hello.app/Contents/app/lib/jna.jar/com/sun/jna/darwin-aarch64/"
                       "libjnidispatch.jnilib",
                       "Hello.app/Contents/app/lib/jna.jar/com/sun/jna/darwin-x86-64/"
                       "libjnidispatch.jnilib",
                       "Hello.app/Contents/app/lib/old.jar/native/libold.jnilib"}),
              shown);
    const auto missing = [](const std::string& what, const std::string& name) {
        return "Hello.app/Contents/app/" + what +
               " is a Mach-O dynamic library for x86-64, and no " + name +
               " of the application has code for arm64, which the launcher runs as: on a Mac "
               "with Apple silicon, loading it fails with UnsatisfiedLinkError";
    };
    const Strings arm64 = {missing("classes/libloose.dylib", "libloose.dylib"),
                           missing("lib/old.jar/native/libold.jnilib", "libold.jnilib")};
    EXPECT_EQ(arm64, messages(tool::checks::checkNativeArchitectures(
                         found.code, headerOf(machOFile("arm64", 2)))));
    EXPECT_EQ(arm64, messages(tool::checks::checkNativeArchitectures(
                         found.code, headerOf(universalFile({{"x86-64", machOFile("x86-64", 2)},
                                                             {"arm64", machOFile("arm64", 2)}})))));
    EXPECT_EQ(Strings{}, messages(tool::checks::checkNativeArchitectures(
                             found.code, headerOf(machOFile("x86-64", 2)))));
    EXPECT_EQ(Strings{}, messages(tool::checks::checkNativeArchitectures(
                             found.code, headerOf("\x7f"
                                                  "ELF\x02\x01\x01\x00"))))
        << "no Mac architecture";
}

TEST_F(NativeCode, WhatTheNotaryServiceRejectsNamedAsItsLogNamesIt) {
    writeJar(app() + "/lib/x.jar", {{"darwin/libunsigned.jnilib", unsignedX86},
                                    {"darwin/libadhoc.dylib", adHocArm64},
                                    {"darwin/libmixed", universalFile({{"x86-64", unsignedX86},
                                                                       {"arm64", adHocArm64}})}});
    const tool::checks::NativeCodeScan found = scan();
    const std::string jar = "Hello.app/Contents/app/lib/x.jar/darwin/";
    const std::string notSigned = ": the notary service rejects the bundle (\"The binary is not "
                                  "signed.\"); ostrel bundle --sign signs it";
    const std::string adHoc =
        ", without an identity or a secure timestamp, while the launcher is signed with one: the "
        "notary service rejects the bundle (\"The binary is not signed with a valid Developer ID "
        "certificate.\", \"The signature does not include a secure timestamp.\"); ostrel bundle "
        "--sign signs it as the launcher";
    const tool::BinaryHeader launcher = headerOf(adHocArm64);
    // A launcher signed ad hoc, as the arm64 linker signs it, is signed with no identity.
    EXPECT_EQ((Strings{jar + "libunsigned.jnilib is not signed" + notSigned,
                       jar + "libmixed is not signed for x86-64" + notSigned}),
              messages(tool::checks::checkNativeSignatures(found.code, launcher,
                                                           signatureOf(adHocArm64))));
    tool::CodeSignature identity = signatureOf(adHocArm64);
    identity.slices[0].kind = tool::CodeSignature::Kind::Identity;
    EXPECT_EQ((Strings{jar + "libunsigned.jnilib is not signed" + notSigned,
                       jar + "libadhoc.dylib is signed ad hoc" + adHoc,
                       jar + "libmixed is not signed for x86-64" + notSigned,
                       jar + "libmixed is signed ad hoc for arm64" + adHoc}),
              messages(tool::checks::checkNativeSignatures(found.code, launcher, identity)));
    EXPECT_EQ(Strings{},
              messages(tool::checks::checkNativeSignatures(found.code,
                                                           headerOf("\x7f"
                                                                    "ELF\x02\x01\x01\x00"),
                                                           {})));
}

TEST_F(NativeCode, AJarThatCannotBeReadIsAWarning) {
    writeFile(app() + "/lib/broken.jar", "no zip");
    const tool::checks::NativeCodeScan found = scan();
    ASSERT_EQ(1u, found.problems.size());
    EXPECT_EQ(0u, found.problems[0].message.find(
                      "not looked for native code in Hello.app/Contents/app/lib/broken.jar: "
                      "cannot read " +
                      app() + "/lib/broken.jar as a jar: "))
        << found.problems[0].message;
}

class SignJarNatives : public NativeCode {
protected:
    void SetUp() override {
        // Records each call's arguments, one a line, and a line of its own between calls; the
        // file it signs gets its "signature".
        writeFile(tmp / "bin/codesign",
                  "#!/bin/sh\nfor a in \"$@\"; do echo \"$a\"; done >>\"" + (tmp / "calls") +
                      "\"\necho -- >>\"" + (tmp / "calls") + "\"\n" +
                      "case \"$*\" in *Unknown*) echo 'no identity found' >&2; exit 1;; esac\n"
                      "for a in \"$@\"; do f=$a; done\nprintf signed >>\"$f\"\n");
        ::chmod((tmp / "bin/codesign").c_str(), 0755);
        fs::create_directories(tmp / "work");
    }

    void sign(const std::string& identity) {
        const char* path = std::getenv("PATH");
        const ScopedEnv onPath("PATH", (tmp / "bin") + ":" + (path ? path : ""));
        tool::signJarNatives(scan().code, bundle(), identity, tmp / "work", progress);
    }

    std::ostringstream progress;
};

TEST_F(SignJarNatives, EachIsSignedAsTheBundlesOwnCodeAndWrittenBackIntoItsJar) {
    const testing_support::JarFiles files = {
        {"META-INF/MANIFEST.MF", "Manifest-Version: 1.0\r\n\r\n"},
        {"com/sun/jna/darwin-aarch64/libjnidispatch.jnilib", adHocArm64},
        {"com/sun/jna/Native.class", "class bytes"},
        {"com/sun/jna/darwin-x86-64/libjnidispatch.jnilib", unsignedX86}};
    writeJar(app() + "/jna.jar", files);
    writeFile(app() + "/classes/libloose.dylib", unsignedX86);
    sign("Developer ID Application: Someone");

    EXPECT_EQ("signing 2 native libraries in 1 jar as Developer ID Application: Someone and "
              "writing them back\n",
              progress.str());
    Strings expected;
    for (const char* file :
         {"work/natives/0/0/libjnidispatch.jnilib", "work/natives/0/1/libjnidispatch.jnilib"}) {
        for (const std::string& argument :
             {std::string("--force"), std::string("--timestamp"), std::string("--options"),
              std::string("runtime"), std::string("--sign"),
              std::string("Developer ID Application: Someone"), tmp / file, std::string("--")}) {
            expected.push_back(argument);
        }
    }
    EXPECT_EQ(expected, lines(readFile(tmp / "calls")))
        << "the jar's only, never the class directory's: the bundle's signing signs those";
    std::vector<tool::jarNatives::Native> natives = tool::jarNatives::read(app() + "/jna.jar");
    ASSERT_EQ(2u, natives.size());
    EXPECT_EQ(adHocArm64.size() + 6, natives[0].size);
    EXPECT_EQ(unsignedX86.size() + 6, natives[1].size);
    tool::jarNatives::extract(app() + "/jna.jar",
                              {{files[1].first, tmp / "a"}, {files[3].first, tmp / "b"}});
    EXPECT_EQ(adHocArm64 + "signed", readFile(tmp / "a"));
    EXPECT_EQ(unsignedX86 + "signed", readFile(tmp / "b"));
    Strings left;
    for (const fs::directory_entry& entry : fs::directory_iterator(app())) {
        left.push_back(entry.path().filename().string());
    }
    std::sort(left.begin(), left.end());
    EXPECT_EQ((Strings{"classes", "jna.jar"}), left) << "nothing left beside the jar";
}

TEST_F(SignJarNatives, ASignedJarOrAFailedCommandStopsWithTheJarAsItWas) {
    writeJar(app() + "/signed.jar",
             {{"META-INF/KEY.SF", "signature"}, {"lib/libx.dylib", unsignedX86}});
    try {
        sign("Developer ID Application: Someone");
        ADD_FAILURE() << "no exception";
    } catch (const std::runtime_error& e) {
        EXPECT_EQ("Hello.app/Contents/app/signed.jar is a signed jar (META-INF/*.SF) that holds "
                  "native code: signing lib/libx.dylib would break the jar's signature, and the "
                  "JVM refuses an entry whose digest does not match; remove the signature files "
                  "META-INF/*.SF, *.RSA, *.DSA and *.EC from the jar before bundling",
                  std::string(e.what()));
    }
    EXPECT_FALSE(fs::exists(tmp / "calls")) << "nothing signed";
    fs::remove(app() + "/signed.jar");
    writeJar(app() + "/x.jar", {{"lib/libx.dylib", unsignedX86}});
    const std::string before = readFile(app() + "/x.jar");
    try {
        sign("Unknown");
        ADD_FAILURE() << "no exception";
    } catch (const std::runtime_error& e) {
        EXPECT_EQ("codesign --force --timestamp --options runtime --sign Unknown " +
                      (tmp / "work/natives/0/0/libx.dylib") +
                      " failed (exit status 1):\nno identity found",
                  std::string(e.what()));
    }
    EXPECT_EQ(before, readFile(app() + "/x.jar"));
}
