// Times the verification that `ostrel bundle` makes of every bundle, on a bundle of the sample
// assembled once as the command assembles it (its runtime reduced by jlink):
//
//   ostrel-bench-verify LAUNCHER JDK JAR MAIN_CLASS DIR RUNS
//
// Prints the median, minimum and 90th percentile in milliseconds of RUNS runs of the whole
// verification and of its parts: the checks of the application's classes without the JVM, the
// look for missing classes (in the scan that chose the runtime's modules), the start with the
// JVM's --dry-run. Then the time that
// planning and assembling the bundle took once, for comparison. The bundle is built in DIR
// and removed at the end.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "bundle/Bundle.h"
#include "bundle/BundleOptions.h"
#include "bundle/Verification.h"
#include "checks/AppChecks.h"
#include "checks/MissingClasses.h"
#include "checks/ModuleSet.h"
#include "checks/TrialStart.h"
#include "cli/Staging.h"

namespace {

double millisecondsOf(const std::function<void()>& work) {
    const auto start = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
        .count();
}

void row(const char* label, std::vector<double> times) {
    std::sort(times.begin(), times.end());
    const double median = times[times.size() / 2];
    const double p90 = times[std::min(times.size() - 1, times.size() * 9 / 10)];
    std::printf("%-28s %5zu %10.1f %10.1f %10.1f\n", label, times.size(), median, times.front(),
                p90);
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 7) {
        std::cerr << "usage: ostrel-bench-verify LAUNCHER JDK JAR MAIN_CLASS DIR RUNS\n";
        return 2;
    }
    const int runs = std::max(1, std::atoi(argv[6]));
    std::ostringstream progress;
    try {
        const tool::BundleOptions options = tool::BundleOptions::parse(
            {"--name", "Hello", "--dest", argv[5], "--launcher", argv[1], "--runtime", argv[2],
             "--input", argv[3], "--main-class", argv[4], "--force"});
        tool::BundleBuild build = tool::planBundle(options, progress);
        // Built where ostrel bundle builds it, and removed with it, as a run that fails is.
        tool::Staging staging(build.destination, "bundle", progress);
        staging.open({".app"});
        build.staging = staging.directory();
        const double assembling = millisecondsOf([&] { tool::assembleBundle(build); });
        std::vector<double> whole, classes, missing, start;
        for (int i = 0; i != runs; ++i) {
            whole.push_back(millisecondsOf([&] { tool::verifyBundle(build); }));
            tool::checks::ApplicationFiles files;
            classes.push_back(millisecondsOf([&] {
                files = tool::applicationOf(build);
                tool::checks::checkClasses(files);
                tool::checks::checkRuntime(files.app);
            }));
            // What the bundle's verification does: the scan that chose the modules, or a scan
            // of the bundle's files against its runtime's image.
            missing.push_back(millisecondsOf([&] {
                if (build.jdkModules) {
                    tool::checks::missingClasses(*build.jdkModules, build.runtimeModules,
                                                 build.scannedFiles);
                } else {
                    tool::checks::MissingClasses::of(files);
                }
            }));
            start.push_back(millisecondsOf([&] {
                const tool::ProcessResult result = tool::checks::TrialStart(build.bundle(), "Hello")
                                                       .javaOptions({"--dry-run"})
                                                       .cwd("/")
                                                       .run();
                if (!result.succeeded()) {
                    throw std::runtime_error("the --dry-run start failed: " + result.status());
                }
            }));
        }
        std::printf("%-28s %5s %10s %10s %10s\n", "part", "runs", "median ms", "min ms", "p90 ms");
        row("verification", whole);
        row("  classes, without the JVM", classes);
        row("  missing classes", missing);
        row("  start with --dry-run", start);
        std::printf("planning and assembling the bundle (jlink): %.0f ms, once\n", assembling);
        std::sort(whole.begin(), whole.end());
        std::printf("verification adds %.0f%% to ostrel bundle\n",
                    100 * whole[whole.size() / 2] / assembling);
        std::printf("summary %.3f\n", whole[whole.size() / 2]);
    } catch (const std::exception& e) {
        std::cerr << "ostrel-bench-verify: " << e.what() << "\n" << progress.str();
        return 1;
    }
    return 0;
}
