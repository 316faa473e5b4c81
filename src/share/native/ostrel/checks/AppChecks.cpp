/*
 * Finds out, before a start, why a bundle's configuration, class path, module path or runtime
 * would make the JVM stop or miss classes. Application::of() takes the start settings from an
 * expanded configuration, and ApplicationFiles::read() keeps a copy of them beside what it finds
 * on disk; checkClasses(), mainClassOf() and analysedFiles() then work from that snapshot. So
 * useRuntime() has to be called before read(), since the release it sets steers the class path
 * walk and the module search. checkRuntime() looks at the runtime's directory itself, and
 * checkValues() needs nothing but the configuration as it was loaded.
 */
#include "checks/AppChecks.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <sstream>

#include "CfgFile.h"
#include "checks/MainClassSuggestion.h"
#include "checks/ManifestClassPath.h"
#include "cli/FileText.h"
#include "cli/NameSuggestion.h"
#include "cli/Quoted.h"
#include "formats/Jimage.h"
#include "runtime/JavaRuntime.h"

namespace fs = std::filesystem;

namespace tool::checks {

namespace {

// Empty parts are dropped, so "a.jar::b.jar" gives two parts and "" none; callers may therefore
// read a part's first character without a test.
std::vector<std::string> splitAt(const std::string& text, char separator) {
    std::vector<std::string> parts;
    std::string part;
    // The separator added at the end flushes the last part, which would otherwise be lost.
    for (const char c : text + separator) {
        if (c == separator) {
            if (!part.empty()) {
                parts.push_back(part);
            }
            part.clear();
        } else {
            part += c;
        }
    }
    return parts;
}

/// A small text file of the bundle, or "" when it is missing or not a regular file: a FIFO in
/// its place would wait for a writer for ever, a device might never end.
std::string readText(const std::string& path) {
    try {
        // A failed read and an empty file look the same to callers: both give "", from which
        // modulesOfRelease() takes no modules and checkJvmLibrary() no JVM name.
        return fileText::read(path, 1024 * 1024);
    } catch (const std::exception&) {
        return "";
    }
}

/// The MODULES line of a release file.
std::vector<std::string> modulesOfRelease(const std::string& text) {
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        // A line shorter than eight characters simply compares unequal. The first MODULES line
        // decides; later ones are not looked at.
        if (line.compare(0, 8, "MODULES=") != 0) {
            continue;
        }
        std::string value = line.substr(8);
        // The end is stripped before the front, so that MODULES="java.base java.sql" with a
        // carriage return after it becomes the two bare names. A value of a lone quote is empty
        // after this loop, which is why the front is tested again below.
        while (!value.empty() && (value.back() == '\r' || value.back() == '"')) {
            value.pop_back();
        }
        if (!value.empty() && value.front() == '"') {
            value.erase(0, 1);
        }
        return splitAt(value, ' ');
    }
    return {};
}

// The overload with an error code does not throw: a path that cannot be examined, for instance
// below a directory without search permission, counts as not there.
bool exists(const std::string& path) {
    std::error_code error;
    return fs::exists(path, error);
}

/// The directory of a class path wildcard, "dir/*" or "*"; any other element itself.
std::string wildcardDirectory(const std::string& element) {
    if (element == "*") {
        return ".";
    }
    if (element.size() > 2 && element.compare(element.size() - 2, 2, "/*") == 0) {
        return element.substr(0, element.size() - 2) + "/";
    }
    return element;
}

/// Whether text could be a class name at all: a name with a space or a control byte is
/// reported where the configuration is read, and never loads.
bool isPlainName(const std::string& text) {
    for (const char c : text) {
        // Without the cast, the bytes of a non-ASCII letter in UTF-8 would be negative where char
        // is signed, would compare below the space, and a valid class name would be taken for a
        // broken one.
        if (static_cast<unsigned char>(c) <= ' ' || c == 0x7F) {
            return false;
        }
    }
    return !text.empty();
}

/// "; did you mean a.B, a.C or a.D?" for the classes with a main method that name probably
/// means; "" when none is near.
std::string didYouMean(const std::string& name,
                       const std::vector<const ClassContainer*>& containers, int release) {
    const std::vector<std::string> near = nearMainClasses(name, containers, release);
    std::string text;
    for (std::size_t i = 0; i != near.size(); ++i) {
        // Three names come out as "a.B, a.C or a.D", two as "a.B or a.C": the last one gets " or "
        // and those between get a comma.
        text += (i == 0 ? "" : i + 1 == near.size() ? " or " : ", ") + near[i];
    }
    return text.empty() ? std::string() : "; did you mean " + text + "?";
}

// An exact match in one container is enough; which container it was is not told, since callers
// want to know just whether the class can be found.
bool holds(const std::vector<const ClassContainer*>& containers, const std::string& name) {
    for (const ClassContainer* container : containers) {
        if (container->classes.count(name)) {
            return true;
        }
    }
    return false;
}

// The pointers lead into the given vector and are valid as long as it is neither changed nor
// destroyed. Pointers let checkMainModule() pass the one container of a module to the same
// functions that take a whole class path.
std::vector<const ClassContainer*> pointersTo(const std::vector<ClassContainer>& containers) {
    std::vector<const ClassContainer*> pointers;
    for (const ClassContainer& container : containers) {
        pointers.push_back(&container);
    }
    return pointers;
}

// For problems that belong to a property of the configuration; value is the index among that
// property's values, left out when the fault is not in one of them.
Problem error(std::string message, const cfg::PropertyId& property,
              std::optional<std::size_t> value = std::nullopt) {
    return {Level::Error, std::move(message), property, value};
}

// The first module of that name wins. The pointer leads into modules, so it must not outlive them;
// nullptr means that no module file has the name.
const ModuleFile* findModule(const std::vector<ModuleFile>& modules, const std::string& name) {
    for (const ModuleFile& module : modules) {
        if (module.name == name) {
            return &module;
        }
    }
    return nullptr;
}

// Reports at most one problem, because each step needs what the one before it found: a usable
// name, then its module file, then a main class, then that class among the module's classes.
void checkMainModule(const ApplicationFiles& files, std::vector<Problem>& problems) {
    const Application& app = files.app;
    const std::string::size_type slash = app.mainModule.find('/');
    const std::string name = app.mainModule.substr(0, slash);
    // "my.app/a.Main" gives the module my.app and the class a.Main; without a slash the whole text
    // is the module's name and given stays empty.
    const std::string given = slash == std::string::npos ? std::string()
                                                         : app.mainModule.substr(slash + 1);
    if (!isPlainName(name)) {
        return;
    }
    const ModuleFile* module = findModule(files.modules, name);
    if (!module) {
        // This test comes after the search of the module path, so a module file there is checked
        // even when the runtime lists a module of the same name.
        if (std::find(app.runtimeModules.begin(), app.runtimeModules.end(), name) !=
            app.runtimeModules.end()) {
            return; // linked into the runtime's image, which only the runtime reads
        }
        std::vector<std::string> known;
        for (const ModuleFile& m : files.modules) {
            known.push_back(m.name);
        }
        const std::vector<std::string> near = nearNames(name, known, 1);
        problems.push_back(error("main module " + tool::quoted(name) + " is " +
                                     (files.modules.empty() ? "not on the module path, which "
                                                              "holds no module"
                                                            : "not on the module path") +
                                     (app.runtimeHome.empty() ? "" : " nor in the runtime") +
                                     (near.empty() ? "" : "; did you mean " + near[0] + "?"),
                                 PropertyName::mainmodule));
        return;
    }
    // A class given after the slash goes before the one that the module names itself; "my.app/"
    // with nothing after the slash falls back to the module's own.
    std::string mainClass = given.empty() ? module->mainClass : given;
    if (mainClass.empty()) {
        problems.push_back(error(
            module->automatic
                ? "main module " + tool::quoted(name) +
                      " is an automatic module (a jar without module-info.class), which names "
                      "no main class: give " +
                      name + "/CLASS"
                : "main module " + tool::quoted(name) +
                      " names no main class (its module-info.class has no ModuleMainClass): "
                      "give " +
                      name + "/CLASS",
            PropertyName::mainmodule));
        return;
    }
    // A name that is not plain ends the check without a problem here, as for the module's name
    // above.
    if (!isPlainName(mainClass) || module->files.classes.count(mainClass)) {
        return;
    }
    problems.push_back(error("main class " + tool::quoted(mainClass) + " is not in module " + name +
                                 didYouMean(mainClass, {&module->files}, app.runtimeRelease),
                             PropertyName::mainmodule));
}

/// The paths of the class path that name nothing, as the likely holders of a class that is
/// not found: "class path entry \"a.jar\" and \"lib/b.jar\" (named by the Class-Path of
/// \"a.jar\")", with whether there is more than one; "" when every path names a file.
std::pair<std::string, bool> missingHolders(const ApplicationFiles& files) {
    // files.missing holds two sorts of paths: those of the configuration, with an empty namedBy,
    // and those that a jar's manifest named, which are shown with that jar so that the user knows
    // where to look.
    const Application& app = files.app;
    std::vector<std::string> names;
    for (const ApplicationFiles::Missing& missing : files.missing) {
        names.push_back(missing.namedBy.empty()
                            ? "class path entry " + tool::quoted(app.shown(missing.path))
                            : tool::quoted(app.shown(missing.path)) +
                                  " (named by the Class-Path of " +
                                  tool::quoted(app.shown(missing.namedBy)) + ")");
    }
    // Three names at most, to keep the message on one readable line.
    const std::size_t shown = std::min<std::size_t>(names.size(), 3);
    std::string text;
    for (std::size_t i = 0; i != shown; ++i) {
        // " and " goes before the last name only when none is left out, because the count added
        // below brings its own. Two paths give "a and b"; five give "a, b, c and 2 more".
        text += (i == 0 ? "" : i + 1 == shown && shown == names.size() ? " and " : ", ") + names[i];
    }
    if (shown < names.size()) {
        text += " and " + std::to_string(names.size() - shown) + " more";
    }
    // The flag counts all missing paths, not just those shown, and lets causeOfMissing() choose
    // between "does not exist" and "do not exist".
    return {text, names.size() > 1};
}

/// The first jar of the class path that could not be read, as missingHolders names a path,
/// with "cannot be read as a jar (why)"; both "" when every jar was read.
std::pair<std::string, std::string> unreadableHolder(const ApplicationFiles& files) {
    // One jar is enough here, as a hint at the cause; checkClasses() reports the unreadable jars
    // one by one.
    const Application& app = files.app;
    for (const ClassContainer& container : files.classPath) {
        if (container.error.empty()) {
            continue;
        }
        const std::string name = container.namedBy.empty()
                                     ? "class path entry " + tool::quoted(app.shown(container.path))
                                     : tool::quoted(app.shown(container.path)) +
                                           " (named by the Class-Path of " +
                                           tool::quoted(app.shown(container.namedBy)) + ")";
        return {name, "cannot be read as a jar (" + container.error + ")"};
    }
    return {};
}

/// ": class path entry \"a.jar\", which does not exist, probably held it", or with near
/// names "; did you mean a.B, or was it in class path entry \"a.jar\", which does not exist?";
/// without such paths the same of a jar that cannot be read ("which cannot be read as a jar
/// (why)"); only near's text when every path of the class path names a file that was read.
std::string causeOfMissing(const ApplicationFiles& files, const std::string& near) {
    std::pair<std::string, bool> holders = missingHolders(files);
    std::string exist = holders.second ? "do not exist" : "does not exist";
    // Paths that do not exist are blamed first; a jar that cannot be read is considered only when
    // none is missing, and its reason then takes the place of "does not exist".
    if (holders.first.empty()) {
        const std::pair<std::string, std::string> unreadable = unreadableHolder(files);
        holders.first = unreadable.first;
        exist = unreadable.second;
    }
    if (holders.first.empty()) {
        return near;
    }
    if (near.empty()) {
        return ": " + holders.first + ", which " + exist + ", probably held it";
    }
    // near comes from didYouMean() and ends in "?", which is cut off here so that the question can
    // go on: "; did you mean a.B?" becomes "; did you mean a.B, or was it in ...?". Other callers
    // have to keep to that ending.
    return near.substr(0, near.size() - 1) + ", or was it in " + holders.first + ", which " +
           exist + "?";
}

// Goes from the broadest cause to the narrowest and stops at the first that holds: no class path,
// a class path of which nothing exists, then a class that is not in what was found. Otherwise a
// missing class path would be reported as a missing class.
void checkMainClass(const ApplicationFiles& files, std::vector<Problem>& problems) {
    const Application& app = files.app;
    if (!isPlainName(app.mainClass)) {
        return;
    }
    if (!app.hasClassPath) {
        problems.push_back(error("main class " + tool::quoted(app.mainClass) +
                                     " is not on the class path: [Application] has no "
                                     "app.classpath, so the JVM looks in the working directory, "
                                     "which is / when macOS opens the bundle",
                                 PropertyName::mainclass));
        return;
    }
    // Both sides count entries of the configuration: read() counts a wildcard once, however many
    // jars it stands for. The test for an empty class path keeps 0 == 0 from being reported as
    // entries that do not exist.
    if (!app.classPath.empty() && files.missingClassPathEntries == app.classPath.size()) {
        problems.push_back(
            error(app.classPath.size() == 1
                      ? "the class path's one entry does not exist: the JVM finds none of the "
                        "application's classes"
                      : "none of the class path's " + std::to_string(app.classPath.size()) +
                            " entries exists: the JVM finds none of the application's classes",
                  PropertyName::classpath));
        return;
    }
    const std::vector<const ClassContainer*> classPath = pointersTo(files.classPath);
    if (!holds(classPath, app.mainClass)) {
        problems.push_back(error(
            "main class " + tool::quoted(app.mainClass) + " is not on the class path" +
                causeOfMissing(files, didYouMean(app.mainClass, classPath, app.runtimeRelease)),
            PropertyName::mainclass));
    }
}

void checkMainJar(const ApplicationFiles& files, std::vector<Problem>& problems) {
    const Application& app = files.app;
    if (files.classPath.empty()) {
        return; // a main jar that is not there is reported where the paths are
    }
    // When only a main jar is configured, read() starts the walk from that jar alone, so the first
    // container is the main jar and the others come from Class-Path references. This check and the
    // exception for the first container in checkClasses() depend on that order.
    const ClassContainer& jar = files.classPath.front();
    const std::string shown = tool::quoted(app.shown(app.mainJar));
    if (jar.directory) {
        return;
    }
    if (!jar.error.empty()) {
        problems.push_back(error("main jar " + shown + " cannot be read as a jar (" + jar.error +
                                     "): the JVM stops with \"Invalid or corrupt jarfile\"",
                                 PropertyName::mainjar));
        return;
    }
    const std::string mainClass = jar.manifest.mainClass();
    if (mainClass.empty()) {
        problems.push_back(error("main jar " + shown +
                                     " names no Main-Class in its manifest: the JVM stops with "
                                     "\"no main manifest attribute\"",
                                 PropertyName::mainjar));
        return;
    }
    // The whole walk is searched and not just the main jar, because a main class in a jar that the
    // manifest's Class-Path names is found by the JVM too.
    const std::vector<const ClassContainer*> classPath = pointersTo(files.classPath);
    if (!holds(classPath, mainClass)) {
        problems.push_back(
            error("main class " + tool::quoted(mainClass) + " that the manifest of " + shown +
                      " names is in neither the jar nor its Class-Path" +
                      causeOfMissing(files, didYouMean(mainClass, classPath, app.runtimeRelease)),
                  PropertyName::mainjar));
    }
}

// Compares the newest class file of a container with the runtime. For example, class file version
// 65 belongs to release 21: on a runtime of release 17 that is an error, on 21 or later nothing is
// reported.
void checkVersion(const Application& app, const ClassContainer& container,
                  const std::optional<cfg::PropertyId>& property, std::optional<std::size_t> value,
                  std::vector<Problem>& problems) {
    // With an unknown runtime release, or a container for which no class version was recorded,
    // there is nothing to compare.
    if (app.runtimeRelease <= 0 || container.highestMajor == 0) {
        return;
    }
    const int needed = classFile::releaseOf(container.highestMajor);
    if (needed <= app.runtimeRelease) {
        return;
    }
    const std::string runtime = std::to_string(app.runtimeRelease);
    problems.push_back(
        {Level::Error,
         app.shown(container.path) + " holds classes for release " + std::to_string(needed) +
             " (class file version " + std::to_string(container.highestMajor) + ", " +
             container.highestClass + " among them), and the runtime is release " + runtime +
             ": compile them for release " + runtime + " (javac --release " + runtime +
             ") or take a runtime of release " + std::to_string(needed) + " or later",
         property, value});
}

/// The index of the configuration value that a path of the class path came from, when it is
/// one of its own entries.
std::optional<std::size_t> valueOf(const std::vector<PathEntry>& entries, const std::string& path) {
    for (const PathEntry& entry : entries) {
        if (entry.path == path) {
            return entry.value;
        }
    }
    return std::nullopt;
}

} // namespace

Application Application::of(const CfgFile& expanded, const std::string& runtimeHome) {
    Application app;
    const CfgFile::PropertyMap& properties = expanded.getProperties(SectionName::Application);
    // A property that is not set gives "", which the checks take for "not configured".
    const auto last = [&](const cfg::PropertyId& property) {
        const auto found = properties.find(property);
        return found == properties.end() ? std::string() : CfgFile::asString(*found);
    };
    // Keeps with each path the index of the value it came from, so that a problem can point at the
    // right line: the values "a.jar:b.jar" and "c.jar" give a.jar and b.jar with index 0 and c.jar
    // with index 1. The result says whether the property is there at all, even if it holds no
    // path.
    const auto entries = [&](const cfg::PropertyId& property, std::vector<PathEntry>& out) {
        const auto found = properties.find(property);
        if (found == properties.end()) {
            return false;
        }
        for (std::size_t i = 0; i != found->second.size(); ++i) {
            for (const std::string& path : splitAt(found->second[i], ':')) {
                out.push_back({path, i});
            }
        }
        return true;
    };
    // Kept apart from an empty list: checkMainClass() words a class path that is not configured
    // differently from one that holds nothing.
    app.hasClassPath = entries(PropertyName::classpath, app.classPath);
    entries(PropertyName::modulepath, app.modulePath);
    app.mainClass = last(PropertyName::mainclass);
    app.mainJar = last(PropertyName::mainjar);
    app.mainModule = last(PropertyName::mainmodule);
    app.useRuntime(runtimeHome);
    return app;
}

// Sets everything known of the runtime afresh, so a second call leaves nothing of the former one;
// an empty home means release 0 and no modules, which switches the checks that need them off. An
// ApplicationFiles read earlier has its own copy and does not see the change.
void Application::useRuntime(const std::string& home) {
    runtimeHome = home;
    runtimeRelease = 0;
    runtimeModules.clear();
    if (!home.empty()) {
        const std::string release = readText(home + "/release");
        runtimeRelease = featureRelease(release);
        runtimeModules = modulesOfRelease(release);
    }
}

std::string Application::shown(const std::string& path) const {
    if (shownBelow.empty()) {
        return path;
    }
    // Shortens paths for messages: with shownBelow "/tmp/out/My.app", the path
    // "/tmp/out/My.app/Contents/app/a.jar" is shown as "My.app/Contents/app/a.jar". Both are
    // normalised as text, without touching the disk, so "." and ".." in them do not hinder the
    // match.
    const std::string below = fs::path(shownBelow).lexically_normal().string();
    const std::string normal = fs::path(path).lexically_normal().string();
    // The slash after the prefix keeps a neighbour such as "/tmp/out/My.app2/a.jar" from matching.
    // The test of the length comes first, since it makes the index below valid.
    if (normal.size() > below.size() && normal.compare(0, below.size(), below) == 0 &&
        normal[below.size()] == '/') {
        return fs::path(below).filename().string() + normal.substr(below.size());
    }
    return path;
}

ApplicationFiles ApplicationFiles::read(const Application& app) {
    namespace walk = manifestClassPath;
    ApplicationFiles files;
    files.app = app;
    std::vector<walk::Located> starts;
    // Sorts a path into the starts of the walk or the missing ones; the empty first field marks it
    // as coming from the configuration and not from a manifest.
    const auto start = [&](const std::string& path, const std::string& value) {
        if (std::optional<walk::Located> located = walk::classPathEntry(path)) {
            starts.push_back(*located);
        } else {
            files.missing.push_back({"", value, path});
        }
    };
    // The same order of precedence as in checkClasses(): a main module or main class uses the
    // configured class path, and the main jar counts only when neither is set.
    if (!app.mainModule.empty() || !app.mainClass.empty()) {
        for (const PathEntry& entry : app.classPath) {
            const std::vector<std::string> paths = expandWildcard(entry.path);
            for (const std::string& path : paths) {
                start(path, entry.path);
            }
            // A wildcard names its directory, which is there though it may hold no jar.
            if (!exists(wildcardDirectory(entry.path))) {
                // Once for an entry and not for each path it expands to, since checkMainClass()
                // compares this with the number of entries.
                ++files.missingClassPathEntries;
            }
        }
    } else if (!app.mainJar.empty()) {
        // -jar: the JVM ignores -classpath and takes the jar and its manifest's Class-Path.
        start(app.mainJar, app.mainJar);
    }
    // Follows the Class-Path of the manifests from the starting points on. The callback finds the
    // file for each reference and, on the way, notes those that lead nowhere.
    walk::Walk reached =
        walk::walk(starts, app.runtimeRelease, [&](const walk::Reference& reference) {
            std::optional<walk::Located> to = walk::onDisk(reference);
            // A reference counts as missing only when it names a jar or directory and nothing at
            // all is at its path. Something that is there but that onDisk() does not accept would
            // be wrongly described as not existing.
            if (!to &&
                (reference.resolved.kind == walk::Resolved::Kind::Jar ||
                 reference.resolved.kind == walk::Resolved::Kind::Directory) &&
                !exists(reference.resolved.path)) {
                files.missing.push_back(
                    {reference.from->file, reference.entry, reference.resolved.path});
            }
            return to;
        });
    files.classPath = std::move(reached.containers);
    files.walkStopped = reached.stopped;
    std::vector<std::string> elements;
    for (const PathEntry& entry : app.modulePath) {
        // Added in the order of app.modulePath and without leaving one out, because checkClasses()
        // uses a module's element as an index into that vector.
        elements.push_back(entry.path);
    }
    files.modules = modulesOn(elements, app.runtimeRelease);
    return files;
}

std::vector<Problem> checkClasses(const ApplicationFiles& files) {
    std::vector<Problem> problems;
    const Application& app = files.app;
    // One way of starting is checked, by the same precedence as in read(): the module, then the
    // class, then the jar.
    if (!app.mainModule.empty()) {
        checkMainModule(files, problems);
    } else if (!app.mainClass.empty()) {
        checkMainClass(files, problems);
    } else if (!app.mainJar.empty()) {
        checkMainJar(files, problems);
    }
    // When the application starts from its main jar, app.classpath plays no part, so the problems
    // below name the main jar's property and carry no value index.
    const bool jarStart = app.mainModule.empty() && app.mainClass.empty();
    for (const ClassContainer& container : files.classPath) {
        const std::optional<std::size_t> value = valueOf(app.classPath, container.path);
        const cfg::PropertyId property = jarStart ? PropertyName::mainjar : PropertyName::classpath;
        // The main jar is left out because checkMainJar() has already reported it as an error; for
        // other jars this is a warning, as the JVM goes on without them. The address is compared,
        // so just the first container is meant.
        if (!container.error.empty() && !(jarStart && &container == &files.classPath.front())) {
            problems.push_back({Level::Warning,
                                "class path entry " + tool::quoted(app.shown(container.path)) +
                                    " cannot be read as a jar (" + container.error +
                                    "): the JVM passes over it",
                                property, jarStart ? std::nullopt : value});
        }
        if (!container.passedOver.empty()) {
            problems.push_back({Level::Warning,
                                tool::quoted(app.shown(container.path)) + " names " +
                                    tool::quoted(container.passedOver) +
                                    " in its manifest's Class-Path, a URL of a scheme the runtime "
                                    "does not know: the JVM passes over the whole jar",
                                property, jarStart ? std::nullopt : value});
        }
        checkVersion(app, container, property, jarStart ? std::nullopt : value, problems);
    }
    if (!files.walkStopped.empty()) {
        problems.push_back({Level::Error,
                            files.walkStopped + ": ostrel follows no more of it, and the JVM "
                                                "would search them all for every class it loads",
                            jarStart ? PropertyName::mainjar : PropertyName::classpath,
                            std::nullopt});
    }
    for (const ModuleFile& module : files.modules) {
        checkVersion(app, module.files, PropertyName::modulepath,
                     app.modulePath.empty()
                         ? std::nullopt
                         : std::optional<std::size_t>(app.modulePath[module.element].value),
                     problems);
    }
    return problems;
}

namespace {

/// The image of the runtime's classes, lib/modules: there, whole, with java.base, and as its
/// release file describes it.
std::vector<Problem> checkImage(const Application& app) {
    // Stops at the first fault, since each step relies on the one before: the file is there, is a
    // regular file, can be read, and holds java.base. Only then is it compared with the release
    // file.
    const std::string shownHome = app.shown(app.runtimeHome);
    const std::string path = app.runtimeHome + "/lib/modules";
    const std::string remedy = ": link the runtime again (jlink) or copy it whole";
    // Hides the function of the same name above: a fault of the runtime belongs to no property of
    // the configuration.
    const auto error = [](std::string message) {
        return Problem{Level::Error, std::move(message), std::nullopt, std::nullopt};
    };
    std::error_code ignored;
    // Follows symbolic links, so a link to a regular file passes. Looking at the type first keeps
    // a FIFO or device from being opened below.
    const fs::file_status status = fs::status(path, ignored);
    if (!fs::exists(status)) {
        return {error("the runtime " + shownHome +
                      " has no lib/modules, the image of its classes: the JVM stops with "
                      "\"Failed setting boot class path\"" +
                      remedy)};
    }
    if (!fs::is_regular_file(status)) {
        return {error("the runtime " + shownHome +
                      " has a lib/modules that is no regular file: the JVM cannot read its "
                      "classes from it" +
                      remedy)};
    }
    const Jimage image = Jimage::read(path);
    if (!image.fault.empty()) {
        return {error("the runtime " + shownHome +
                      " has a lib/modules that the JVM cannot read: " + image.fault +
                      "; the JVM stops with \"Error occurred during initialization of VM\"" +
                      remedy)};
    }
    // Nothing is claimed about an image whose contents could not be told.
    if (!image.known) {
        return {};
    }
    if (std::find(image.modules.begin(), image.modules.end(), "java.base") == image.modules.end()) {
        return {error("the runtime " + shownHome +
                      "'s lib/modules holds no java.base: the JVM stops with "
                      "\"java/lang/NoClassDefFoundError: java/lang/Object\"" +
                      remedy)};
    }
    if (app.runtimeModules.empty()) {
        return {}; // no release file, or one without MODULES: nothing to agree with
    }
    // A sorted copy, because std::set_difference needs both ranges in order. The image's modules
    // are used as they come, so Jimage::read() has to deliver them sorted.
    std::vector<std::string> listed = app.runtimeModules;
    std::sort(listed.begin(), listed.end());
    std::vector<std::string> lacking;
    std::vector<std::string> unlisted;
    // Taken in both directions: with java.base and java.sql listed and java.base and java.xml in
    // the image, java.sql is lacking and java.xml unlisted.
    std::set_difference(listed.begin(), listed.end(), image.modules.begin(), image.modules.end(),
                        std::back_inserter(lacking));
    std::set_difference(image.modules.begin(), image.modules.end(), listed.begin(), listed.end(),
                        std::back_inserter(unlisted));
    if (lacking.empty() && unlisted.empty()) {
        return {};
    }
    // Names five modules at most: seven give five names and " and 2 more".
    const auto names = [](const std::vector<std::string>& modules) {
        std::string text;
        for (std::size_t i = 0; i != modules.size() && i != 5; ++i) {
            text += (i == 0 ? "" : ", ") + modules[i];
        }
        return modules.size() > 5 ? text + " and " + std::to_string(modules.size() - 5) + " more"
                                  : text;
    };
    std::string differences;
    if (!lacking.empty()) {
        differences = "its MODULES names " + names(lacking) + ", which lib/modules lacks";
    }
    if (!unlisted.empty()) {
        differences += (differences.empty() ? "lib/modules holds " : "; lib/modules holds ") +
                       names(unlisted) + ", which MODULES does not name";
    }
    return {{Level::Warning,
             "the runtime " + shownHome + "'s release file does not describe its lib/modules (" +
                 differences + "): it belongs to another image" + remedy,
             std::nullopt, std::nullopt}};
}

/// The runtime's JVM library, which its launcher library loads first.
std::vector<Problem> checkJvmLibrary(const Application& app) {
    // Follows the way the launcher library finds its JVM: lib/jvm.cfg names the VM, and the VM's
    // name is the directory below lib that holds the library.
    const std::string& runtimeHome = app.runtimeHome;
    const std::string shownHome = app.shown(runtimeHome);
    const std::string cfgPath = runtimeHome + "/lib/jvm.cfg";
    std::error_code error;
    if (!fs::is_regular_file(cfgPath, error)) {
        return {{Level::Error,
                 "the runtime " + shownHome +
                     " has no lib/jvm.cfg: its launcher library stops with \"could not open "
                     "jvm.cfg\"",
                 std::nullopt, std::nullopt}};
    }
    // The first VM that the file names is the one started; an alias names another.
    std::string vm;
    std::istringstream lines(readText(cfgPath));
    std::map<std::string, std::string> aliases;
    std::string first;
    for (std::string line; std::getline(lines, line);) {
        // A line such as "-server KNOWN" leaves target empty; "-client ALIASED_TO -server" fills
        // all three words.
        std::istringstream words(line);
        std::string name;
        std::string flag;
        std::string target;
        words >> name >> flag >> target;
        // Passes over blank lines, comments and a lone "-", so that substr(1) below gives a name
        // that is not empty.
        if (name.size() < 2 || name[0] != '-') {
            continue;
        }
        if (first.empty()) {
            first = name.substr(1);
        }
        if (flag == "ALIASED_TO" && target.size() > 1) {
            aliases[name.substr(1)] = target.substr(1);
        }
    }
    // Looked up once the whole file is read, and one step deep: if the first line is "-client
    // ALIASED_TO -server", first is client and vm becomes server, so the library is expected in
    // lib/server.
    vm = aliases.count(first) ? aliases[first] : first;
    if (vm.empty()) {
        return {
            {Level::Error,
             "the runtime's " + cfgPath + " names no JVM: its launcher library cannot choose one",
             std::nullopt, std::nullopt}};
    }
    const std::string dir = runtimeHome + "/lib/" + vm;
    // Either file name will do, whatever system this runs on, so the runtime of a macOS bundle can
    // be checked on Linux as well.
    if (fs::exists(dir + "/libjvm.so", error) || fs::exists(dir + "/libjvm.dylib", error)) {
        return {};
    }
    return {{Level::Error,
             "the runtime " + shownHome + " has no JVM library (lib/" + vm +
                 "/libjvm.so or libjvm.dylib): its launcher library stops with \"missing `" + vm +
                 "' JVM\"",
             std::nullopt, std::nullopt}};
}

} // namespace

std::vector<Problem> checkRuntime(const Application& app) {
    if (app.runtimeHome.empty()) {
        return {};
    }
    // Both checks run even if the first finds a fault, so that one pass shows a broken JVM library
    // and a broken image together.
    std::vector<Problem> problems = checkJvmLibrary(app);
    const std::vector<Problem> image = checkImage(app);
    problems.insert(problems.end(), image.begin(), image.end());
    return problems;
}

// Looks for values that are probably not what was meant. Each problem carries its property, the
// value's index and the section, since the same property may stand in more than one section.
std::vector<Problem> checkValues(const CfgFile& loaded) {
    std::vector<Problem> problems;
    static const char* const macros[] = {"APPDIR", "BINDIR", "ROOTDIR"};
    for (const cfg::SectionId& section : cfg::sections()) {
        for (const auto& property : loaded.getProperties(section)) {
            for (std::size_t i = 0; i != property.second.size(); ++i) {
                const std::string& value = property.second[i];
                const std::string name = property.first.name();
                for (const char* macro : macros) {
                    const std::string exact = std::string("$") + macro;
                    std::string spelt;
                    for (const std::string& wrong :
                         {"${" + std::string(macro) + "}", "$(" + std::string(macro) + ")",
                          "%" + std::string(macro) + "%"}) {
                        // The first wrong spelling found is kept, so a value gets at most one
                        // warning for each macro, even if it writes the macro wrongly several
                        // times.
                        if (spelt.empty() && value.find(wrong) != std::string::npos) {
                            spelt = wrong;
                        }
                    }
                    // "$AppDir": the launcher's macros are case-sensitive.
                    for (std::string::size_type at = value.find('$');
                         spelt.empty() && at != std::string::npos; at = value.find('$', at + 1)) {
                        const std::string candidate = value.substr(at, exact.size());
                        std::string upper = candidate;
                        for (char& c : upper) {
                            // Only the ASCII letters are raised, by hand, so that the result does
                            // not depend on the locale.
                            c = (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
                        }
                        if (upper == exact && candidate != exact) {
                            spelt = candidate;
                        }
                    }
                    if (!spelt.empty()) {
                        problems.push_back(
                            {Level::Warning,
                             "the value of " + name + " writes " + exact + " as " +
                                 tool::quoted(spelt) + ": the launcher replaces only " + exact +
                                 ", spelt just so, and leaves " + tool::quoted(spelt) + " as it is",
                             property.first, i, section});
                    }
                }
                if (property.first != PropertyName::javaOptions) {
                    continue;
                }
                const std::vector<std::string> words = splitAt(value, ' ');
                // Warns only when there are several words and all begin with "-": "-Xmx1g -Xms1g"
                // is reported, while "-Dtitle=My App" is left alone, since its second word may
                // well belong to the value.
                bool options = words.size() > 1;
                for (const std::string& word : words) {
                    options = options && word[0] == '-';
                }
                if (!options) {
                    continue;
                }
                std::string meant;
                for (std::size_t w = 0; w != words.size(); ++w) {
                    // Spells out the lines to write instead: the example gives
                    // "java-options=-Xmx1g and java-options=-Xms1g".
                    meant += (w == 0                  ? ""
                              : w + 1 == words.size() ? " and "
                                                      : ", ") +
                             ("java-options=" + words[w]);
                }
                problems.push_back({Level::Warning,
                                    "java-options " + tool::quoted(value) +
                                        " is one JVM argument, which the JVM takes for one "
                                        "option; one option a line is probably meant: " +
                                        meant,
                                    property.first, i, section});
            }
        }
    }
    return problems;
}

// Chooses by the same precedence as checkClasses(), and returns "" when no main class is known;
// the name is not checked against the classes found.
std::string mainClassOf(const ApplicationFiles& files) {
    const Application& app = files.app;
    if (!app.mainModule.empty()) {
        const std::string::size_type slash = app.mainModule.find('/');
        if (slash != std::string::npos) {
            return app.mainModule.substr(slash + 1);
        }
        // Without a slash the whole value is the module's name, and the class is the one that its
        // module file names, if that file was found.
        const ModuleFile* module = findModule(files.modules, app.mainModule);
        return module ? module->mainClass : std::string();
    }
    if (!app.mainClass.empty()) {
        return app.mainClass;
    }
    // With neither module nor class set, the first container is the main jar. A directory has no
    // manifest to ask, and an empty list means that the jar is missing or that none is configured.
    if (!files.classPath.empty() && !files.classPath.front().directory) {
        return files.classPath.front().manifest.mainClass();
    }
    return std::string();
}

std::vector<std::string> analysedFiles(const ApplicationFiles& files) {
    std::vector<std::string> paths;
    std::set<std::string> seen;
    for (const ClassContainer& container : files.classPath) {
        // The set drops repeated paths while the vector keeps the order of the walk. Containers
        // that could not be read are left out, since nothing in them was analysed.
        if (container.error.empty() && seen.insert(container.path).second) {
            paths.push_back(container.path);
        }
    }
    return paths;
}

} // namespace tool::checks
