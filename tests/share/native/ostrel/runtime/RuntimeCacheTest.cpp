// The cache of runtimes on small trees of files: what is fetched is what was stored, a damaged
// entry is never what a bundle gets, a failed store leaves nothing, the size is bounded by use,
// and what dead runs left is swept.

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "TestSupport.h"
#include "formats/CacheText.h"
#include "runtime/RuntimeCache.h"

namespace {

namespace fs = std::filesystem;
using testing_support::TempDir;
using testing_support::makeDirs;
using testing_support::readFile;
using testing_support::writeFile;
using tool::RuntimeCache;
using Fetch = tool::RuntimeCache::Fetch;

const std::string key = "0123456789abcdef0123456789abcdef01234567";
const std::string otherKey = "fedcba9876543210fedcba9876543210fedcba98";

/// Every path below dir with what it is: "d 755", "f 644 BYTES", "l TARGET".
std::vector<std::string> treeOf(const std::string& dir) {
    std::vector<std::string> items;
    for (fs::recursive_directory_iterator it(dir), end; it != end; ++it) {
        // The status of the link itself, not of its target: otherwise a copy that had replaced a
        // link by the file's bytes would compare equal to the tree it came from.
        const fs::file_status status = it->symlink_status();
        // Relative paths let trees under different roots compare equal; the small runtime's
        // launcher becomes "bin/java f 755 java".
        const std::string path = it->path().lexically_relative(dir).string();
        char mode[8];
        std::snprintf(mode, sizeof mode, "%o", static_cast<unsigned>(status.permissions()));
        if (fs::is_symlink(status)) {
            items.push_back(path + " l " + fs::read_symlink(it->path()).string());
        } else if (fs::is_directory(status)) {
            items.push_back(path + " d " + mode);
        } else {
            items.push_back(path + " f " + mode + " " + readFile(it->path().string()));
        }
    }
    std::sort(items.begin(), items.end());
    return items;
}

/// The names in the cache's directory, hidden ones included.
std::vector<std::string> namesIn(const std::string& dir) {
    std::vector<std::string> names;
    for (const fs::directory_entry& entry : fs::directory_iterator(dir)) {
        names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

/// A small runtime at home: files of several modes, an empty one, an empty directory and
/// relative links, as jlink's images have. Its files hold 5014 bytes.
void makeRuntime(const std::string& home) {
    // writeFile has to make the parent directories, as nothing else here does. Modes are set after
    // the writing, since an ordinary user could not open a file at 0444 for writing.
    writeFile(home + "/bin/java", "java");
    ::chmod((home + "/bin/java").c_str(), 0755);
    writeFile(home + "/lib/libjli.so", "jli");
    writeFile(home + "/lib/server/libjvm.so", std::string(5000, 'j'));
    writeFile(home + "/lib/server/classes.jsa", "archive");
    ::chmod((home + "/lib/server/classes.jsa").c_str(), 0444);
    writeFile(home + "/lib/empty", "");
    makeDirs(home + "/legal/java.base");
    makeDirs(home + "/conf/security");
    ::chmod((home + "/conf/security").c_str(), 0555);
    // Both links stay inside home, which store demands: the second climbs two levels from
    // legal/java.base to home and comes down into lib. They add nothing to the 5014 bytes, which
    // are 4 + 3 + 5000 + 7 + 0.
    fs::create_symlink("libjli.so", home + "/lib/libjli.dylib");
    fs::create_symlink("../../lib/libjli.so", home + "/legal/java.base/jli");
}

// Public: the table of damages reaches the fixture through references to it.
class RuntimeCacheTest : public ::testing::Test {
public:
    // GoogleTest builds a new fixture for each test, so each has its own TempDir with a fresh
    // runtime and, at first, no cache directory.
    void SetUp() override { makeRuntime(runtime()); }

    std::string runtime() const { return tmp / "runtime"; }
    std::string cacheDir() const { return tmp / "cache/ostrel/runtimes"; }
    // An entry is a directory named by its key, with the copied files under home and the manifest
    // beside it. Tests reach in through this path to damage or read what is stored.
    std::string entryFile(const std::string& path) const {
        return cacheDir() + "/" + key + "/home/" + path;
    }

    TempDir tmp;
};

TEST_F(RuntimeCacheTest, WhatIsFetchedIsWhatWasStored) {
    const RuntimeCache cache(cacheDir());
    // The cache directory does not exist yet; that is a miss, not an error, and the destination is
    // not created.
    EXPECT_EQ(Fetch::Missing, cache.fetch(key, tmp / "before"));
    EXPECT_FALSE(fs::exists(tmp / "before"));

    ASSERT_EQ("", cache.store(key, runtime()));
    EXPECT_EQ((std::vector<std::string>{key}), namesIn(cacheDir())) << "no fill is left";
    ASSERT_EQ(Fetch::Copied, cache.fetch(key, tmp / "home"));
    EXPECT_EQ(treeOf(runtime()), treeOf(tmp / "home"));
    // A copy, not a link: what a bundle's steps write into theirs stays out of the cache.
    writeFile(tmp / "home/bin/java", "signed java");
    EXPECT_EQ("java", readFile(entryFile("bin/java")));

    const RuntimeCache::Usage usage = cache.usage();
    EXPECT_EQ(1u, usage.entries);
    EXPECT_EQ(4u + 3 + 5000 + 7, usage.bytes);

    // A second store of the key, as by a run that linked it meanwhile, keeps the first entry.
    writeFile(runtime() + "/lib/empty", "not empty");
    EXPECT_EQ("", cache.store(key, runtime()));
    ASSERT_EQ(Fetch::Copied, cache.fetch(key, tmp / "again"));
    EXPECT_EQ("", readFile(tmp / "again/lib/empty"));
}

TEST_F(RuntimeCacheTest, ADamagedEntryIsRemovedAndNeverLeftWhereItWasCopied) {
    struct Damage {
        const char* what;
        std::function<void(const RuntimeCacheTest&)> make;
        const char* why;
    } damages[] = {
        {"a byte changed, size and all",
         [](const RuntimeCacheTest& t) {
             // Still 5000 bytes, so a comparison of sizes would not notice; the content has to be
             // checked.
             writeFile(t.entryFile("lib/server/libjvm.so"), "k" + std::string(4999, 'j'));
         },
         "lib/server/libjvm.so differs from when it was kept"},
        {"a file cut short",
         [](const RuntimeCacheTest& t) {
             fs::resize_file(t.entryFile("lib/server/libjvm.so"), 10);
         },
         "lib/server/libjvm.so differs from when it was kept"},
        {"an empty file filled",
         [](const RuntimeCacheTest& t) { writeFile(t.entryFile("lib/empty"), "x"); },
         "lib/empty differs from when it was kept"},
        {"a file removed", [](const RuntimeCacheTest& t) { fs::remove(t.entryFile("bin/java")); },
         "bin/java is missing"},
        {"the manifest changed",
         [](const RuntimeCacheTest& t) {
             const std::string manifest = t.cacheDir() + "/" + key + "/manifest";
             std::string text = readFile(manifest);
             // The reason expected is the manifest's damage and not a missing Bin/java, so the
             // manifest itself is checked before the paths it lists are looked up.
             text[text.find("bin/java")] = 'B';
             writeFile(manifest, text);
         },
         "its manifest is damaged"},
        {"the manifest removed",
         [](const RuntimeCacheTest& t) { fs::remove(t.cacheDir() + "/" + key + "/manifest"); },
         "its manifest is damaged"},
    };
    for (const Damage& damage : damages) {
        SCOPED_TRACE(damage.what);
        const RuntimeCache cache(cacheDir());
        // This has to store anew. An entry that exists is kept by store, so one left from the
        // previous round would still be damaged; that round's fetch must have removed it.
        ASSERT_EQ("", cache.store(key, runtime()));
        damage.make(*this);
        std::string why;
        EXPECT_EQ(Fetch::Damaged, cache.fetch(key, tmp / "home", &why));
        EXPECT_EQ(damage.why, why);
        EXPECT_FALSE(fs::exists(tmp / "home")) << "the damaged copy is left";
        // namesIn throws when the directory is missing, so the empty list also shows that the
        // cache's own directory survives.
        EXPECT_EQ(std::vector<std::string>{}, namesIn(cacheDir())) << "the entry stays";
        EXPECT_EQ(Fetch::Missing, cache.fetch(key, tmp / "home"));
    }
}

TEST_F(RuntimeCacheTest, AManifestThatWouldWriteOutsideItsHomeIsDamage) {
    // Sound as files, with their digests: only what they say is wrong.
    const std::string sha = std::string(64, 'a');
    // A link's target is judged from the link's own directory: ../../x at lib/out goes from lib to
    // home and then above it. Parents have to come first and be real directories, since a file
    // below lib, when lib is a link, would be written through it. The size of twenty nines is past
    // 18446744073709551615, the largest unsigned 64-bit number.
    const struct {
        const char* what;
        std::string body;
    } manifests[] = {
        {"a link to an absolute path", "l\t/tmp\tlib\n"},
        {"a link above the top", "d\t755\tlib\nl\t../../x\tlib/out\n"},
        {"a file below a link", "l\tlib2\tlib\nd\t755\tlib2\nf\t644\t1\t" + sha + "\tlib/f\n"},
        {"a file before its directory", "f\t644\t1\t" + sha + "\tlib/f\nd\t755\tlib\n"},
        {"a path above the top", "f\t644\t1\t" + sha + "\t../f\n"},
        {"an absolute path", "f\t644\t1\t" + sha + "\t/f\n"},
        {"a size past any number", "f\t644\t99999999999999999999\t" + sha + "\tf\n"},
        {"a digest that is none", "f\t644\t1\t" + std::string(64, 'z') + "\tf\n"},
        {"a directory twice", "d\t755\tlib\nd\t755\tlib\n"},
        {"a line of another kind", "x\t755\tlib\n"},
    };
    for (const auto& manifest : manifests) {
        SCOPED_TRACE(manifest.what);
        const RuntimeCache cache(cacheDir());
        ASSERT_EQ("", cache.store(key, runtime()));
        const std::string path = cacheDir() + "/" + key + "/manifest";
        // The first line of the manifest just stored is passed on as the kind, so that write makes
        // a file of the same sort and only the body is at fault.
        const std::string kind = readFile(path).substr(0, readFile(path).find('\n'));
        ASSERT_EQ("", tool::cacheText::write(path, kind, manifest.body));
        std::string why;
        EXPECT_EQ(Fetch::Damaged, cache.fetch(key, tmp / "home", &why));
        EXPECT_EQ("its manifest is damaged", why);
        EXPECT_FALSE(fs::exists(tmp / "home"));
        EXPECT_EQ(std::vector<std::string>{}, namesIn(cacheDir()));
    }
}

TEST(RuntimeCache, AStoreThatCannotBeMadeLeavesNothing) {
    struct Case {
        const char* what;
        std::function<void(const std::string&)> make;
        std::uint64_t limit;
        std::string why;
    } cases[] = {
        {"a link to an absolute path",
         [](const std::string& home) { fs::create_symlink("/etc", home + "/lib/etc"); },
         RuntimeCache::defaultLimit, "the link lib/etc leads out of the runtime"},
        {"a link out of the runtime",
         [](const std::string& home) { fs::create_symlink("../../x", home + "/lib/out"); },
         RuntimeCache::defaultLimit, "the link lib/out leads out of the runtime"},
        {"a name with a line break",
         [](const std::string& home) { writeFile(home + "/lib/a\nb", ""); },
         RuntimeCache::defaultLimit, "the name lib/a\nb holds a tab or a line break"},
        {"larger than the limit", [](const std::string&) {}, 5000,
         "it is larger than the cache's limit of 5000 bytes"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir tmp;
        makeRuntime(tmp / "runtime");
        c.make(tmp / "runtime");
        // The last case passes a limit of 5000 bytes, 14 fewer than the runtime's files hold, so
        // the store is refused rather than made and then evicted.
        const RuntimeCache cache(tmp / "cache", c.limit);
        EXPECT_EQ(c.why, cache.store(key, tmp / "runtime"));
        EXPECT_EQ(std::vector<std::string>{}, namesIn(tmp / "cache"));
    }
}

TEST_F(RuntimeCacheTest, TheEntriesUsedLeastRecentlyGoFirstOnceTheyPassTheLimit) {
    // Each entry holds 5014 bytes: two fit, three do not.
    const RuntimeCache cache(cacheDir(), 11000);
    const std::string third = "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa";
    ASSERT_EQ("", cache.store(key, runtime()));
    ASSERT_EQ("", cache.store(otherKey, runtime()));
    // The first is used after the second was stored: the second goes when a third comes.
    const auto past = fs::file_time_type::clock::now() - std::chrono::hours(1);
    fs::last_write_time(cacheDir() + "/" + key, past - std::chrono::minutes(1));
    fs::last_write_time(cacheDir() + "/" + otherKey, past);
    // Both times were set back, key's a minute before otherKey's, so key would go first. The fetch
    // has to renew the time on key's directory, which leaves otherKey as the oldest when the third
    // entry brings the total to 15042 bytes.
    ASSERT_EQ(Fetch::Copied, cache.fetch(key, tmp / "used"));
    ASSERT_EQ("", cache.store(third, runtime()));
    EXPECT_EQ((std::vector<std::string>{key, third}), namesIn(cacheDir()));
    // The one just stored stays, even alone over the limit.
    const RuntimeCache small(cacheDir(), 6000);
    // A limit of 6000 bytes holds one entry of 5014 and not two, so both older ones have to go.
    ASSERT_EQ("", small.store(otherKey, runtime()));
    EXPECT_EQ((std::vector<std::string>{otherKey}), namesIn(cacheDir()));
}

TEST_F(RuntimeCacheTest, WhatADeadRunLeftIsSweptAndALiveRunsFillIsNot) {
    // A child that ends at once gives the process number of a real run. Once waitpid has reaped
    // it, no process has that number, short of the system reusing it.
    const pid_t dead = ::fork();
    if (dead == 0) {
        ::_exit(0);
    }
    ASSERT_LT(0, dead);
    ::waitpid(dead, nullptr, 0);
    const std::string deadFill = cacheDir() + "/.fill-" + otherKey + "-" + std::to_string(dead);
    const std::string deadTrash = cacheDir() + "/.trash-" + otherKey + "-" + std::to_string(dead);
    // Process 1 is always running, so a fill marked with it counts as live.
    const std::string liveFill = cacheDir() + "/.fill-" + otherKey + "-1";
    for (const std::string& dir : {deadFill, deadTrash, liveFill}) {
        writeFile(dir + "/home/lib/libjvm.so", "part");
    }
    writeFile(cacheDir() + "/unrelated", "kept");
    const RuntimeCache cache(cacheDir());
    // The sweep happens within a store, here of another key than the one the leftovers carry. The
    // unrelated file has neither prefix and is not touched.
    ASSERT_EQ("", cache.store(key, runtime()));
    EXPECT_EQ((std::vector<std::string>{".fill-" + otherKey + "-1", key, "unrelated"}),
              namesIn(cacheDir()));
}

TEST_F(RuntimeCacheTest, TwoRunsThatStoreOneKeyAtOnceLeaveOneWholeEntry) {
    // Many files, so that the two fills overlap; a third run fetches meanwhile and must never
    // see a torn entry.
    for (int i = 0; i != 300; ++i) {
        writeFile(runtime() + "/lib/many/f" + std::to_string(i), std::string(1000, 'x'));
    }
    for (int round = 0; round != 3; ++round) {
        // The pipe starts the three children together: each blocks in read until no write end is
        // open. Children inherit the write end too, so each closes its own copy, or its read would
        // never return.
        int gate[2];
        ASSERT_EQ(0, ::pipe(gate));
        std::vector<pid_t> runs;
        for (int i = 0; i != 3; ++i) {
            const pid_t pid = ::fork();
            if (pid == 0) {
                ::close(gate[1]);
                char byte;
                (void)::read(gate[0], &byte, 1); // returns once the gate is closed
                const RuntimeCache cache(cacheDir());
                // Runs 0 and 1 store, run 2 fetches. They leave by _exit, so that no child runs
                // the fixture's destructors on the tree it shares with the parent. Exit code 1
                // tells of a failed store, 2 of a damaged fetch.
                if (i != 2) {
                    ::_exit(cache.store(key, runtime()).empty() ? 0 : 1);
                }
                for (int look = 0; look != 200; ++look) {
                    const std::string home = tmp / ("looked-" + std::to_string(look));
                    if (cache.fetch(key, home) == Fetch::Damaged) {
                        ::_exit(2);
                    }
                }
                ::_exit(0);
            }
            runs.push_back(pid);
        }
        ::close(gate[0]);
        ::close(gate[1]);
        for (const pid_t pid : runs) {
            int status = 0;
            ASSERT_EQ(pid, ::waitpid(pid, &status, 0));
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
                << "run " << pid << " ended with " << status;
        }
        EXPECT_EQ((std::vector<std::string>{key}), namesIn(cacheDir()));
        ASSERT_EQ(Fetch::Copied, RuntimeCache(cacheDir()).fetch(key, tmp / "home"));
        EXPECT_EQ(treeOf(runtime()), treeOf(tmp / "home"));
        // With this round's cache gone, the next one stores from nothing again; otherwise both
        // stores would find the key present. The runtime stays as their source.
        for (const fs::directory_entry& entry : fs::directory_iterator(tmp.path())) {
            if (entry.path().filename() != "runtime") {
                fs::remove_all(entry.path());
            }
        }
    }
}

TEST_F(RuntimeCacheTest, CleanRemovesEveryEntryAndNothingElse) {
    const RuntimeCache cache(cacheDir());
    ASSERT_EQ("", cache.store(key, runtime()));
    ASSERT_EQ("", cache.store(otherKey, runtime()));
    writeFile(cacheDir() + "/unrelated", "kept");
    EXPECT_EQ("", cache.clean());
    EXPECT_EQ(std::vector<std::string>{"unrelated"}, namesIn(cacheDir()));
    // The unrelated file is still there and the count is 0, so usage skips what is not an entry.
    EXPECT_EQ(0u, cache.usage().entries);
    // Without a directory there is nothing to hold or keep.
    const RuntimeCache none{std::string()};
    EXPECT_EQ(Fetch::Missing, none.fetch(key, tmp / "home"));
    // A store without a directory answers with a reason, not with success.
    EXPECT_NE("", none.store(key, runtime()));
}

} // namespace
