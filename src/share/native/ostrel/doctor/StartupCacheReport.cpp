/*
 * Finds the start-up cache among the Java options and compares the record beside it with the
 * bundle as it is now. The steps run from cheap to costly, and each may end the check: no cache
 * named, no record, no cache file, a record that cannot be checked. Only then do the differences
 * from cacheRecord::check become findings, graded by whether they cost time or may run old
 * classes.
 */
#include "doctor/StartupCacheReport.h"

#include <exception>

#include "FileUtils.h"
#include "cache/CacheRecord.h"
#include "cli/Quoted.h"
#include "config/CfgVocabulary.h"
#include "doctor/Diagnosis.h"

namespace tool {

void reportStartupCache(const CfgFile& cfg, const std::string& bundleRoot, Diagnosis& d) {
    std::string cache;
    const CfgFile::PropertyMap& options = cfg.getProperties(SectionName::JavaOptions);
    const auto values = options.find(PropertyName::javaOptions);
    if (values == options.end()) {
        return;
    }
    // There is no break: a later option overwrites an earlier one, whichever of the two prefixes
    // it has.
    for (const std::string& option : values->second) {
        for (const std::string prefix : {"-XX:AOTCache=", "-XX:SharedArchiveFile="}) {
            if (option.compare(0, prefix.size(), prefix) == 0) {
                cache = option.substr(prefix.size());
                // Keeps what follows the last ':', so "/a/base.jsa:/a/top.jsa" gives "/a/top.jsa";
                // a value without a colon is kept whole.
                cache =
                    cache.substr(cache.rfind(':') == std::string::npos ? 0 : cache.rfind(':') + 1);
            }
        }
    }
    const std::string record = cache + ".sha256";
    // The empty test comes first, or a file named just ".sha256" in the working directory would be
    // looked up. Without a record there is nothing to compare with, so nothing is reported.
    if (cache.empty() || !FileUtils::isFileExists(record)) {
        return;
    }
    if (!FileUtils::isFileExists(cache)) {
        d.add(Severity::Warning,
              "the start-up cache " + tool::quoted(cache) +
                  " does not exist: the application starts without it, slower than a bundle "
                  "without a cache when it was an ahead-of-time cache (make the bundle again)");
        return;
    }
    cacheRecord::Difference difference;
    // A failed check becomes a finding, so that one bad record does not end the doctor's run.
    try {
        difference = cacheRecord::check(record, bundleRoot, cfg);
    } catch (const std::exception& e) {
        d.add(Severity::Warning,
              "the start-up cache's record cannot be checked: " + std::string(e.what()));
        return;
    }
    const std::string stale = "the start-up cache " + tool::quoted(cache) + " is stale: ";
    if (difference.runtimeChanged) {
        d.add(Severity::Warning,
              stale + "the runtime changed since it was made (runtime/Contents/Home/release); "
                      "the runtime starts without it (make the bundle again)");
    }
    // The only Error here, because old classes may run unnoticed. The groups do not exclude each
    // other: one cache can give findings from all of them.
    for (const std::string& path : difference.changed) {
        d.add(Severity::Error, stale + path +
                                   " changed since it was made: the runtime may run the "
                                   "classes the cache holds instead (make the bundle again)");
    }
    for (const std::string& path : difference.added) {
        d.add(Severity::Warning,
              stale + path +
                  " was not on the class or module path when it was made (make the "
                  "bundle again)");
    }
    for (const std::string& path : difference.removed) {
        d.add(Severity::Warning, stale + path +
                                     " was on the class or module path when it was made (make the "
                                     "bundle again)");
    }
}

} // namespace tool
