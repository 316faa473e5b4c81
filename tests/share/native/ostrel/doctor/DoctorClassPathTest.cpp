// What the doctor says of a bundle's class path as the manifests extend it: a jar reached
// outside the bundle, the missing jar that held the main class, and a Class-Path through links
// back to its own directory, on which it once never ended.

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ClassBytes.h"
#include "JarWriter.h"
#include "TestBundle.h"
#include "TestSupport.h"
#include "doctor/Doctor.h"

using testing_support::TestBundle;
using testing_support::classBytes;
using testing_support::writeFile;
using testing_support::writeJar;

namespace {

using Strings = std::vector<std::string>;

/// A bundle Hello whose runtime has the stand-in library and a JVM library, with cfgText.
struct Bundle : TestBundle {
    explicit Bundle(const std::string& cfgText)
        : TestBundle(OSTREL_LAUNCHER, "Hello", cfgText, "", "") {
        writeFile(bundleRoot() + "/Contents/Info.plist",
                  "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n<dict>\n"
                  "<key>CFBundleExecutable</key><string>Hello</string>\n</dict>\n</plist>\n");
        testing_support::makeDirs(testing_support::parentOf(firstLib()));
        std::filesystem::copy_file(OSTREL_FAKEJLI, firstLib());
        writeFile(runtime() + "/Contents/Home/lib/jvm.cfg", "-server KNOWN\n");
        writeFile(runtime() + "/Contents/Home/lib/server/libjvm.so", "jvm");
    }

    /// "error 3: message" for the doctor's errors and warnings about the application's files.
    Strings findings() const {
        Strings found;
        for (const tool::Finding& f : tool::Doctor(bundleRoot(), {}).examine().findings) {
            if (f.severity != tool::Severity::Note &&
                f.message.find("runtime") == std::string::npos) {
                found.push_back(std::string(tool::severityName(f.severity)) + " " +
                                (f.line ? std::to_string(*f.line) : "-") + ": " + f.message);
            }
        }
        return found;
    }
};

const char* const cfg = "[Application]\napp.classpath=$APPDIR/app.jar\n"
                        "app.classpath=$APPDIR/lib.jar\napp.mainclass=app.Main\n";

} // namespace

TEST(DoctorClassPath, AJarReachedOutsideTheBundleIsAnErrorNamingBoth) {
    const Bundle b(cfg);
    const std::string outside = b.dir() / "outside/dep.jar";
    writeJar(outside, {{"dep/Dep.class", classBytes(61)}});
    writeJar(b.app() + "/app.jar", {{"META-INF/MANIFEST.MF", "Class-Path: " + outside + "\n"},
                                    {"app/Main.class", classBytes(61)}});
    writeJar(b.app() + "/lib.jar", {{"lib/Lib.class", classBytes(61)}});
    EXPECT_EQ((Strings{"error 2: \"" + b.app() + "/app.jar\" names \"" + outside +
                       "\" in its manifest's Class-Path, outside the bundle, and the class path "
                       "holds no copy of it: it works here, not on another Mac"}),
              b.findings());

    // With a copy of it on the class path, the bundle holds all it needs.
    std::filesystem::copy_file(outside, b.app() + "/lib.jar",
                               std::filesystem::copy_options::overwrite_existing);
    EXPECT_EQ(Strings{}, b.findings());
}

TEST(DoctorClassPath, TheMissingJarThatHeldTheMainClassIsNamedAsTheCause) {
    const Bundle b(cfg);
    writeJar(b.app() + "/app.jar", {{"app/Util.class", classBytes(61)}});
    EXPECT_EQ((Strings{"warning 3: class path entry \"" + b.app() + "/lib.jar\" does not exist",
                       "error 4: main class \"app.Main\" is not on the class path: class path "
                       "entry \"" +
                           b.app() + "/lib.jar\", which does not exist, probably held it"}),
              b.findings());
}

TEST(DoctorClassPath, AClassPathThroughLinksToItsOwnDirectoryEnds) {
    const Bundle b("[Application]\napp.classpath=$APPDIR/x.jar\napp.mainclass=app.Main\n");
    writeJar(b.app() + "/x.jar", {{"META-INF/MANIFEST.MF", "Class-Path: l/x.jar m/x.jar\n"},
                                  {"app/Main.class", classBytes(61)}});
    std::filesystem::create_symlink(".", b.app() + "/l");
    std::filesystem::create_symlink(".", b.app() + "/m");
    EXPECT_EQ(Strings{}, b.findings());
}
