// `ostrel doctor --check-jvm` with a real JDK as the bundle's runtime: the runtime's own bin/java
// loads the main class without running it. Skipped when no JDK is found (see
// testing_support::findJdk); the class-version case also needs a newer JDK beside that one.

#include "doctor/Doctor.h"

#include <filesystem>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ChildProcess.h"
#include "Jdk.h"
#include "TestBundle.h"
#include "TestSupport.h"
#include "Tool.h"

using testing_support::ChildProcess;
using testing_support::ProcessResult;
using testing_support::ScopedEnv;
using testing_support::TestBundle;
using testing_support::describe;

namespace {

namespace fs = std::filesystem;

/// A JDK beside home of a later feature release than home's; empty when there is none.
std::string findNewerJdk(const std::string& home) {
    // The search starts one release above home's and goes upward, so the lowest newer release that
    // findJdk answers for is the one taken: for a JDK 21 it asks for 22, then 23, and gives up
    // after 99.
    for (int release = testing_support::jdkFeatureRelease(home) + 1; release < 100; ++release) {
        const std::string newer = testing_support::findJdk(release);
        if (!newer.empty()) {
            return newer;
        }
    }
    return "";
}

// Each test builds its bundle with bundle() and then passes it to checkOf, which starts the JVM,
// or to applicationFindings, which does not. The JDK in jdk serves as the runtime; the class files
// may come from another JDK.
class DoctorJdkTest : public ::testing::Test {
protected:
    void SetUp() override {
        jdk = testing_support::findJdk();
        if (jdk.empty()) {
            // A skip in SetUp keeps the test body from running, so the bodies use jdk without
            // testing it for empty.
            GTEST_SKIP() << "no JDK found: set JAVA_HOME or put javac on PATH";
        }
    }

    /// A bundle whose runtime is the JDK and whose class path holds Hello compiled by javac's
    /// JDK.
    std::unique_ptr<TestBundle> bundle(const std::string& mainClass, const std::string& javac) {
        // javac is the home directory of the compiling JDK, not the path of its compiler. The
        // runtime library is libjli.so where the JDK has one, as on Linux, and libjli.dylib
        // otherwise.
        auto b = std::make_unique<TestBundle>(
            OSTREL_LAUNCHER, "Hello",
            "[Application]\napp.classpath=$APPDIR/classes\napp.mainclass=" + mainClass + "\n",
            fs::exists(jdk + "/lib/libjli.so") ? jdk + "/lib/libjli.so" : jdk + "/lib/libjli.dylib",
            "");
        testing_support::writeFile(b->bundleRoot() + "/Contents/Info.plist",
                                   "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                                   "<plist version=\"1.0\"><dict>"
                                   "<key>CFBundleExecutable</key><string>Hello</string>"
                                   "</dict></plist>\n");
        // Hello is compiled whatever mainClass says, so a bundle for the class Nope still has a
        // class path that exists and merely lacks that class.
        const ProcessResult compiled =
            ChildProcess(javac + "/bin/javac")
                .args({"javac", "-d", b->app() + "/classes", OSTREL_HELLO_JAVA})
                .unsetEnv("JAVA_TOOL_OPTIONS")
                .run();
        // A fatal assertion cannot stand in a function that returns a value, so a failed
        // compilation is recorded here and the test goes on with an empty class path.
        EXPECT_EQ(0, compiled.exitStatus) << describe(compiled);
        return b;
    }

    /// The finding of the JVM check.
    std::string checkOf(const TestBundle& b) const {
        const tool::Diagnosis d = tool::Doctor(b.bundleRoot(), {}).checkJvm(true).examine();
        for (const tool::Finding& f : d.findings) {
            // The finding is recognised by the option its message quotes. When the doctor makes
            // none, the empty string returned below fails the comparison in the test.
            if (f.message.find(" --dry-run ") != std::string::npos) {
                return std::string(tool::severityName(f.severity)) + ": " + f.message;
            }
        }
        return "";
    }

    // A JVM that finds one of these variables set prints a "Picked up" line, which would mix with
    // the output that the tests compare word for word. As members of the fixture they hold from
    // before SetUp until the test is over.
    ScopedEnv noToolOptions{"JAVA_TOOL_OPTIONS"};
    ScopedEnv noJdkOptions{"JDK_JAVA_OPTIONS"};
    ScopedEnv noJavaOptions{"_JAVA_OPTIONS"};
    std::string jdk;
};

} // namespace

TEST_F(DoctorJdkTest, AGoodBundlePasses) {
    // Compiler and runtime are the same JDK here, so the class file version cannot be what makes
    // the check fail.
    const auto b = bundle("Hello", jdk);
    EXPECT_EQ("note: " + jdk + "/bin/java --dry-run created the JVM and loaded the main class",
              checkOf(*b));
}

TEST_F(DoctorJdkTest, AMissingMainClassIsAnError) {
    const auto b = bundle("Nope", jdk);
    EXPECT_EQ("error: " + jdk +
                  "/bin/java --dry-run failed (exit status 1): Error: Could not "
                  "find or load main class Nope\n"
                  "Caused by: java.lang.ClassNotFoundException: Nope",
              checkOf(*b));

    // The report keeps the runtime's lines, indented under the finding.
    std::ostringstream out;
    std::ostringstream err;
    tool::Streams streams{out, err};
    EXPECT_EQ(1, tool::main({"doctor", b->bundleRoot(), "--check-jvm"}, streams));
    // The leading line break pins the finding to the start of a line: it belongs to no line of the
    // configuration, so no file name and number precede "error:".
    const std::string finding = "\nerror: " + jdk +
                                "/bin/java --dry-run failed (exit status 1): "
                                "Error: Could not find or load main class Nope\n"
                                "    Caused by: java.lang.ClassNotFoundException: Nope\n";
    EXPECT_NE(std::string::npos, err.str().find(finding)) << err.str();
}

TEST_F(DoctorJdkTest, ClassFilesNewerThanTheRuntimeAreAnError) {
    const std::string newer = findNewerJdk(jdk);
    if (newer.empty()) {
        GTEST_SKIP() << "no JDK newer than " << jdk << " beside it";
    }
    // The newer JDK compiles and the older one in jdk runs, which is the one combination the JVM
    // refuses.
    const auto b = bundle("Hello", newer);
    const std::string check = checkOf(*b);
    const std::string expected = "error: " + jdk + "/bin/java --dry-run failed (exit status 1): " +
                                 "Error: LinkageError occurred while loading main class Hello\n" +
                                 "\tjava.lang.UnsupportedClassVersionError: Hello has been "
                                 "compiled by a more recent version of the Java Runtime";
    // Only the beginning is compared, as the JVM's message goes on with version numbers that
    // depend on the two JDKs found.
    EXPECT_EQ(expected, check.substr(0, expected.size()));
}

namespace {

/// The findings that the checks without the JVM make, "severity line: message".
std::vector<std::string> applicationFindings(const TestBundle& b) {
    std::vector<std::string> found;
    for (const tool::Finding& f : tool::Doctor(b.bundleRoot(), {}).examine().findings) {
        // Notes are dropped, and so is what the doctor says of the launcher itself, such as
        // whether it is signed: that depends on the build and not on the application's files.
        if (f.severity != tool::Severity::Note &&
            f.message.find("the launcher is") == std::string::npos) {
            found.push_back(std::string(tool::severityName(f.severity)) + " " +
                            (f.line ? std::to_string(*f.line) : "-") + ": " + f.message);
        }
    }
    return found;
}

} // namespace

// What --check-jvm's start finds, the plain doctor finds without the JVM, and more: classes
// that the application refers to and nothing holds.
TEST_F(DoctorJdkTest, WithoutTheJvmTheMainClassTheClassVersionsAndMissingClassesAreChecked) {
    const auto typo = bundle("Helo", jdk);
    EXPECT_EQ((std::vector<std::string>{
                  "error 3: main class \"Helo\" is not on the class path; did you mean Hello?"}),
              applicationFindings(*typo));

    const auto missing = bundle("Hello", jdk);
    testing_support::writeFile(missing->app() + "/src/p/Main.java",
                               "package p; public class Main { void run() { q.Dep.run(); } }");
    testing_support::writeFile(missing->app() + "/src/q/Dep.java",
                               "package q; public class Dep { public static void run() {} }");
    // Both sources are compiled in one run, so that p.Main is compiled against q.Dep. Deleting the
    // directory q afterwards leaves a reference in Main.class that nothing answers.
    const ProcessResult compiled =
        ChildProcess(jdk + "/bin/javac")
            .args({"javac", "-d", missing->app() + "/classes", missing->app() + "/src/p/Main.java",
                   missing->app() + "/src/q/Dep.java"})
            .run();
    ASSERT_EQ(0, compiled.exitStatus) << describe(compiled);
    fs::remove_all(missing->app() + "/classes/q");
    EXPECT_EQ((std::vector<std::string>{
                  "warning -: classes of package q, which classes uses, are in neither the "
                  "application nor the runtime: code that uses them fails with "
                  "NoClassDefFoundError (an optional dependency that is left out is fine)"}),
              applicationFindings(*missing));

    // The two checks above need one JDK only, so they have run by the time a missing second one
    // ends the test.
    const std::string newer = findNewerJdk(jdk);
    if (newer.empty()) {
        GTEST_SKIP() << "no JDK newer than " << jdk << " beside it";
    }
    const auto b = bundle("Hello", newer);
    const int release = testing_support::jdkFeatureRelease(newer);
    const std::string own = std::to_string(testing_support::jdkFeatureRelease(jdk));
    EXPECT_EQ((std::vector<std::string>{
                  "error 2: " + b->app() + "/classes holds classes for release " +
                  std::to_string(release) + " (class file version " + std::to_string(release + 44) +
                  ", Hello among them), and the runtime is release " + own +
                  ": compile them for release " + own + " (javac --release " + own +
                  ") or take a runtime of release " + std::to_string(release) + " or later"}),
              applicationFindings(*b));
}
