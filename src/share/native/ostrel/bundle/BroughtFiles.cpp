/*
 * Finds the jars and class directories that manifests name beyond the application's own files, and
 * takes them into the bundle. Planning starts from the configured class path and answers the
 * references of the manifest walk, looking first at the planned bundle and then at this machine;
 * the results are entries in build.appFiles and build.config. Copying happens later, from those
 * entries alone. Planning needs the application files, configuration, destination and JDK settled,
 * and copying needs the staged Contents/app to exist.
 */
#include "bundle/BroughtFiles.h"

#include <algorithm>
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <stdexcept>

#include "BundleLayout.h"
#include "checks/ManifestClassPath.h"
#include "cli/Command.h"
#include "cli/FileTree.h"
#include "cli/Quoted.h"
#include "formats/JarManifest.h"

namespace fs = std::filesystem;

namespace tool::broughtFiles {

// Doubles as the mark by which copy() and assembleBundle tell a brought file from one given on the
// command line, so it must differ from the option names passed to AppFiles::add.
const char* const option = "Class-Path";

namespace {

namespace walk = checks::manifestClassPath;
using checks::ClassContainer;
using Kind = walk::Resolved::Kind;

/// Where brought files go in Contents/app, unless an application file takes that name: then
/// "lib-2", "lib-3" and so on.
const std::string libDir = "lib";

std::string lowerCase(std::string text) {
    for (char& c : text) {
        c = (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
    }
    return text;
}

bool startsWith(const std::string& text, const std::string& start) {
    return text.compare(0, start.size(), start) == 0;
}

/// Whether the runtime opens what path names for an entry of this kind: a jar is no directory,
/// a directory is one.
bool opens(const std::string& path, Kind kind) {
    std::error_code error;
    const fs::file_status status = fs::status(path, error);
    return kind == Kind::Directory ? fs::is_directory(status)
                                   : fs::exists(status) && !fs::is_directory(status);
}

class Planner {
public:
    // weakly_canonical accepts a destination that does not exist yet and resolves the links in the
    // part that does. The directory for brought files is chosen here, so build.appFiles must
    // already hold the application's own files.
    explicit Planner(BundleBuild& build)
        : build(build),
          appDir((fs::weakly_canonical(build.destination) / BundleLayout::appDir).string()),
          dir(freeDirectory(build.appFiles)) {}

    // The walk collects into brought and warnings and leaves build alone; the results are written
    // to build afterwards. A walk that throws therefore leaves the configuration and the file list
    // as they were.
    void run() {
        std::vector<walk::Located> starts;
        const std::vector<std::string> values =
            build.config.mainJar.empty() ? build.config.classPath
                                         : std::vector<std::string>{build.config.mainJar};
        for (const std::string& value : values) {
            // The value must begin with $APPDIR, as planBundle writes it: "$APPDIR/libs/a.jar"
            // loses seven characters and becomes libs/a.jar under the destination's Contents/app.
            const std::string seenAs = appDir + value.substr(std::string("$APPDIR").size());
            const std::optional<std::string> source = sourceOf(seenAs);
            std::error_code error;
            const fs::path real = source ? fs::canonical(*source, error) : fs::path();
            if (source && !error) {
                // The runtime resolves a class path entry through its links.
                starts.push_back({real.string(), seenAs});
                onClassPath.insert(real.string());
            }
        }
        const walk::Walk walked =
            walk::walk(starts, build.jdk.feature,
                       [this](const walk::Reference& reference) { return follow(reference); });
        if (!walked.stopped.empty()) {
            throw std::runtime_error(walked.stopped + ": ostrel follows no more of it");
        }
        for (const std::string& warning : warnings) {
            build.step("warning: " + warning);
        }
        if (brought.empty()) {
            return;
        }
        // Must come before the loop below appends to the class path, because startByMainClass
        // replaces that path with the main jar alone. The first container is taken for the main
        // jar, the single start.
        if (!build.config.mainJar.empty() && !walked.containers.empty()) {
            startByMainClass(walked.containers.front().manifest);
        }
        // On the class path in the order the runtime searches them from the manifests.
        for (const ClassContainer& container : walked.containers) {
            // Matches on the source path that follow() handed to the walk. Clearing the source
            // after the move keeps a second container of the same path from adding the file again.
            for (AppFile& file : brought) {
                if (!file.source.empty() && file.source == container.path) {
                    build.config.classPath.push_back("$APPDIR/" + file.name);
                    build.appFiles.push_back(std::move(file));
                    file.source.clear();
                }
            }
        }
    }

private:
    /// The first of libDir, libDir-2, ... that no application file takes, in any case (a Mac's
    /// file system ignores it): an input named lib (Maven's jars) keeps its name.
    static std::string freeDirectory(const std::vector<AppFile>& files) {
        // With application files named Lib and lib-2, the first two tries fail and the result is
        // lib-3.
        std::string name = libDir;
        for (int n = 2; std::any_of(files.begin(), files.end(),
                                    [&](const AppFile& f) { return lowerCase(f.name) == name; });
             ++n) {
            name = libDir + "-" + std::to_string(n);
        }
        return name;
    }

    /// The source of the file at path in the planned bundle: "APPDIR/NAME/REST" is REST in
    /// what the application file NAME is copied from.
    std::optional<std::string> sourceOf(const std::string& path) const {
        const std::string relative = fs::path(path).lexically_relative(appDir).generic_string();
        if (relative.empty() || startsWith(relative, "..")) {
            return std::nullopt;
        }
        // Brought files are searched too, so an entry that leads to something already planned for
        // lib is found there. The cast gives both pointers one type: in this const method &brought
        // points to a const vector, while &build.appFiles does not.
        for (const std::vector<AppFile>* files :
             {static_cast<const std::vector<AppFile>*>(&build.appFiles), &brought}) {
            for (const AppFile& file : *files) {
                if (file.linked || file.option == "--splash") {
                    continue;
                }
                if (relative == file.name) {
                    return file.source;
                }
                // The added '/' keeps the file libs from matching libs-old/a.jar. For libs and the
                // path libs/sub/a.jar, rest is sub/a.jar and first is sub, which is looked up
                // among the top-level names that are not copied.
                const std::string below = relative.substr(0, file.name.size() + 1);
                if (below == file.name + "/") {
                    const std::string rest = relative.substr(below.size());
                    const std::string first = rest.substr(0, rest.find('/'));
                    if (std::find(file.leftOut.begin(), file.leftOut.end(), first) ==
                        file.leftOut.end()) {
                        return file.source + "/" + rest;
                    }
                }
            }
        }
        return std::nullopt;
    }

    // Answers one reference of the walk with where to read the target now and where the bundle
    // will have it, or nullopt to go no further. An entry that leads to a planned file is followed
    // without being brought again; otherwise it is looked up from the place its jar is read from
    // and, if new, added to brought.
    std::optional<walk::Located> follow(const walk::Reference& reference) {
        const walk::Resolved& inBundle = reference.resolved;
        const std::string named = "the Class-Path of " + tool::quoted(reference.from->file) +
                                  " names " + tool::quoted(reference.entry);
        if (inBundle.kind == Kind::BadEscape) {
            warnings.push_back(named +
                               ", whose '%' is not followed by two hexadecimal digits: the JVM "
                               "passes over it (release 17 stops loading classes there)");
        }
        if (inBundle.kind != Kind::Jar && inBundle.kind != Kind::Directory) {
            return std::nullopt;
        }
        // A source that is missing or of the wrong kind does not end the search: control falls
        // through to the lookup on this machine.
        if (const std::optional<std::string> source = sourceOf(inBundle.path)) {
            if (opens(*source, inBundle.kind)) {
                return walk::Located{*source, inBundle.path};
            }
        }
        // Outside what is copied: what the runtime finds from where the jar is read.
        const walk::Resolved here = walk::resolve(reference.from->file, reference.entry);
        // The message adds the path an entry leads to where the two differ: ../shared/x.jar in
        // /opt/app/main.jar is reported together with /opt/shared/x.jar.
        const std::string shown =
            named + (here.path == reference.entry ? "" : " (" + tool::quoted(here.path) + ")");
        std::error_code error;
        if (!fs::exists(here.path, error)) {
            warnings.push_back(shown + ", which does not exist: the JVM passes over it");
            return std::nullopt;
        }
        if (!opens(here.path, here.kind)) {
            warnings.push_back(shown +
                               (here.kind == Kind::Jar ? ", a directory without a final '/'"
                                                       : ", a file with a final '/'") +
                               ": the JVM passes over it");
            return std::nullopt;
        }
        // The real path makes a link and its target count as one file. The insert comes last
        // because it records the path: it must not run for one that failed to resolve or is on the
        // class path, and its result tells a first sighting from a repeat.
        const std::string real = fs::canonical(here.path, error).string();
        if (error || onClassPath.count(real) || !broughtReal.insert(real).second) {
            return std::nullopt; // the walk has it already
        }
        const bool directory = here.kind == Kind::Directory;
        if (directory && build.options.startupCache) {
            throw UsageError("--startup-cache cannot cache the classes of " +
                             tool::quoted(here.path) + ", a class directory that " + named +
                             ": the runtime caches classes from jars only");
        }
        // The source is the path as resolved from the entry, not the real one, so a link gives the
        // copy its own name.
        AppFile file{option, here.path, dir + "/" + uniqueName(here.path), {here.path}, false, {}};
        brought.push_back(file);
        return walk::Located{here.path, appDir + "/" + file.name};
    }

    /// A name in Contents/app/DIR for path that the configuration can hold and no other brought
    /// file has, in any case (a Mac's file system ignores it).
    std::string uniqueName(const std::string& path) {
        std::string name = fs::path(path).filename().string();
        for (char& c : name) {
            c = (c == ':' || c == '$' || c == '\r' || c == '\n') ? '_' : c;
        }
        if (name.empty()) {
            name = "root";
        }
        // A leading dot starts no extension: a second .classes becomes .classes-2, while a second
        // x.jar becomes x-2.jar.
        const std::string::size_type dot = name.rfind('.');
        const std::string stem = dot == std::string::npos || dot == 0 ? name : name.substr(0, dot);
        const std::string extension = stem.size() == name.size() ? "" : name.substr(dot);
        std::string unique = name;
        // insert() both tests and reserves a name. After x.jar, a file X.jar is refused as x.jar
        // and becomes X-2.jar, or X-3.jar if x-2.jar is taken as well.
        for (int n = 2; !names.insert(lowerCase(unique)).second; ++n) {
            unique = stem + "-" + std::to_string(n) + extension;
        }
        return unique;
    }

    /// -jar takes the main jar alone and ignores the class path: the same start by the jar's
    /// Main-Class, with the class path, and the options that -jar takes from its manifest.
    void startByMainClass(const JarManifest& manifest) {
        const std::string mainClass = manifest.mainClass();
        if (mainClass.empty()) {
            return; // the verification refuses a main jar without one
        }
        AppConfig& config = build.config;
        std::vector<std::string> options;
        for (const auto& attribute : {std::make_pair("Add-Opens", "--add-opens="),
                                      std::make_pair("Add-Exports", "--add-exports=")}) {
            // The added space ends the last package, and runs of spaces yield nothing.
            // "java.base/java.lang java.base/java.util" under Add-Opens gives two options, the
            // first being --add-opens=java.base/java.lang=ALL-UNNAMED.
            std::string packages = manifest.value(attribute.first) + " ";
            for (std::string::size_type at = 0, space;
                 (space = packages.find(' ', at)) != std::string::npos; at = space + 1) {
                if (space != at) {
                    options.push_back(attribute.second + packages.substr(at, space - at) +
                                      "=ALL-UNNAMED");
                }
            }
        }
        // Release 22 made the attribute count; before it, -jar passes over it too.
        if (manifest.value("Enable-Native-Access") == "ALL-UNNAMED" && build.jdk.feature >= 22) {
            options.push_back("--enable-native-access=ALL-UNNAMED");
        }
        config.javaOptions.insert(config.javaOptions.begin(), options.begin(), options.end());
        for (const char* attribute : {"Launcher-Agent-Class", "SplashScreen-Image"}) {
            if (!manifest.value(attribute).empty()) {
                build.step(std::string("warning: the main jar's manifest names ") + attribute +
                           ", which only -jar honours: the bundle starts its Main-Class with "
                           "the class path, and goes without it");
            }
        }
        build.step("starting the main jar's Main-Class " + mainClass +
                   " with the class path, since -jar would take no jar beside the main jar's "
                   "own Class-Path");
        config.mainClass = mainClass;
        // Reads mainJar before it is cleared; run() then appends the brought jars behind it.
        config.classPath = {config.mainJar};
        config.mainJar.clear();
    }

    BundleBuild& build;
    const std::string appDir; ///< the bundle's Contents/app at its destination
    const std::string dir;    ///< where in it brought files go
    std::set<std::string> onClassPath;
    // Real paths that follow() has accepted from outside the bundle; a repeat is passed over.
    std::set<std::string> broughtReal;
    std::set<std::string> names; ///< lower case
    std::vector<AppFile> brought;
    // Held back until the walk is over, so a walk stopped at its limits prints none of them.
    std::vector<std::string> warnings;
};

} // namespace

void plan(BundleBuild& build) {
    Planner(build).run();
}

void copy(const BundleBuild& build) {
    std::size_t jars = 0;
    std::size_t directories = 0;
    for (const AppFile& file : build.appFiles) {
        if (file.option == option) {
            std::error_code error;
            // The conditional yields the counter itself, which is then incremented. A source that
            // cannot be examined counts as a jar.
            ++(fs::is_directory(file.source, error) ? directories : jars);
        }
    }
    if (jars + directories == 0) {
        return;
    }
    std::string what = jars == 0 ? "" : std::to_string(jars) + (jars == 1 ? " jar" : " jars");
    if (directories != 0) {
        what += (what.empty() ? "" : " and ") + std::to_string(directories) +
                (directories == 1 ? " class directory" : " class directories");
    }
    // Every brought file's name is DIR/NAME.
    std::string broughtDir;
    for (const AppFile& file : build.appFiles) {
        if (file.option == option) {
            broughtDir = file.name.substr(0, file.name.find('/'));
        }
    }
    build.step("copying " + what +
               " that the manifests' Class-Path names outside the inputs into "
               "Contents/app/" +
               broughtDir);
    const std::string dir = build.bundle() + "/" + BundleLayout::appDir + "/" + broughtDir;
    std::error_code error;
    // Makes a single level, so Contents/app must be there already; a directory that exists is no
    // error.
    fs::create_directory(dir, error);
    if (error) {
        throw std::runtime_error("cannot create " + dir + ": " + error.message());
    }
    for (const AppFile& file : build.appFiles) {
        if (file.option == option) {
            fileTree::copy(file.source,
                           build.bundle() + "/" + BundleLayout::appDir + "/" + file.name);
        }
    }
}

} // namespace tool::broughtFiles
