// The built launcher starting a real JVM: the sample application, compiled here with the JDK that
// is installed, bundled by `ostrel bundle --link-runtime` and started through
// Contents/MacOS/Hello. Skipped when no JDK is found (JAVA_HOME, else javac on PATH).

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ChildProcess.h"
#include "Jdk.h"
#include "TestSupport.h"

using testing_support::ChildProcess;
using testing_support::ProcessResult;
using testing_support::TempDir;
using testing_support::describe;
using testing_support::jvmProcess;
using testing_support::lines;
using testing_support::makeDirs;

namespace {

using Strings = std::vector<std::string>;

class LauncherJdk : public ::testing::Test {
protected:
    void SetUp() override {
        jdk = testing_support::findJdk();
        if (jdk.empty()) {
            GTEST_SKIP() << "no JDK found: set JAVA_HOME or put javac on PATH";
        }
        const ProcessResult compiled =
            jvmProcess(ChildProcess(jdk + "/bin/javac")
                           .args({"javac", "-d", tmp / "classes", OSTREL_HELLO_JAVA}))
                .run();
        ASSERT_EQ(0, compiled.exitStatus) << describe(compiled);
        makeDirs(tmp / "out");
        makeDirs(tmp / "work");
    }

    /// Runs `ostrel bundle` for Hello.app with these options after the common ones and
    /// returns the bundle's path, or an empty string after a failure that it has reported.
    std::string makeBundle(const Strings& options) {
        Strings argv = {OSTREL_TOOL, "bundle",    "--launcher",    OSTREL_LAUNCHER,
                        "--name",    "Hello",     "--runtime",     jdk,
                        "--dest",    tmp / "out", "--link-runtime"};
        argv.insert(argv.end(), options.begin(), options.end());
        const ProcessResult made = jvmProcess(ChildProcess(OSTREL_TOOL).args(argv)).run();
        const std::string bundle = tmp / "out/Hello.app";
        EXPECT_EQ(0, made.exitStatus) << describe(made);
        EXPECT_EQ(bundle + "\n", made.out);
        return made.exitStatus == 0 ? bundle : "";
    }

    ProcessResult launch(const std::string& bundle, const Strings& arguments) const {
        const std::string launcher = bundle + "/Contents/MacOS/Hello";
        Strings argv = {launcher};
        argv.insert(argv.end(), arguments.begin(), arguments.end());
        return jvmProcess(ChildProcess(launcher).args(argv).cwd(tmp / "work")).run();
    }

    /// What Hello prints for these arguments and greeting, up to its java.version line, which
    /// the caller checks apart; the java.home and working directory lines come after it.
    Strings expectedOutput(const std::string& bundle, const Strings& arguments,
                           const std::string& greeting) const {
        Strings result = {"Hello from a bundled Java application",
                          "arguments: " + std::to_string(arguments.size())};
        for (std::size_t i = 0; i != arguments.size(); ++i) {
            result.push_back("arg[" + std::to_string(i) + "]: " + arguments[i]);
        }
        result.push_back("ostrel.app-path: " + bundle + "/Contents/MacOS/Hello");
        result.push_back("hello.greeting: " + greeting);
        return result;
    }

    /// Compares Hello's whole output with the expected lines.
    void expectOutput(const Strings& expected, const std::string& out) const {
        Strings printed = lines(out);
        ASSERT_EQ(expected.size() + 3, printed.size()) << out;
        const std::string version = printed[expected.size()];
        EXPECT_EQ("java.version: ", version.substr(0, 14)) << out;
        EXPECT_LT(14u, version.size()) << out;
        EXPECT_EQ("java.home: " + jdk, printed[expected.size() + 1]);
        EXPECT_EQ("working directory: " + std::filesystem::canonical(tmp / "work").string(),
                  printed[expected.size() + 2]);
        printed.resize(expected.size());
        EXPECT_EQ(expected, printed);
    }

    TempDir tmp;
    std::string jdk;
};

} // namespace

TEST_F(LauncherJdk, ClassPathAndMainClass) {
    const std::string bundle = makeBundle({"--input", tmp / "classes", "--main-class", "Hello",
                                           "--java-option", "-Dhello.greeting=Hello there", "--arg",
                                           "default argument", "--arg", "$APPDIR"});
    ASSERT_FALSE(bundle.empty());

    const Strings arguments = {"one", "two words", "", "-psn_0_1", "$APPDIR"};
    const ProcessResult given = launch(bundle, arguments);
    ASSERT_EQ(0, given.exitStatus) << describe(given);
    EXPECT_EQ("", given.err);
    expectOutput(expectedOutput(bundle, {"one", "two words", "", "$APPDIR"}, "Hello there"),
                 given.out);

    // Without arguments, the configured ones, macros expanded.
    const ProcessResult defaults = launch(bundle, {});
    ASSERT_EQ(0, defaults.exitStatus) << describe(defaults);
    EXPECT_EQ("", defaults.err);
    expectOutput(expectedOutput(bundle, {"default argument", bundle + "/Contents/app"},
                                "Hello there"),
                 defaults.out);
}

TEST_F(LauncherJdk, MainJar) {
    const ProcessResult jarred =
        jvmProcess(ChildProcess(jdk + "/bin/jar")
                       .args({"jar", "--create", "--file", tmp / "hello.jar", "--main-class",
                              "Hello", "-C", tmp / "classes", "."}))
            .run();
    ASSERT_EQ(0, jarred.exitStatus) << describe(jarred);
    const std::string bundle = makeBundle(
        {"--main-jar", tmp / "hello.jar", "--java-option", "-Dhello.greeting=from the jar=yes"});
    ASSERT_FALSE(bundle.empty());

    const ProcessResult result = launch(bundle, {"a=b", " spaced "});
    ASSERT_EQ(0, result.exitStatus) << describe(result);
    EXPECT_EQ("", result.err);
    expectOutput(expectedOutput(bundle, {"a=b", " spaced "}, "from the jar=yes"), result.out);
}

TEST_F(LauncherJdk, ApplicationWhoseMainThrowsFailsToLaunch) {
    const std::string bundle = makeBundle({"--input", tmp / "classes", "--main-class", "Hello",
                                           "--java-option", "-Dhello.fail=true"});
    ASSERT_FALSE(bundle.empty());

    const ProcessResult result = launch(bundle, {"x"});
    EXPECT_EQ(1, result.exitStatus) << describe(result);
    expectOutput(expectedOutput(bundle, {"x"}, "null"), result.out);
    // The JVM's own report of the exception, then the launcher's one line.
    const Strings err = lines(result.err);
    ASSERT_FALSE(err.empty()) << result.err;
    EXPECT_EQ("Exception in thread \"main\" java.lang.IllegalStateException: asked to fail",
              err.front());
    EXPECT_EQ("Failed to launch JVM", err.back());
}
