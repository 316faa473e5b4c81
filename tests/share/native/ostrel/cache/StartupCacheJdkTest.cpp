// Start-up caches made by training runs with the real runtimes installed here: the tests run for
// each kind of cache with the first installed JDK that makes that kind (a dynamic archive is
// made by every release from 20 on, an ahead-of-time cache from 25 on), and are skipped, before
// any fixture is built, when there is none.

#include "cache/StartupCache.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "ChildProcess.h"
#include "Jdk.h"
#include "TestSupport.h"
#include "cache/CacheRecord.h"

namespace fs = std::filesystem;
using testing_support::ChildProcess;
using testing_support::ProcessResult;
using testing_support::ScopedEnv;
using testing_support::TempDir;
using testing_support::describe;
using testing_support::readFile;
using testing_support::writeFile;
using Strings = std::vector<std::string>;

namespace {

/// The application: prints one line, and in a training run does what its first argument asks.
const char* const traineeSource = R"(
public class Trainee {
    public static void main(String[] args) throws Exception {
        boolean training = Boolean.getBoolean("ostrel.training");
        String what = args.length > 0 ? args[0] : "";
        if (training && what.equals("fail")) {
            System.out.println("training with " + String.join(",", args));
            System.err.println("giving up");
            System.exit(3);
        }
        if (training && what.equals("hang")) {
            System.out.println("hanging");
            Thread.sleep(600_000);
        }
        if (training && what.equals("halt")) {
            Runtime.getRuntime().halt(0);
        }
        // A class named at run time, which no scan of the class files sees.
        String named = String.join(".", "java", "sql", "DriverManager");
        if (training && what.equals("probe")) {
            try {
                Class.forName(named);
            } catch (ClassNotFoundException e) {
                System.out.println("without " + named);
            }
        }
        if (training && what.equals("forname")) {
            Class.forName(named);
        }
        if (training && what.equals("throw")) {
            Thread loader = new Thread(() -> { throw new IllegalStateException("no window"); },
                                       "loader");
            loader.start();
            loader.join();
        }
        System.out.println("Trainee" + (training ? " in training" : ""));
    }
}
)";

const char* const cfgText = "[Application]\napp.classpath=$APPDIR/trainee.jar\n"
                            "app.mainclass=Trainee\n";

/// A reduced runtime (java.base with its default class-data archive) and the application's
/// jar, made once per JDK for all tests.
struct Fixture {
    TempDir dir;
    std::string runtime = dir / "runtime";
    std::string jar = dir / "trainee.jar";
    std::string failure;
};

/// Children see neither the caller's Java options nor, in sanitizer builds, the leak check
/// that the JVM's own threads and signals defeat, nor the checks of memcpy: making a dynamic
/// archive, the JVM copies metadata in 16-byte steps past the end of blocks it allocated, which
/// AddressSanitizer reports in the launcher's process.
struct QuietEnvironment {
    ScopedEnv toolOptions{"JAVA_TOOL_OPTIONS"};
    ScopedEnv options{"_JAVA_OPTIONS"};
    ScopedEnv jdkOptions{"JDK_JAVA_OPTIONS"};
    ScopedEnv classPath{"CLASSPATH"};
    ScopedEnv debug{"OSTREL_DEBUG"};
    ScopedEnv asan{"ASAN_OPTIONS", [] {
                       const char* options = std::getenv("ASAN_OPTIONS");
                       return std::string(options && *options ? options + std::string(":") : "") +
                              "detect_leaks=0:replace_intrin=0";
                   }()};
};

struct Jdk {
    std::string home;
    int feature = 0;
};

/// The installed JDK of the lowest feature release in [lowest, highest], or one with no home.
Jdk jdkIn(int lowest, int highest) {
    for (int feature = lowest; feature <= highest; ++feature) {
        const std::string home = testing_support::findJdk(feature);
        if (!home.empty()) {
            return {home, feature};
        }
    }
    return {};
}

std::string failureOf(const ProcessResult& result, const std::string& what) {
    return result.exitStatus == 0 ? "" : what + ": " + describe(result);
}

std::unique_ptr<Fixture> makeFixture(const Jdk& jdk) {
    QuietEnvironment quiet;
    auto fixture = std::make_unique<Fixture>();
    writeFile(fixture->dir / "src/Trainee.java", traineeSource);
    const ProcessResult compiled =
        ChildProcess(jdk.home + "/bin/javac")
            .args({"javac", "-d", fixture->dir / "classes", fixture->dir / "src/Trainee.java"})
            .run();
    const ProcessResult packed =
        ChildProcess(jdk.home + "/bin/jar")
            .args({"jar", "--create", "--file", fixture->jar, "-C", fixture->dir / "classes", "."})
            .run();
    const ProcessResult linked =
        ChildProcess(jdk.home + "/bin/jlink")
            .args({"jlink", "--add-modules", "java.base", "--generate-cds-archive",
                   "--no-header-files", "--no-man-pages", "--output", fixture->runtime})
            .run();
    fixture->failure =
        failureOf(compiled, "javac") + failureOf(packed, "jar") + failureOf(linked, "jlink");
    return fixture;
}

/// Test.app under dir/where: the launcher, the configuration, the jar and a copy of the
/// runtime, laid out as the launcher expects it.
std::string makeBundle(const Fixture& fixture, const std::string& where) {
    const fs::path root = fs::path(where) / "Trainee.app";
    const fs::path home = root / "Contents/runtime/Contents/Home";
    fs::create_directories(home.parent_path());
    fs::copy(fixture.runtime, home, fs::copy_options::recursive | fs::copy_options::copy_symlinks);
    if (fs::exists(home / "lib/libjli.so")) {
        fs::create_symlink("libjli.so", home / "lib/libjli.dylib");
    }
    fs::create_directories(root / "Contents/MacOS");
    fs::copy_file(OSTREL_LAUNCHER, root / "Contents/MacOS/Trainee");
    fs::permissions(root / "Contents/MacOS/Trainee", fs::perms::owner_all, fs::perm_options::add);
    fs::create_directories(root / "Contents/app");
    fs::copy_file(fixture.jar, root / "Contents/app/trainee.jar");
    writeFile((root / "Contents/app/Trainee.cfg").string(), cfgText);
    return root.string();
}

ProcessResult start(const std::string& bundle) {
    QuietEnvironment quiet;
    return ChildProcess(bundle + "/Contents/MacOS/Trainee").run();
}

/// A start with the runtime's diagnostics on, added after the configuration's own options:
/// the class loading log, and sharing required so that the start fails when the cache cannot
/// be used.
ProcessResult startWithDiagnostics(const std::string& bundle, const std::string& required) {
    const std::string cfg = bundle + "/Contents/app/Trainee.cfg";
    const std::string text = readFile(cfg);
    writeFile(cfg, text + "java-options=-Xlog:class+load\njava-options=" + required + "\n");
    const ProcessResult result = start(bundle);
    writeFile(cfg, text);
    return result;
}

/// The class loading log's line for the application's main class.
std::string mainClassLine(const ProcessResult& result) {
    std::istringstream lines(result.out);
    for (std::string line; std::getline(lines, line);) {
        if (line.find("[class,load] Trainee ") != std::string::npos) {
            return line.substr(line.find("Trainee "));
        }
    }
    return "(not loaded: " + describe(result) + ")";
}

struct Kind {
    const char* name;
    int lowest;
    int highest;
    const char* extension;
    const char* sharingRequired; ///< the option that makes a start fail without the cache
    /// A dynamic archive, also where the runtime would make an ahead-of-time cache.
    bool dynamicArchive;
};

const Kind dynamicArchiveKind = {"DynamicArchive", 20, 99, "jsa", "-Xshare:on", true};
const Kind aotCacheKind = {"AotCache", 25, 99, "aot", "-XX:AOTMode=on", false};

void PrintTo(const Kind& kind, std::ostream* out) {
    *out << kind.name;
}

class StartupCacheJdk : public ::testing::TestWithParam<Kind> {
protected:
    static std::map<std::string, std::unique_ptr<Fixture>>& fixtures() {
        static std::map<std::string, std::unique_ptr<Fixture>> made;
        return made;
    }

    void SetUp() override {
        jdk = jdkIn(GetParam().lowest, GetParam().highest);
        if (jdk.home.empty()) {
            GTEST_SKIP() << "no JDK of release " << GetParam().lowest << " to "
                         << GetParam().highest << " installed";
        }
        std::unique_ptr<Fixture>& fixture = fixtures()[jdk.home];
        if (!fixture) {
            fixture = makeFixture(jdk);
        }
        ASSERT_EQ("", fixture->failure);
        // A ',', which the name of a -Xlog option's file may hold.
        bundle = makeBundle(*fixture, tmp / "out,1");
        cacheFile = bundle + "/Contents/app/Trainee." + GetParam().extension;
    }

    tool::startupCache::Plan plan() const {
        return tool::startupCache::plan(GetParam().dynamicArchive ? 24 : jdk.feature, "Trainee");
    }

    /// make(), with its progress in progress.
    void train(const Strings& args, int timeoutSeconds = 120) {
        QuietEnvironment quiet;
        std::ostringstream err;
        try {
            tool::startupCache::Training training;
            training.args = args;
            training.timeoutSeconds = timeoutSeconds;
            tool::startupCache::make(plan(), bundle, "Trainee", training, err);
        } catch (...) {
            progress = err.str();
            throw;
        }
        progress = err.str();
    }

    std::string expectedCfg() const {
        std::string text = std::string(cfgText) + "\n[JavaOptions]\n";
        for (const std::string& option : plan().options) {
            text += "java-options=" + option + "\n";
        }
        return text;
    }

    Jdk jdk;
    TempDir tmp;
    std::string bundle;
    std::string cacheFile;
    std::string progress;
};

TEST_P(StartupCacheJdk, TrainingMakesACacheThatTheNextStartUses) {
    ASSERT_NO_THROW(train({"an argument"}));
    EXPECT_EQ("training the start-up cache: " + bundle +
                  "/Contents/MacOS/Trainee 'an argument'\n"
                  "start-up cache Contents/app/Trainee." +
                  GetParam().extension + ": " +
                  std::to_string((fs::file_size(cacheFile) + 512 * 1024) / (1024 * 1024)) +
                  " MiB, made from what Contents/app/Trainee." + GetParam().extension +
                  ".sha256 records\n",
              progress);
    EXPECT_EQ(expectedCfg(), readFile(bundle + "/Contents/app/Trainee.cfg"));
    EXPECT_FALSE(
        tool::cacheRecord::check(bundle, "Trainee", fs::path(cacheFile).filename()).stale());
    // Nothing of the training is left but the cache and its record.
    Strings files;
    for (const auto& entry : fs::directory_iterator(bundle + "/Contents/app")) {
        files.push_back(entry.path().filename().string());
    }
    std::sort(files.begin(), files.end());
    Strings expectedFiles = {"Trainee.cfg", std::string("Trainee.") + GetParam().extension,
                             std::string("Trainee.") + GetParam().extension + ".sha256",
                             "trainee.jar"};
    std::sort(expectedFiles.begin(), expectedFiles.end());
    EXPECT_EQ(expectedFiles, files);

    const ProcessResult started = start(bundle);
    EXPECT_EQ(0, started.exitStatus) << describe(started);
    EXPECT_EQ("Trainee\n", started.out);
    EXPECT_EQ("", started.err);
    EXPECT_EQ("Trainee source: shared objects file" +
                  std::string(GetParam().extension == std::string("jsa") ? " (top)" : ""),
              mainClassLine(startWithDiagnostics(bundle, GetParam().sharingRequired)));
}

/// What holds for dynamic archives only: an ahead-of-time cache holds its base.
class DynamicArchiveJdk : public StartupCacheJdk {};

// The runtime takes another default archive for options without compressed references (a heap
// above 32 GB, ZGC); a dynamic archive fits only the one it was made on.
TEST_P(DynamicArchiveJdk, ADynamicArchiveNamesTheBaseArchiveItWasMadeOn) {
    const std::string cfg = bundle + "/Contents/app/Trainee.cfg";
    const std::string own =
        std::string(cfgText) + "[JavaOptions]\njava-options=-XX:-UseCompressedOops\n";
    writeFile(cfg, own);
    ASSERT_NO_THROW(train({}));
    EXPECT_EQ(std::string(cfgText) +
                  "[JavaOptions]\njava-options=-XX:SharedArchiveFile=$ROOTDIR/Contents/runtime/"
                  "Contents/Home/lib/server/classes_nocoops.jsa:$APPDIR/Trainee.jsa\n"
                  "java-options=-Xlog:cds*=off\njava-options=-XX:-UseCompressedOops\n",
              readFile(cfg));
    EXPECT_FALSE(fs::exists(cacheFile + ".log"));
    EXPECT_EQ("Trainee source: shared objects file (top)",
              mainClassLine(startWithDiagnostics(bundle, GetParam().sharingRequired)));
}

TEST_P(StartupCacheJdk, AMovedBundleStartsWithTheApplicationsOutputAlone) {
    ASSERT_NO_THROW(train({}));
    const std::string moved = tmp / "elsewhere/deeper/Trainee.app";
    fs::create_directories(fs::path(moved).parent_path());
    fs::rename(bundle, moved);
    const ProcessResult started = start(moved);
    EXPECT_EQ(0, started.exitStatus) << describe(started);
    EXPECT_EQ("Trainee\n", started.out);
    EXPECT_EQ("", started.err);
    if (jdk.feature >= 20) {
        // Later releases match the moved class path by its common prefix.
        EXPECT_EQ("Trainee source: shared objects file" +
                      std::string(GetParam().extension == std::string("jsa") ? " (top)" : ""),
                  mainClassLine(startWithDiagnostics(moved, GetParam().sharingRequired)));
    }
}

TEST_P(StartupCacheJdk, ABrokenCacheStartsWithoutItInSilence) {
    ASSERT_NO_THROW(train({}));
    const std::string good = readFile(cacheFile);
    const struct {
        const char* name;
        std::string bytes; ///< "": the file is deleted
    } cases[] = {
        {"deleted", ""},
        {"its header overwritten", std::string(4096, 'x') + good.substr(4096)},
        {"truncated", good.substr(0, good.size() / 2)},
        {"empty", ""},
    };
    for (const auto& c : cases) {
        if (std::string(c.name) == "deleted") {
            fs::remove(cacheFile);
        } else {
            writeFile(cacheFile, c.bytes);
        }
        const ProcessResult started = start(bundle);
        EXPECT_EQ(0, started.exitStatus) << c.name << ": " << describe(started);
        EXPECT_EQ("Trainee\n", started.out) << c.name;
        EXPECT_EQ("", started.err) << c.name;
        if (!GetParam().dynamicArchive) {
            // An ahead-of-time cache that cannot be used takes the default archive with it
            // (bench/run measures what that costs); no option keeps it.
            continue;
        }
        // The runtime's default archive still serves the runtime's own classes.
        const std::string cfg = bundle + "/Contents/app/Trainee.cfg";
        const std::string text = readFile(cfg);
        writeFile(cfg, text + "java-options=-Xlog:class+load\n");
        const ProcessResult logged = start(bundle);
        writeFile(cfg, text);
        EXPECT_NE(std::string::npos,
                  logged.out.find("java.lang.Object source: shared objects file"))
            << c.name << ": " << logged.out.substr(0, 2000);
    }
}

TEST_P(StartupCacheJdk, AFailedTrainingRunFailsWithItsOutputAndLeavesTheBundleAsItWas) {
    // The application's own option, after the training options, sends the archive elsewhere.
    const std::string ownOutput = GetParam().extension == std::string("aot")
                                      ? "-XX:AOTCacheOutput=$APPDIR/own.aot"
                                      : "-XX:ArchiveClassesAtExit=$APPDIR/own.jsa";
    const std::string ownCfg =
        std::string(cfgText) + "[JavaOptions]\njava-options=" + ownOutput + "\n";
    const struct {
        Strings args;
        std::string cfg;
        int timeoutSeconds;
        std::string message;
    } cases[] = {
        {{"fail", "x y"},
         cfgText,
         120,
         "the training run failed: exit status 3; its output:\n"
         "training with fail,x y\ngiving up"},
        {{"hang"},
         cfgText,
         2,
         "the training run failed: timed out after 2 s (the application should exit when it "
         "sees -Dostrel.training=true; or give a longer --training-timeout, or end the run with "
         "--training-duration); its output:\nhanging"},
        {{},
         ownCfg,
         120,
         "the training run wrote no cache (" + cacheFile + "); its output:\nTrainee in training"},
    };
    for (const auto& c : cases) {
        const std::string cfg = bundle + "/Contents/app/Trainee.cfg";
        writeFile(cfg, c.cfg);
        const std::string name = c.args.empty() ? "no cache" : c.args[0];
        try {
            train(c.args, c.timeoutSeconds);
            ADD_FAILURE() << name << ": no failure";
        } catch (const std::runtime_error& e) {
            if (GetParam().extension == std::string("aot") && c.timeoutSeconds > 2) {
                // Making an ahead-of-time cache, the runtime adds lines of its own (on both
                // streams, with the paths of its files) after the application's output.
                const std::string message = e.what();
                const std::string::size_type end = c.message.rfind('\n');
                EXPECT_EQ(c.message.substr(0, end + 1), message.substr(0, end + 1)) << name;
                EXPECT_NE(std::string::npos, message.find(c.message.substr(end)))
                    << name << ": " << message;
            } else {
                EXPECT_EQ(c.message, e.what()) << name;
            }
        }
        EXPECT_EQ(c.cfg, readFile(cfg)) << name;
        EXPECT_FALSE(fs::exists(cacheFile)) << name;
        EXPECT_FALSE(fs::exists(cacheFile + ".sha256")) << name;
    }
}

const auto kindName = [](const ::testing::TestParamInfo<Kind>& info) {
    return std::string(info.param.name);
};
INSTANTIATE_TEST_SUITE_P(, StartupCacheJdk, ::testing::Values(dynamicArchiveKind, aotCacheKind),
                         kindName);
INSTANTIATE_TEST_SUITE_P(, DynamicArchiveJdk, ::testing::Values(dynamicArchiveKind), kindName);

/// What is the same for every kind of cache, tried with one.
class AnyCacheJdk : public StartupCacheJdk {};

// A thread's uncaught exception leaves the run's exit status as it is, and the cache made: the
// warning says that it holds what the run loaded until then.
TEST_P(AnyCacheJdk, AnUncaughtExceptionInTheTrainingRunEndsInAWarning) {
    ASSERT_NO_THROW(train({"throw"}));
    EXPECT_NE(std::string::npos,
              progress.find("\nwarning: the training run printed an uncaught exception, and the "
                            "cache holds only what it loaded: Exception in thread \"loader\" "
                            "java.lang.IllegalStateException: no window\nstart-up cache "))
        << progress;
    EXPECT_TRUE(fs::exists(cacheFile));
}

INSTANTIATE_TEST_SUITE_P(, AnyCacheJdk, ::testing::Values(aotCacheKind), kindName);

// The JVM reads a '"' anywhere in the name of a -Xlog option's file as a quote: such a
// destination is refused before anything is made.
TEST(StartupCacheBundleCommand, ADestinationWithAQuoteIsRefused) {
    const Jdk jdk = jdkIn(20, 99);
    if (jdk.home.empty()) {
        GTEST_SKIP() << "no JDK of release 20 or later installed";
    }
    TempDir tmp;
    const std::string out = tmp / "out\"1";
    const ProcessResult refused =
        ChildProcess(OSTREL_TOOL)
            .args({OSTREL_TOOL, "bundle", "--name", "Trainee", "--dest", out, "--runtime", jdk.home,
                   "--input", tmp / "none.jar", "--main-class", "Trainee", "--startup-cache"})
            .run();
    EXPECT_EQ(2, refused.exitStatus) << describe(refused);
    EXPECT_EQ("ostrel bundle: --startup-cache cannot be trained in --dest '" + out +
                  "': the JVM takes its '\"' for a quote in the name of the training run's log "
                  "file; give another --dest\n",
              refused.err);
    EXPECT_FALSE(fs::exists(out));
}

// The whole command: ostrel bundle --startup-cache, run as a child, with the first JDK that
// makes a cache ostrel keeps.
TEST(StartupCacheBundleCommand, MakesTheCacheOrFailsWithTheTrainingOutputAndLeavesNothing) {
    const Jdk jdk = jdkIn(20, 99);
    if (jdk.home.empty()) {
        GTEST_SKIP() << "no JDK of release 20 or later installed";
    }
    const std::unique_ptr<Fixture> fixture = makeFixture(jdk);
    ASSERT_EQ("", fixture->failure);
    TempDir tmp;
    testing_support::makeDirs(tmp / "out");
    QuietEnvironment quiet;
    auto bundle = [&](const Strings& more) {
        Strings argv = {OSTREL_TOOL,    "bundle",    "--name",         "Trainee", "--dest",
                        tmp / "out",    "--runtime", jdk.home,         "--input", fixture->jar,
                        "--main-class", "Trainee",   "--startup-cache"};
        argv.insert(argv.end(), more.begin(), more.end());
        return ChildProcess(OSTREL_TOOL).args(argv).run();
    };
    const std::string app = tmp / "out/Trainee.app";
    const std::string cache = std::string("Trainee.") + (jdk.feature >= 25 ? "aot" : "jsa");

    const ProcessResult failed = bundle({"--training-arg", "fail", "--training-arg", "x y"});
    EXPECT_EQ(1, failed.exitStatus) << describe(failed);
    EXPECT_EQ("", failed.out);
    const std::string report = "ostrel bundle: the training run failed: exit status 3; its "
                               "output:\ntraining with fail,x y\n";
    EXPECT_NE(std::string::npos, failed.err.find(report)) << failed.err;
    EXPECT_NE(std::string::npos, failed.err.find("\ngiving up\n", failed.err.find(report)))
        << failed.err;
    EXPECT_TRUE(fs::is_empty(tmp / "out")) << "nothing left behind";

    const ProcessResult made = bundle({"--training-timeout", "300"});
    ASSERT_EQ(0, made.exitStatus) << describe(made);
    EXPECT_EQ(app + "\n", made.out);
    const Strings progress = testing_support::lines(made.err);
    ASSERT_GE(progress.size(), 2u) << made.err;
    EXPECT_EQ("start-up cache Contents/app/" + cache + ": " +
                  std::to_string((fs::file_size(app + "/Contents/app/" + cache) + 512 * 1024) /
                                 (1024 * 1024)) +
                  " MiB, made from what Contents/app/" + cache + ".sha256 records",
              progress.back());
    EXPECT_EQ(0u, progress[progress.size() - 2].rfind("training the start-up cache: ", 0))
        << made.err;
    const std::string cfg = readFile(app + "/Contents/app/Trainee.cfg");
    EXPECT_NE(std::string::npos,
              cfg.find("java-options=" +
                       tool::startupCache::plan(jdk.feature, "Trainee").options.front() + "\n"))
        << cfg;
    EXPECT_FALSE(tool::cacheRecord::check(app, "Trainee", cache).stale());
    const ProcessResult started = ChildProcess(app + "/Contents/MacOS/Trainee").run();
    EXPECT_EQ(0, started.exitStatus) << describe(started);
    EXPECT_EQ("Trainee\n", started.out);
    EXPECT_EQ("", started.err);
    // Made while the bundle was built beside its destination, used where it landed.
    EXPECT_EQ("Trainee source: shared objects file" +
                  std::string(jdk.feature >= 25 ? "" : " (top)"),
              mainClassLine(
                  startWithDiagnostics(app, jdk.feature >= 25 ? "-XX:AOTMode=on" : "-Xshare:on")));
}

namespace {

/// javac's and jar's run in the tests below, which fail the test when they fail.
void runJdkTool(const Jdk& jdk, const std::string& tool, Strings argv) {
    argv.insert(argv.begin(), tool);
    const ProcessResult result = ChildProcess(jdk.home + "/bin/" + tool).args(argv).run();
    ASSERT_EQ(0, result.exitStatus) << describe(result);
}

/// tmp/mods/app.jar and tmp/mods/lib.jar of two modules whose main class prints "modular";
/// with automatic, lib is a plain jar, an automatic module.
void makeModules(const Jdk& jdk, const TempDir& tmp, bool automatic) {
    writeFile(tmp / "src/app/module-info.java", "module app { requires lib; }");
    writeFile(tmp / "src/app/app/Main.java",
              "package app; public class Main { public static void main(String[] a) {"
              " System.out.println(lib.Lib.word()); } }");
    writeFile(tmp / "src/lib/lib/Lib.java",
              "package lib; public class Lib { public static String word() { return "
              "\"modular\"; } }");
    if (!automatic) {
        writeFile(tmp / "src/lib/module-info.java", "module lib { exports lib; }");
        runJdkTool(jdk, "javac",
                   {"-d", tmp / "classes", "--module-source-path", tmp / "src",
                    tmp / "src/app/module-info.java", tmp / "src/app/app/Main.java",
                    tmp / "src/lib/module-info.java", tmp / "src/lib/lib/Lib.java"});
    } else {
        runJdkTool(jdk, "javac", {"-d", tmp / "classes/lib", tmp / "src/lib/lib/Lib.java"});
        runJdkTool(jdk, "jar",
                   {"--create", "--file", tmp / "mods/lib.jar", "-C", tmp / "classes/lib", "."});
        runJdkTool(jdk, "javac",
                   {"-d", tmp / "classes/app", "--module-path", tmp / "mods",
                    tmp / "src/app/module-info.java", tmp / "src/app/app/Main.java"});
    }
    runJdkTool(jdk, "jar",
               {"--create", "--file", tmp / "mods/app.jar", "--main-class", "app.Main", "-C",
                tmp / "classes/app", "."});
    if (!automatic) {
        runJdkTool(jdk, "jar",
                   {"--create", "--file", tmp / "mods/lib.jar", "-C", tmp / "classes/lib", "."});
    }
}

ProcessResult bundleModules(const Jdk& jdk, const TempDir& tmp, const Strings& more) {
    QuietEnvironment quiet;
    Strings argv = {OSTREL_TOOL,     "bundle",    "--name",         "Modular",       "--dest",
                    tmp / "out",     "--runtime", jdk.home,         "--module-path", tmp / "mods",
                    "--main-module", "app",       "--startup-cache"};
    argv.insert(argv.end(), more.begin(), more.end());
    return ChildProcess(OSTREL_TOOL).args(argv).run();
}

} // namespace

// Linked into the runtime, the application's modules need no module path, and its cache works
// wherever the bundle goes.
TEST(StartupCacheBundleCommand, AModularApplicationsCacheIsUsedAfterTheBundleIsMoved) {
    const Jdk jdk = jdkIn(25, 99);
    if (jdk.home.empty()) {
        GTEST_SKIP() << "no JDK of release 25 or later installed";
    }
    TempDir tmp;
    makeModules(jdk, tmp, false);
    testing_support::makeDirs(tmp / "out");
    const ProcessResult made = bundleModules(jdk, tmp, {});
    ASSERT_EQ(0, made.exitStatus) << describe(made);
    const std::string moved = tmp / "elsewhere/deeper/Modular.app";
    fs::create_directories(fs::path(moved).parent_path());
    fs::rename(tmp / "out/Modular.app", moved);
    QuietEnvironment quiet;
    const ProcessResult started = ChildProcess(moved + "/Contents/MacOS/Modular").run();
    EXPECT_EQ(0, started.exitStatus) << describe(started);
    EXPECT_EQ("modular\n", started.out);
    const std::string cfg = moved + "/Contents/app/Modular.cfg";
    const std::string text = readFile(cfg);
    EXPECT_EQ(std::string::npos, text.find("app.modulepath")) << text;
    writeFile(cfg, text + "java-options=-Xlog:class+load\njava-options=-XX:AOTMode=on\n");
    const ProcessResult logged = ChildProcess(moved + "/Contents/MacOS/Modular").run();
    writeFile(cfg, text);
    EXPECT_NE(std::string::npos,
              logged.out.find("[class,load] app.Main source: shared objects file\n"))
        << describe(logged);
}

// On a module path, an automatic module keeps the runtime from using its cache anywhere but
// where it was made: no bundle, one line, and a bundle that was there stays.
TEST(StartupCacheBundleCommand, ACacheThatAMovedBundleCannotUseFailsTheRun) {
    const Jdk jdk = jdkIn(25, 99);
    if (jdk.home.empty()) {
        GTEST_SKIP() << "no JDK of release 25 or later installed";
    }
    TempDir tmp;
    makeModules(jdk, tmp, true);
    writeFile(tmp / "out/Modular.app/Contents/app/old", "old");
    const ProcessResult made = bundleModules(jdk, tmp, {"--force"});
    EXPECT_EQ(1, made.exitStatus) << describe(made);
    EXPECT_EQ("ostrel bundle: the start-up cache cannot be used after the bundle is moved: "
              "shared class paths mismatch (hint: enable -Xlog:class+path=info to diagnose the "
              "failure); with it, every start would be slower than without one: leave out "
              "--startup-cache",
              testing_support::lines(made.err).back());
    Strings left;
    for (const auto& entry : fs::directory_iterator(tmp / "out")) {
        left.push_back(entry.path().filename().string());
    }
    EXPECT_EQ(Strings{"Modular.app"}, left);
    EXPECT_EQ("old", readFile(tmp / "out/Modular.app/Contents/app/old"));
}

// A class loaded by a name built at run time, of a module that the runtime lacks: the training
// run's log of exceptions tells it. Caught, the bundle is made and ends with the --add-modules
// to give; uncaught, the failed run names it.
TEST(StartupCacheBundleCommand, AClassOfAModuleTheRuntimeLacksEndsInTheAddModulesToGive) {
    const Jdk jdk = jdkIn(20, 99);
    if (jdk.home.empty()) {
        GTEST_SKIP() << "no JDK of release 20 or later installed";
    }
    const std::unique_ptr<Fixture> fixture = makeFixture(jdk);
    ASSERT_EQ("", fixture->failure);
    TempDir tmp;
    testing_support::makeDirs(tmp / "out");
    QuietEnvironment quiet;
    auto bundle = [&](const std::string& what) {
        return ChildProcess(OSTREL_TOOL)
            .args({OSTREL_TOOL, "bundle", "--name", "Trainee", "--dest", tmp / "out", "--runtime",
                   jdk.home, "--input", fixture->jar, "--main-class", "Trainee", "--startup-cache",
                   "--training-arg", what, "--force"})
            .run();
    };
    const std::string lacked = "did not find java.sql.DriverManager (ClassNotFoundException), of "
                               "the JDK's module java.sql, which the runtime lacks: give "
                               "--add-modules java.sql";
    const ProcessResult probed = bundle("probe");
    ASSERT_EQ(0, probed.exitStatus) << describe(probed);
    EXPECT_EQ(std::string::npos, probed.err.find("adding java.sql")) << probed.err;
    const Strings progress = testing_support::lines(probed.err);
    ASSERT_GE(progress.size(), 2u) << probed.err;
    EXPECT_EQ("warning: the training run " + lacked, progress[progress.size() - 2]);
    Strings files;
    for (const auto& entry : fs::directory_iterator(tmp / "out/Trainee.app/Contents/app")) {
        files.push_back(entry.path().filename().string());
    }
    std::sort(files.begin(), files.end());
    const std::string cache = std::string("Trainee.") + (jdk.feature >= 25 ? "aot" : "jsa");
    EXPECT_EQ((Strings{cache, cache + ".sha256", "Trainee.cfg", "trainee.jar"}), files)
        << "the log of exceptions is removed";

    const ProcessResult failed = bundle("forname");
    EXPECT_EQ(1, failed.exitStatus) << describe(failed);
    EXPECT_NE(std::string::npos,
              failed.err.find("ostrel bundle: the training run failed: exit status 1; it " +
                              lacked + "; its output:\n"))
        << failed.err;
}

// An application that never ends by itself, as a desktop one, is ended after the duration and
// its cache kept.
TEST(StartupCacheBundleCommand, AnApplicationThatNeverExitsIsTrainedForADuration) {
    const Jdk jdk = jdkIn(25, 99);
    if (jdk.home.empty()) {
        GTEST_SKIP() << "no JDK of release 25 or later installed";
    }
    const std::unique_ptr<Fixture> fixture = makeFixture(jdk);
    ASSERT_EQ("", fixture->failure);
    TempDir tmp;
    testing_support::makeDirs(tmp / "out");
    QuietEnvironment quiet;
    const Strings argv = {OSTREL_TOOL,
                          "bundle",
                          "--name",
                          "Trainee",
                          "--dest",
                          tmp / "out",
                          "--runtime",
                          jdk.home,
                          "--input",
                          fixture->jar,
                          "--main-class",
                          "Trainee",
                          "--startup-cache",
                          "--training-arg",
                          "hang",
                          "--training-duration",
                          "3",
                          "--training-timeout",
                          "100"};
    const ProcessResult made = ChildProcess(OSTREL_TOOL).args(argv).run();
    ASSERT_EQ(0, made.exitStatus) << describe(made);
    const std::string app = tmp / "out/Trainee.app";
    EXPECT_NE(std::string::npos, made.err.find("\ntraining the start-up cache (ended after 3 s): " +
                                               tmp.path() + "/out/.Trainee.app.partial-"))
        << made.err;
    EXPECT_FALSE(tool::cacheRecord::check(app, "Trainee", "Trainee.aot").stale());
    EXPECT_EQ("Trainee source: shared objects file",
              mainClassLine(startWithDiagnostics(app, "-XX:AOTMode=on")));
}

// Release 17 crashes with a bus error on a dynamic archive cut short, and stops at the start
// when its header is overwritten: given a plan for a dynamic archive, make() finds that out
// after the training run and keeps no cache. (plan() refuses release 17 before that.)
TEST(StartupCacheJdkRelease17, ADynamicArchiveThatCouldStopAStartIsRefused) {
    const Jdk jdk = jdkIn(17, 17);
    if (jdk.home.empty()) {
        GTEST_SKIP() << "no JDK of release 17 installed";
    }
    const std::unique_ptr<Fixture> fixture = makeFixture(jdk);
    ASSERT_EQ("", fixture->failure);
    TempDir tmp;
    const std::string bundle = makeBundle(*fixture, tmp / "out");
    QuietEnvironment quiet;
    std::ostringstream err;
    try {
        tool::startupCache::make(tool::startupCache::plan(20, "Trainee"), bundle, "Trainee", {},
                                 err);
        ADD_FAILURE() << "a cache was made";
    } catch (const std::runtime_error& e) {
        EXPECT_EQ("no start-up cache made: with a copy of its class-data archive cut short, this "
                  "runtime does not start normally (exit status 1), and a damaged cache "
                  "must never stop a start; runtime release 25 and later make a cache that they "
                  "can do without",
                  std::string(e.what()));
    }
    EXPECT_EQ("training the start-up cache: " + bundle + "/Contents/MacOS/Trainee\n", err.str());
    EXPECT_EQ(cfgText, readFile(bundle + "/Contents/app/Trainee.cfg"));
    Strings files;
    for (const auto& entry : fs::directory_iterator(bundle + "/Contents/app")) {
        files.push_back(entry.path().filename().string());
    }
    std::sort(files.begin(), files.end());
    EXPECT_EQ((Strings{"Trainee.cfg", "trainee.jar"}), files);
}

} // namespace
