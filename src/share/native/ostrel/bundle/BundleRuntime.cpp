/*
 * Chooses the modules that go into a bundled application's Java runtime and has that runtime
 * built. planModuleLinking comes first: it splits the application's own modules into those jlink
 * can link and those that stay on the module path, and leaves the result in the shared
 * BundleBuild. assembleRuntime picks that up, adds the JDK modules found by resolution,
 * --add-modules and a scan of class files, and passes it all to makeRuntime. requireRuntimeModules
 * stands apart and checks module names against the JDK's list.
 */
#include "bundle/BundleRuntime.h"

#include <algorithm>
#include <filesystem>
#include <set>
#include <stdexcept>

#include "cache/StartupCache.h"
#include "checks/MissingClasses.h"
#include "checks/ModulePath.h"
#include "checks/ModuleSet.h"
#include "cli/Command.h"
#include "cli/NameSuggestion.h"
#include "runtime/CompressedOops.h"
#include "runtime/RuntimeImage.h"
#include "tstrings.h"

namespace fs = std::filesystem;

namespace tool {

namespace {

/// The module path's entries as given.
std::vector<std::string> modulePathOf(const BundleBuild& build) {
    // The order must follow build.appFiles: planModuleLinking uses a module's element as an index
    // into this list, and finds the AppFile it belongs to by counting the --module-path files in
    // the same order.
    std::vector<std::string> elements;
    for (const AppFile& file : build.appFiles) {
        if (file.option == "--module-path") {
            elements.push_back(file.source);
        }
    }
    return elements;
}

/// "2 jars and 1 class directory".
std::string countOf(const std::vector<std::string>& analysed) {
    std::size_t directories = 0;
    for (const std::string& path : analysed) {
        // With an error_code, is_directory returns false instead of throwing, so a path that
        // cannot be examined is counted as a jar.
        std::error_code error;
        directories += fs::is_directory(path, error) ? 1 : 0;
    }
    const std::size_t jars = analysed.size() - directories;
    std::string text;
    if (jars != 0) {
        text = std::to_string(jars) + (jars == 1 ? " jar" : " jars");
    }
    if (directories != 0) {
        text += (text.empty() ? "" : " and ") + std::to_string(directories) +
                (directories == 1 ? " class directory" : " class directories");
    }
    return text;
}

/// The jars and class directories of the class path's inputs, for the scan.
std::vector<std::string> classPathFilesOf(const BundleBuild& build) {
    std::vector<std::string> analysed;
    for (const AppFile& file : build.appFiles) {
        if (file.option != "--module-path") {
            analysed.insert(analysed.end(), file.analysed.begin(), file.analysed.end());
        }
    }
    return analysed;
}

/// The modules that jdeps finds in the class path's files, for a JDK that cannot describe its
/// modules.
std::set<std::string> modulesByJdeps(const BundleBuild& build) {
    std::set<std::string> modules;
    const std::vector<std::string> analysed = classPathFilesOf(build);
    // Without class path files there is nothing to ask jdeps, so neither the progress line nor the
    // analysis happens.
    if (analysed.empty()) {
        return modules;
    }
    build.step("finding the modules the application uses with jdeps: " + countOf(analysed));
    const ModuleAnalysis analysis = classPathModules(build.jdk, analysed);
    modules.insert(analysis.modules.begin(), analysis.modules.end());
    // A file that jdeps fails on costs a warning and not the build; the modules found for the
    // other files are kept.
    for (const auto& failure : analysis.failures) {
        build.step("warning: jdeps cannot analyse " + failure.first + " (" + failure.second +
                   "): the runtime gets none of the modules it may need; name them with "
                   "--add-modules");
    }
    return modules;
}

/// The scan of the inputs (checks::scanApplication), with a warning for each that cannot be read.
std::vector<checks::ScannedFile> scanInputs(const BundleBuild& build) {
    const int release = build.jdk.feature;
    const std::vector<checks::ScannedFile> files =
        checks::scanApplication(classPathFilesOf(build),
                                checks::modulesOn(modulePathOf(build), release), release);
    // Files with an error stay in the returned list, so decideModules receives them too.
    for (const checks::ScannedFile& file : files) {
        if (!file.scan.error.empty()) {
            build.step("warning: " + file.scan.error +
                       ": the runtime gets none of the modules it may need; name them with "
                       "--add-modules");
        }
    }
    return files;
}

/// The JDK modules to link: those of the module path's resolution and --add-modules, and what
/// the scan of the application's class files decides, each module it adds with its reason.
/// Where the JDK cannot describe its modules, what jdeps finds instead.
std::set<std::string> runtimeModulesOf(BundleBuild& build) {
    // Starting from --add-modules lets those names take part in both outcomes below: they are
    // handed to decideModules, or merged with what jdeps finds.
    std::set<std::string> required(build.options.addModules.begin(),
                                   build.options.addModules.end());
    if (!build.options.mainModule.empty()) {
        build.step("resolving the modules that " + build.options.mainModule + " requires");
        for (const std::string& module : requiredRuntimeModules(
                 build.jdk, join(modulePathOf(build), ':'), build.options.mainModule)) {
            required.insert(module);
        }
    }
    // The fallback returns from inside the catch, so on that path scannedFiles and runtimeModules
    // are not set here.
    try {
        build.jdkModules = JdkModules::of(build.jdk);
    } catch (const std::runtime_error& e) {
        build.step(std::string("the JDK cannot describe its modules: ") + e.what());
        std::set<std::string> modules = modulesByJdeps(build);
        // A runtime cannot exist without java.base, and the jdeps result is empty when the class
        // path has no files.
        modules.insert("java.base");
        modules.insert(required.begin(), required.end());
        return modules;
    }
    // This list takes in the module path's files as well and serves the count in the message;
    // scanInputs collects its own, with the two paths kept apart.
    std::vector<std::string> analysed;
    for (const AppFile& file : build.appFiles) {
        analysed.insert(analysed.end(), file.analysed.begin(), file.analysed.end());
    }
    build.step("finding the modules the application uses in its class files: " + countOf(analysed));
    build.scannedFiles = scanInputs(build);
    const checks::ModuleSet decided =
        checks::decideModules(*build.jdkModules, build.scannedFiles, required);
    // A module added because classes use it is the ordinary case and is reported with --verbose;
    // one added for another reason is reported regardless.
    for (const checks::AddedModule& added : decided.added) {
        if (added.why != checks::Why::Used || build.options.verbose) {
            build.step("adding " + added.module + ": " + added.reason);
        }
    }
    for (const std::string& warning : decided.warnings) {
        build.step("warning: " + warning);
    }
    build.runtimeModules = decided.modules;
    return decided.modules;
}

} // namespace

void planModuleLinking(BundleBuild& build) {
    const std::vector<std::string> elements = modulePathOf(build);
    const std::vector<checks::ModuleFile> modules = checks::modulesOn(elements, build.jdk.feature);
    // For "MOD/CLASS" this gives "MOD". Without a slash find returns npos, and substr then keeps
    // the whole value.
    const std::string mainName =
        build.options.mainModule.substr(0, build.options.mainModule.find('/'));
    // This comes before the early returns below, so the main class is filled in even when nothing
    // gets linked. An automatic main module, or one that records no main class, leaves the
    // configuration as it was.
    for (const checks::ModuleFile& module : modules) {
        if (module.name == mainName && !module.automatic && !module.mainClass.empty() &&
            build.options.mainModule.find('/') == std::string::npos) {
            build.config.mainModule = mainName + "/" + module.mainClass;
        }
    }
    if (build.options.linkRuntime || !build.jdk.hasTool("jlink")) {
        return;
    }
    std::set<std::string> jdkModules;
    try {
        const std::vector<std::string> listed = runtimeModules(build.jdk);
        jdkModules.insert(listed.begin(), listed.end());
    } catch (const std::runtime_error&) {
        return; // what the JDK could link is not known: everything stays on the module path
    }
    // Begins with every explicit module and strikes out those with an unmet requirement until a
    // pass changes nothing. One pass is not enough: if A requires B and B requires a plain jar's
    // module, with A listed first, pass one keeps A and strikes B, pass two strikes A, and pass
    // three ends the loop. It must end, because each further pass needs a removal.
    std::set<std::string> linkable;
    for (const checks::ModuleFile& module : modules) {
        if (!module.automatic) {
            linkable.insert(module.name);
        }
    }
    for (bool changed = true; changed;) {
        changed = false;
        for (const checks::ModuleFile& module : modules) {
            if (!linkable.count(module.name)) {
                continue;
            }
            for (const classFile::Requires& required : module.requires) {
                // A static requirement is optional at run time, so its absence does not keep a
                // module from being linked.
                if (!required.isStatic && !jdkModules.count(required.module) &&
                    !linkable.count(required.module)) {
                    linkable.erase(module.name);
                    changed = true;
                    break;
                }
            }
        }
    }
    // Counts, for each path element, the modules that cannot be linked. A directory of three
    // modules with two linked ends at 1: it stays on the path, and the two linked files are noted
    // in its leftOut.
    std::vector<std::size_t> kept(elements.size(), 0);
    for (const checks::ModuleFile& module : modules) {
        if (!linkable.count(module.name)) {
            ++kept[module.element];
            continue;
        }
        build.linkedModules.push_back(module.name);
        build.linkedModuleFiles.push_back(module.files.path);
        // The paths are equal when the element is itself the module. They differ when the module
        // lies inside a directory, which may have to stay for its other modules.
        if (module.files.path != elements[module.element]) {
            std::size_t index = 0;
            for (AppFile& file : build.appFiles) {
                // The index advances for --module-path files alone, because && skips the increment
                // for the others. Swapping the two conditions would break the match with
                // module.element.
                if (file.option == "--module-path" && index++ == module.element) {
                    file.leftOut.push_back(fs::path(module.files.path).filename().string());
                }
            }
        }
    }
    std::vector<std::string> modulePath;
    std::size_t index = 0;
    for (AppFile& file : build.appFiles) {
        if (file.option != "--module-path") {
            continue;
        }
        // An element whose modules are all linked stays out; one that held no module at all
        // stays on the path, as it was given.
        const bool held =
            std::any_of(modules.begin(), modules.end(),
                        [&](const checks::ModuleFile& m) { return m.element == index; });
        // kept is 0 for an element without modules as well; held tells that case from one whose
        // modules are all linked.
        file.linked = held && kept[index] == 0;
        if (!file.linked) {
            modulePath.push_back("$APPDIR/" + file.name);
        }
        ++index;
    }
    build.config.modulePath = join(modulePath, ':');
}

void requireRuntimeModules(const JavaRuntime& jdk, const std::vector<std::string>& modules) {
    const std::vector<std::string> known = runtimeModules(jdk);
    for (const std::string& module : modules) {
        if (std::find(known.begin(), known.end(), module) != known.end()) {
            continue;
        }
        std::vector<std::string> near = nearNames(module, known, 3);
        // Names that continue the given one fill the places nearNames left free, up to three in
        // total. The added period makes the match end at a whole part of the name, and the second
        // find avoids a repeat.
        for (const std::string& name : known) {
            // A name's start: jdk.crypto for jdk.crypto.ec.
            if (near.size() < 3 && name.compare(0, module.size() + 1, module + ".") == 0 &&
                std::find(near.begin(), near.end(), name) == near.end()) {
                near.push_back(name);
            }
        }
        std::string names;
        // One name reads "a", two read "a or b", three read "a, b or c".
        for (std::size_t i = 0; i != near.size(); ++i) {
            names += (i == 0 ? "" : i + 1 == near.size() ? " or " : ", ") + near[i];
        }
        throw UsageError("--add-modules: the runtime " + jdk.home + " has no module " + module +
                         (names.empty() ? " (its modules: " + jdk.tool("java") + " --list-modules)"
                                        : ": did you mean " + names + "?"));
    }
}

void assembleRuntime(BundleBuild& build) {
    RuntimeImage image;
    image.jdk = build.jdk;
    image.linkRuntime = build.options.linkRuntime;
    if (!image.linkRuntime && build.jdk.hasTool("jlink")) {
        image.modules = runtimeModulesOf(build);
        // Added once more so that the modules the user named are in the image whatever set the
        // decision returned.
        image.modules.insert(build.options.addModules.begin(), build.options.addModules.end());
        // Before jlink: its training run would open windows.
        if (build.options.startupCache && image.modules.count("java.desktop")) {
            // This check has to follow runtimeModulesOf, since whether java.desktop is in the
            // runtime is known from its result.
            startupCache::requireDisplay(build.config.javaOptions);
        }
        // Both lists come from planModuleLinking, which therefore has to run before this.
        image.appModules = build.linkedModules;
        image.appModuleFiles = build.linkedModuleFiles;
        image.compress = build.options.compress;
        image.cache = build.options.cache;
        // The second archive serves only starts without compressed object pointers.
        const std::string option = compressedOops::turnedOffBy(build.options.javaOptions);
        image.uncompressedOopsArchive = !option.empty();
        if (image.uncompressedOopsArchive && build.jdk.feature >= 17) {
            build.step("keeping the class-data archive for uncompressed object pointers: " +
                       option + " may turn them off");
        }
    }
    build.runtime = makeRuntime(image, build.runtimeHome(), *build.progress);
}

} // namespace tool
