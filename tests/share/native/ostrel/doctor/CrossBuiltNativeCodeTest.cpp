// Real Mach-O files, as a jar's native libraries are: the small dynamic libraries that
// scripts/build-macos links with the toolchain of the binaries that ship (for arm64, signed ad
// hoc by the linker, or not; for x86_64, unsigned; universal) and its universal launcher, read by
// the code signature's reader, found in a jar and judged against that launcher by the checks
// and the doctor. Skipped, with the reason, while OSTREL_MACOS_DIR (default: build/macos in the
// checkout) holds none of them; .ci/run builds them before the tests.

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "JarWriter.h"
#include "TestSupport.h"
#include "checks/NativeCode.h"
#include "doctor/Doctor.h"
#include "formats/BinaryHeader.h"
#include "formats/CodeSignature.h"

namespace fs = std::filesystem;

using testing_support::TempDir;
using testing_support::makeDirs;
using testing_support::readFile;
using testing_support::writeJar;

namespace {

using Strings = std::vector<std::string>;
using Kind = tool::CodeSignature::Kind;

/// Where scripts/build-macos put its results, or empty.
std::string macosDir() {
    if (const char* dir = std::getenv("OSTREL_MACOS_DIR"); dir && *dir) {
        return dir;
    }
#ifdef OSTREL_MACOS_DIR
    return OSTREL_MACOS_DIR;
#else
    return "";
#endif
}

class CrossBuiltNativeCode : public ::testing::Test {
protected:
    void SetUp() override {
        dir = macosDir();
        for (const std::string& file : {fixture("arm64"), fixture("arm64", "-unsigned"),
                                        fixture("x86_64"), fixture("universal"), launcher()}) {
            if (dir.empty() || !fs::is_regular_file(file)) {
                GTEST_SKIP() << "no " << file << ": run scripts/build-macos first";
            }
        }
    }

    std::string fixture(const std::string& arch, const std::string& variant = "") const {
        return dir + "/fixtures/" + arch + "/libfixture" + variant + ".dylib";
    }
    std::string launcher() const { return dir + "/universal/ostrel-launcher"; }

    static tool::BinaryHeader headerOf(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        return tool::readBinaryHeader(in);
    }
    static tool::CodeSignature signatureOf(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        const tool::BinaryHeader header = tool::readBinaryHeader(in);
        return tool::readCodeSignature(in, header);
    }

    /// A bundle of the universal launcher whose jar holds the libraries as a JNI library's
    /// copies for each architecture are laid out, and one for arm64 alone, unsigned.
    std::string makeBundle() const {
        const std::string bundle = tmp / "Hello.app";
        makeDirs(bundle + "/Contents/MacOS");
        fs::copy_file(launcher(), bundle + "/Contents/MacOS/Hello");
        testing_support::writeFile(bundle + "/Contents/app/Hello.cfg",
                                   "[Application]\napp.classpath=$APPDIR/lib/x.jar\n"
                                   "app.mainclass=Hello\n");
        writeJar(bundle + "/Contents/app/lib/x.jar",
                 {{"darwin-aarch64/libfixture.dylib", readFile(fixture("arm64"))},
                  {"darwin-x86-64/libfixture.dylib", readFile(fixture("x86_64"))},
                  {"darwin/libfixture.dylib", readFile(fixture("universal"))},
                  {"arm64-only/libfixture-unsigned.dylib",
                   readFile(fixture("arm64", "-unsigned"))}});
        return bundle;
    }

    std::string dir;
    TempDir tmp;
};

} // namespace

TEST_F(CrossBuiltNativeCode, EachSliceSignedAsTheLinkerLeftIt) {
    const struct {
        std::string file;
        const char* described;
        std::vector<Kind> kinds;
    } cases[] = {
        {fixture("arm64"), "a Mach-O dynamic library for arm64", {Kind::AdHoc}},
        {fixture("arm64", "-unsigned"), "a Mach-O dynamic library for arm64", {Kind::None}},
        {fixture("x86_64"), "a Mach-O dynamic library for x86-64", {Kind::None}},
        {fixture("universal"),
         "a universal Mach-O file for x86-64 (dynamic library), arm64 (dynamic library)",
         {Kind::None, Kind::AdHoc}},
        {launcher(),
         "a universal Mach-O file for x86-64 (executable), arm64 (executable)",
         {Kind::None, Kind::AdHoc}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.described, headerOf(c.file).describe()) << c.file;
        std::vector<Kind> kinds;
        for (const tool::CodeSignature::Slice& slice : signatureOf(c.file).slices) {
            kinds.push_back(slice.kind);
        }
        EXPECT_EQ(c.kinds, kinds) << c.file;
    }
}

TEST_F(CrossBuiltNativeCode, FoundInAJarAndJudgedAsTheLauncherRunsThem) {
    const std::string bundle = makeBundle();
    const tool::checks::NativeCodeScan scan =
        tool::checks::findNativeCode(bundle + "/Contents/app", bundle);
    EXPECT_EQ(Strings{}, [&] {
        Strings problems;
        for (const auto& problem : scan.problems) {
            problems.push_back(problem.message);
        }
        return problems;
    }());
    const std::string jar = "Hello.app/Contents/app/lib/x.jar/";
    Strings shown;
    for (const tool::checks::NativeCode& code : scan.code) {
        shown.push_back(code.shown + ": " + code.header.describe());
    }
    EXPECT_EQ((Strings{jar + "darwin-aarch64/libfixture.dylib: a Mach-O dynamic library for arm64",
                       jar + "darwin-x86-64/libfixture.dylib: a Mach-O dynamic library for x86-64",
                       jar + "darwin/libfixture.dylib: a universal Mach-O file for x86-64 "
                             "(dynamic library), arm64 (dynamic library)",
                       jar + "arm64-only/libfixture-unsigned.dylib: a Mach-O dynamic library for "
                             "arm64"}),
              shown);

    // The launcher runs as x86-64 on an Intel Mac: there the arm64-only library cannot load.
    // Unsigned slices are what the notary service rejects; ad hoc ones pass as the launcher is
    // signed ad hoc too.
    const std::string notSigned = ": the notary service rejects the bundle (\"The binary is not "
                                  "signed.\"); ostrel bundle --sign signs it";
    const Strings expected = {
        jar + "arm64-only/libfixture-unsigned.dylib is a Mach-O dynamic library for arm64, and "
              "no libfixture-unsigned.dylib of the application has code for x86-64, which the "
              "launcher runs as: on an Intel Mac, loading it fails with UnsatisfiedLinkError",
        jar + "darwin-x86-64/libfixture.dylib is not signed" + notSigned,
        jar + "darwin/libfixture.dylib is not signed for x86-64" + notSigned,
        jar + "arm64-only/libfixture-unsigned.dylib is not signed" + notSigned,
    };
    const tool::BinaryHeader header = headerOf(launcher());
    Strings checked;
    for (const auto& problems :
         {tool::checks::checkNativeArchitectures(scan.code, header),
          tool::checks::checkNativeSignatures(scan.code, header, signatureOf(launcher()))}) {
        for (const auto& problem : problems) {
            checked.push_back(problem.message);
        }
    }
    EXPECT_EQ(expected, checked);

    // The doctor finds the same in the bundle, as warnings.
    Strings found;
    for (const tool::Finding& finding : tool::Doctor(bundle, {}).examine().findings) {
        if (finding.message.compare(0, jar.size(), jar) == 0) {
            found.push_back(std::string(tool::severityName(finding.severity)) + ": " +
                            finding.message);
        }
    }
    Strings warnings;
    for (const std::string& message : expected) {
        warnings.push_back("warning: " + message);
    }
    EXPECT_EQ(warnings, found);
}
