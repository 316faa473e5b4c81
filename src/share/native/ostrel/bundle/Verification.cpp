/*
 * Checks a bundle in two rounds, on the inputs before they are copied and on the staged result.
 * The first round maps the planned configuration back to the source files and checks their
 * classes, so mistakes surface early. The second loads the configuration the launcher will read,
 * checks values, runtime, classes and self-containment, reports missing classes, and ends with a
 * trial start where this system can run the launcher. Errors are thrown as exceptions and end the
 * round, while lesser findings become warning lines.
 */
#include "bundle/Verification.h"

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <stdexcept>
#include <system_error>

#include "AppLauncher.h"
#include "BundleLayout.h"
#include "CfgFile.h"
#include "ErrorHandling.h"
#include "checks/MissingClasses.h"
#include "checks/SelfContainment.h"
#include "checks/TrialStart.h"
#include "cli/Quoted.h"

namespace fs = std::filesystem;

namespace tool {

namespace {

/// The staged configuration as it is written, and as the launcher expands it.
std::pair<CfgFile, CfgFile> configurationOf(const BundleBuild& build) {
    // This launcher object is not started; it serves to supply the macros, such as $APPDIR, as
    // they resolve inside the staged bundle.
    AppLauncher launcher(build.bundle() + "/" + BundleLayout::macosDir + "/" + build.options.name,
                         {});
    BundleLayout::configure(launcher, build.bundle());
    try {
        const CfgFile loaded = CfgFile::load(build.configuration());
        return {loaded, loaded.expandMacros(launcher.getMacros())};
    } catch (const OstrelErrorBase& e) {
        // The launcher's own error type is turned into std::runtime_error here, as the other
        // checks throw it.
        throw std::runtime_error(std::string("the bundle would not start: ") + e.rawMessage());
    }
}

/// Where a path of the plan's configuration lies before the copy: "$APPDIR/NAME/REST" is REST
/// in the source of the application file NAME.
std::string sourceOf(const BundleBuild& build, const std::string& value) {
    const std::string appDir = "$APPDIR/";
    // A value without the $APPDIR/ prefix does not name a copied file and is returned unchanged.
    if (value.compare(0, appDir.size(), appDir) != 0) {
        return value;
    }
    const std::string rest = value.substr(appDir.size());
    for (const AppFile& file : build.appFiles) {
        // A name may have a '/' in it: a brought file's "lib/NAME".
        if (rest.compare(0, file.name.size(), file.name) == 0 &&
            (rest.size() == file.name.size() || rest[file.name.size()] == '/')) {
            // With a file named classes from /src/out, "$APPDIR/classes/com/x" gives
            // /src/out/com/x. The test for the end or a '/' after the name keeps app.jar from
            // matching "$APPDIR/app.jar.bak".
            return file.source + rest.substr(file.name.size());
        }
    }
    return value;
}

void throwAtFirstError(const std::vector<checks::Problem>& problems) {
    for (const checks::Problem& problem : problems) {
        // The first error in list order is the one reported; warnings are passed over and left to
        // the caller.
        if (problem.level == checks::Level::Error) {
            throw std::runtime_error("the bundle would not start: " + problem.message);
        }
    }
}

} // namespace

checks::Application inputsOf(const BundleBuild& build) {
    checks::Application app;
    const AppConfig& config = build.config;
    app.hasClassPath = !config.classPath.empty();
    for (std::size_t i = 0; i != config.classPath.size(); ++i) {
        // The index ties a finding to its place on the configured class path, since the path
        // itself is now the source's.
        app.classPath.push_back({sourceOf(build, config.classPath[i]), i});
    }
    // Every module path entry, the ones whose modules jlink will link too.
    for (const AppFile& file : build.appFiles) {
        if (file.option == "--module-path") {
            app.modulePath.push_back({file.source, 0});
        }
    }
    app.mainClass = config.mainClass;
    app.mainJar = config.mainJar.empty() ? std::string() : sourceOf(build, config.mainJar);
    app.mainModule = config.mainModule;
    // The inputs are checked against the JDK that builds the bundle, whereas applicationOf uses
    // the bundle's own runtime.
    app.useRuntime(build.jdk.home);
    return app;
}

void verifyInputs(const BundleBuild& build) {
    // One that cannot be read would only show as classes that are not there.
    for (const AppFile& file : build.appFiles) {
        // A splash image holds no classes, so the class checks do not depend on it.
        if (file.option == "--splash") {
            continue;
        }
        std::error_code error;
        if (fs::is_directory(file.source, error)) {
            // The iterator is made only to learn whether the directory can be listed; it is
            // discarded at once and error keeps the outcome.
            fs::directory_iterator(file.source, error);
        } else if (std::FILE* opened = std::fopen(file.source.c_str(), "rb")) {
            std::fclose(opened);
        } else {
            // errno is read right after the failed fopen, before another call can change it.
            error = std::error_code(errno, std::generic_category());
        }
        if (error) {
            throw std::runtime_error("cannot read " + quoted(file.source) + ": " + error.message());
        }
    }
    build.step("checking the main class and the class files' versions, without the JVM");
    const std::vector<checks::Problem> problems =
        checks::checkClasses(checks::ApplicationFiles::read(inputsOf(build)));
    // Errors go first, so a build that fails here writes none of the warnings.
    throwAtFirstError(problems);
    for (const checks::Problem& problem : problems) {
        build.step("warning: " + problem.message);
    }
}

checks::ApplicationFiles applicationOf(const BundleBuild& build) {
    // Takes the expanded configuration, because the checks open files and need real paths, not
    // macros.
    checks::Application app =
        checks::Application::of(configurationOf(build).second, build.runtime.home);
    app.shownBelow = build.contents();
    app.bundleRoot = build.bundle();
    for (const std::string& file : build.linkedModuleFiles) {
        // Entered on the module path so that they are read with the rest, and in linkedModuleFiles
        // so that the checks can tell them from the other entries.
        app.modulePath.push_back({file, 0});
        app.linkedModuleFiles.push_back(file);
    }
    return checks::ApplicationFiles::read(app);
}

void verifyBundle(BundleBuild& build) {
    // The values are checked as written, before macros are expanded; applicationOf loads the
    // configuration again and takes the expanded one.
    const CfgFile loaded = configurationOf(build).first;
    const checks::ApplicationFiles files = applicationOf(build);
    std::vector<checks::Problem> problems = checks::checkValues(loaded);
    const std::vector<checks::Problem> runtime = checks::checkRuntime(files.app);
    problems.insert(problems.end(), runtime.begin(), runtime.end());
    throwAtFirstError(problems);
    // What the copy changed, such as a manifest's Class-Path that now resolves in the bundle.
    throwAtFirstError(checks::checkClasses(files));
    // Only errors count in this and the preceding class check. Their warnings are dropped; those
    // about the inputs' classes were written by verifyInputs.
    throwAtFirstError(checks::checkSelfContained(files));
    for (const checks::Problem& problem : problems) {
        build.step("warning: " + problem.message);
    }
    // The scan that chose the runtime's modules tells what neither holds; without one, the
    // bundle's own files are scanned against its runtime's image.
    checks::MissingClasses missing;
    // The scan's result is reused when there is one, and then notLooked and unscanned stay empty,
    // so the lines below about classes not looked for are not written.
    if (build.jdkModules) {
        missing.groups =
            checks::missingClasses(*build.jdkModules, build.runtimeModules, build.scannedFiles);
    } else {
        missing = checks::MissingClasses::of(files);
    }
    const std::string notLooked =
        "not looked for classes that neither the application nor the runtime holds";
    if (!missing.notLooked.empty()) {
        build.step(notLooked + ": " + missing.notLooked);
    }
    for (const std::string& file : missing.unscanned) {
        if (build.options.verbose) {
            build.step(file + ": " + notLooked + " there");
        }
    }
    // Missing classes are warnings and do not fail the bundle: code may refer to optional classes
    // that it never loads.
    for (const checks::MissingGroup& group : missing.groups) {
        build.step("warning: " + checks::missingGroupLine(group));
        if (build.options.verbose) {
            for (const std::string& line : checks::missingGroupDetails(group)) {
                build.step("  " + line);
            }
        }
    }

    const std::string launcher =
        build.bundle() + "/" + BundleLayout::macosDir + "/" + build.options.name;
    const std::string elsewhere = checks::whyNotStartableHere(launcher, build.runtime.library);
    // An empty reason means the launcher can run here. Otherwise the checks above are all the
    // bundle gets, and it is accepted without a start.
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
    // The JVM's output is put into the message because the status alone seldom tells why the start
    // failed.
    if (!result.succeeded()) {
        throw std::runtime_error("the bundle would not start: its start with the JVM's --dry-run "
                                 "failed (" +
                                 result.status() + "); the JVM's output:\n" +
                                 checks::outputOf(result));
    }
}

} // namespace tool
