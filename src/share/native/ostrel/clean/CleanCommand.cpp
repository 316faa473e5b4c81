/*
 * Empties the tool's caches in the user's cache directory and reports on standard error how much
 * was there. clean settles the arguments first, then counts and removes the runtimes through
 * RuntimeCache, and the jar scans and module descriptions as plain directories. A failed removal
 * does not stop the others; it is thrown as an error once the summary is out.
 */
#include "clean/CleanCommand.h"

#include <filesystem>
#include <ostream>
#include <stdexcept>

#include "checks/ClassScan.h"
#include "cli/FileTree.h"
#include "cli/OptionWord.h"
#include "cli/UserCache.h"
#include "runtime/JdkModules.h"
#include "runtime/RuntimeCache.h"

namespace fs = std::filesystem;

namespace tool {

namespace {

/// The files directly in dir.
std::size_t filesIn(const std::string& dir) {
    std::size_t count = 0;
    std::error_code error;
    // An empty dir or one that cannot be opened, such as a cache not made yet, counts as 0.
    // Subdirectories are not entered.
    for (fs::directory_iterator it(dir, error), end; !dir.empty() && !error && it != end;
         it.increment(error)) {
        std::error_code ignored;
        count += it->is_regular_file(ignored) ? 1 : 0;
    }
    return count;
}

std::string counted(std::size_t count, const std::string& one, const std::string& many) {
    return std::to_string(count) + " " + (count == 1 ? one : many);
}

} // namespace

int clean(const Arguments& args, Streams& streams) {
    // The first argument decides, as each path through the body returns or throws: "--help"
    // followed by other words still prints the help.
    for (const std::string& arg : args) {
        const OptionWord word = OptionWord::of(arg);
        if (word.name == "--help" || word.name == "-h") {
            streams.out << cleanHelp();
            return 0;
        }
        throw UsageError(word.name.compare(0, 1, "-") == 0
                             ? unknownOption(word.name, {"--help"}, "see 'ostrel clean --help'")
                             : "'" + arg + "': ostrel clean takes no arguments");
    }
    const std::string base = userCacheDirectory();
    if (base.empty()) {
        throw std::runtime_error("there is no user cache directory to clean: HOME is not set");
    }
    const RuntimeCache runtimes(RuntimeCache::userDirectory());
    // Usage has to be read before clean() empties the cache, as the file counts below have to
    // precede their directories' removal.
    const RuntimeCache::Usage usage = runtimes.usage();
    std::string problem = runtimes.clean();
    const std::size_t scans = filesIn(checks::scanCacheDirectory());
    const std::size_t descriptions = filesIn(JdkModules::cacheDirectory());
    for (const std::string& dir : {checks::scanCacheDirectory(), JdkModules::cacheDirectory()}) {
        const std::string left = fileTree::remove(dir);
        // Keeps the first problem only; an empty string means there was none.
        problem = problem.empty() ? left : problem;
    }
    streams.err << "removed " << counted(usage.entries, "runtime", "runtimes") << " ("
                << (usage.bytes + (1 << 19)) / (1 << 20) << " MiB), "
                << counted(scans, "scan of a jar", "scans of jars") << " and "
                << counted(descriptions, "description of a JDK's modules",
                           "descriptions of JDKs' modules")
                << " from " << base << "/ostrel\n";
    if (!problem.empty()) {
        throw std::runtime_error("cannot remove all of the cache: " + problem);
    }
    return 0;
}

// Lists the same three directories that clean empties, so a cache added there needs its lines
// here.
std::string cleanHelp() {
    return R"(usage: ostrel clean

Empties the caches that ostrel keeps in the user's cache directory ($XDG_CACHE_HOME, else
~/.cache on Linux; ~/Library/Caches on macOS), below its ostrel directory:
  runtimes/     the runtimes that jlink linked, which a bundle of the same JDK, modules and
                options copies instead of linking again; 2 GiB at most, the least recently
                used removed first
  class-scans/  what each jar's class files use, by the jar's content
  jdk-modules/  each JDK's description of its modules
Each is made again when a bundle needs it. A run of ostrel bundle meanwhile is not disturbed:
a runtime removed while it is copied is linked anew. Says on standard error what it removed.

Exit status: 0 emptied, 1 something could not be removed, 2 wrong usage.
)";
}

} // namespace tool
