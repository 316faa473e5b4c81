/*
 * Builds a macOS application bundle from the command's options, in phases that share one
 * BundleBuild. The plan comes first: it checks the options and settles file names, configuration
 * and runtime, and is then extended by what the jars' manifests name and, if asked, verified.
 * After that a staging directory is filled, its native code prepared, the caller's steps run, and
 * the result signed if asked and committed to the destination. The path methods of BundleBuild
 * point into the staging directory, so they need it to be set first.
 */
#include "bundle/Bundle.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <ostream>
#include <stdexcept>

#include "BundleLayout.h"
#include "SysInfo.h"
#include "bundle/BroughtFiles.h"
#include "bundle/BundleRuntime.h"
#include "bundle/InfoPlistKeys.h"
#include "bundle/NativeSigning.h"
#include "bundle/Signing.h"
#include "bundle/SigningHost.h"
#include "bundle/Verification.h"
#include "cache/StartupCache.h"
#include "cli/Command.h"
#include "cli/FileText.h"
#include "cli/FileTree.h"
#include "cli/Interrupts.h"
#include "cli/MadeDirectories.h"
#include "cli/Process.h"
#include "cli/Quoted.h"
#include "cli/Staging.h"
#include "formats/InfoPlist.h"
#include "tstrings.h"

namespace fs = std::filesystem;

#ifndef OSTREL_MINIMUM_SYSTEM_VERSION
#error "OSTREL_MINIMUM_SYSTEM_VERSION: the macOS deployment target, set by the build"
#endif

namespace tool {

namespace {

const char* const launcherName = "ostrel-launcher";

/// The last component of a path as given, trailing slashes ignored.
std::string fileNameOf(const std::string& path) {
    // "libs/" has an empty last component, so one step up gives "libs". The root has no relative
    // part, which ends the loop and returns an empty name; AppFiles::add refuses that.
    fs::path p(path);
    while (p.has_relative_path() && p.filename().empty()) {
        p = p.parent_path();
    }
    return p.filename().string();
}

bool isExecutableFile(const std::string& path) {
    // A bare name gets "./" in front, so that it means a file in the working directory and not a
    // program to be searched for by name.
    return !findProgram(path.find('/') == std::string::npos ? "./" + path : path, "").empty();
}

void writeText(const std::string& path, const std::string& text) {
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file << text;
    // Closing flushes what is still buffered, so the test has to come after it: a failure to open,
    // write or flush then shows in the stream's state.
    file.close();
    if (!file) {
        throw std::runtime_error("cannot write " + path);
    }
}

std::string defaultLauncher() {
    std::error_code error;
    // Resolves links, so an ostrel started through a link looks for the launcher beside the real
    // program.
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
        // The configuration is written into the same directory, so for a bundle named Demo an
        // input called Demo.cfg is refused.
        taken[name + ".cfg"] = "the configuration";
    }

    // Checks one source, claims its name in Contents/app and appends it to the build's list. The
    // reference returned points into that vector and may dangle after the next add(), so a caller
    // must finish with one file before adding another. Nothing is recorded when a check throws.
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
        // Both paths have their links resolved, so a link to a parent directory is recognised too.
        // An input /work with the destination /work/out is refused.
        if (!error && fs::is_directory(real, error) && fileTree::isWithin(dest, real)) {
            throw UsageError(option + " '" + source + "' holds the destination " + dest.string() +
                             ": give another --dest");
        }
        taken[file.name] = option + " '" + source + "'";
        files.push_back(file);
        return files.back();
    }

    /// Names that files made later take, which no application file may have.
    void reserve(const std::vector<std::string>& names, const std::string& by) {
        // Takes the names without looking whether a file has them already, so it must run before
        // the first add().
        for (const std::string& name : names) {
            taken[name] = by;
        }
    }

private:
    fs::path dest;
    // Maps a name in Contents/app to the words that say in a message who takes it.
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
        // Must stay the name under which assembleBundle writes the icon into the resources
        // directory.
        plist.iconFile = options.name + ".icns";
    }
    plist.documentTypes = options.documentTypes;
    plist.urlSchemes = options.urlSchemes;
    plist.category = options.category;
    plist.copyright = options.copyright;
    return plist;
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
    // Only names at the top of the directory are compared with leftOut; what is copied from below
    // them is copied whole.
    for (const fs::directory_entry& entry : fs::directory_iterator(file.source)) {
        const std::string name = entry.path().filename().string();
        if (std::find(file.leftOut.begin(), file.leftOut.end(), name) == file.leftOut.end()) {
            fileTree::copy(entry.path().string(), target + "/" + name);
        }
    }
}

/// The class path of a jar directory: its jars, in name order; none when it is a class
/// directory (a .class file at its top, or no jar there).
std::vector<std::string> jarsOfDirectory(const std::string& dir) {
    // Looks at the top level alone. One .class file there discards the jars found so far, since
    // the directory itself then has to be the class path entry. Sorting is needed because a
    // directory is listed in no fixed order, while the order of a class path decides which copy of
    // a class is loaded.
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

/// What is scanned of a directory input: its jars at any depth, in path order, after the
/// directory itself when any class file lies below it outside a jar; the directory alone when
/// it holds neither.
std::vector<std::string> analysedFilesOf(const std::string& dir) {
    // A directory with class files, a.jar and sub/b.jar gives the directory, then a.jar, then
    // sub/b.jar. The directory goes in after the sort so that it leads. Links to directories are
    // not entered, which is the iterator's default.
    std::vector<std::string> jars;
    bool classes = false;
    std::error_code error;
    fs::recursive_directory_iterator it(dir, error);
    for (const fs::recursive_directory_iterator end; !error && it != end; it.increment(error)) {
        // Kept apart from error, which the loop tests: an entry that cannot be examined is passed
        // over without ending the search.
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

void requireFile(const std::string& option, const std::string& path) {
    std::error_code error;
    const fs::file_status status = fs::status(path, error);
    // An empty path means that the option was not given and passes. The status is that of a link's
    // target, so a link to a regular file passes as well.
    if (!path.empty() && !fs::is_regular_file(status)) {
        throw UsageError(option + " '" + path + "'" +
                         (fs::exists(status) ? " is not a regular file" : " not found"));
    }
}

} // namespace

std::string BundleBuild::bundle() const {
    // Lies in the staging directory, not at the destination, so it means nothing before
    // buildBundle has set staging.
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

// The order of the steps counts. The runtime is located before the cache's file names are derived
// from its release, those names are reserved before application files claim theirs, and module
// linking is planned once the files and the configuration are filled in.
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
    // Both spellings are tested because a link can hide the character: a destination named out
    // that links to /Volumes/a:b passes as given and is refused by its real path.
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
    // symlink_status looks at the link itself, so a link that leads nowhere still counts as
    // something that would be replaced.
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
    // Signing, which uses this file, comes near the end of the build; testing it here stops a
    // wrong path before anything is copied.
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
            // A UsageError still ends the planning, whereas another std::runtime_error leaves no
            // names reserved and lets it go on.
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
        // A jar, or a directory without jars to list, becomes one entry such as $APPDIR/app.jar. A
        // directory libs with a.jar and b.jar becomes $APPDIR/libs/a.jar and $APPDIR/libs/b.jar in
        // the loop below. With a main jar neither happens, because -jar ignores the class path;
        // the inputs are still copied.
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
            // AppFiles::add has checked the name of the directory but not the names inside it.
            // This runs with a main jar too, although the names do not enter the class path then.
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
    config.modulePath = join(modulePath, ':');
    if (!options.mainJar.empty()) {
        // Needed beside add(), which would also accept a directory.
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
    // Comes after the application files and the configuration are filled in, since it is given the
    // whole build to work on.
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
        fileTree::isWithin(fs::weakly_canonical(dest, error), fs::path(build.jdk.home))) {
        throw UsageError("--dest '" + options.dest + "' lies inside the runtime '" +
                         build.jdk.home + "', which is copied as it is: give a --dest outside it");
    }
    return build;
}

// Fills the staged bundle from the plan. build.staging must be set, and the directories are made
// first because the copies that follow go straight into them.
void assembleBundle(BundleBuild& build) {
    std::error_code error;
    const std::string root = build.bundle() + "/";
    for (const char* dir :
         {BundleLayout::macosDir, BundleLayout::appDir, BundleLayout::resourcesDir}) {
        // create_directories also returns false for a directory that exists, so failure is judged
        // by the error code. The first round makes the bundle's own directory as well.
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
                // The count is unsigned, and min() keeps it from wrapping below zero. Ten files
                // with a left-out directory of three are reported as seven.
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
        // Brought files are left to broughtFiles::copy, which first makes the directory their
        // names begin with.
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
    // Written last, so that it holds the configuration as it stands after assembleRuntime, which
    // may change the build it is given.
    writeConfiguration(build.configuration(), build.config);
}

// Runs the phases in order and returns the path of the finished bundle. The steps are the caller's
// own work on the staged bundle, done in the order given, after the native code is prepared and
// before signing. An exception from any phase leaves without a commit.
std::string buildBundle(const BundleOptions& options, std::ostream& progress,
                        const std::vector<BundleStep>& steps) {
    // A signal that would end the tool is noticed at the next step, so that it ends as a
    // failure does.
    const interrupts::Scope catching;
    BundleBuild build = planBundle(options, progress);
    build.step("runtime: " + build.jdk.description());
    // Needs the complete plan, and has to precede verifyInputs so that the verification is given
    // the extended class path and file list.
    broughtFiles::plan(build);
    if (options.verify) {
        verifyInputs(build);
    }
    // Whatever fails from here on takes the staging directory, and the directories made for
    // the destination, with it.
    Staging staging(build.destination, "bundle", progress);
    staging.open({".app"});
    // From here on bundle(), contents() and the other path methods are valid; assembleBundle
    // depends on them.
    build.staging = staging.directory();
    assembleBundle(build);
    prepareNativeCode(build);
    for (const BundleStep& step : steps) {
        // Tested before each step and once more before signing, so a signal that arrives during a
        // step is acted on when that step returns.
        interrupts::check();
        step(build);
    }
    interrupts::check();
    // Signing follows the steps because a code signature covers the bundle's files: a file changed
    // afterwards would no longer match it.
    if (!options.sign.empty()) {
        signBundle(build.bundle(), options.name, options.sign, options.entitlements, build.staging,
                   progress);
    }
    // The last act that can fail. Until it succeeds, the staging object still owns the work and
    // removes it when it goes out of scope.
    staging.commit(options.force);
    return build.destination;
}

} // namespace tool
