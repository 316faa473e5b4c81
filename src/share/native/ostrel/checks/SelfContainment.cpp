/*
 * Finds what a start of the application would read from outside its bundle, by resolving links on
 * disk and comparing real paths with the bundle's real root. checkSelfContained first goes through
 * what the configuration names (main jar, class path, module path), then through the containers
 * that manifests lead to, and gathers the errors of both in one list. For a manifest's container
 * it uses sameContent to look for a copy among the containers inside the bundle. The disk is read,
 * not changed.
 */
#include "checks/SelfContainment.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>

#include "cli/FileTree.h"
#include "cli/Quoted.h"

namespace fs = std::filesystem;

namespace tool::checks {

namespace {

const char* const elsewhere = ": it works here, not on another Mac";

/// The real path of path; empty when it names nothing.
fs::path realPath(const std::string& path) {
    // canonical fails for a path that does not exist, so a missing file and an unresolvable one
    // both come back empty.
    std::error_code error;
    fs::path real = fs::canonical(path, error);
    return error ? fs::path() : real;
}

bool sameBytes(const fs::path& a, const fs::path& b) {
    std::error_code error;
    // Sizes are compared before any content is read, so most differing files cost no reads. Each
    // file_size call resets error, which is why it is tested after both.
    const std::uintmax_t size = fs::file_size(a, error);
    if (error || fs::file_size(b, error) != size || error) {
        return false;
    }
    std::ifstream first(a, std::ios::binary);
    std::ifstream second(b, std::ios::binary);
    std::string one(64 * 1024, '\0');
    std::string two(64 * 1024, '\0');
    for (std::uintmax_t left = size; left != 0;) {
        // The chunk is capped at what is left, so a short read means a failure, not the end of the
        // file: 150000 bytes go as 65536, 65536 and 18928. Two empty files skip the loop and are
        // equal.
        const std::streamsize chunk =
            static_cast<std::streamsize>(std::min<std::uintmax_t>(left, one.size()));
        if (!first.read(&one[0], chunk) || !second.read(&two[0], chunk) ||
            one.compare(0, static_cast<std::size_t>(chunk), two, 0,
                        static_cast<std::size_t>(chunk)) != 0) {
            return false;
        }
        left -= static_cast<std::uintmax_t>(chunk);
    }
    return true;
}

/// The regular files below dir by their names relative to it, links to files followed.
std::map<std::string, fs::path> filesBelow(const fs::path& dir) {
    // The map's order by relative name is what lets sameContent walk two directories in step. The
    // iterator does not descend into linked directories, while is_regular_file does follow a link
    // to a file.
    std::map<std::string, fs::path> files;
    std::error_code error;
    fs::recursive_directory_iterator it(dir, error);
    for (const fs::recursive_directory_iterator end; !error && it != end; it.increment(error)) {
        std::error_code ignored;
        if (it->is_regular_file(ignored)) {
            files[it->path().lexically_relative(dir).generic_string()] = it->path();
        }
    }
    return files;
}

Problem error(std::string message, const cfg::PropertyId& property,
              std::optional<std::size_t> value) {
    return {Level::Error, std::move(message), property, value};
}

} // namespace

bool sameContent(const std::string& a, const std::string& b) {
    std::error_code error;
    const bool directory = fs::is_directory(a, error);
    if (directory != fs::is_directory(b, error)) {
        return false;
    }
    if (!directory) {
        return fs::is_regular_file(a, error) && fs::is_regular_file(b, error) && sameBytes(a, b);
    }
    const std::map<std::string, fs::path> first = filesBelow(a);
    const std::map<std::string, fs::path> second = filesBelow(b);
    if (first.size() != second.size()) {
        return false;
    }
    // Only first's end is tested: the sizes are equal here, so second cannot run out earlier.
    for (auto one = first.begin(), two = second.begin(); one != first.end(); ++one, ++two) {
        if (one->first != two->first || !sameBytes(one->second, two->second)) {
            return false;
        }
    }
    return true;
}

std::vector<Problem> checkSelfContained(const ApplicationFiles& files) {
    const Application& app = files.app;
    // The root is resolved as well, because outside compares real paths: with a bundle under
    // macOS's /tmp, a link to /private/tmp, an unresolved root would put its own files outside.
    const fs::path root = app.bundleRoot.empty() ? fs::path() : realPath(app.bundleRoot);
    if (root.empty()) {
        return {};
    }
    std::vector<Problem> problems;
    // Judges the target, not the name: a link in the bundle to a file elsewhere is outside. A path
    // that names nothing is not outside, so it gives no error here.
    const auto outside = [&](const std::string& path) {
        const fs::path real = realPath(path);
        return !real.empty() && !fileTree::isWithin(real, root);
    };
    // What the configuration names: its own entries, and each module found below one.
    const auto entry = [&](const std::string& what, const std::string& path,
                           const cfg::PropertyId& property, std::optional<std::size_t> value) {
        if (!outside(path)) {
            return;
        }
        // When the real path differs from the configured one, as for a link, the message names
        // both, so that the user sees where the file really is.
        const std::string real = realPath(path).string();
        problems.push_back(error(what + " " + quoted(app.shown(path)) +
                                     (real == fs::path(path).lexically_normal().string()
                                          ? " lies outside the bundle"
                                          : " is " + quoted(real) + ", outside the bundle") +
                                     elsewhere + " (copy it into the bundle)",
                                 property, value));
    };
    // With neither a main module nor a main class the start is by jar, where the JVM ignores the
    // configured class path; only the main jar is checked then.
    const bool jarStart = app.mainModule.empty() && app.mainClass.empty();
    if (jarStart && !app.mainJar.empty()) {
        entry("main jar", app.mainJar, PropertyName::mainjar, std::nullopt);
    } else if (!jarStart) {
        for (const PathEntry& path : app.classPath) {
            for (const std::string& element : expandWildcard(path.path)) {
                entry("class path entry", element, PropertyName::classpath, path.value);
            }
        }
    }
    const auto linked = [&](const std::string& path) {
        return std::find(app.linkedModuleFiles.begin(), app.linkedModuleFiles.end(), path) !=
               app.linkedModuleFiles.end();
    };
    for (const PathEntry& path : app.modulePath) {
        if (!linked(path.path)) {
            entry("module path entry", path.path, PropertyName::modulepath, path.value);
        }
    }
    for (const ModuleFile& module : files.modules) {
        const std::string& element = app.modulePath[module.element].path;
        // A module is reported by itself only when its element lies inside, such as a link to an
        // outside jar in a bundled module directory. For an outside element the loop above has
        // already given the error.
        if (!linked(element) && module.files.path != element && !outside(element)) {
            entry("module " + module.name + " at", module.files.path, PropertyName::modulepath,
                  app.modulePath[module.element].value);
        }
    }

    // What manifests name: outside the bundle, only a copy on its class path stands for it
    // where the outside file is missing.
    std::vector<const ClassContainer*> inside;
    for (const ClassContainer& container : files.classPath) {
        if (!outside(container.path)) {
            inside.push_back(&container);
        }
    }
    std::map<std::string, const ClassContainer*> byPath;
    // emplace keeps the first container of a path that occurs twice.
    for (const ClassContainer& container : files.classPath) {
        byPath.emplace(container.path, &container);
    }
    // The configuration value that the walk came from to container: the line it is on.
    const auto valueOf = [&](const ClassContainer& container) -> std::optional<std::size_t> {
        const ClassContainer* start = &container;
        // Climbs from a container to the one whose manifest named it, until one that no manifest
        // named: for a.jar naming b.jar naming c.jar, c.jar leads to a.jar. The step limit ends
        // the climb when manifests name each other in a circle.
        for (std::size_t steps = 0; !start->namedBy.empty() && steps != byPath.size(); ++steps) {
            const auto named = byPath.find(start->namedBy);
            if (named == byPath.end()) {
                return std::nullopt;
            }
            start = named->second;
        }
        for (const PathEntry& path : app.classPath) {
            if (path.path == start->path) {
                return path.value;
            }
        }
        return std::nullopt;
    };
    for (const ClassContainer& container : files.classPath) {
        // Containers without namedBy come from the configuration and were checked above.
        if (container.namedBy.empty() || !outside(container.path)) {
            continue;
        }
        // A missing file may be among inside, since outside is false for it, but sameContent then
        // fails, so it does not pass for a copy.
        const bool copied =
            std::any_of(inside.begin(), inside.end(), [&](const ClassContainer* copy) {
                return copy->directory == container.directory &&
                       sameContent(container.path, copy->path);
            });
        if (!copied) {
            problems.push_back(error(
                quoted(app.shown(container.namedBy)) + " names " + quoted(container.entry) +
                    (container.entry == container.path ? std::string()
                                                       : " (" + quoted(container.path) + ")") +
                    " in its manifest's Class-Path, outside the bundle, and the class path "
                    "holds no copy of it" +
                    elsewhere,
                jarStart ? PropertyName::mainjar : PropertyName::classpath,
                jarStart ? std::nullopt : valueOf(container)));
        }
    }
    return problems;
}

} // namespace tool::checks
