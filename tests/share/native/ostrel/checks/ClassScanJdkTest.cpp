// The scan of class files against jdeps, the oracle, on real jars: Maven's own and Debian's in
// /usr/share/java, found at run time. And the scan's cache: an entry per jar's bytes, a damaged
// entry ignored and written anew.
#include "checks/ClassScan.h"

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <set>
#include <sstream>

#include <gtest/gtest.h>

#include "ChildProcess.h"
#include "Jdk.h"
#include "TestSupport.h"
#include "checks/ModuleSet.h"
#include "runtime/JdkModules.h"

namespace fs = std::filesystem;

using testing_support::ChildProcess;
using testing_support::ProcessResult;
using testing_support::TempDir;
using testing_support::describe;
using testing_support::jvmProcess;

namespace {

using Strings = std::vector<std::string>;

/// The jars below 512 KiB of dir, in name order; links to jars followed, each jar once.
Strings realJars(const std::string& dir) {
    std::set<std::string> seen;
    Strings jars;
    std::error_code error;
    for (fs::directory_iterator it(dir, error), end; !error && it != end; it.increment(error)) {
        const fs::path real = fs::canonical(it->path(), error);
        // Small ones: jdeps takes seconds for a large jar.
        if (!error && real.extension() == ".jar" && fs::is_regular_file(real) &&
            fs::file_size(real) < (512 << 10) && seen.insert(real.string()).second) {
            jars.push_back(real.string());
        }
    }
    std::sort(jars.begin(), jars.end());
    return jars;
}

tool::JavaRuntime jdkOf(const std::string& home) {
    tool::JavaRuntime jdk;
    jdk.home = home;
    jdk.feature = testing_support::jdkFeatureRelease(home);
    return jdk;
}

/// What jdeps --print-module-deps finds for jars, with all that those modules require; nothing
/// when jdeps refuses them (a modular jar without the modules it requires).
std::optional<std::set<std::string>> jdepsModules(const tool::JavaRuntime& jdk,
                                                  const tool::JdkModules& modules,
                                                  const Strings& jars) {
    Strings argv = {"jdeps",
                    "-J-XX:TieredStopAtLevel=1",
                    "-J-XX:+UseSerialGC",
                    "--print-module-deps",
                    "--ignore-missing-deps",
                    "--multi-release",
                    std::to_string(jdk.feature)};
    argv.insert(argv.end(), jars.begin(), jars.end());
    const ProcessResult result = jvmProcess(ChildProcess(jdk.tool("jdeps")).args(argv)).run();
    if (result.exitStatus != 0) {
        return std::nullopt;
    }
    // The list is its last line, after warnings of split packages.
    std::string out = result.out;
    while (!out.empty() && out.back() == '\n') {
        out.pop_back();
    }
    std::set<std::string> found = {"java.base"};
    std::stringstream list(
        out.substr(out.rfind('\n') == std::string::npos ? 0 : out.rfind('\n') + 1));
    for (std::string module; std::getline(list, module, ',');) {
        while (!module.empty() && module.back() == '\n') {
            module.pop_back();
        }
        found.insert(module);
    }
    return modules.closure(found);
}

/// The modules that the scan's uses alone give, with all that they require.
std::set<std::string> scannedModules(const tool::JdkModules& modules, const Strings& jars,
                                     int release) {
    std::vector<tool::checks::ScannedFile> files;
    for (const std::string& jar : jars) {
        files.push_back({tool::checks::scanClasses(jar, release), true});
        EXPECT_EQ("", files.back().scan.error) << jar;
    }
    std::set<std::string> used = {"java.base"};
    for (const auto& added : tool::checks::decideModules(modules, files).added) {
        if (added.why == tool::checks::Why::Used) {
            used.insert(added.module);
        }
    }
    return modules.closure(used);
}

/// A directory of jars and which of them are compared alone: every step-th.
struct JarSet {
    std::string dir;
    bool together; ///< all of them at once too
    std::size_t step;
};

class ClassScanJdk : public ::testing::TestWithParam<JarSet> {};

} // namespace

TEST_P(ClassScanJdk, UsesTheModulesThatJdepsFinds) {
    const std::string home = testing_support::findJdk();
    if (home.empty()) {
        GTEST_SKIP() << "no JDK found: set JAVA_HOME or put javac on PATH";
    }
    const JarSet set = GetParam();
    const Strings jars = realJars(set.dir);
    if (jars.empty()) {
        GTEST_SKIP() << "no jars in " << set.dir << " (Debian: apt-get install maven)";
    }
    const tool::JavaRuntime jdk = jdkOf(home);
    const tool::JdkModules modules = tool::JdkModules::of(jdk);
    // All at once, and some alone: a jar's own modules are not hidden by another's.
    if (set.together) {
        EXPECT_EQ(jdepsModules(jdk, modules, jars),
                  std::optional(scannedModules(modules, jars, jdk.feature)));
    }
    for (std::size_t i = 0; i < jars.size(); i += set.step) {
        const auto oracle = jdepsModules(jdk, modules, {jars[i]});
        if (oracle) {
            EXPECT_EQ(*oracle, scannedModules(modules, {jars[i]}, jdk.feature)) << jars[i];
        }
    }
}

// Debian's jars are many: some of them, alone, since jdeps refuses a set whose modules lack
// what they require.
INSTANTIATE_TEST_SUITE_P(RealJars, ClassScanJdk,
                         ::testing::Values(JarSet{"/usr/share/maven/lib", true, 14},
                                           JarSet{"/usr/share/java", false, 40}));

TEST(ClassScan, KeptPerJarContentAndADamagedEntryIsScannedAnew) {
    const std::string home = testing_support::findJdk();
    const Strings jars = realJars("/usr/share/maven/lib");
    if (home.empty() || jars.empty()) {
        GTEST_SKIP() << "needs a JDK and Maven's jars (Debian: apt-get install maven)";
    }
    TempDir tmp;
    const char* before = std::getenv("XDG_CACHE_HOME");
    const std::string saved = before ? before : "";
    ::setenv("XDG_CACHE_HOME", tmp.path().c_str(), 1);
    const std::string jar = jars.front();
    const tool::checks::ClassScan first = tool::checks::scanClasses(jar, 17);
    const fs::path entries = tmp / "ostrel/class-scans";
    ASSERT_EQ(1, std::distance(fs::directory_iterator(entries), fs::directory_iterator()));
    const fs::path entry = fs::directory_iterator(entries)->path();
    const auto same = [&](const tool::checks::ClassScan& scan) {
        EXPECT_EQ(first.classes, scan.classes);
        EXPECT_EQ(first.references, scan.references);
        EXPECT_EQ(first.namedClasses, scan.namedClasses);
        EXPECT_EQ(first.strings, scan.strings);
        EXPECT_EQ(first.members, scan.members);
    };
    same(tool::checks::scanClasses(jar, 17));
    // A class name changed in the entry: no longer sound, so scanned again and rewritten.
    std::string text = testing_support::readFile(entry.string());
    const std::string::size_type at = text.find("\nc ");
    ASSERT_NE(std::string::npos, at);
    text[at + 3] = text[at + 3] == 'x' ? 'y' : 'x';
    testing_support::writeFile(entry.string(), text);
    same(tool::checks::scanClasses(jar, 17));
    EXPECT_NE(text, testing_support::readFile(entry.string()));
    EXPECT_EQ(1, std::distance(fs::directory_iterator(entries), fs::directory_iterator()))
        << "nothing beside the entry";
    ::setenv("XDG_CACHE_HOME", saved.c_str(), 1);
}
