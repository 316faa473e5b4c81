// A training run of an application that opens windows needs an X server on Linux: without
// DISPLAY it is refused before it starts, in one line that names xvfb-run.

#include "cache/TrainingDisplay.h"

#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ChildProcess.h"
#include "Jdk.h"
#include "TestSupport.h"
#include "cache/StartupCache.h"
#include "cli/Command.h"

namespace fs = std::filesystem;
using testing_support::ChildProcess;
using testing_support::ProcessResult;
using testing_support::ScopedEnv;
using testing_support::TempDir;
using testing_support::describe;
using testing_support::writeFile;

namespace {

// missingDisplay's answer, "no DISPLAY is set", sits in the middle of this text. Both the direct
// call and the whole command are compared with it word for word.
const std::string refusal =
    "--startup-cache: the application uses java.desktop, and its training run could show no "
    "window here: no DISPLAY is set; run ostrel under a virtual display (xvfb-run -a ostrel "
    "bundle ...), or give --java-option -Djava.awt.headless=true if it opens none";

} // namespace

TEST(LinuxTrainingDisplay, AnXServerIsWhatCounts) {
    {
        const ScopedEnv display("DISPLAY");
        // A Wayland session does not stand in for an X server: the reason is still reported with
        // WAYLAND_DISPLAY set.
        const ScopedEnv wayland("WAYLAND_DISPLAY", "wayland-0");
        EXPECT_EQ("no DISPLAY is set", tool::startupCache::missingDisplay());
    }
    {
        // An empty value counts as no display.
        const ScopedEnv display("DISPLAY", "");
        EXPECT_EQ("no DISPLAY is set", tool::startupCache::missingDisplay());
    }
    // No server is started for :99 here; the empty answer, meaning nothing is missing, comes with
    // the variable's value alone.
    const ScopedEnv display("DISPLAY", ":99");
    EXPECT_EQ("", tool::startupCache::missingDisplay());
}

TEST(LinuxTrainingDisplay, ATrainingRunThatWouldShowNoWindowIsRefused) {
    // Turns the outcome into text: empty when requireDisplay returns, the message when it throws
    // UsageError. An exception of another type is not caught and fails the test.
    const auto refused = [](const std::vector<std::string>& javaOptions) {
        try {
            tool::startupCache::requireDisplay(javaOptions);
            return std::string();
        } catch (const tool::UsageError& e) {
            return std::string(e.what());
        }
    };
    {
        const ScopedEnv display("DISPLAY");
        EXPECT_EQ(refusal, refused({}));
        // True followed by false leaves headless off, so a display is still needed.
        EXPECT_EQ(refusal, refused({"-Djava.awt.headless=true", "-Djava.awt.headless=false"}))
            << "the last one counts";
        // DISPLAY is still missing here; headless mode alone lets the run through, wherever it
        // stands among the options.
        EXPECT_EQ("", refused({"-Xmx64m", "-Djava.awt.headless=true", "-Dx=y"}));
    }
    const ScopedEnv display("DISPLAY", ":99");
    EXPECT_EQ("", refused({}));
}

// The whole command: a Swing application, whose runtime gets java.desktop, is refused once its
// modules are known, before jlink links them, and nothing is left.
TEST(LinuxTrainingDisplay, OstrelBundleRefusesTheTrainingOfASwingApplicationWithoutDisplay) {
    const std::string jdk = testing_support::findJdk(25);
    if (jdk.empty()) {
        GTEST_SKIP() << "no JDK 25 installed beside the default one";
    }
    TempDir tmp;
    writeFile(tmp / "src/Window.java", "public class Window { public static void main(String[] a) {"
                                       " new javax.swing.JFrame(\"x\").setVisible(true); } }");
    // The order matters: jar packs the classes that javac has just written, so a failed step ends
    // the test.
    for (const std::vector<std::string>& argv :
         {std::vector<std::string>{jdk + "/bin/javac", "-d", tmp / "classes",
                                   tmp / "src/Window.java"},
          std::vector<std::string>{jdk + "/bin/jar", "--create", "--file", tmp / "window.jar", "-C",
                                   tmp / "classes", "."}}) {
        const ProcessResult made =
            testing_support::jvmProcess(ChildProcess(argv[0]).args(argv)).run();
        ASSERT_EQ(0, made.exitStatus) << describe(made);
    }
    // Made beforehand, since fs::is_empty at the end throws for a path that does not exist.
    fs::create_directories(tmp / "out");
    const ProcessResult result =
        testing_support::jvmProcess(
            ChildProcess(OSTREL_TOOL)
                .args({OSTREL_TOOL, "bundle", "--name", "Window", "--dest", tmp / "out",
                       "--runtime", jdk, "--input", tmp / "window.jar", "--main-class", "Window",
                       "--startup-cache", "--training-duration", "4"}))
            .unsetEnv("DISPLAY")
            .env("WAYLAND_DISPLAY", "wayland-0")
            .run();
    EXPECT_EQ(2, result.exitStatus) << describe(result);
    // Compares the last line only, as progress lines may precede it. The search starts before the
    // final newline: in "a\nb\n" (size 4) it starts at 2, finds the newline at 1, and the text
    // from 2 is "b\n". With a single line rfind gives npos, and npos + 1 is 0, the whole text.
    EXPECT_EQ("ostrel bundle: " + refusal + "\n",
              result.err.substr(result.err.rfind('\n', result.err.size() - 2) + 1));
    // The linking step was not announced, so the refusal came before it.
    EXPECT_EQ(std::string::npos, result.err.find("with jlink")) << result.err;
    EXPECT_TRUE(fs::is_empty(tmp / "out"));
}
