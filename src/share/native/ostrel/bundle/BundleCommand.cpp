#include "bundle/BundleCommand.h"

#include <ostream>
#include <stdexcept>

#include "bundle/Bundle.h"
#include "bundle/BundleOptions.h"
#include "bundle/Verification.h"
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
    if (options.verify) {
        steps.push_back(verifyBundle);
    }
    if (options.startupCache) {
        // Refused before anything is written: the bundle's runtime has the JDK's release.
        const int feature = locateJdk(options.runtime).feature;
        startupCache::Kind kind;
        try {
            kind = startupCache::plan(feature, options.name).kind;
        } catch (const UsageError&) {
            throw;
        } catch (const std::runtime_error& e) {
            throw UsageError(std::string("--startup-cache: ") + e.what());
        }
        // Release 25 writes its cache when the JVM ends on SIGTERM. That releases 20 to 24 write
        // their dynamic archive then as well was not shown: such a run could only fail late.
        if (options.trainingDuration > 0 && kind != startupCache::Kind::AotCache) {
            throw UsageError("--training-duration needs runtime release 25 or later: that "
                             "release " +
                             std::to_string(feature) +
                             " writes its class-data archive when the training run is ended "
                             "is not known; let the application end itself in training (it "
                             "sees -Dostrel.training=true)");
        }
        steps.push_back([](BundleBuild& build) {
            startupCache::Training training;
            training.args = build.options.trainingArguments;
            training.timeoutSeconds = build.options.trainingTimeout;
            training.durationSeconds = build.options.trainingDuration;
            training.mainClass = checks::mainClassOf(applicationOf(build));
            // What the runtime's modules were decided from: the run may look for more.
            training.jdkModules = build.jdkModules;
            startupCache::make(startupCache::plan(build.runtime.feature, build.options.name),
                               build.bundle(), build.options.name, training, *build.progress);
        });
    }
    streams.out << buildBundle(options, streams.err, steps) << "\n";
    return 0;
}

} // namespace tool
