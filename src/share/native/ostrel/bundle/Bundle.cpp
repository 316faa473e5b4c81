#include "bundle/Bundle.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <ostream>
#include <set>
#include <stdexcept>

#include "BundleLayout.h"
#include "SysInfo.h"
#include "bundle/BroughtFiles.h"
#include "bundle/InfoPlistKeys.h"
#include "bundle/NativeSigning.h"
#include "bundle/Signing.h"
#include "bundle/SigningHost.h"
#include "bundle/Verification.h"
#include "cache/StartupCache.h"
#include "checks/ModulePath.h"
#include "cli/Command.h"
#include "cli/FileText.h"
#include "cli/FileTree.h"
#include "cli/Interrupts.h"
#include "cli/MadeDirectories.h"
#include "cli/NameSuggestion.h"
#include "cli/Process.h"
#include "cli/Quoted.h"
#include "cli/Staging.h"
#include "formats/InfoPlist.h"
#include "runtime/CompressedOops.h"
#include "runtime/RuntimeImage.h"

namespace fs = std::filesystem;

#ifndef OSTREL_MINIMUM_SYSTEM_VERSION
#error "OSTREL_MINIMUM_SYSTEM_VERSION: the macOS deployment target, set by the build"
#endif

namespace tool {

namespace {

const char* const launcherName = "ostrel-launcher";

/// The last component of a path as given, trailing slashes ignored.
std::string fileNameOf(const std::string& path) {
    fs::path p(path);
    while (p.has_relative_path() && p.filename().empty()) {
        p = p.parent_path();
    }
    return p.filename().string();
}

bool isExecutableFile(const std::string& path) {
    return !findProgram(path.find('/') == std::string::npos ? "./" + path : path, "").empty();
}

void writeText(const std::string& path, const std::string& text) {
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file << text;
    file.close();
    if (!file) {
        throw std::runtime_error("cannot write " + path);
    }
}

/// Whether inner is dir or lies below it; both absolute and without links.
bool isWithin(const fs::path& inner, const fs::path& dir) {
    const auto mismatch = std::mismatch(dir.begin(), dir.end(), inner.begin(), inner.end());
    return mismatch.first == dir.end();
}

std::string joined(const std::vector<std::string>& values, const std::string& separator) {
    std::string text;
    for (const std::string& value : values) {
        text += (text.empty() ? "" : separator) + value;
    }
    return text;
}

std::string defaultLauncher() {
    std::error_code error;
    const fs::path tool = fs::canonical(SysInfo::getProcessModulePath(), error);
    if (error) {
        throw UsageError("cannot find the running ostrel: give --launcher FILE");
    }
    const std::string launcher = (tool.parent_path() / launcherName).string();
    if (!isExecutableFile(launcher)) {
        throw UsageError(std::string("no ") + launcherName + " beside ostrel at '" + launcher +
                         "': give --launcher FILE");
    }
    return launcher;
}

/// Registers each file that goes into Contents/app and refuses a second one of a name.
class AppFiles {
public:
    AppFiles(const std::string& name, const fs::path& dest, std::vector<AppFile>& files)
        : dest(fs::weakly_canonical(dest)), files(files) {
        taken[name + ".cfg"] = "the configuration";
    }

    AppFile& add(const std::string& option, const std::string& source) {
        std::error_code error;
        if (!fs::exists(source, error)) {
            throw UsageError(option + " '" + source + "' not found");
        }
        AppFile file{option, source, fileNameOf(source), {}, false, {}};
        if (file.name.empty() || file.name == "." || file.name == "..") {
            throw UsageError(option + " '" + source + "' has no file name to copy it under");
        }
        // ':' separates path entries and '$' starts the launcher's macros.
        if (file.name.find_first_of(":$") != std::string::npos) {
            throw UsageError(option + " '" + source +
                             "': a name with ':' or '$' cannot go "
                             "into the configuration; rename it");
        }
        const auto previous = taken.find(file.name);
        if (previous != taken.end()) {
            throw UsageError(option + " '" + source + "' would be copied to Contents/app/" +
                             file.name + ", which " + previous->second + " already takes");
        }
        // A copy of a directory that holds the destination would take in the bundle itself.
        const fs::path real = fs::canonical(source, error);
        const auto mismatch = std::mismatch(real.begin(), real.end(), dest.begin(), dest.end());
        if (!error && fs::is_directory(real, error) && mismatch.first == real.end()) {
            throw UsageError(option + " '" + source + "' holds the destination " + dest.string() +
                             ": give another --dest");
        }
        taken[file.name] = option + " '" + source + "'";
        files.push_back(file);
        return files.back();
    }

    /// Names that files made later take, which no application file may have.
    void reserve(const std::vector<std::string>& names, const std::string& by) {
        for (const std::string& name : names) {
            taken[name] = by;
        }
    }

private:
    fs::path dest;
    std::map<std::string, std::string> taken;
    std::vector<AppFile>& files;
};

/// The Info.plist keys of the options, before a --info-plist file's are merged in.
InfoPlist infoPlistOf(const BundleOptions& options) {
    InfoPlist plist;
    plist.name = options.name;
    plist.identifier = options.identifier;
    plist.version = options.version;
    plist.minimumSystemVersion = OSTREL_MINIMUM_SYSTEM_VERSION;
    if (!options.icons.empty()) {
        plist.iconFile = options.name + ".icns";
    }
    plist.documentTypes = options.documentTypes;
    plist.urlSchemes = options.urlSchemes;
    plist.category = options.category;
    plist.copyright = options.copyright;
    return plist;
}

/// "2 jars and 1 class directory".
std::string countOf(const std::vector<std::string>& analysed) {
    std::size_t directories = 0;
    for (const std::string& path : analysed) {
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

/// fileTree::copy for a module path entry: nothing when its modules are linked into the runtime, a
/// directory of modules without those that are.
void copyAppFile(const AppFile& file, const std::string& target) {
    if (file.linked) {
        return;
    }
    if (file.leftOut.empty()) {
        fileTree::copy(file.source, target);
        return;
    }
    std::error_code error;
    fs::create_directory(target, error);
    if (error) {
        throw std::runtime_error("cannot create " + target + ": " + error.message());
    }
    for (const fs::directory_entry& entry : fs::directory_iterator(file.source)) {
        const std::string name = entry.path().filename().string();
        if (std::find(file.leftOut.begin(), file.leftOut.end(), name) == file.leftOut.end()) {
            fileTree::copy(entry.path().string(), target + "/" + name);
        }
    }
}

/// Which of the module path's modules jlink links into the runtime: the explicit ones whose
/// every module they need at run time is one of the JDK's or linked too. Automatic modules (plain
/// jars) cannot be linked, nor what needs them: they stay on the module path. The main module's
/// class is written into the configuration from its module-info.class, so that the start names
/// MOD/CLASS.
void planModuleLinking(BundleBuild& build) {
    std::vector<std::string> elements;
    for (const AppFile& file : build.appFiles) {
        if (file.option == "--module-path") {
            elements.push_back(file.source);
        }
    }
    const std::vector<checks::ModuleFile> modules = checks::modulesOn(elements, build.jdk.feature);
    const std::string mainName =
        build.options.mainModule.substr(0, build.options.mainModule.find('/'));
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
                if (!required.isStatic && !jdkModules.count(required.module) &&
                    !linkable.count(required.module)) {
                    linkable.erase(module.name);
                    changed = true;
                    break;
                }
            }
        }
    }
    std::vector<std::size_t> kept(elements.size(), 0);
    for (const checks::ModuleFile& module : modules) {
        if (!linkable.count(module.name)) {
            ++kept[module.element];
            continue;
        }
        build.linkedModules.push_back(module.name);
        build.linkedModuleFiles.push_back(module.files.path);
        if (module.files.path != elements[module.element]) {
            std::size_t index = 0;
            for (AppFile& file : build.appFiles) {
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
        file.linked = held && kept[index] == 0;
        if (!file.linked) {
            modulePath.push_back("$APPDIR/" + file.name);
        }
        ++index;
    }
    build.config.modulePath = joined(modulePath, ":");
}

void requireFile(const std::string& option, const std::string& path) {
    std::error_code error;
    const fs::file_status status = fs::status(path, error);
    if (!path.empty() && !fs::is_regular_file(status)) {
        throw UsageError(option + " '" + path + "'" +
                         (fs::exists(status) ? " is not a regular file" : " not found"));
    }
}

/// The modules that jdeps finds in the class path's files, for a JDK that cannot describe its
/// modules.
std::set<std::string> modulesByJdeps(const BundleBuild& build) {
    std::set<std::string> modules;
    std::vector<std::string> analysed;
    for (const AppFile& file : build.appFiles) {
        if (file.option != "--module-path") {
            analysed.insert(analysed.end(), file.analysed.begin(), file.analysed.end());
        }
    }
    if (analysed.empty()) {
        return modules;
    }
    build.step("finding the modules the application uses with jdeps: " + countOf(analysed));
    const ModuleAnalysis analysis = classPathModules(build.jdk, analysed);
    modules.insert(analysis.modules.begin(), analysis.modules.end());
    for (const auto& failure : analysis.failures) {
        build.step("warning: jdeps cannot analyse " + failure.first + " (" + failure.second +
                   "): the runtime gets none of the modules it may need; name them with "
                   "--add-modules");
    }
    return modules;
}

/// The application's files to scan: the class path's jars and directories, whose classes'
/// references count, and the module path's modules, an explicit one's only for what it reaches
/// by name or as a service.
std::vector<checks::ScannedFile> scanApplication(const BundleBuild& build) {
    std::vector<checks::ScannedFile> files;
    const int release = build.jdk.feature;
    for (const AppFile& file : build.appFiles) {
        if (file.option != "--module-path") {
            for (const std::string& path : file.analysed) {
                files.push_back({checks::scanClasses(path, release), true});
            }
        }
    }
    std::vector<std::string> elements;
    for (const AppFile& file : build.appFiles) {
        if (file.option == "--module-path") {
            elements.push_back(file.source);
        }
    }
    for (const checks::ModuleFile& module : checks::modulesOn(elements, release)) {
        files.push_back({checks::scanClasses(module.files.path, release), module.automatic});
    }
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
    std::set<std::string> required(build.options.addModules.begin(),
                                   build.options.addModules.end());
    if (!build.options.mainModule.empty()) {
        build.step("resolving the modules that " + build.options.mainModule + " requires");
        std::vector<std::string> modulePath;
        for (const AppFile& file : build.appFiles) {
            if (file.option == "--module-path") {
                modulePath.push_back(file.source);
            }
        }
        for (const std::string& module :
             requiredRuntimeModules(build.jdk, joined(modulePath, ":"), build.options.mainModule)) {
            required.insert(module);
        }
    }
    try {
        build.jdkModules = JdkModules::of(build.jdk);
    } catch (const std::runtime_error& e) {
        build.step(std::string("the JDK cannot describe its modules: ") + e.what());
        std::set<std::string> modules = modulesByJdeps(build);
        modules.insert("java.base");
        modules.insert(required.begin(), required.end());
        return modules;
    }
    std::vector<std::string> analysed;
    for (const AppFile& file : build.appFiles) {
        analysed.insert(analysed.end(), file.analysed.begin(), file.analysed.end());
    }
    build.step("finding the modules the application uses in its class files: " + countOf(analysed));
    build.scannedFiles = scanApplication(build);
    const checks::ModuleSet decided =
        checks::decideModules(*build.jdkModules, build.scannedFiles, required);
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

/// The bundle's runtime, from the modules that the application needs.
void assembleRuntime(BundleBuild& build) {
    RuntimeImage image;
    image.jdk = build.jdk;
    image.linkRuntime = build.options.linkRuntime;
    if (!image.linkRuntime && build.jdk.hasTool("jlink")) {
        image.modules = runtimeModulesOf(build);
        image.modules.insert(build.options.addModules.begin(), build.options.addModules.end());
        // Before jlink: its training run would open windows.
        if (build.options.startupCache && image.modules.count("java.desktop")) {
            startupCache::requireDisplay(build.config.javaOptions);
        }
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

/// Refuses the first of modules that the JDK does not have, with the names it likely meant:
/// jlink would fail only after the copy, with a stack trace.
void requireRuntimeModules(const JavaRuntime& jdk, const std::vector<std::string>& modules) {
    const std::vector<std::string> known = runtimeModules(jdk);
    for (const std::string& module : modules) {
        if (std::find(known.begin(), known.end(), module) != known.end()) {
            continue;
        }
        std::vector<std::string> near = nearNames(module, known, 3);
        for (const std::string& name : known) {
            // A name's start: jdk.crypto for jdk.crypto.ec.
            if (near.size() < 3 && name.compare(0, module.size() + 1, module + ".") == 0 &&
                std::find(near.begin(), near.end(), name) == near.end()) {
                near.push_back(name);
            }
        }
        std::string names;
        for (std::size_t i = 0; i != near.size(); ++i) {
            names += (i == 0 ? "" : i + 1 == near.size() ? " or " : ", ") + near[i];
        }
        throw UsageError("--add-modules: the runtime " + jdk.home + " has no module " + module +
                         (names.empty() ? " (its modules: " + jdk.tool("java") + " --list-modules)"
                                        : ": did you mean " + names + "?"));
    }
}

} // namespace

std::string BundleBuild::bundle() const {
    return staging + "/" + options.name + ".app";
}

std::string BundleBuild::contents() const {
    return bundle() + "/" + BundleLayout::contentsDir;
}

std::string BundleBuild::runtimeHome() const {
    return bundle() + "/" + BundleLayout::runtimeHome;
}

std::string BundleBuild::configuration() const {
    return bundle() + "/" + BundleLayout::appDir + "/" + options.name + ".cfg";
}

void BundleBuild::step(const std::string& line) const {
    *progress << line << "\n";
}

std::vector<std::string> jarsOfDirectory(const std::string& dir) {
    std::vector<std::string> jars;
    std::error_code error;
    for (fs::directory_iterator it(dir, error), end; !error && it != end; it.increment(error)) {
        const fs::path& entry = it->path();
        if (entry.extension() == ".class") {
            return {};
        }
        if (entry.extension() == ".jar" && !it->is_directory(error)) {
            jars.push_back(entry.filename().string());
        }
    }
    std::sort(jars.begin(), jars.end());
    return jars;
}

std::vector<std::string> analysedFilesOf(const std::string& dir) {
    std::vector<std::string> jars;
    bool classes = false;
    std::error_code error;
    fs::recursive_directory_iterator it(dir, error);
    for (const fs::recursive_directory_iterator end; !error && it != end; it.increment(error)) {
        std::error_code ignored;
        if (!it->is_regular_file(ignored)) {
            continue;
        }
        const fs::path& path = it->path();
        if (path.extension() == ".jar") {
            jars.push_back((fs::path(dir) / path.lexically_relative(dir)).string());
        } else if (path.extension() == ".class") {
            classes = true;
        }
    }
    std::sort(jars.begin(), jars.end());
    if (classes || jars.empty()) {
        jars.insert(jars.begin(), dir);
    }
    return jars;
}

BundleBuild planBundle(const BundleOptions& options, std::ostream& progress) {
    BundleBuild build;
    build.options = options;
    build.progress = &progress;
    std::error_code error;

    if (!options.sign.empty() && !hostSignsBundles()) {
        throw UsageError("--sign works on macOS only: sign the bundle there");
    }
    const std::string obstacle = MadeDirectories::obstacle(options.dest);
    if (!obstacle.empty()) {
        throw UsageError("--dest '" + options.dest + "' cannot be used: " + obstacle);
    }
    const fs::path dest = fs::absolute(options.dest).lexically_normal();
    // The launcher resolves its own path through links: the real path is the one it puts on
    // the class path.
    const std::string real = fs::weakly_canonical(dest, error).string();
    for (const std::string& path : {dest.string(), real}) {
        if (path.find(':') != std::string::npos) {
            throw UsageError("--dest '" + options.dest + "'" +
                             (path == options.dest ? "" : " is '" + path + "', which") +
                             " must not contain ':': it separates the entries of the class path "
                             "and the library search path, which hold the bundle's path");
        }
        if (options.startupCache && path.find('"') != std::string::npos) {
            throw UsageError("--startup-cache cannot be trained in --dest '" + options.dest + "'" +
                             (path == options.dest ? "" : " ('" + path + "')") +
                             ": the JVM takes its '\"' for a quote in the name of the training "
                             "run's log file; give another --dest");
        }
    }
    build.destination = (dest / (options.name + ".app")).string();
    if (fs::exists(fs::symlink_status(build.destination, error)) && !options.force) {
        throw UsageError("'" + build.destination + "' exists: add --force to replace it");
    }

    if (options.launcher.empty()) {
        build.launcher = defaultLauncher();
    } else if (!isExecutableFile(options.launcher)) {
        std::error_code kind;
        throw UsageError(
            fs::is_regular_file(options.launcher, kind)
                ? "--launcher '" + options.launcher +
                      "' is not executable: make it so with chmod +x '" + options.launcher + "'"
                : "--launcher '" + options.launcher +
                      "' is not an executable file: give the ostrel-launcher built beside ostrel");
    } else {
        build.launcher = fs::absolute(options.launcher).string();
    }
    requireFile("--entitlements", options.entitlements);
    build.icon = BundleIcon::of(options.icons);
    build.infoPlist = infoPlistText(infoPlistOf(options), options.infoPlist);

    build.jdk = locateJdk(options.runtime);
    AppFiles files(options.name, dest, build.appFiles);
    if (options.startupCache) {
        // The cache's files are made after the application's are copied; a plan that cannot be
        // made is refused by the command itself.
        try {
            files.reserve(startupCache::fileNames(
                              startupCache::plan(build.jdk.feature, options.name)),
                          "the start-up cache");
        } catch (const UsageError&) {
            throw;
        } catch (const std::runtime_error&) {
        }
    }
    AppConfig& config = build.config;
    config.version = options.version;
    for (const std::string& input : options.inputs) {
        AppFile& file = files.add("--input", input);
        std::vector<std::string> jars;
        const bool directory = fs::is_directory(input, error);
        if (directory) {
            jars = jarsOfDirectory(input);
            file.analysed = analysedFilesOf(input);
        } else {
            file.analysed.push_back(input);
        }
        if (jars.empty() && options.mainJar.empty()) {
            // The runtimes refuse to cache the classes of a class directory: they match the
            // class path by its files' sizes and times.
            if (directory && options.startupCache && !fs::is_empty(input, error)) {
                throw UsageError("--startup-cache cannot cache the classes of --input '" + input +
                                 "', a class directory: the runtime caches classes from jars "
                                 "only; make a jar of it (jar --create --file " +
                                 file.name + ".jar -C " + input + " .)");
            }
            config.classPath.push_back("$APPDIR/" + file.name);
        }
        for (const std::string& jar : jars) {
            if (jar.find_first_of(":$\r\n") != std::string::npos) {
                throw UsageError("--input '" + input + "' holds " + quoted(jar) +
                                 ": a name with ':', '$' or a line break cannot go into the "
                                 "configuration; rename it");
            }
            if (options.mainJar.empty()) {
                config.classPath.push_back("$APPDIR/" + file.name + "/" + jar);
            }
        }
    }
    std::vector<std::string> modulePath;
    for (const std::string& entry : options.modulePath) {
        AppFile& file = files.add("--module-path", entry);
        file.analysed.push_back(entry);
        modulePath.push_back("$APPDIR/" + file.name);
    }
    config.modulePath = joined(modulePath, ":");
    if (!options.mainJar.empty()) {
        requireFile("--main-jar", options.mainJar);
        AppFile& file = files.add("--main-jar", options.mainJar);
        file.analysed.push_back(options.mainJar);
        config.mainJar = "$APPDIR/" + file.name;
    }
    if (!options.splash.empty()) {
        requireFile("--splash", options.splash);
        config.splash = "$APPDIR/" + files.add("--splash", options.splash).name;
    }
    config.mainModule = options.mainModule;
    config.mainClass = options.mainClass;
    config.javaOptions = options.javaOptions;
    config.arguments = options.arguments;
    if (!options.mainModule.empty()) {
        planModuleLinking(build);
    }

    if (!options.linkRuntime && !options.addModules.empty() && !build.jdk.hasTool("jlink")) {
        throw UsageError("--add-modules needs a JDK with bin/jlink; '" + build.jdk.home +
                         "' has none");
    }
    if (!options.addModules.empty()) {
        requireRuntimeModules(build.jdk, options.addModules);
    }
    // A runtime copied as it is would take in the bundle that is built inside it.
    if (!options.linkRuntime && !build.jdk.hasTool("jlink") &&
        isWithin(fs::weakly_canonical(dest, error), fs::path(build.jdk.home))) {
        throw UsageError("--dest '" + options.dest + "' lies inside the runtime '" +
                         build.jdk.home + "', which is copied as it is: give a --dest outside it");
    }
    return build;
}

void assembleBundle(BundleBuild& build) {
    std::error_code error;
    const std::string root = build.bundle() + "/";
    for (const char* dir :
         {BundleLayout::macosDir, BundleLayout::appDir, BundleLayout::resourcesDir}) {
        if (!fs::create_directories(root + dir, error) && error) {
            throw std::runtime_error("cannot create " + root + dir + ": " + error.message());
        }
    }
    const std::string& name = build.options.name;

    std::size_t files = 0;
    for (const AppFile& file : build.appFiles) {
        if (file.option != broughtFiles::option && !file.linked) {
            files += fileTree::countFiles(file.source);
            for (const std::string& left : file.leftOut) {
                files -= std::min(files, fileTree::countFiles(file.source + "/" + left));
            }
        }
    }
    build.step("copying the launcher and " + std::to_string(files) +
               (files == 1 ? " application file" : " application files"));
    const std::string launcher = root + BundleLayout::macosDir + "/" + name;
    fileTree::copy(build.launcher, launcher);
    fs::permissions(launcher, fs::perms(0755), error);
    if (error) {
        throw std::runtime_error("cannot make " + launcher + " executable: " + error.message());
    }
    for (const AppFile& file : build.appFiles) {
        if (file.option != broughtFiles::option) {
            copyAppFile(file, root + BundleLayout::appDir + "/" + file.name);
        }
    }
    broughtFiles::copy(build);

    if (!build.icon.empty()) {
        build.icon.write(root + BundleLayout::resourcesDir + "/" + name + ".icns",
                         [&](const std::string& line) { build.step(line); });
    }
    writeText(root + BundleLayout::infoPlist, build.infoPlist);
    writeText(root + BundleLayout::pkgInfo, "APPL????");

    assembleRuntime(build);
    writeConfiguration(build.configuration(), build.config);
}

std::string buildBundle(const BundleOptions& options, std::ostream& progress,
                        const std::vector<BundleStep>& steps) {
    // A signal that would end the tool is noticed at the next step, so that it ends as a
    // failure does.
    const interrupts::Scope catching;
    BundleBuild build = planBundle(options, progress);
    build.step("runtime: " + build.jdk.description());
    broughtFiles::plan(build);
    if (options.verify) {
        verifyInputs(build);
    }
    // Whatever fails from here on takes the staging directory, and the directories made for
    // the destination, with it.
    Staging staging(build.destination, "bundle", progress);
    staging.open({".app"});
    build.staging = staging.directory();
    assembleBundle(build);
    prepareNativeCode(build);
    for (const BundleStep& step : steps) {
        interrupts::check();
        step(build);
    }
    interrupts::check();
    if (!options.sign.empty()) {
        signBundle(build.bundle(), options.name, options.sign, options.entitlements, build.staging,
                   progress);
    }
    staging.commit(options.force);
    return build.destination;
}

} // namespace tool
