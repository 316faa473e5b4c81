// Bundles of jars whose manifests name jars outside them, as a distribution's packages do,
// started by their launchers with that outside folder hidden: a private mount namespace with an
// empty file system over it, as on a Mac that never had it. Needs unshare(1) and the right to
// mount (root here and in CI); skipped otherwise, and without a JDK.

#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ChildProcess.h"
#include "Jdk.h"
#include "TestSupport.h"

namespace fs = std::filesystem;

using testing_support::ChildProcess;
using testing_support::ProcessResult;
using testing_support::TempDir;
using testing_support::describe;
using testing_support::jvmProcess;
using testing_support::makeDirs;
using testing_support::writeFile;

namespace {

using Strings = std::vector<std::string>;

const char* const unshare = "/usr/bin/unshare";

class SelfContainedBundle : public ::testing::Test {
protected:
    void SetUp() override {
        jdk = testing_support::findJdk();
        if (jdk.empty()) {
            GTEST_SKIP() << "no JDK found: set JAVA_HOME or put javac on PATH";
        }
        makeDirs(tmp / "hidden");
        const ProcessResult probe = hidden({"/bin/true"});
        if (probe.exitStatus != 0) {
            GTEST_SKIP() << "cannot hide a folder in a private mount namespace here: "
                         << describe(probe);
        }
        // app.jar names dep.jar by its absolute path, dep.jar names dep2.jar beside it.
        run("javac", {"-d", tmp / "classes",
                      source("Dep2.java", "public class Dep2 {"
                                          " static String word() {"
                                          " return \"outside\"; } }"),
                      source("Dep.java", "public class Dep { static String words() {"
                                         " return \"from \" + Dep2.word(); } }"),
                      source("Main.java", "public class Main { public static void main("
                                          "String[] a) { System.out.println(Dep.words()); } }")});
        makeDirs(tmp / "hidden/java");
        makeDirs(tmp / "app");
        writeFile(tmp / "dep.mf", "Class-Path: dep2.jar\n");
        run("jar", {"--create", "--file", tmp / "hidden/java/dep.jar", "--manifest", tmp / "dep.mf",
                    "-C", tmp / "classes", "Dep.class"});
        run("jar", {"--create", "--file", tmp / "hidden/java/dep2.jar", "-C", tmp / "classes",
                    "Dep2.class"});
        writeFile(tmp / "app.mf", "Class-Path: " + (tmp / "hidden/java/dep.jar") + "\n");
        run("jar", {"--create", "--file", tmp / "app/app.jar", "--manifest", tmp / "app.mf",
                    "--main-class", "Main", "-C", tmp / "classes", "Main.class"});
    }

    std::string source(const std::string& name, const std::string& text) const {
        writeFile(tmp / ("src/" + name), text);
        return tmp / ("src/" + name);
    }

    void run(const std::string& tool, Strings argv) const {
        argv.insert(argv.begin(), tool);
        const ProcessResult result =
            jvmProcess(ChildProcess(jdk + "/bin/" + tool).args(argv)).run();
        ASSERT_EQ(0, result.exitStatus) << describe(result);
    }

    /// Runs argv with an empty file system mounted over tmp/hidden, for it alone.
    ProcessResult hidden(const Strings& argv) const {
        Strings line = {"unshare",
                        "--mount",
                        "--propagation",
                        "private",
                        "--",
                        "/bin/sh",
                        "-c",
                        "mount -t tmpfs tmpfs \"$1\" && shift && exec \"$@\"",
                        "sh",
                        tmp / "hidden"};
        line.insert(line.end(), argv.begin(), argv.end());
        return jvmProcess(ChildProcess(unshare).args(line)).cwd("/").run();
    }

    /// ostrel bundle of Hello.app into tmp/out/NAME with options; its launcher.
    std::string bundle(const std::string& name, const Strings& options) const {
        Strings argv = {OSTREL_TOOL,           "bundle",    "--name", "Hello",         "--dest",
                        tmp / ("out/" + name), "--runtime", jdk,      "--link-runtime"};
        argv.insert(argv.end(), options.begin(), options.end());
        const ProcessResult made = jvmProcess(ChildProcess(OSTREL_TOOL).args(argv)).run();
        EXPECT_EQ(0, made.exitStatus) << describe(made);
        return tmp / ("out/" + name + "/Hello.app/Contents/MacOS/Hello");
    }

    TempDir tmp;
    std::string jdk;
};

} // namespace

TEST_F(SelfContainedBundle, StartsWithTheJarsItsManifestsNameHidden) {
    // What the application needs is hidden: started as it is, it fails.
    const ProcessResult bare = hidden({jdk + "/bin/java", "-jar", tmp / "app/app.jar"});
    EXPECT_NE(0, bare.exitStatus) << describe(bare);
    EXPECT_NE(std::string::npos, bare.err.find("NoClassDefFoundError: Dep")) << bare.err;

    for (const Strings& start : {Strings{"--input", tmp / "app/app.jar", "--main-class", "Main"},
                                 Strings{"--main-jar", tmp / "app/app.jar"}}) {
        SCOPED_TRACE(start[0]);
        const std::string launcher = bundle(start[0].substr(2), start);
        const ProcessResult result = hidden({launcher});
        EXPECT_EQ(0, result.exitStatus) << describe(result);
        EXPECT_EQ("from outside\n", result.out);
    }
}
