// `ostrel clean`: the caches of the other commands emptied, whatever else the tool's directory of
// the user's cache holds left alone.

#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "TestSupport.h"
#include "ToolRun.h"
#include "cli/UserCache.h"
#include "runtime/RuntimeCache.h"

namespace {

namespace fs = std::filesystem;
using testing_support::Outcome;
using testing_support::ScopedEnv;
using testing_support::TempDir;
using testing_support::readFile;
using testing_support::runTool;
using testing_support::writeFile;

TEST(CleanCommand, EmptiesTheCachesAndLeavesTheRest) {
    TempDir tmp;
    // Both: macOS keeps caches below HOME whatever XDG_CACHE_HOME says.
    const ScopedEnv cacheHome("XDG_CACHE_HOME", tmp / "cache");
    const ScopedEnv home("HOME", tmp.path());
    // The directory comes from the environment, so both variables must be set before this call, or
    // the test would work on the user's real cache.
    const std::string ostrel = tool::userCacheDirectory() + "/ostrel";
    // The shift gives 3 MiB, a size that remains visible in a report counted in whole MiB.
    writeFile(tmp / "runtime/lib/server/libjvm.so", std::string(3 << 20, 'j'));
    const tool::RuntimeCache runtimes(tool::RuntimeCache::userDirectory());
    ASSERT_EQ(ostrel + "/runtimes", runtimes.directory());
    // An empty string means success. The same runtime is stored under two keys and counts twice,
    // which makes the 6 MiB of the report.
    ASSERT_EQ("", runtimes.store("0123456789abcdef0123456789abcdef01234567", tmp / "runtime"));
    ASSERT_EQ("", runtimes.store("fedcba9876543210fedcba9876543210fedcba98", tmp / "runtime"));
    writeFile(ostrel + "/class-scans/a.txt", "scan");
    writeFile(ostrel + "/class-scans/b.txt", "scan");
    writeFile(ostrel + "/jdk-modules/c.txt", "description");
    // Not the tool's: a build script's toolchain, another program's cache.
    writeFile(ostrel + "/zig-0.11.0/zig", "toolchain");
    // The path climbs out of the tool's own directory, to a neighbour in the user's cache.
    writeFile(ostrel + "/../other/file", "another program's");

    const Outcome outcome = runTool({"clean"});
    EXPECT_EQ(0, outcome.status);
    EXPECT_EQ("", outcome.out);
    // The report goes to the error stream and standard output stays empty. One description is
    // reported in the singular, while the second run below needs the plural for zero.
    EXPECT_EQ("removed 2 runtimes (6 MiB), 2 scans of jars and 1 description of a JDK's modules "
              "from " +
                  ostrel + "\n",
              outcome.err);
    EXPECT_EQ(0u, runtimes.usage().entries);
    EXPECT_FALSE(fs::exists(ostrel + "/class-scans"));
    EXPECT_FALSE(fs::exists(ostrel + "/jdk-modules"));
    EXPECT_EQ("toolchain", readFile(ostrel + "/zig-0.11.0/zig"));
    EXPECT_EQ("another program's", readFile(ostrel + "/../other/file"));

    // Cleaning what is already clean is no failure: the caches' directories are gone, and the
    // command still succeeds and reports zeros.
    const Outcome again = runTool({"clean"});
    EXPECT_EQ(0, again.status);
    EXPECT_EQ("removed 0 runtimes (0 MiB), 0 scans of jars and 0 descriptions of JDKs' modules "
              "from " +
                  ostrel + "\n",
              again.err);
}

// The status tells the two failures apart: 2 for a command line that is wrong, 1 for a correct one
// that cannot be carried out.
TEST(CleanCommand, RefusesArgumentsAndNeedsACacheDirectory) {
    const struct {
        tool::Arguments args;
        int status;
        std::string err;
    } cases[] = {
        {{"clean", "--al"}, 2, "ostrel clean: unknown option '--al': see 'ostrel clean --help'\n"},
        {{"clean", "runtimes"}, 2, "ostrel clean: 'runtimes': ostrel clean takes no arguments\n"},
    };
    for (const auto& c : cases) {
        const Outcome outcome = runTool(c.args);
        EXPECT_EQ(c.status, outcome.status) << c.err;
        EXPECT_EQ(c.err, outcome.err);
    }
    const Outcome help = runTool({"clean", "--help"});
    EXPECT_EQ(0, help.status);
    EXPECT_EQ(0u, help.out.find("usage: ostrel clean\n")) << help.out;

    // Given only a name, ScopedEnv leaves the variable unset. Both must go, since either can lead
    // to a cache directory, depending on the platform.
    const ScopedEnv noCacheHome("XDG_CACHE_HOME");
    const ScopedEnv noHome("HOME");
    const Outcome homeless = runTool({"clean"});
    EXPECT_EQ(1, homeless.status);
    EXPECT_EQ("ostrel clean: there is no user cache directory to clean: HOME is not set\n",
              homeless.err);
}

} // namespace
