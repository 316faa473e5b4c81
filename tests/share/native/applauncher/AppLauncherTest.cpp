// AppLauncher in this process, with directories of the test's own choosing: what the end-to-end
// tests cannot separate, because there the bundle layout fixes every directory. The executable
// is the test binary, so the configuration is <test binary name>.cfg in the application
// directory.

#include "AppLauncher.h"

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "CommandLine.h"
#include "ErrorHandling.h"
#include "FileUtils.h"
#include "JvmLauncher.h"
#include "LogCapture.h"
#include "SysInfo.h"
#include "TestSupport.h"

using testing_support::DefaultLoggerCapture;
using testing_support::ScopedEnv;
using testing_support::TempDir;
using testing_support::makeDirs;
using testing_support::writeFile;

using testing_support::CommandLine;

namespace {

using Strings = std::vector<std::string>;

// Every test puts this variable into a known state through ScopedEnv before using it. AppLauncher
// gets the name through withLibSearchVarName, so the process's real library search variable stays
// out of these tests.
const char* const kSearchVar = "OSTREL_TEST_LIB_SEARCH_PATH";

std::string executable() {
    return SysInfo::getProcessModulePath();
}

// The launcher derives the configuration's name from the running executable, so a binary at
// /x/Tests needs Tests.cfg. Tests must write the file under this name or createJvmLauncher fails
// to open it.
std::string cfgName() {
    return FileUtils::basename(executable()) + ".cfg";
}

// Deletes the Jvm on success, since createJvmLauncher hands ownership to its caller. An exception
// outside OstrelErrorBase passes through to the test.
std::string launchError(const AppLauncher& launcher) {
    try {
        delete launcher.createJvmLauncher();
    } catch (const OstrelErrorBase& error) {
        return error.rawMessage();
    }
    return "(no error)";
}

} // namespace

TEST(AppLauncher, UsesTheConfiguredDirectoriesMacrosAndCandidates) {
    const DefaultLoggerCapture quiet;
    const TempDir tmp;
    const ScopedEnv unset(kSearchVar);
    // Of these, "-psn_0_1" is dropped and "$ROOTDIR" stays literal, because macros are expanded in
    // the configuration but not in arguments given by the user. Having any such arguments also
    // displaces the configured one.
    const CommandLine commandLine({"prog", "x", "-psn_0_1", "$ROOTDIR"});
    writeFile(tmp / ("app/" + cfgName()), "[Application]\n"
                                          "app.runtime=$ROOTDIR/rt\n"
                                          "app.mainclass=M\n"
                                          "[JavaOptions]\n"
                                          "java-options=-Da=$APPDIR\n"
                                          "java-options=-Db=$BINDIR\n"
                                          "[ArgOptions]\n"
                                          "arguments=configured\n");
    // Only the second candidate exists, so the search has to step past first/lib. An empty file is
    // enough because creating the Jvm looks for the library without loading it.
    makeDirs(tmp / "root/rt/second");
    writeFile(tmp / "root/rt/second/lib", "");
    // The application directory is used as given, trailing separators and all; only the
    // configuration path gets exactly one '/' before the file name.
    const std::string appDir = tmp / "app//";

    AppLauncher launcher;
    launcher.withBundleRoot(tmp / "root")
        .withJvmLibCandidate("first/lib")
        .withJvmLibCandidate("second/lib")
        .withAppDir(appDir)
        .withLibSearchVarName(kSearchVar)
        .withDefaultRuntimeDir(tmp / "unused");
    const std::unique_ptr<Jvm> jvm(launcher.createJvmLauncher());

    EXPECT_EQ(tmp / "root/rt/second/lib", jvm->getLibraryPath());
    // The order matters: executable, Java options in file order, the added app-path property, main
    // class, then arguments. $APPDIR keeps both trailing slashes, giving "-Da=<tmp>/app//".
    const Strings expected = {executable(),
                              "-Da=" + appDir,
                              "-Db=" + FileUtils::dirname(executable()),
                              "-Dostrel.app-path=" + executable(),
                              "M",
                              "x",
                              "$ROOTDIR"};
    EXPECT_EQ(expected, jvm->getCommandLine());
    // The variable started unset, and the directory is still joined to that empty value with ':',
    // hence the leading colon.
    EXPECT_EQ(":" + appDir, SysInfo::getEnvVariable(kSearchVar));
}

TEST(AppLauncher, ExtendsTheSearchVariableAgainOnEveryCall) {
    const DefaultLoggerCapture quiet;
    const TempDir tmp;
    const ScopedEnv preset(kSearchVar, "/opt/lib");
    const CommandLine commandLine({"prog"});
    // An empty configuration is valid here: neither a main class nor a runtime entry is needed to
    // create the Jvm, and the default runtime directory is used.
    writeFile(tmp / ("app/" + cfgName()), "");
    writeFile(tmp / "rt/lib", "");

    AppLauncher launcher;
    launcher.withAppDir(tmp / "app")
        .withLibSearchVarName(kSearchVar)
        .withDefaultRuntimeDir(tmp / "rt")
        .withJvmLibCandidate("lib");
    delete launcher.createJvmLauncher();
    EXPECT_EQ("/opt/lib:" + (tmp / "app"), SysInfo::getEnvVariable(kSearchVar));
    // Deleting the first Jvm did not restore the variable, and no check for duplicates is made, so
    // the same directory is appended a second time.
    delete launcher.createJvmLauncher();
    EXPECT_EQ("/opt/lib:" + (tmp / "app") + ":" + (tmp / "app"),
              SysInfo::getEnvVariable(kSearchVar));
}

TEST(AppLauncher, MissingConfigurationLeavesTheEnvironmentAlone) {
    const DefaultLoggerCapture quiet;
    const TempDir tmp;
    const ScopedEnv unset(kSearchVar);
    const CommandLine commandLine({"prog"});

    AppLauncher launcher;
    // The app directory is never created, so opening the configuration fails before the search
    // variable is touched.
    launcher.withAppDir(tmp / "app").withLibSearchVarName(kSearchVar);

    EXPECT_EQ("Error opening \"" + (tmp / "app/") + cfgName() +
                  "\" file: No such file or directory",
              launchError(launcher));
    EXPECT_FALSE(SysInfo::isEnvVariableSet(kSearchVar));
}

TEST(AppLauncher, NoCandidateFoundDestroysTheJvmAndKeepsTheSearchPath) {
    const TempDir tmp;
    const ScopedEnv unset(kSearchVar);
    const CommandLine commandLine({"prog"});
    writeFile(tmp / ("app/" + cfgName()), "[Application]\napp.mainclass=M\n");
    makeDirs(tmp / "rt/lib");

    // Having no candidates at all must end in the same error as having two that do not exist.
    for (const Strings& candidates : {Strings{}, Strings{"none", "lib/none"}}) {
        SCOPED_TRACE(std::to_string(candidates.size()) + " candidates");
        AppLauncher launcher;
        launcher.withAppDir(tmp / "app")
            .withLibSearchVarName(kSearchVar)
            .withDefaultRuntimeDir(tmp / "rt");
        for (const std::string& candidate : candidates) {
            launcher.withJvmLibCandidate(candidate);
        }

        // Created after the launcher is set up, so that it records just the events of the
        // launchError call.
        DefaultLoggerCapture capture;
        EXPECT_EQ("Failed to find JVM in \"" + (tmp / "rt") + "\" directory.",
                  launchError(launcher));
        Strings traced;
        for (const LogEvent& event : capture.events()) {
            traced.push_back(event.sourceFunction);
        }
        // The Jvm is constructed before the library search, so "~Jvm" at the end shows that the
        // error path destroys it rather than leaking it.
        EXPECT_EQ((Strings{"createJvmLauncher", "Jvm", "findJvmLib", "~Jvm"}), traced);
    }
    // The search path is extended before the library search fails and is not rolled back, so two
    // passes leave the directory in it twice.
    EXPECT_EQ(":" + (tmp / "app") + ":" + (tmp / "app"), SysInfo::getEnvVariable(kSearchVar));
}

TEST(AppLauncher, LaunchDeletesItsJvmAfterwardsAlsoWhenTheLaunchFails) {
    const TempDir tmp;
    const ScopedEnv unset(kSearchVar);
    const CommandLine commandLine({"prog"});
    writeFile(tmp / ("app/" + cfgName()), "[Application]\napp.mainclass=M\n");
    makeDirs(tmp / "rt");
    // Unlike the empty files above, this candidate must be loadable, because launch() really calls
    // into the library.
    std::filesystem::create_symlink(OSTREL_FAKEJLI, tmp / "rt/lib");

    for (const char* result : {"0", "1"}) {
        SCOPED_TRACE(std::string("JLI_Launch returns ") + result);
        const ScopedEnv jliResult("OSTREL_FAKEJLI_RESULT", result);
        AppLauncher launcher;
        launcher.withAppDir(tmp / "app")
            .withLibSearchVarName(kSearchVar)
            .withDefaultRuntimeDir(tmp / "rt")
            .withJvmLibCandidate("lib");

        DefaultLoggerCapture capture;
        std::string error = "(no error)";
        try {
            launcher.launch();
        } catch (const OstrelErrorBase& e) {
            error = e.rawMessage();
        }
        EXPECT_EQ(*result == '0' ? "(no error)" : "Failed to launch JVM", error);
        ASSERT_FALSE(capture.events().empty());
        // The destructor's event must come last for both results: the Jvm outlives the JLI_Launch
        // call and is still deleted when the launch ends in an exception.
        EXPECT_EQ("~Jvm", capture.events().back().sourceFunction);
    }
}
