#ifndef OSTREL_STARTUPCACHE_H
#define OSTREL_STARTUPCACHE_H

// cache/: the start-up cache, its training run (StartupCache) and the record that tells whether a
// cache still fits its bundle (CacheRecord). `ostrel bundle` makes caches and `ostrel doctor`
// checks them, so this folder is shared by both; it may use cli/, config/, formats/, runtime/ and
// checks/ (its training run and the proof that a start uses the cache are trial starts), never
// bundle/ or doctor/.

#include <iosfwd>
#include <optional>
#include <string>
#include <vector>

#include "runtime/JdkModules.h"

namespace tool {

/// The start-up cache of a bundle: class data that one training run of the application stores
/// in Contents/app, so that later starts skip loading, verifying and linking those classes.
/// Runtimes of release 25 and later make an ahead-of-time cache (NAME.aot); 20 to 24 a
/// dynamic class-data archive (NAME.jsa) on top of the runtime's default one. Releases 13 to
/// 19 are refused: they match an archive by the bundle's absolute path, and the bundle is built
/// beside its destination, so their archive would fit nowhere the bundle lands.
///
/// The configuration's options never make a start fail or print anything: when the runtime
/// cannot use the cache (file changed or gone) it starts without it, silently, since an
/// application's standard output is its own.
namespace startupCache {

enum class Kind { DynamicArchive, AotCache };

/// What to make for one runtime release and bundle name.
struct Plan {
    Kind kind;
    std::string fileName;                     ///< "NAME.aot" or "NAME.jsa", in Contents/app
    std::vector<std::string> trainingOptions; ///< java-options of the training run
    /// java-options of every later start; for a dynamic archive make() names as its base the
    /// runtime's archive that the training run used
    std::vector<std::string> options;
};

/// The plan for a runtime of this feature release (0: unknown). Throws std::runtime_error for
/// releases before 20.
Plan plan(int feature, const std::string& name);

/// The files in Contents/app that making the cache of this plan writes, for good or for the
/// time it takes: the cache, its record and what the runtime and the checks leave beside it.
std::vector<std::string> fileNames(const Plan& cache);

/// For an application that uses java.desktop, whose training run opens its windows: throws
/// UsageError, one line naming xvfb-run, when there is no display to show them here
/// (missingDisplay), unless javaOptions make it headless (the last -Djava.awt.headless=true).
void requireDisplay(const std::vector<std::string>& javaOptions);

struct Training {
    std::vector<std::string> args; ///< the application's arguments in the training run
    int timeoutSeconds = 120;      ///< then the run is killed and counts as failed
    /// Then the run is sent SIGTERM, as when a user quits, and counts by the cache it wrote
    /// (0: it ends by itself).
    int durationSeconds = 0;
    /// The class whose loading from the cache shows that a start uses it; "" when not known
    /// (the runtime's refusal of a cache it cannot use is the proof then).
    std::string mainClass;
    /// The modules of the JDK that the runtime was linked from, for the modules of classes that
    /// the run does not find (checks/LackedModules); none: not looked for.
    std::optional<JdkModules> jdkModules;
};

/// Makes the cache of the assembled bundle NAME.app at bundleRoot, as plan() gives it for the
/// bundle's runtime, a new bundle (a file in Contents/app where the cache or its record goes
/// is the application's, and refused): runs the application once
/// through Contents/MacOS/NAME with the training options added to its configuration for that
/// run (the application sees -Dostrel.training=true), then writes the configuration with the
/// options that use the cache and the record of what the cache was made from (cacheRecord).
/// A dynamic archive is kept only when the runtime starts normally with a copy of it cut
/// short, with its header overwritten and without it: some releases crash or stop instead.
/// Any cache is kept only when the runtime, told to fail without it, starts the bundle with it
/// (the JVM's --dry-run) where it was made and after the bundle is moved to another directory:
/// a cache the runtime cannot use makes every start slower than no cache. Progress goes to err.
/// A run that printed an uncaught exception ("Exception in thread ...") and still made a cache
/// that counts ends in a warning that quotes the exception's first line: such a cache holds
/// only what the run loaded until then. With training.jdkModules, the run also logs the
/// exceptions it throws (in Contents/app, at most 16 MiB, removed after it), and each module of
/// the JDK that the runtime lacks and that the run looked for a class of ends in a warning
/// naming the class and the --add-modules to give; a run that fails names them in its error.
/// Throws std::runtime_error, with the training run's output when the run fails, times out,
/// exits non-zero or writes no cache, in one line when the cache cannot be used; the
/// configuration is then as it was, no cache is left, and the caller removes the bundle.
void make(const std::string& bundleRoot, const std::string& name, const Training& training,
          std::ostream& err);

/// make() with a plan of the caller's choice, for a runtime that supports it.
void make(const Plan& cache, const std::string& bundleRoot, const std::string& name,
          const Training& training, std::ostream& err);

} // namespace startupCache

} // namespace tool

#endif
