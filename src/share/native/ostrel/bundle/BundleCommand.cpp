#include "bundle/BundleCommand.h"

#include <ostream>
#include <stdexcept>

#include "bundle/Bundle.h"
#include "bundle/BundleOptions.h"
#include "cache/StartupCache.h"
#include "runtime/JavaRuntime.h"

namespace tool {

int bundle(const Arguments& args, Streams& streams) {
    const BundleOptions options = BundleOptions::parse(args);
    if (options.help) {
        streams.out << bundleHelp();
        return 0;
    }
    std::vector<BundleStep> steps;
    if (options.startupCache) {
        // Refused before anything is written: the bundle's runtime has the JDK's release.
        try {
            startupCache::plan(locateJdk(options.runtime).feature, options.name);
        } catch (const UsageError&) {
            throw;
        } catch (const std::runtime_error& e) {
            throw UsageError(std::string("--startup-cache: ") + e.what());
        }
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
