// The application's native libraries in jars signed with a stand-in codesign that records its
// calls and changes the file it signs, as codesign does, and written back into their jars.

#include "bundle/NativeSigning.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <stdexcept>

#include <gtest/gtest.h>

#include "JarWriter.h"
#include "MachOBytes.h"
#include "TestSupport.h"
#include "checks/NativeCode.h"
#include "formats/JarNatives.h"

namespace fs = std::filesystem;

using testing_support::ScopedEnv;
using testing_support::TempDir;
using testing_support::TestSignature;
using testing_support::lines;
using testing_support::machOFile;
using testing_support::readFile;
using testing_support::writeFile;
using testing_support::writeJar;

namespace {

using Strings = std::vector<std::string>;

const std::string adHocArm64 = machOFile("arm64", 6, TestSignature{0x20002, ""});
const std::string unsignedX86 = machOFile("x86-64");

/// A bundle's Contents/app with the files given, jars among them written as jars.
class NativeCode : public ::testing::Test {
protected:
    std::string bundle() const { return tmp / "Hello.app"; }
    std::string app() const { return bundle() + "/Contents/app"; }
    // Searches the disk anew at each call, so a test must write its jars before it calls sign().
    tool::checks::NativeCodeScan scan() const {
        return tool::checks::findNativeCode(app(), bundle());
    }

    TempDir tmp;
};

class SignJarNatives : public NativeCode {
protected:
    // The script writes down its arguments before it looks for Unknown, so a failing call is
    // recorded too, and it exits before the append, so the file of a failing call stays unchanged.
    // Its last loop leaves the final argument in f, which is the file to sign.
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

} // namespace

// Both libraries in the jar have the same file name, so their extracted copies need a directory
// each: work/natives/0/0 and work/natives/0/1.
TEST_F(SignJarNatives, EachIsSignedAsTheBundlesOwnCodeAndWrittenBackIntoItsJar) {
    const testing_support::JarFiles files = {
        {"META-INF/MANIFEST.MF", "Manifest-Version: 1.0\r\n\r\n"},
        {"com/sun/jna/darwin-aarch64/libjnidispatch.jnilib", adHocArm64},
        {"com/sun/jna/Native.class", "class bytes"},
        {"com/sun/jna/darwin-x86-64/libjnidispatch.jnilib", unsignedX86}};
    writeJar(app() + "/jna.jar", files);
    // Lies outside any jar, so it must appear neither in the count of 2 libraries nor among the
    // recorded calls.
    writeFile(app() + "/classes/libloose.dylib", unsignedX86);
    sign("Developer ID Application: Someone");

    EXPECT_EQ("signing 2 native libraries in 1 jar as Developer ID Application: Someone and "
              "writing them back\n",
              progress.str());
    Strings expected;
    for (const char* file :
         {"work/natives/0/0/libjnidispatch.jnilib", "work/natives/0/1/libjnidispatch.jnilib"}) {
        // One call is seven arguments and the closing "--", so two calls give 16 lines. The
        // literals are wrapped in std::string because the loop deduces one element type for the
        // whole list, and tmp / file is already a string.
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
    // Indexes 1 and 3 are the libraries in files; 0 and 2 are the manifest and the class. Reading
    // the contents back shows that each signed copy went to its own entry, which sizes alone would
    // not.
    tool::jarNatives::extract(app() + "/jna.jar",
                              {{files[1].first, tmp / "a"}, {files[3].first, tmp / "b"}});
    EXPECT_EQ(adHocArm64 + "signed", readFile(tmp / "a"));
    EXPECT_EQ(unsignedX86 + "signed", readFile(tmp / "b"));
    Strings left;
    for (const fs::directory_entry& entry : fs::directory_iterator(app())) {
        left.push_back(entry.path().filename().string());
    }
    // A directory iterator gives its entries in no fixed order, so they are sorted before the
    // comparison.
    std::sort(left.begin(), left.end());
    EXPECT_EQ((Strings{"classes", "jna.jar"}), left) << "nothing left beside the jar";
}

// Covers two points of failure: a jar refused before codesign is started, and a codesign that runs
// and fails.
TEST_F(SignJarNatives, ASignedJarOrAFailedCommandStopsWithTheJarAsItWas) {
    // The META-INF/KEY.SF entry alone makes this a signed jar here; its content is no real
    // signature.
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
    // Left in place, this jar would be refused again and the second half would not reach codesign.
    fs::remove(app() + "/signed.jar");
    writeJar(app() + "/x.jar", {{"lib/libx.dylib", unsignedX86}});
    const std::string before = readFile(app() + "/x.jar");
    try {
        sign("Unknown");
        ADD_FAILURE() << "no exception";
    } catch (const std::runtime_error& e) {
        // The message is made of the command with its arguments joined by spaces, the exit status
        // and what the command wrote to standard error, without the final newline that echo adds.
        EXPECT_EQ("codesign --force --timestamp --options runtime --sign Unknown " +
                      (tmp / "work/natives/0/0/libx.dylib") +
                      " failed (exit status 1):\nno identity found",
                  std::string(e.what()));
    }
    // Compares the whole jar byte for byte, so even a rewrite with equal entries but another
    // layout would show.
    EXPECT_EQ(before, readFile(app() + "/x.jar"));
}
