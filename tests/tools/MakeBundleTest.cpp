// tools/make-bundle: the bundle it writes, and how it refuses incomplete input. A stand-in
// runtime (a directory with lib/libjli.so) and a stand-in launcher are enough here; the
// end-to-end tests run bundles it made with the real launcher and JDK.

#include <sys/stat.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ChildProcess.h"
#include "TestSupport.h"

using testing_support::ChildProcess;
using testing_support::ProcessResult;
using testing_support::TempDir;
using testing_support::describe;
using testing_support::makeDirs;
using testing_support::readFile;
using testing_support::writeFile;

namespace {

using Strings = std::vector<std::string>;

// Public: the table of cases reaches the fixture through references to it.
class MakeBundle : public ::testing::Test {
public:
    // Prepares the files that complete() names: a launcher with execute permission, a runtime
    // holding lib/libjli.so, and one input directory. The library may be empty because no test
    // here starts the bundle. The out directory exists but Hello.app in it does not, so each test
    // decides whether a bundle is already there.
    void SetUp() override {
        writeFile(launcher(), "#!/bin/sh\n");
        ::chmod(launcher().c_str(), 0755);
        writeFile(tmp / "jdk/lib/libjli.so", "");
        writeFile(tmp / "classes/Hello.class", "class bytes");
        makeDirs(tmp / "out");
    }

    std::string launcher() const { return tmp / "ostrel-launcher"; }
    std::string bundle() const { return tmp / "out/Hello.app"; }

    /// The options of a complete call; a test replaces or drops some of them.
    Strings complete() const {
        return {"--launcher", launcher(),      "--name",       "Hello",
                "--runtime",  tmp / "jdk",     "--dest",       tmp / "out",
                "--input",    tmp / "classes", "--main-class", "Hello"};
    }

    ProcessResult run(const Strings& options) const {
        // The program's path goes first as argv[0], ahead of the options.
        Strings argv = {OSTREL_MAKE_BUNDLE};
        argv.insert(argv.end(), options.begin(), options.end());
        return ChildProcess(OSTREL_MAKE_BUNDLE).args(argv).cwd(tmp.path()).run();
    }

    TempDir tmp;
};

/// options without the option named and its value.
Strings without(Strings options, const std::string& name) {
    for (std::size_t i = 0; i + 1 < options.size(); ++i) {
        if (options[i] == name) {
            options.erase(options.begin() + i, options.begin() + i + 2);
            break;
        }
    }
    return options;
}

// Appends without replacing, so an option already in the list would be given twice. Cases that
// need another launcher or runtime therefore take the first one out with without().
Strings with(Strings options, const Strings& more) {
    options.insert(options.end(), more.begin(), more.end());
    return options;
}

} // namespace

TEST_F(MakeBundle, WritesTheLayoutAndTheConfiguration) {
    // These files lie outside the classes directory, so each reaches the bundle only through the
    // option that names it. No mods directory is created: the module path is expected only as text
    // in the configuration.
    writeFile(tmp / "extra.jar", "jar");
    writeFile(tmp / "main.jar", "main jar");
    writeFile(tmp / "splash.png", "png");
    const ProcessResult result = run(with(
        complete(), {"--input", tmp / "extra.jar", "--main-jar", tmp / "main.jar",
                     "--main-module", "mod/com.example.Main", "--module-path", "mods",
                     "--splash", tmp / "splash.png", "--version", "1.0", "--java-option",
                     "-Xmx64m", "--java-option", "-Dk=a b", "--arg", "", "--arg", "two words"}));

    ASSERT_EQ(0, result.exitStatus) << describe(result);
    EXPECT_EQ(bundle() + "\n", result.out);
    EXPECT_EQ("", result.err);
    // The keys do not follow the order of the options: --version is given late, yet app.version
    // stands first. Inputs keep their order, classes from complete() before extra.jar, and the
    // main jar is not added to the class path. The empty --arg still yields a line of its own, and
    // the space in -Dk=a b is written without quotes.
    EXPECT_EQ("[Application]\n"
              "app.version=1.0\n"
              "app.classpath=$APPDIR/classes\n"
              "app.classpath=$APPDIR/extra.jar\n"
              "app.modulepath=$APPDIR/mods\n"
              "app.mainjar=$APPDIR/main.jar\n"
              "app.mainmodule=mod/com.example.Main\n"
              "app.mainclass=Hello\n"
              "app.splash=$APPDIR/splash.png\n"
              "\n"
              "[JavaOptions]\n"
              "java-options=-Xmx64m\n"
              "java-options=-Dk=a b\n"
              "\n"
              "[ArgOptions]\n"
              "arguments=\n"
              "arguments=two words\n",
              readFile(bundle() + "/Contents/app/Hello.cfg"));

    EXPECT_EQ("#!/bin/sh\n", readFile(bundle() + "/Contents/MacOS/Hello"));
    EXPECT_EQ(0, ::access((bundle() + "/Contents/MacOS/Hello").c_str(), X_OK));
    EXPECT_EQ("class bytes", readFile(bundle() + "/Contents/app/classes/Hello.class"));
    EXPECT_EQ("jar", readFile(bundle() + "/Contents/app/extra.jar"));
    EXPECT_EQ("main jar", readFile(bundle() + "/Contents/app/main.jar"));
    EXPECT_EQ("png", readFile(bundle() + "/Contents/app/splash.png"));
    // The runtime library finds its home from its real path: the link leads there.
    const std::string lib = bundle() + "/Contents/runtime/Contents/Home/lib/libjli.dylib";
    ASSERT_TRUE(std::filesystem::is_symlink(lib));
    // read_symlink returns the stored target as it stands, so the link has to hold the absolute,
    // resolved path and not one relative to the bundle.
    EXPECT_EQ(std::filesystem::canonical(tmp / "jdk/lib/libjli.so"),
              std::filesystem::read_symlink(lib));
}

TEST_F(MakeBundle, ReplacesAnExistingBundleOnlyWhenForced) {
    makeDirs(bundle() + "/Contents/app");
    // This file marks the earlier bundle, as a new one would not contain it. It must survive the
    // refusal and be gone after --force, which shows that the old contents are replaced and not
    // merged.
    writeFile(bundle() + "/Contents/app/old", "old");

    const ProcessResult refused = run(complete());
    EXPECT_EQ(2, refused.exitStatus) << describe(refused);
    EXPECT_EQ("make-bundle: '" + bundle() + "' exists (use --force to replace it)\n",
              refused.err);
    EXPECT_EQ("old", readFile(bundle() + "/Contents/app/old"));

    const ProcessResult forced = run(with(complete(), {"--force"}));
    ASSERT_EQ(0, forced.exitStatus) << describe(forced);
    EXPECT_FALSE(std::filesystem::exists(bundle() + "/Contents/app/old"));
    EXPECT_TRUE(std::filesystem::exists(bundle() + "/Contents/app/Hello.cfg"));
}

TEST_F(MakeBundle, RefusesIncompleteInputAndSaysWhatIsMissing) {
    // Options and expected messages are functions of the fixture because the temporary paths are
    // known only at run time. An options function may also create files; these stay for the later
    // cases, which works because the cases use different names and no case creates "none".
    struct Case {
        const char* what;
        std::function<Strings(const MakeBundle&)> options;
        std::function<std::string(const MakeBundle&)> message;
    } cases[] = {
        {"no launcher", [](const MakeBundle& t) { return without(t.complete(), "--launcher"); },
         [](const MakeBundle&) {
             return std::string("missing --launcher: the built ostrel-launcher executable");
         }},
        {"missing launcher file",
         [](const MakeBundle& t) {
             return with(without(t.complete(), "--launcher"), {"--launcher", t.tmp / "none"});
         },
         [](const MakeBundle& t) {
             return "launcher '" + (t.tmp / "none") + "' is not an executable file";
         }},
        {"launcher not executable",
         [](const MakeBundle& t) {
             // Written without a chmod, the file gets no execute permission, so it exists and is
             // refused for its mode alone.
             writeFile(t.tmp / "plain", "");
             return with(without(t.complete(), "--launcher"), {"--launcher", t.tmp / "plain"});
         },
         [](const MakeBundle& t) {
             return "launcher '" + (t.tmp / "plain") + "' is not an executable file";
         }},
        {"runtime without libjli",
         [](const MakeBundle& t) {
             // The directory exists but its lib is empty, so this case gets past the check for a
             // directory and fails in the search for the library.
             makeDirs(t.tmp / "jre/lib");
             return with(without(t.complete(), "--runtime"), {"--runtime", t.tmp / "jre"});
         },
         [](const MakeBundle& t) {
             return "no Java runtime in '" + (t.tmp / "jre") +
                    "': expected lib/libjli.so, lib/libjli.dylib or "
                    "Contents/Home/lib/libjli.dylib";
         }},
        {"runtime not a directory",
         [](const MakeBundle& t) {
             return with(without(t.complete(), "--runtime"), {"--runtime", t.tmp / "none"});
         },
         [](const MakeBundle& t) {
             return "runtime '" + (t.tmp / "none") + "' is not a directory";
         }},
        {"nothing to start",
         [](const MakeBundle& t) { return without(t.complete(), "--main-class"); },
         [](const MakeBundle&) {
             return std::string(
                 "missing --main-class, --main-jar or --main-module: nothing to start");
         }},
        {"main jar not found",
         [](const MakeBundle& t) {
             return with(t.complete(), {"--main-jar", t.tmp / "none.jar"});
         },
         [](const MakeBundle& t) { return "main jar '" + (t.tmp / "none.jar") + "' not found"; }},
        {"input not found",
         [](const MakeBundle& t) { return with(t.complete(), {"--input", t.tmp / "none"}); },
         [](const MakeBundle& t) { return "input '" + (t.tmp / "none") + "' not found"; }},
        {"two inputs of one name",
         [](const MakeBundle& t) {
             // The last path component decides the place in the bundle: classes from complete()
             // and other/classes both lead to Contents/app/classes.
             makeDirs(t.tmp / "other/classes");
             return with(t.complete(), {"--input", t.tmp / "other/classes"});
         },
         [](const MakeBundle& t) {
             return "'" + (t.tmp / "other/classes") +
                    "' would be copied to Contents/app/classes, which another input or the "
                    "configuration already takes";
         }},
        {"an input named like the configuration",
         [](const MakeBundle& t) {
             // With --name Hello the configuration takes Contents/app/Hello.cfg, so this input
             // collides although no other input has its name.
             writeFile(t.tmp / "Hello.cfg", "");
             return with(t.complete(), {"--input", t.tmp / "Hello.cfg"});
         },
         [](const MakeBundle& t) {
             return "'" + (t.tmp / "Hello.cfg") +
                    "' would be copied to Contents/app/Hello.cfg, which another input or the "
                    "configuration already takes";
         }},
        {"option without its value",
         [](const MakeBundle& t) { return with(t.complete(), {"--arg"}); },
         [](const MakeBundle&) { return std::string("--arg needs a value (see --help)"); }},
        {"value with a line break",
         [](const MakeBundle& t) { return with(t.complete(), {"--java-option", "-Da=1\n-Db=2"}); },
         [](const MakeBundle&) {
             // The configuration holds one entry per line, so a break within a value would start a
             // line of its own. The message repeats the value with its break.
             return std::string("--java-option must not contain a line break: -Da=1\n-Db=2");
         }},
        {"unknown option", [](const MakeBundle& t) { return with(t.complete(), {"--mian", "x"}); },
         [](const MakeBundle&) { return std::string("unknown option --mian (see --help)"); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The options function has to run before the tool, since it may write the files that the
        // case needs; the message function only builds text and can wait.
        const ProcessResult result = run(c.options(*this));

        EXPECT_EQ(2, result.exitStatus) << describe(result);
        EXPECT_EQ("", result.out);
        EXPECT_EQ("make-bundle: " + c.message(*this) + "\n", result.err);
        // A refusal must leave no bundle behind. The next case depends on this too: a leftover
        // bundle could be refused for existing, which would hide the message under test.
        EXPECT_FALSE(std::filesystem::exists(bundle()));
    }
}
