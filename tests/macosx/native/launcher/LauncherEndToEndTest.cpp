// The built launcher, run as its own process in real bundle layouts, with stand-ins for the Java
// runtime's launcher library: FakeJli records the fourteen arguments of JLI_Launch, ProbeJli the
// library search variable and what happens when main is entered again.

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <regex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ChildProcess.h"
#include "ErrorPosition.h"
#include "FakeJliRecord.h"
#include "LoaderSupport.h"
#include "TestBundle.h"
#include "TestSupport.h"

using testing_support::ChildProcess;
using testing_support::ProcessResult;
using testing_support::TempDir;
using testing_support::TestBundle;
using testing_support::describe;
using testing_support::hideLineNumbers;
using testing_support::lines;
using testing_support::makeDirs;
using testing_support::parentOf;
using testing_support::readFile;
using testing_support::symlinkTo;
using testing_support::writeFile;

namespace {

using Strings = std::vector<std::string>;

const char* const kConfig = "; the configuration most tests use\n"
                            "[Application]\n"
                            "app.classpath=$APPDIR/a.jar\n"
                            "app.classpath=$ROOTDIR/lib/b.jar\n"
                            "app.mainclass=com.example.Main\n"
                            "\n"
                            "[JavaOptions]\n"
                            "java-options=-Xmx64m\n"
                            "java-options=-Dbin=$BINDIR\n"
                            "java-options=-Dspaced=a b\n"
                            "\n"
                            "[ArgOptions]\n"
                            "arguments=first default\n"
                            "arguments=$APPDIR/second\n";

/// The bundle layout with the launcher runs and the command line that kConfig gives.
class Bundle : public TestBundle {
public:
    /// The bundle lies in the temporary directory, or in its subdirectory under.
    explicit Bundle(const std::string& name = "Name", const std::string& cfgText = kConfig,
                    const std::string& jli = OSTREL_FAKEJLI, const std::string& under = "")
        : TestBundle(OSTREL_LAUNCHER, name, cfgText, jli, under) {}

    /// The JVM command line that kConfig gives, followed by the application arguments, for a
    /// launcher whose resolved path is launcherPath.
    Strings commandLine(const Strings& arguments) const {
        // For a launcher started by its own path, the resolved path and the bundle root are the
        // ones the bundle reports. The symbolic link test passes its own pair to the static form.
        return commandLine(arguments, launcher(), bundleRoot());
    }
    // Takes both paths as plain text because a launch through a relative link yields an
    // unnormalised root such as tmp/links/../Name.app, and that spelling must reach the class
    // path, -Dbin and the launcher path alike.
    static Strings commandLine(const Strings& arguments, const std::string& launcherPath,
                               const std::string& bundleRoot) {
        // The order is part of what is tested: launcher path, class path joined with ':', the
        // configured options in file order, then -Dostrel.app-path, and the main class as the last
        // item before the application arguments. The default arguments of kConfig are not added
        // here, so a test that expects them passes them in, already expanded.
        Strings result = {launcherPath,
                          "-classpath",
                          bundleRoot + "/Contents/app/a.jar:" + bundleRoot + "/lib/b.jar",
                          "-Xmx64m",
                          "-Dbin=" + bundleRoot + "/Contents/MacOS",
                          "-Dspaced=a b",
                          "-Dostrel.app-path=" + launcherPath,
                          "com.example.Main"};
        result.insert(result.end(), arguments.begin(), arguments.end());
        return result;
    }

    /// The launcher started by program (its path in the bundle unless given; a relative one is
    /// relative to the working directory) with these arguments after argv[0], in the temporary
    /// directory, and in an environment without the variables these tests look at.
    ChildProcess process(const Strings& arguments = {}, std::string program = "") const {
        // An empty program stands for the bundle's own launcher, so a test cannot ask for an empty
        // program path.
        if (program.empty()) {
            program = launcher();
        }
        // The string that is executed is also argv[0], so a relative program reaches the launcher
        // in its relative form.
        Strings argv = {program};
        argv.insert(argv.end(), arguments.begin(), arguments.end());
        return ChildProcess(program)
            .args(argv)
            .cwd(dir().path())
            .unsetEnv("OSTREL_DEBUG")
            .unsetEnv("DYLD_LIBRARY_PATH")
            .unsetEnv(fakejli::resultVariable)
            .unsetEnv("OSTREL_PROBEJLI_REENTER")
            .unsetEnv("OSTREL_PROBEJLI_NESTED_RESULT")
            .env(fakejli::recordVariable, record())
            .env("OSTREL_PROBEJLI_RECORD", record());
    }

    /// The lines that the runtime library's stand-in recorded; empty when it was not called.
    Strings recorded() const {
        // A missing record file is a valid outcome, that of a launch that failed before
        // JLI_Launch, and so it gives an empty list instead of a read error.
        return std::filesystem::exists(record()) ? lines(readFile(record())) : Strings();
    }
};

/// What FakeJli records, line by line, for one call of JLI_Launch with this argument vector.
Strings fakeJliRecord(const Strings& argv) {
    // The text is split by the same lines() as the file in recorded(), so the two sides compare
    // element by element.
    return lines(fakejli::record(argv));
}

/// What ProbeJli records for one call.
Strings probeJliRecord(int depth, const std::string& searchPath, const Strings& argv) {
    // For depth 1, search path ":/b/app" and the vector {"x"} the lines are "call 1",
    // "DYLD_LIBRARY_PATH=[:/b/app]", "argv[0]=[x]" and "argv[1]=null". The brackets make empty
    // values and outer spaces visible in a failed comparison.
    Strings result = {"call " + std::to_string(depth), "DYLD_LIBRARY_PATH=[" + searchPath + "]"};
    for (std::size_t i = 0; i != argv.size(); ++i) {
        result.push_back("argv[" + std::to_string(i) + "]=[" + argv[i] + "]");
    }
    // The index after the last argument must hold a null pointer, as in the argv of main, so the
    // terminator is compared as well.
    result.push_back("argv[" + std::to_string(argv.size()) + "]=null");
    return result;
}

/// The debug output with source line numbers and addresses replaced by '#', so that it can be
/// compared whole.
Strings masked(const std::string& text) {
    // A whole token only: a temporary directory may be named ...90xcd.
    static const std::regex address("\\b0x[0-9a-f]+");
    // Line numbers change with an edit of the launcher's sources and addresses change between
    // runs. With both masked, a text such as "Jvm(0x7f10)" becomes "Jvm(0x#)", and whole lines can
    // be compared while their order still counts.
    Strings result;
    for (const std::string& line : lines(text)) {
        result.push_back(std::regex_replace(hideLineNumbers(line), address, "0x#"));
    }
    return result;
}

/// Bytes of the JvmlLauncherData block for this library path and argument vector.
int blockSize(const std::string& libraryPath, const Strings& argv) {
    // The sum is a constant 24, the library path with its terminating zero, and eight bytes for
    // each argument plus one further entry; the loop then adds each argument with its own zero. A
    // path of 10 characters with {"a", "bc"} gives 24 + 11 + 24 = 59, and 2 + 3 more make 64. A
    // change of the block's layout must be repeated here, or the debug line test fails.
    std::size_t size = 24 + libraryPath.size() + 1 + 8 * (argv.size() + 1);
    for (const std::string& arg : argv) {
        size += arg.size() + 1;
    }
    return static_cast<int>(size);
}

// Puts each text on an indented line of its own, for the message of a failed expectation.
std::string joined(const Strings& texts) {
    std::string result;
    for (const std::string& text : texts) {
        result += "  " + text + "\n";
    }
    return result;
}

} // namespace

// The plain case: without OSTREL_DEBUG a successful launch prints nothing on either stream, and
// without arguments the configured ones are used, with $APPDIR/second expanded to a path in the
// bundle.
TEST(LauncherEndToEnd, HandsTheConfiguredCommandLineToJliLaunch) {
    const Bundle bundle;
    const ProcessResult result = bundle.process().run();

    // A failed launch ends the test here, with the process result printed, since the comparisons
    // below would then add nothing but noise.
    ASSERT_EQ(0, result.exitStatus) << describe(result);
    EXPECT_EQ("", result.out);
    EXPECT_EQ("", result.err);
    EXPECT_EQ(fakeJliRecord(bundle.commandLine({"first default", bundle.app() + "/second"})),
              bundle.recorded());
}

// The old value, a ':' and the application directory are joined without tidying. An unset or empty
// variable therefore gives a leading ':', and "/opt/lib:" gives "/opt/lib::" before the directory.
TEST(LauncherEndToEnd, AppendsTheApplicationDirectoryToTheLibrarySearchPath) {
    struct Case {
        const char* value; // null: unset
        std::string expectedPrefix;
    } cases[] = {
        {nullptr, ":"},          {"", ":"}, {"/opt/lib", "/opt/lib:"}, {"/opt/lib:", "/opt/lib::"},
        {"/a b:/c", "/a b:/c:"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value ? std::string("DYLD_LIBRARY_PATH=[") + c.value + "]"
                             : std::string("DYLD_LIBRARY_PATH unset"));
        // A new bundle for each case keeps the record of one launch apart from that of the next.
        const Bundle bundle("Name", kConfig, OSTREL_PROBEJLI);
        ChildProcess process = bundle.process();
        // For a null value the variable stays removed, as process() left it, which is a different
        // case from one set to the empty string.
        if (c.value) {
            process.env("DYLD_LIBRARY_PATH", c.value);
        }
        const ProcessResult result = process.run();

        ASSERT_EQ(0, result.exitStatus) << describe(result);
        EXPECT_EQ("", result.out + result.err);
        EXPECT_EQ(probeJliRecord(1, c.expectedPrefix + bundle.app(),
                                 bundle.commandLine({"first default", bundle.app() + "/second"})),
                  bundle.recorded());
    }
}

// Arguments that start with -psn_ are dropped first, and the configured arguments step in if
// nothing is left. That is why {"-psn_0_1"} behaves like no arguments at all, while {"", "a b",
// ""} counts as given although two of its strings are empty.
TEST(LauncherEndToEnd, CommandLineArgumentsReplaceTheConfiguredOnes) {
    struct Case {
        const char* what;
        Strings arguments;
        Strings expected; // empty: the configured arguments
    } cases[] = {
        {"none: the configuration's", {}, {}},
        {"all of them, in order", {"x", "y", "z"}, {"x", "y", "z"}},
        {"-psn_ arguments dropped wherever they stand",
         {"-psn_0_12345", "a", "-psn_", "b"},
         {"a", "b"}},
        {"only -psn_ arguments: the configuration's", {"-psn_0_1"}, {}},
        {"-psn look-alikes kept", {"-PSN_1", "-psn", "x-psn_"}, {"-PSN_1", "-psn", "x-psn_"}},
        {"empty and spaced arguments kept as they are", {"", "a b", ""}, {"", "a b", ""}},
        {"never macro-expanded", {"$APPDIR", "$ROOTDIR/x"}, {"$APPDIR", "$ROOTDIR/x"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Bundle bundle;
        const ProcessResult result = bundle.process(c.arguments).run();

        ASSERT_EQ(0, result.exitStatus) << describe(result);
        EXPECT_EQ("", result.out + result.err);
        // An empty list in the table means the configured defaults, so a case that expects no
        // application arguments cannot be written in this form.
        const Strings expected =
            c.expected.empty() ? Strings{"first default", bundle.app() + "/second"} : c.expected;
        EXPECT_EQ(fakeJliRecord(bundle.commandLine(expected)), bundle.recorded());
    }
}

TEST(LauncherEndToEnd, ConfigurationIsNamedAfterTheLauncherWithEveryDot) {
    // Executables carry no suffix here: not even ".exe" is taken off.
    for (const std::string name : {"My.App", "Name.exe"}) {
        SCOPED_TRACE(name);
        const Bundle bundle(name);
        // Cuts at the first dot: "My.App" gives "My" and "Name.exe" gives "Name", the names a
        // launcher would look for if it took the dot for the start of a suffix.
        const std::string shorter = name.substr(0, name.find('.'));
        // A decoy under the shortened name. A launcher that read it would hand over the main class
        // Wrong and fail the comparison below.
        writeFile(bundle.app() + "/" + shorter + ".cfg", "[Application]\napp.mainclass=Wrong\n");
        const ProcessResult result = bundle.process().run();

        ASSERT_EQ(0, result.exitStatus) << describe(result);
        EXPECT_EQ(fakeJliRecord(bundle.commandLine({"first default", bundle.app() + "/second"})),
                  bundle.recorded());
    }
}

TEST(LauncherEndToEnd, ChoosesTheRuntimeAndItsLibrary) {
    struct Case {
        const char* what;
        bool withRuntimeProperty; // app.runtime=$ROOTDIR/custom
        Strings libs;             // runtime-relative libraries to provide, under the runtime used
        std::string expected;     // runtime-relative library that must be used
    } cases[] = {
        {"first candidate only",
         false,
         {"Contents/Home/lib/libjli.dylib"},
         "Contents/Home/lib/libjli.dylib"},
        {"second candidate only",
         false,
         {"Contents/Home/lib/jli/libjli.dylib"},
         "Contents/Home/lib/jli/libjli.dylib"},
        {"both: the first",
         false,
         {"Contents/Home/lib/jli/libjli.dylib", "Contents/Home/lib/libjli.dylib"},
         "Contents/Home/lib/libjli.dylib"},
        {"app.runtime over Contents/runtime",
         true,
         {"Contents/Home/lib/jli/libjli.dylib"},
         "Contents/Home/lib/jli/libjli.dylib"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string cfgText = kConfig;
        if (c.withRuntimeProperty) {
            const std::string header = "[Application]\n";
            // The property goes directly after the section header, since it has to belong to
            // [Application]. In kConfig the header starts at offset 35 and is 14 characters long,
            // so the text is inserted at offset 49.
            cfgText.insert(cfgText.find(header) + header.size(), "app.runtime=$ROOTDIR/custom\n");
        }
        const Bundle bundle("Name", cfgText, "");
        // Two levels above Contents/app is the bundle root, which is what $ROOTDIR in the inserted
        // property expands to.
        const std::string root = parentOf(parentOf(bundle.app()));
        const std::string runtime = c.withRuntimeProperty ? root + "/custom" : bundle.runtime();
        for (const std::string& lib : c.libs) {
            symlinkTo(OSTREL_FAKEJLI, runtime + "/" + lib);
        }
        // The decoy library has no JLI_Launch, so a launcher that fell back to the default runtime
        // would fail instead of passing by accident.
        if (c.withRuntimeProperty) {
            // A complete default runtime that must be passed over.
            symlinkTo(OSTREL_NOJLI, bundle.firstLib());
        }
        const ProcessResult result = bundle.process().env("OSTREL_DEBUG", "true").run();

        ASSERT_EQ(0, result.exitStatus) << describe(result);
        EXPECT_EQ("", result.out);
        const Strings err = lines(result.err);
        const std::string chosen = runtime + "/" + c.expected;
        EXPECT_NE(err.end(), std::find(err.begin(), err.end(), "jli lib: [" + chosen + "]"))
            << result.err;
        // The trace about the missing property must appear exactly when the property was left out,
        // which shows that the default runtime was reached by that route.
        const bool traced = result.err.find("Property \"app.runtime\" not found") !=
                            std::string::npos;
        EXPECT_EQ(!c.withRuntimeProperty, traced) << result.err;
        EXPECT_EQ(fakeJliRecord(bundle.commandLine({"first default", bundle.app() + "/second"})),
                  bundle.recorded());
    }
}

// Each case breaks one thing in a bundle that otherwise launches, and the message must be the
// whole of standard error, so a second line or a stray trace fails the test too.
TEST(LauncherEndToEnd, LaunchErrorsAreOneLineOnStandardErrorAndStatusOne) {
    struct Case {
        const char* what;
        // Breaks the bundle and returns the message expected.
        std::function<std::string(const Bundle&, ChildProcess&)> setUp;
    } cases[] = {
        {"missing configuration",
         [](const Bundle& b, ChildProcess&) {
             std::filesystem::remove(b.cfg());
             return "Error opening \"" + b.cfg() + "\" file: No such file or directory";
         }},
        {"configuration that is a directory",
         [](const Bundle& b, ChildProcess&) {
             std::filesystem::remove(b.cfg());
             // A directory can be opened for reading, and the error comes with the first read.
             // Hence the message differs from that of a missing file.
             makeDirs(b.cfg());
             return "Failed to read \"" + b.cfg() + "\" file up to the end: Is a directory";
         }},
        {"header without ']' on line 3",
         [](const Bundle& b, ChildProcess&) {
             // The empty line and the comment count towards the position: the broken header is the
             // third line, and 3 is the number reported.
             writeFile(b.cfg(), "\n; comment\n[Application\napp.mainclass=A\n");
             return "Error parsing [" + b.cfg() + "] file at 3: Missing ']' character";
         }},
        {"no runtime library",
         [](const Bundle& b, ChildProcess&) {
             std::filesystem::remove(b.firstLib());
             return "Failed to find JVM in \"" + b.runtime() + "\" directory.";
         }},
        {"runtime library a dangling link",
         [](const Bundle& b, ChildProcess&) {
             std::filesystem::remove(b.firstLib());
             // A link whose target does not exist is treated like an absent library, so the
             // message is the one of the case before and not a dlopen error.
             symlinkTo(b.dir() / "missing.dylib", b.firstLib());
             return "Failed to find JVM in \"" + b.runtime() + "\" directory.";
         }},
        {"app.runtime naming a missing directory",
         [](const Bundle& b, ChildProcess&) {
             // This text has no main class either, yet the missing runtime is what gets reported.
             writeFile(b.cfg(), std::string("[Application]\napp.runtime=$ROOTDIR/nowhere\n"));
             return "Failed to find JVM in \"" + parentOf(parentOf(b.app())) +
                    "/nowhere\" directory.";
         }},
        {"garbage library",
         [](const Bundle& b, ChildProcess&) {
             std::filesystem::remove(b.firstLib());
             writeFile(b.firstLib(), "this is not a library\n");
             // The file exists, so the search accepts it and the failure comes from dlopen. The
             // system words that error, so the expected text is obtained by asking for the same
             // path in the test process, after the file has been written.
             return "dlopen(" + b.firstLib() +
                    ") failed. Error: " + testing_support::dlopenErrorText(b.firstLib());
         }},
        {"library without JLI_Launch",
         [](const Bundle& b, ChildProcess&) {
             std::filesystem::remove(b.firstLib());
             symlinkTo(OSTREL_NOJLI, b.firstLib());
             return "dlsym(" + b.firstLib() + ", JLI_Launch) failed. Error: " +
                    testing_support::dlsymErrorText(b.firstLib(), "JLI_Launch");
         }},
        {"JLI_Launch returns 1",
         [](const Bundle&, ChildProcess& p) {
             p.env(fakejli::resultVariable, "1");
             return std::string("Failed to launch JVM");
         }},
        {"JLI_Launch returns -1",
         [](const Bundle&, ChildProcess& p) {
             // A negative result is also reported as exit status 1; it is not passed on, which
             // would show up as 255.
             p.env(fakejli::resultVariable, "-1");
             return std::string("Failed to launch JVM");
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Bundle bundle;
        ChildProcess process = bundle.process();
        // The set-up runs after the process is described and before it is started, so it can
        // change the files as well as the environment.
        const std::string message = c.setUp(bundle, process);
        const ProcessResult result = process.run();

        EXPECT_EQ(1, result.exitStatus) << describe(result);
        EXPECT_EQ("", result.out);
        EXPECT_EQ(message + "\n", result.err);
    }
}

// The expansion of $APPDIR is a path that itself contains the text $APPDIR, because the bundle
// lies in a directory of that name. The launcher refuses this, and the message names the first
// class path entry of kConfig.
TEST(LauncherEndToEnd, BundleUnderADirectoryNamedLikeAMacroFailsToExpand) {
    const Bundle bundle("Name", kConfig, OSTREL_FAKEJLI, "$APPDIR");
    const ProcessResult result = bundle.process().run();

    EXPECT_EQ(1, result.exitStatus) << describe(result);
    EXPECT_EQ("", result.out);
    EXPECT_EQ("Failed to expand macros in \"$APPDIR/a.jar\": \"$APPDIR\" reappears in its own "
              "expansion\n",
              result.err);
    // The refusal comes before the runtime library is entered, so there is no record.
    EXPECT_EQ(Strings(), bundle.recorded());
}

TEST(LauncherEndToEnd, DebugLinesOfALaunchInOrder) {
    const Bundle bundle;
    const Strings argv = bundle.commandLine({"x"});
    // The block holds the library path and the arguments, so its size depends on the length of the
    // temporary directory's name and has to be computed for each run.
    const std::string size = std::to_string(blockSize(bundle.firstLib(), argv));
    const ProcessResult result = bundle.process({"x"}).env("OSTREL_DEBUG", "true").run();

    ASSERT_EQ(0, result.exitStatus) << describe(result);
    EXPECT_EQ("", result.out);
    // The list is complete: the size is traced twice before the block is filled, and there is no
    // ~Jvm() line after a successful launch, in contrast to the failed one in the next test.
    Strings expected = {
        "[TRACE] app.cpp:#: Entering launch",
        "[TRACE] AppLauncher.cpp:#: Launcher config file path: \"" + bundle.cfg() + "\"",
        "[TRACE] JvmLauncher.cpp:#: Jvm(0x#)::Jvm()",
        "[TRACE] AppLauncher.cpp:#: Property \"app.runtime\" not found in \"Application\" section "
        "of launcher config file. Using Java runtime from \"" +
            bundle.runtime() + "\" directory",
        "[TRACE] JvmLauncher.cpp:#: Need " + size + " bytes for JvmlLauncherData buffer",
        "[TRACE] JvmLauncher.cpp:#: Need " + size + " bytes for JvmlLauncherData buffer",
        "[TRACE] JvmLauncher.cpp:#: Initialized " + size + " bytes at 0x# address",
        "[TRACE] JvmLauncher.cpp:#: JVM library: \"" + bundle.firstLib() + "\"",
        "jli lib: [" + bundle.firstLib() + "]",
    };
    for (std::size_t i = 0; i != argv.size(); ++i) {
        expected.push_back("jli arg[" + std::to_string(i) + "]: [" + argv[i] + "]");
    }
    expected.push_back("[TRACE] app.cpp:0: Exiting launch (entered at app.cpp:#)");
    EXPECT_EQ(expected, masked(result.err)) << result.err;
}

TEST(LauncherEndToEnd, DebugLinesOfAFailedLaunchInOrder) {
    const Bundle bundle;
    std::filesystem::remove(bundle.firstLib());
    // The same text is expected twice: inside the [ERROR] trace, wrapped with its place of origin,
    // and alone on the line that users see without OSTREL_DEBUG.
    const std::string message = "Failed to find JVM in \"" + bundle.runtime() + "\" directory.";
    const ProcessResult result = bundle.process().env("OSTREL_DEBUG", "true").run();

    EXPECT_EQ(1, result.exitStatus) << describe(result);
    EXPECT_EQ("", result.out);
    const Strings expected = {
        "[TRACE] app.cpp:#: Entering launch",
        "[TRACE] AppLauncher.cpp:#: Launcher config file path: \"" + bundle.cfg() + "\"",
        "[TRACE] JvmLauncher.cpp:#: Jvm(0x#)::Jvm()",
        "[TRACE] AppLauncher.cpp:#: Property \"app.runtime\" not found in \"Application\" section "
        "of launcher config file. Using Java runtime from \"" +
            bundle.runtime() + "\" directory",
        // The Jvm of the failed launch is destroyed before the wrapper reports the error.
        "[TRACE] JvmLauncher.cpp:#: Jvm(0x#)::~Jvm()",
        "[ERROR] app.cpp:#: Exception with message 'AppLauncher.cpp(#) at findJvmLib(): " +
            message + "' caught",
        message,
        "[TRACE] app.cpp:0: Exiting launch (entered at app.cpp:#)",
    };
    EXPECT_EQ(expected, masked(result.err)) << result.err;
}

// The launcher's path is built as text, and ".." and "." are not collapsed. With the working
// directory elsewhere/deeper, the program ../../links/Other and a relative link, the result is
// tmp/elsewhere/deeper/../../links/../Name.app/Contents/MacOS/Name. Absolute link content replaces
// the path altogether, so its prefix is empty.
TEST(LauncherEndToEnd, StartedThroughSymbolicLinksFromAnotherWorkingDirectory) {
    struct Case {
        const char* what;
        bool relativeContent;       // the link holds ../Name.app/Contents/MacOS/Name
        const char* cwd;            // relative to the temporary directory
        const char* programPath;    // as executed: relative to cwd unless absolute ("" = link)
        std::string expectedPrefix; // of the resolved launcher path, before "Name.app/..."
    } cases[] = {
        {"absolute content, started by absolute path", false, "elsewhere", "", ""},
        {"absolute content, started by relative path", false, "elsewhere", "../links/Other", ""},
        {"relative content, started by absolute path", true, "elsewhere", "", "links/../"},
        {"relative content, started by relative path", true, "elsewhere/deeper",
         "../../links/Other", "elsewhere/deeper/../../links/../"},
        {"relative content, started in the link's directory", true, "links", "./Other",
         "links/./../"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Bundle bundle;
        const std::string tmp = bundle.dir().path();
        const std::string link = tmp + "/links/Other";
        symlinkTo(c.relativeContent ? "../Name.app/Contents/MacOS/Name" : bundle.launcher(), link);
        makeDirs(tmp + "/" + c.cwd);
        // An empty programPath selects the link's absolute path, which is not known until the
        // temporary directory exists.
        const std::string program = *c.programPath ? c.programPath : link;
        // The working directory given here takes the place of the temporary directory set by
        // process().
        const ProcessResult result = bundle.process({"arg"}, program).cwd(tmp + "/" + c.cwd).run();

        ASSERT_EQ(0, result.exitStatus) << describe(result);
        EXPECT_EQ("", result.out + result.err);
        // The configuration is the bundle's, named after the link's target, not the link.
        const std::string root = tmp + "/" + c.expectedPrefix + "Name.app";
        EXPECT_EQ(fakeJliRecord(Bundle::commandLine({"arg"}, root + "/Contents/MacOS/Name", root)),
                  bundle.recorded());
    }
}

// ProbeJli enters main a second time from within JLI_Launch, on the same thread or on a new one,
// and both ways must give the same record. The empty second argument checks that it survives the
// repeated launch.
TEST(LauncherEndToEnd, SecondEntryOfMainLaunchesTheSameJvmAgain) {
    for (const char* mode : {"same-thread", "new-thread"}) {
        SCOPED_TRACE(mode);
        const Bundle bundle("Name", kConfig, OSTREL_PROBEJLI);
        const ProcessResult result = bundle.process({"first", ""})
                                         .env("OSTREL_PROBEJLI_REENTER", mode)
                                         .env("OSTREL_DEBUG", "true")
                                         .run();

        ASSERT_EQ(0, result.exitStatus) << describe(result);
        EXPECT_EQ("", result.out);
        // The second entry's own arguments (second-entry, ignored, -psn_0_42) are not used, and
        // the library search path is not extended again: the first Jvm is launched unchanged.
        const Strings argv = bundle.commandLine({"first", ""});
        // Both calls are expected with the same search path, a single ":" and the application
        // directory; had the second entry extended it again, the directory would stand there
        // twice.
        Strings expected = probeJliRecord(1, ":" + bundle.app(), argv);
        const Strings second = probeJliRecord(2, ":" + bundle.app(), argv);
        expected.insert(expected.end(), second.begin(), second.end());
        // Written after both calls, this line gives the status with which the nested main came
        // back.
        expected.push_back("main returned 0");
        EXPECT_EQ(expected, bundle.recorded());

        // One configuration read and one Jvm, launched by two runs of the wrapper.
        const Strings err = masked(result.err);
        // Counts by the start of the line, since the rest of some lines holds paths that do not
        // matter here.
        const auto count = [&err](const std::string& prefix) {
            return std::count_if(err.begin(), err.end(), [&prefix](const std::string& line) {
                return line.compare(0, prefix.size(), prefix) == 0;
            });
        };
        EXPECT_EQ(2, count("[TRACE] app.cpp:#: Entering launch")) << result.err;
        EXPECT_EQ(2, count("[TRACE] app.cpp:0: Exiting launch")) << result.err;
        EXPECT_EQ(1, count("[TRACE] AppLauncher.cpp:#: Launcher config file path:")) << result.err;
        EXPECT_EQ(1, count("[TRACE] JvmLauncher.cpp:#: Jvm(0x#)::Jvm()")) << result.err;
        // The library is looked up and reported on each launch, so these two lines come twice
        // although the Jvm object is created once.
        EXPECT_EQ(2, count("[TRACE] JvmLauncher.cpp:#: JVM library:")) << result.err;
        EXPECT_EQ(2, count("jli lib: [" + bundle.firstLib() + "]")) << result.err;
    }
}

// The nested launch gets result 1 while the outer one succeeds. The nested main must return 1 and
// print its one error line, and the process must still end with status 0.
TEST(LauncherEndToEnd, FailedSecondEntryReportsItsErrorAndLeavesTheFirstAlone) {
    const Bundle bundle("Name", kConfig, OSTREL_PROBEJLI);
    const ProcessResult result = bundle.process()
                                     .env("OSTREL_PROBEJLI_REENTER", "new-thread")
                                     .env("OSTREL_PROBEJLI_NESTED_RESULT", "1")
                                     .run();

    EXPECT_EQ(0, result.exitStatus) << describe(result);
    EXPECT_EQ("", result.out);
    EXPECT_EQ("Failed to launch JVM\n", result.err);
    const Strings recorded = bundle.recorded();
    // back() on an empty vector is undefined, so the test stops here if nothing was recorded.
    ASSERT_FALSE(recorded.empty());
    EXPECT_EQ("main returned 1", recorded.back());
    // The launcher path appears as argv[0] once per call, so two matches show that the failing
    // second entry did reach the library and was not rejected earlier.
    EXPECT_EQ(2,
              std::count(recorded.begin(), recorded.end(), "argv[0]=[" + bundle.launcher() + "]"))
        << joined(recorded);
}
