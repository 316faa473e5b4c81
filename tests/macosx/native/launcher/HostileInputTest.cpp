// Hostile inputs to the built launcher, run as its own process with logging off and FakeJli as
// the runtime's launcher library. Whatever the input, a run must end within seconds, either with
// status 1, one line on standard error and JLI_Launch never called, or with exactly the command
// line that the input asks for handed to JLI_Launch: never a crash, a hang or a partial launch.

#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ChildProcess.h"
#include "FakeJliRecord.h"
#include "LoaderSupport.h"
#include "TestBundle.h"
#include "TestSupport.h"
#include "Unprivileged.h"

using testing_support::ChildProcess;
using testing_support::ProcessResult;
using testing_support::TempDir;
using testing_support::TestBundle;
using testing_support::describe;
using testing_support::makeDirs;
using testing_support::parentOf;
using testing_support::readFile;
using testing_support::writeFile;

namespace {

using Strings = std::vector<std::string>;
using namespace std::string_literals;

// A run still going after this long has hung. It bounds a hang, it does not measure speed: every
// run here takes well under a second, also in a sanitizer build.
const int kHangSeconds = 10;

const char* const kConfig = "[Application]\napp.mainclass=Main\n";

/// A bundle Name.app with a link to FakeJli as the first runtime library, and how to run it.
class Bundle : public TestBundle {
public:
    explicit Bundle(const std::string& under = "", const std::string& cfgText = kConfig)
        : TestBundle(OSTREL_LAUNCHER, "Name", cfgText, OSTREL_FAKEJLI, under) {}

    /// Runs the launcher (program, or the bundle's) with these arguments after argv[0].
    ProcessResult run(const Strings& arguments = {}, const std::string& program = "") const {
        const std::string path = program.empty() ? launcher() : program;
        Strings argv = {path};
        argv.insert(argv.end(), arguments.begin(), arguments.end());
        return runCommand(argv);
    }

    /// Runs the bundle's launcher as the unprivileged user.
    ProcessResult runAs(const testing_support::Unprivileged& user) const {
        return runCommand(user.command({launcher()}));
    }

    /// The JVM command line of a launcher at launcherPath whose configuration holds only a main
    /// class: the Java options, the application path, then mainAndArguments.
    static Strings commandLine(const std::string& launcherPath, const Strings& javaOptions,
                               const Strings& mainAndArguments) {
        Strings result = {launcherPath};
        result.insert(result.end(), javaOptions.begin(), javaOptions.end());
        result.push_back("-Dostrel.app-path=" + launcherPath);
        result.insert(result.end(), mainAndArguments.begin(), mainAndArguments.end());
        return result;
    }
    Strings commandLine(const Strings& javaOptions, const Strings& mainAndArguments) const {
        return commandLine(launcher(), javaOptions, mainAndArguments);
    }

private:
    ProcessResult runCommand(const Strings& argv) const {
        return ChildProcess(argv.front())
            .args(argv)
            .cwd(dir().path())
            .timeout(kHangSeconds)
            .unsetEnv("OSTREL_DEBUG")
            .unsetEnv(fakejli::resultVariable)
            .env(fakejli::recordVariable, record())
            .run();
    }
};

/// Compares records of megabytes: a mismatch shows where it starts, not both texts whole.
::testing::AssertionResult sameRecord(const std::string& expected, const std::string& actual) {
    if (expected == actual) {
        return ::testing::AssertionSuccess();
    }
    std::size_t at = 0;
    while (at < expected.size() && at < actual.size() && expected[at] == actual[at]) {
        ++at;
    }
    const std::size_t from = at < 100 ? 0 : at - 100;
    return ::testing::AssertionFailure()
           << "records of " << expected.size() << " (expected) and " << actual.size()
           << " bytes differ at byte " << at << "\nexpected: ..." << expected.substr(from, 200)
           << "\n  actual: ..." << actual.substr(from, 200);
}

/// A refused launch: status 1, exactly the message as the one line on standard error, nothing
/// on standard output, and JLI_Launch never called.
void expectRefused(const Bundle& bundle, const ProcessResult& result, const std::string& message) {
    EXPECT_EQ(1, result.exitStatus) << describe(result);
    EXPECT_EQ("", result.out);
    EXPECT_EQ(message + "\n", result.err);
    EXPECT_FALSE(std::filesystem::exists(bundle.record())) << readFile(bundle.record());
}

/// A launch: status 0, nothing written, and JLI_Launch called once with exactly argv.
void expectLaunched(const Bundle& bundle, const ProcessResult& result, const Strings& argv) {
    ASSERT_EQ(0, result.exitStatus) << describe(result);
    EXPECT_EQ("", result.out);
    EXPECT_EQ("", result.err);
    ASSERT_TRUE(std::filesystem::exists(bundle.record()));
    EXPECT_TRUE(sameRecord(fakejli::record(argv), readFile(bundle.record())));
}

/// 10 MiB from a fixed seed: std::mt19937 is the same generator everywhere, so every run and
/// every platform reads the same file.
std::string randomBytes() {
    std::mt19937 generator(20240607);
    std::string bytes(10 << 20, '\0');
    for (char& byte : bytes) {
        byte = static_cast<char>(generator() & 0xff);
    }
    return bytes;
}

/// The number of the first line of text that opens a section header without closing it; 0 when
/// there is none.
std::int64_t firstUnclosedHeader(const std::string& text) {
    std::int64_t number = 0;
    for (std::string::size_type begin = 0; begin < text.size();) {
        ++number;
        std::string::size_type end = text.find('\n', begin);
        if (end == std::string::npos) {
            end = text.size();
        }
        if (text[begin] == '[' && text.find(']', begin) >= end) {
            return number;
        }
        begin = end + 1;
    }
    return 0;
}

} // namespace

TEST(HostileInput, ConfigurationsThatAreRefused) {
    struct Case {
        const char* what;
        // Spoils the configuration and returns the message expected.
        std::function<std::string(const Bundle&)> setUp;
    } cases[] = {
        {"a directory",
         [](const Bundle& b) {
             std::filesystem::remove(b.cfg());
             makeDirs(b.cfg());
             return "Failed to read \"" + b.cfg() +
                    "\" file up to the end: " + std::strerror(EISDIR);
         }},
        {"10 MiB of random bytes",
         [](const Bundle& b) {
             const std::string bytes = randomBytes();
             const std::int64_t line = firstUnclosedHeader(bytes);
             EXPECT_NE(0, line) << "the seed gives a file without a broken header";
             writeFile(b.cfg(), bytes);
             return "Error parsing [" + b.cfg() + "] file at " + std::to_string(line) +
                    ": Missing ']' character";
         }},
        // The runtime reads C strings: a value with a NUL byte would reach it cut short.
        {"a NUL byte in a value",
         [](const Bundle& b) {
             writeFile(b.cfg(),
                       std::string(kConfig) + "[JavaOptions]\njava-options=-Da=1\0-Db=2\n"s);
             return std::string("JVM argument 1 contains a NUL byte, after \"-Da=1\"");
         }},
        {"a header line of 1 MiB without ']'",
         [](const Bundle& b) {
             writeFile(b.cfg(), std::string(kConfig) + "[" + std::string(1 << 20, 'A') + "\n");
             return "Error parsing [" + b.cfg() + "] file at 3: Missing ']' character";
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Bundle bundle;
        const std::string message = c.setUp(bundle);
        expectRefused(bundle, bundle.run(), message);
    }
}

TEST(HostileInput, UnreadableConfiguration) {
    // Root reads what the modes deny: the launcher runs as an unprivileged user.
    const testing_support::Unprivileged user = testing_support::unprivileged();
    if (!user.unavailable.empty()) {
        GTEST_SKIP() << user.unavailable;
    }
    const Bundle bundle;
    // That user reaches the bundle, and only its configuration is closed to it.
    std::filesystem::permissions(bundle.dir().path(), std::filesystem::perms(0755));
    std::filesystem::permissions(bundle.cfg(), std::filesystem::perms::none);
    expectRefused(bundle, bundle.runAs(user),
                  "Error opening \"" + bundle.cfg() + "\" file: " + std::strerror(EACCES));
}

TEST(HostileInput, ConfigurationsThatLaunchWhatTheySay) {
    const std::string mib(1 << 20, 'v');
    std::string sections;
    for (int i = 0; i != 100000; ++i) {
        switch (i % 4) {
        case 0: sections += "[Application]\napp.mainclass=C" + std::to_string(i) + "\n"; break;
        case 1: sections += "[JavaOptions]\njava-options=-Dn=" + std::to_string(i) + "\n"; break;
        case 2: sections += "[Unknown" + std::to_string(i) + "]\napp.mainclass=U\n"; break;
        default: sections += "[ArgOptions]\n"; break; // a block without properties
        }
    }
    struct Case {
        const char* what;
        std::string cfgText;
        Strings javaOptions;
        Strings mainAndArguments;
    } cases[] = {
        // No sections: a command line without a main class, which the runtime itself rejects.
        {"empty", "", {}, {}},
        // A name or a section name with a NUL byte matches nothing.
        {"NUL bytes in names",
         "[Application]\napp.main\0class=Wrong\napp.mainclass=Main\n"
         "[Java\0Options]\njava-options=-Dignored\n"
         "[JavaOptions]\njava-options=-Dc=3\n"
         "[ArgOptions]\narguments=x\n"s,
         {"-Dc=3"},
         {"Main", "x"}},
        {"a comment line of 1 MiB", ";" + mib + "\n" + kConfig, {}, {"Main"}},
        {"values of 1 MiB",
         std::string(kConfig) + "[JavaOptions]\njava-options=-Dbig=" + mib +
             "\n[ArgOptions]\narguments=" + mib + "\narguments=after\n",
         {"-Dbig=" + mib},
         {"Main", mib, "after"}},
        // Later blocks of a section replace earlier ones.
        {"100,000 sections", sections, {"-Dn=99997"}, {"C99996"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Bundle bundle("", c.cfgText);
        expectLaunched(bundle, bundle.run(), bundle.commandLine(c.javaOptions, c.mainAndArguments));
    }
}

TEST(HostileInput, BundleUnderADirectoryNamedLikeAMacro) {
    // LauncherEndToEnd shows a configured $APPDIR refused under such a directory; here another
    // macro brings the directory's name in, and the inputs that must still launch.
    struct Case {
        const char* what;
        const char* cfgText;
        Strings arguments;
        const char* message; // null: a launch, with these main class and arguments
        Strings mainAndArguments;
    } cases[] = {
        {"a value that brings the directory's name in through $ROOTDIR",
         "[Application]\napp.mainclass=Main\napp.classpath=$ROOTDIR/lib\n",
         {},
         "Failed to expand macros in \"$ROOTDIR/lib\": \"$APPDIR\" reappears in its own "
         "expansion",
         {}},
        {"a configuration without macros", kConfig, {}, nullptr, {"Main"}},
        {"arguments that name the macros",
         kConfig,
         {"$APPDIR", "$ROOTDIR"},
         nullptr,
         {"Main", "$APPDIR", "$ROOTDIR"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Bundle bundle("$APPDIR", c.cfgText);
        const ProcessResult result = bundle.run(c.arguments);
        if (c.message) {
            expectRefused(bundle, result, c.message);
        } else {
            expectLaunched(bundle, result, bundle.commandLine({}, c.mainAndArguments));
        }
    }
}

TEST(HostileInput, RuntimeLibrariesThatCannotBeLoaded) {
    struct Case {
        const char* what;
        // Spoils the runtime and returns the message expected; empty: a launch.
        std::function<std::string(const Bundle&)> setUp;
    } cases[] = {
        {"a directory",
         [](const Bundle& b) {
             std::filesystem::remove(b.firstLib());
             makeDirs(b.firstLib());
             return "dlopen(" + b.firstLib() +
                    ") failed. Error: " + testing_support::dlopenErrorText(b.firstLib());
         }},
        {"an empty file",
         [](const Bundle& b) {
             std::filesystem::remove(b.firstLib());
             writeFile(b.firstLib(), "");
             return "dlopen(" + b.firstLib() +
                    ") failed. Error: " + testing_support::dlopenErrorText(b.firstLib());
         }},
        {"a dangling link",
         [](const Bundle& b) {
             std::filesystem::remove(b.firstLib());
             std::filesystem::create_symlink(b.dir() / "missing.dylib", b.firstLib());
             return "Failed to find JVM in \"" + b.runtime() + "\" directory.";
         }},
        {"a dangling link before a good second candidate",
         [](const Bundle& b) {
             std::filesystem::remove(b.firstLib());
             std::filesystem::create_symlink(b.dir() / "missing.dylib", b.firstLib());
             makeDirs(parentOf(b.secondLib()));
             std::filesystem::create_symlink(OSTREL_FAKEJLI, b.secondLib());
             return std::string();
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Bundle bundle;
        const std::string message = c.setUp(bundle);
        const ProcessResult result = bundle.run();
        if (message.empty()) {
            expectLaunched(bundle, result, bundle.commandLine({}, {"Main"}));
        } else {
            expectRefused(bundle, result, message);
        }
    }
}

TEST(HostileInput, ExecutablePathLongerThan1024Bytes) {
    std::string deep;
    for (int i = 0; i != 6; ++i) {
        deep += (deep.empty() ? "" : "/") + std::string(200, static_cast<char>('a' + i));
    }
    // Where paths are limited to 1024 bytes (macOS), no program is started, and no directory
    // made, by a longer one.
    const long pathMax = ::pathconf("/", _PC_PATH_MAX);
    if (pathMax > 0 && deep.size() >= static_cast<std::size_t>(pathMax)) {
        GTEST_SKIP() << "this system takes no path of " << deep.size() << " bytes (PATH_MAX "
                     << pathMax << ")";
    }
    const Bundle bundle(deep);
    ASSERT_GT(bundle.launcher().size(), 1024u);
    // The configured value brings the long path in twice more.
    writeFile(bundle.cfg(), std::string(kConfig) + "[ArgOptions]\narguments=$APPDIR:$ROOTDIR\n");
    const Strings expected =
        bundle.commandLine({}, {"Main", bundle.app() + ":" + bundle.bundleRoot()});

    {
        SCOPED_TRACE("started by its path");
        expectLaunched(bundle, bundle.run(), expected);
    }
    {
        SCOPED_TRACE("started through a link that holds the path");
        std::filesystem::remove(bundle.record());
        const std::string link = bundle.dir() / "Link";
        std::filesystem::create_symlink(bundle.launcher(), link);
        expectLaunched(bundle, bundle.run({}, link), expected);
    }
}

TEST(HostileInput, ArgumentsArePassedThroughUnchanged) {
    Strings many;
    for (int i = 0; i != 50000; ++i) {
        many.push_back("argument-" + std::to_string(i));
    }
    struct Case {
        const char* what;
        Strings arguments;
    } cases[] = {
        {"50,000 arguments", many},
        // The kernel takes at most 128 KiB for one argument.
        {"an argument of 100 KiB", {"before", std::string(100 << 10, 'a'), "after"}},
        {"bytes that are not UTF-8",
         {"\xff\xfe", "\xc3\x28", "a\x80z", "\xed\xa0\x80", "\xc0\xaf", "\xf8\x88\x80\x80\x80", "",
          "\x01\x1b[31m\x7f", "-psn\xff"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Bundle bundle;
        Strings mainAndArguments = {"Main"};
        mainAndArguments.insert(mainAndArguments.end(), c.arguments.begin(), c.arguments.end());
        expectLaunched(bundle, bundle.run(c.arguments), bundle.commandLine({}, mainAndArguments));
    }
}

TEST(HostileInput, BundlePathThatIsNotUtf8) {
    const Bundle bundle("dir\xff\xfe\xc0\xaf",
                        std::string(kConfig) + "app.classpath=$APPDIR/a\x80.jar\n");
    expectLaunched(bundle, bundle.run(),
                   {bundle.launcher(), "-classpath", bundle.app() + "/a\x80.jar",
                    "-Dostrel.app-path=" + bundle.launcher(), "Main"});
}
