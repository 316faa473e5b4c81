/*
 * Parses the arguments, then either prints the help text or builds the bundle and prints what
 * buildBundle returns. Optional work is passed to buildBundle as a list of steps, which stays
 * empty unless the startup cache was requested.
 */
#include "BundleCommand.h"

#include <ostream>

#include "Bundle.h"
#include "BundleOptions.h"
#include "StartupCache.h"

namespace tool {

int bundle(const Arguments& args, Streams& streams) {
    const BundleOptions options = BundleOptions::parse(args);
    if (options.help) {
        streams.out << bundleHelp();
        return 0;
    }
    std::vector<BundleStep> steps;
    if (options.startupCache) {
        // The step captures nothing and takes all its input from the build it is given, so it does
        // not depend on this function's locals.
        steps.push_back([](BundleBuild& build) {
            startupCache::Training training;
            training.args = build.options.trainingArguments;
            training.timeoutSeconds = build.options.trainingTimeout;
            startupCache::make(startupCache::plan(build.runtime.feature, build.options.name),
                               build.bundle(), build.options.name, training, *build.progress);
        });
    }
    streams.out << buildBundle(options, streams.err, steps) << "\n";
    return 0;
}

} // namespace tool
