#include "bundle/Verification.h"

#include <stdexcept>

#include "AppLauncher.h"
#include "BundleLayout.h"
#include "CfgFile.h"
#include "ErrorHandling.h"
#include "checks/MissingClasses.h"
#include "checks/TrialStart.h"

namespace tool {

namespace {

/// The staged configuration as it is written, and as the launcher expands it.
std::pair<CfgFile, CfgFile> configurationOf(const BundleBuild& build) {
    AppLauncher launcher(build.bundle() + "/" + BundleLayout::macosDir + "/" + build.options.name,
                         {});
    BundleLayout::configure(launcher, build.bundle());
    try {
        const CfgFile loaded = CfgFile::load(build.configuration());
        return {loaded, loaded.expandMacros(launcher.getMacros())};
    } catch (const OstrelErrorBase& e) {
        throw std::runtime_error(std::string("the bundle would not start: ") + e.rawMessage());
    }
}

} // namespace

checks::ApplicationFiles applicationOf(const BundleBuild& build) {
    checks::Application app =
        checks::Application::of(configurationOf(build).second, build.runtime.home);
    app.shownBelow = build.contents();
    for (const std::string& file : build.linkedModuleFiles) {
        app.modulePath.push_back({file, 0});
    }
    return checks::ApplicationFiles::read(app);
}

void verifyBundle(BundleBuild& build) {
    const CfgFile loaded = configurationOf(build).first;
    const checks::ApplicationFiles files = applicationOf(build);
    std::vector<checks::Problem> problems = checks::checkValues(loaded);
    for (const std::vector<checks::Problem>& more :
         {checks::checkRuntime(files.app), checks::checkClasses(files)}) {
        problems.insert(problems.end(), more.begin(), more.end());
    }
    const auto failOnError = [&] {
        for (const checks::Problem& problem : problems) {
            if (problem.level == checks::Level::Error) {
                throw std::runtime_error("the bundle would not start: " + problem.message);
            }
        }
    };
    failOnError();
    for (const checks::Problem& problem : problems) {
        build.step("warning: " + problem.message);
    }
    problems.clear();
    if (build.jdkModules) {
        // The scan that chose the runtime's modules tells what neither holds.
        for (const checks::MissingGroup& group :
             checks::missingClasses(*build.jdkModules, build.runtimeModules, build.scannedFiles)) {
            build.step("warning: " + checks::missingGroupLine(group));
            if (build.options.verbose) {
                for (const std::string& line : checks::missingGroupDetails(group)) {
                    build.step("  " + line);
                }
            }
        }
    } else if (checks::canLookForMissingClasses(build.jdk, files)) {
        build.step("looking for classes that neither the application nor the runtime holds, "
                   "with jdeps");
        const std::vector<checks::Problem> missing = checks::checkMissingClasses(build.jdk, files);
        problems.insert(problems.end(), missing.begin(), missing.end());
    }
    for (const checks::Problem& problem : problems) {
        build.step("warning: " + problem.message);
    }

    const std::string launcher =
        build.bundle() + "/" + BundleLayout::macosDir + "/" + build.options.name;
    const std::string elsewhere = checks::whyNotStartableHere(launcher, build.runtime.library);
    if (!elsewhere.empty()) {
        build.step("not starting the bundle to check it: " + elsewhere);
        return;
    }
    build.step("starting the bundle once with the JVM's --dry-run");
    // As macOS opens a bundle: from /, with the application's own arguments.
    const ProcessResult result = checks::TrialStart(build.bundle(), build.options.name)
                                     .javaOptions({"--dry-run"})
                                     .cwd("/")
                                     .timeout(120)
                                     .run();
    if (!result.succeeded()) {
        throw std::runtime_error("the bundle would not start: its start with the JVM's --dry-run "
                                 "failed (" +
                                 result.status() + "); the JVM's output:\n" +
                                 checks::outputOf(result));
    }
}

} // namespace tool
