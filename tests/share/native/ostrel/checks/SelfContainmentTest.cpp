// Whether a bundle's class and module path stay inside it, by the paths the runtime resolves:
// on the machine that made a bundle a start finds what lies outside it, so only the paths tell.

#include "checks/SelfContainment.h"

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ClassBytes.h"
#include "JarWriter.h"
#include "TestSupport.h"

namespace fs = std::filesystem;

using testing_support::TempDir;
using testing_support::classBytes;
using testing_support::writeFile;
using testing_support::writeJar;
using tool::checks::Application;
using tool::checks::ApplicationFiles;

namespace {

using Strings = std::vector<std::string>;

// The directory outside stands beside A.app in the same temporary directory. The tests lay out the
// bundle, and check() turns the paths into an Application, has its files read and flattens each
// problem to one line.
class SelfContainment : public ::testing::Test {
public:
    void SetUp() override {
        writeJar(outside("x.jar"), {{"x/X.class", classBytes(61)}});
        writeJar(outside("y.jar"), {{"y/Y.class", classBytes(61)}});
        // The entry y.jar is relative, so it is resolved against the directory of the jar that
        // names it. A copy of chain.jar elsewhere therefore names a different file.
        writeJar(outside("chain.jar"), {{"META-INF/MANIFEST.MF", "Class-Path: y.jar\n"}});
        writeFile(outside("classes/c/C.class"), classBytes(61));
    }

    std::string app(const std::string& name) const { return tmp / ("A.app/Contents/app/" + name); }
    std::string outside(const std::string& name) const { return tmp / ("outside/" + name); }

    /// A main jar in the bundle whose manifest names classPath.
    void mainJarNaming(const std::string& classPath) const {
        // The text goes into the manifest as it is, so several entries are given with spaces
        // between them.
        writeJar(app("main.jar"), {{"META-INF/MANIFEST.MF", "Class-Path: " + classPath + "\n"},
                                   {"Main.class", classBytes(61)}});
    }

    /// "error app.classpath[1]: message" for what the check finds on this class path and
    /// module path.
    Strings check(const Strings& classPath, const Strings& modulePath = {}) const {
        Application a;
        a.hasClassPath = true;
        a.mainClass = "Main";
        // The second member is the entry's position in the configuration, and it returns as the
        // number in brackets: a problem with the second entry reads app.classpath[1].
        for (std::size_t i = 0; i != classPath.size(); ++i) {
            a.classPath.push_back({classPath[i], i});
        }
        for (std::size_t i = 0; i != modulePath.size(); ++i) {
            a.modulePath.push_back({modulePath[i], i});
        }
        // This is the directory that paths are compared with; without it the check reports
        // nothing.
        a.bundleRoot = tmp / "A.app";
        Strings found;
        for (const auto& p : tool::checks::checkSelfContained(ApplicationFiles::read(a))) {
            // Property and value may both be absent and are tested before use. A level other than
            // Error shows as a question mark, so a problem that was turned into a warning would
            // fail the comparison.
            found.push_back(std::string(p.level == tool::checks::Level::Error ? "error " : "? ") +
                            (p.property ? p.property->name() : "-") +
                            (p.value ? "[" + std::to_string(*p.value) + "]" : "") + ": " +
                            p.message);
        }
        return found;
    }

    TempDir tmp;
};

} // namespace

// A reference out of the bundle is accepted when the class path holds the same content inside it.
// The cases vary how the reference is written and how the copy falls short.
TEST_F(SelfContainment, ManifestReferencesOutsideNeedACopyOnTheClassPath) {
    const std::string elsewhere = ": it works here, not on another Mac";
    const std::string main = "\"" + app("main.jar") + "\" names ";
    const struct {
        const char* what;
        // The layout is a function because the table is built before the loop runs: each bundle
        // may be made only after the one before it has been removed.
        std::function<void()> layout;
        Strings classPath;
        Strings found;
    } cases[] = {
        {"an absolute path, no copy",
         [&] { mainJarNaming(outside("x.jar")); },
         {app("main.jar")},
         {"error app.classpath[0]: " + main + "\"" + outside("x.jar") +
          "\" in its manifest's Class-Path, outside the bundle, and the class path holds no "
          "copy of it" +
          elsewhere}},
        {"an absolute path, copied into the bundle",
         [&] {
             // The same jar given as a file: URL must be recognised as the plain path is.
             mainJarNaming("file:" + outside("x.jar"));
             // Unlike writeFile, copy_file does not create the directory it copies into.
             fs::create_directories(app("lib"));
             fs::copy_file(outside("x.jar"), app("lib/x.jar"));
         },
         {app("main.jar"), app("lib/x.jar")},
         {}},
        {"a copy of other bytes",
         [&] {
             mainJarNaming(outside("x.jar"));
             std::string bytes = testing_support::readFile(outside("x.jar"));
             // One bit in the middle changes and the size stays the same, so equal names and sizes
             // are not enough to count as a copy.
             bytes[bytes.size() / 2] ^= 1;
             writeFile(app("lib/x.jar"), bytes);
         },
         {app("main.jar"), app("lib/x.jar")},
         {"error app.classpath[0]: " + main + "\"" + outside("x.jar") +
          "\" in its manifest's Class-Path, outside the bundle, and the class path holds no "
          "copy of it" +
          elsewhere}},
        {"what an outside jar names, with only that jar copied",
         [&] {
             // The path starts from the main jar's directory: three steps up from
             // A.app/Contents/app is the temporary directory, which holds outside/chain.jar.
             mainJarNaming("../../../outside/chain.jar");
             fs::create_directories(app("lib"));
             // The copy satisfies the reference to chain.jar, but the original outside also leads
             // to outside/y.jar, which has no copy. The problem is put down to entry 0, since
             // main.jar is where that chain begins.
             fs::copy_file(outside("chain.jar"), app("lib/chain.jar"));
         },
         {app("main.jar"), app("lib/chain.jar")},
         {"error app.classpath[0]: \"" + outside("chain.jar") + "\" names \"y.jar\" (\"" +
          outside("y.jar") +
          "\") in its manifest's Class-Path, outside the bundle, and the class path holds no "
          "copy of it" +
          elsewhere}},
        {"a class directory, copied",
         [&] {
             mainJarNaming(outside("classes/"));
             // A directory counts as copied when its files are there under the same relative
             // paths; its own name and place do not matter.
             writeFile(app("lib/classes/c/C.class"), classBytes(61));
         },
         {app("main.jar"), app("lib/classes")},
         {}},
        {"a class directory whose copy lacks a file",
         [&] {
             mainJarNaming(outside("classes/"));
             // The directory exists but c/C.class is missing from it, so it is no copy. The
             // message gives the path twice because the resolved one has lost its final slash.
             fs::create_directories(app("lib/classes"));
         },
         {app("main.jar"), app("lib/classes")},
         {"error app.classpath[0]: " + main + "\"" + outside("classes/") + "\" (\"" +
          outside("classes") +
          "\") in its manifest's Class-Path, outside the bundle, and the class path holds no "
          "copy of it" +
          elsewhere}},
        {"a path outside that names nothing, and one inside",
         [&] {
             // Nothing exists at the first path, so no class is loaded from there on this machine
             // either, and there is nothing to report. The second is relative to main.jar and
             // stays in the bundle.
             mainJarNaming(outside("gone.jar") + " lib/y.jar");
             writeJar(app("lib/y.jar"), {{"y/Y.class", classBytes(61)}});
         },
         {app("main.jar")},
         {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Only the bundle is removed; the files outside come from SetUp, which runs once for the
        // whole table.
        fs::remove_all(tmp / "A.app");
        c.layout();
        EXPECT_EQ(c.found, check(c.classPath));
    }
}

// An entry is judged by the file it leads to, so a link inside the bundle to a jar outside counts
// as outside.
TEST_F(SelfContainment, EntriesOfTheConfigurationMustLieInTheBundle) {
    // This also creates Contents/app, which must exist before the links below can be made in it.
    mainJarNaming("");
    fs::create_symlink(outside("y.jar"), app("y.jar"));
    fs::create_directories(app("mods"));
    fs::create_symlink(outside("x.jar"), app("mods/x.jar"));
    // The numbers show what passes unreported: entry 0 is inside the bundle and entry 3, gone.jar,
    // does not exist. The module path names only the directory mods, so the module found in it is
    // reported under that entry's number, 1.
    EXPECT_EQ((Strings{"error app.classpath[1]: class path entry \"" + outside("x.jar") +
                           "\" lies outside the bundle: it works here, not on another Mac (copy "
                           "it into the bundle)",
                       "error app.classpath[2]: class path entry \"" + app("y.jar") + "\" is \"" +
                           outside("y.jar") +
                           "\", outside the bundle: it works here, not on another Mac (copy it "
                           "into the bundle)",
                       "error app.modulepath[1]: module x at \"" + app("mods/x.jar") + "\" is \"" +
                           outside("x.jar") +
                           "\", outside the bundle: it works here, not on another Mac (copy it "
                           "into the bundle)"}),
              check({app("main.jar"), outside("x.jar"), app("y.jar"), app("gone.jar")},
                    {app("main.jar"), app("mods")}));

    // Without a bundle to compare with, nothing is checked.
    Application a;
    a.mainClass = "Main";
    // The jar is the same one that was an error above; what differs is that bundleRoot is not set.
    a.classPath = {{outside("x.jar"), 0}};
    EXPECT_TRUE(tool::checks::checkSelfContained(ApplicationFiles::read(a)).empty());
}
