// The application's Mach-O files as a Mac of each of the launcher's architectures and Apple's
// notary service take them.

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

// The two samples differ in architecture and in signature, so together they cover both checks.
// They are shared and const: a test that needs a damaged one changes a copy.
const std::string adHocArm64 = machOFile("arm64", 6, TestSignature{0x20002, ""});
const std::string unsignedX86 = machOFile("x86-64");

tool::BinaryHeader headerOf(const std::string& bytes) {
    std::istringstream in(bytes);
    return tool::readBinaryHeader(in);
}

// The header is read from a stream of its own, so the one passed on here is still at its start.
tool::CodeSignature signatureOf(const std::string& bytes) {
    std::istringstream in(bytes);
    return tool::readCodeSignature(in, headerOf(bytes));
}

// Only the texts are kept, in the order in which the check reported them, so the comparisons below
// also fix that order.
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
    // The first argument is where to search, the second the bundle whose name begins the paths
    // shown. That is why expected paths start with Hello.app and not with the temporary directory.
    tool::checks::NativeCodeScan scan() const {
        return tool::checks::findNativeCode(app(), bundle());
    }

    // The test framework makes a new fixture object for each test, so no test sees the files of
    // another.
    TempDir tmp;
};

} // namespace

// The result has one kind for each slice, in the order of the slices in the file. An unsigned
// slice is still listed, as None, while a file that is not Mach-O has no slices at all.
TEST(CodeSignature, EachSliceAsCodesignReadsIt) {
    using Kind = tool::CodeSignature::Kind;
    std::string damaged = adHocArm64;
    damaged[4096] = 'X'; // the super blob's magic
    // In this sample the super blob starts at offset 4096, so cutting the file to 4100 bytes
    // leaves just its first four bytes. The signature is announced but incomplete, which must read
    // as Damaged and not as None.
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
        // The loop runs over a member of a temporary, which stays alive for the whole loop because
        // slices is a data member. If it became a function returning a reference, the result would
        // first have to be kept in a variable.
        for (const auto& slice : signatureOf(c.bytes).slices) {
            kinds.push_back(slice.kind);
        }
        EXPECT_EQ(c.kinds, kinds) << c.what;
    }
}

// Copies are matched by file name, whatever their directory: libjnidispatch.jnilib for x86-64
// raises nothing because a file of the same name exists for arm64. The other two libraries have no
// such counterpart.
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
    // The path says which copy is meant, and the name is what was searched for among all the
    // files, so the two are passed separately.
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
    // A universal launcher may run as either architecture, so each is checked. All the libraries
    // have x86-64 code, which leaves the same two problems as for arm64 alone.
    EXPECT_EQ(arm64, messages(tool::checks::checkNativeArchitectures(
                         found.code, headerOf(universalFile({{"x86-64", machOFile("x86-64", 2)},
                                                             {"arm64", machOFile("arm64", 2)}})))));
    EXPECT_EQ(Strings{}, messages(tool::checks::checkNativeArchitectures(
                             found.code, headerOf(machOFile("x86-64", 2)))));
    // The literal is written in two parts because a hex escape takes all the hex digits that
    // follow it: joined, the E of ELF would become part of the escape.
    EXPECT_EQ(Strings{}, messages(tool::checks::checkNativeArchitectures(
                             found.code, headerOf("\x7f"
                                                  "ELF\x02\x01\x01\x00"))))
        << "no Mac architecture";
}

TEST_F(NativeCode, WhatTheNotaryServiceRejectsNamedAsItsLogNamesIt) {
    // The file libmixed has no extension and is still expected below, so native code is recognised
    // by its content and not by its name.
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
    // The launcher has arm64 code only, yet the x86-64 slice of libmixed is reported below:
    // signatures are checked for every slice, not just for the architectures the launcher runs as.
    const tool::BinaryHeader launcher = headerOf(adHocArm64);
    // A launcher signed ad hoc, as the arm64 linker signs it, is signed with no identity.
    EXPECT_EQ((Strings{jar + "libunsigned.jnilib is not signed" + notSigned,
                       jar + "libmixed is not signed for x86-64" + notSigned}),
              messages(tool::checks::checkNativeSignatures(found.code, launcher,
                                                           signatureOf(adHocArm64))));
    // A sample without its CMS signature reads as Damaged, so the kind is set by hand on a copy.
    // The ad hoc signatures, acceptable beside an ad hoc launcher, now become problems too.
    tool::CodeSignature identity = signatureOf(adHocArm64);
    identity.slices[0].kind = tool::CodeSignature::Kind::Identity;
    // Each failing slice gives a problem of its own, so libmixed appears twice, for two different
    // reasons. The order is that of the entries in the jar, not the alphabet.
    EXPECT_EQ((Strings{jar + "libunsigned.jnilib is not signed" + notSigned,
                       jar + "libadhoc.dylib is signed ad hoc" + adHoc,
                       jar + "libmixed is not signed for x86-64" + notSigned,
                       jar + "libmixed is signed ad hoc for arm64" + adHoc}),
              messages(tool::checks::checkNativeSignatures(found.code, launcher, identity)));
    // A launcher that is not Mach-O has nothing to do with the notary service, so even the
    // unsigned library is not reported.
    EXPECT_EQ(Strings{},
              messages(tool::checks::checkNativeSignatures(found.code,
                                                           headerOf("\x7f"
                                                                    "ELF\x02\x01\x01\x00"),
                                                           {})));
}

TEST_F(NativeCode, AJarThatCannotBeReadIsAWarning) {
    writeFile(app() + "/lib/broken.jar", "no zip");
    const tool::checks::NativeCodeScan found = scan();
    // The element is read right after this, so the test has to stop here if there is none.
    ASSERT_EQ(1u, found.problems.size());
    // Finding the text at position 0 means the message starts with it. What follows the last colon
    // is the jar reader's own reason, which this test leaves open.
    EXPECT_EQ(0u, found.problems[0].message.find(
                      "not looked for native code in Hello.app/Contents/app/lib/broken.jar: "
                      "cannot read " +
                      app() + "/lib/broken.jar as a jar: "))
        << found.problems[0].message;
}
