/*
 * Turns the scans of an application's class files into the JDK modules its runtime needs and,
 * separately, into the packages that neither side holds. decideModules passes one Decision through
 * a row of rules, each of which looks at one kind of evidence and offers modules with a reason.
 * The Decision keeps the closure of what it holds, so a later rule adds nothing an earlier one
 * brought in, and the order of the rules shapes the result. missingClasses shares no state with
 * it: it compares references with packages and groups them, and two functions turn the groups into
 * text.
 */
#include "checks/ModuleSet.h"

#include <algorithm>
#include <filesystem>

#include "formats/ClassFile.h"

namespace fs = std::filesystem;

namespace tool::checks {

namespace {

using classFile::binaryName;

std::string fileNameOf(const std::string& path) {
    fs::path p(path);
    // A directory given with a trailing slash has an empty filename, so "build/classes/" is first
    // cut to "build/classes" and gives "classes". The has_relative_path test ends the loop at a
    // bare root, whose parent is itself; the result is then "".
    while (p.has_relative_path() && p.filename().empty()) {
        p = p.parent_path();
    }
    return p.filename().string();
}

/// "com.example.Build (ant.jar)".
std::string where(const std::string& className, const ScannedFile& file) {
    return binaryName(className) + " (" + fileNameOf(file.scan.path) + ")";
}

// Changes ASCII letters only and ignores the C locale, so that a charset name gives the same key
// on every machine.
std::string lowerCase(std::string text) {
    for (char& c : text) {
        c = c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
    }
    return text;
}

bool startsWith(const std::string& text, const std::string& start) {
    return text.compare(0, start.size(), start) == 0;
}

/// The locales whose data java.base holds itself; every other one is jdk.localedata's.
const std::set<std::string> baseLocaleFields = {"ROOT", "ENGLISH", "US"};
/// Calls of java.util.Locale that make a locale from a name, which may be any.
const std::set<std::string> localeMakers = {"<init>", "forLanguageTag", "of",
                                            "lookup", "filter",         "getAvailableLocales"};

/// Service types that the service rule leaves to rules of their own: the application that
/// names them rarely needs every provider.
const std::set<std::string> servicesOfTheirOwn = {
    "java.security.Provider",     // many providers; TLS's elliptic curves have a rule
    "java.util.spi.ToolProvider", // the tools it names have a rule
};

/// Modules of the JDK that reach another one only through a service of java.base.
const struct {
    const char* module;
    const char* needs;
    // Ends the reason that addJdkNeeds writes after "is in the runtime, and", so it has to read as
    // a clause.
    const char* why;
} jdkNeeds[] = {
    {"jdk.compiler", "jdk.zipfs", "javac reads the jars of its class path as zip file systems"},
};

// Gathers the module set while the rules run. Two sets are kept apart: set.modules holds the
// modules named for jlink, linked also holds all that those require. Rules ask linked, so a module
// that comes along anyway is not named again.
class Decision {
public:
    Decision(const JdkModules& jdk, const std::set<std::string>& required) : jdk(jdk) {
        set.modules.insert("java.base");
        set.modules.insert(required.begin(), required.end());
        linked = jdk.closure(set.modules);
    }

    /// Adds module for why unless the set holds it; false when it did.
    bool add(const std::string& module, Why why, const std::string& reason) {
        // An empty name is what moduleOf gives for a class outside the JDK, so callers pass its
        // result on unchecked. A module that this JDK lacks is refused too and leaves no trace in
        // the set.
        if (module.empty() || linked.count(module) || !jdk.modules.count(module)) {
            return false;
        }
        set.modules.insert(module);
        set.added.push_back({module, why, reason});
        // Only the new module's closure is merged, which is enough because linked is already
        // closed over the earlier ones.
        const std::set<std::string> more = jdk.closure({module});
        linked.insert(more.begin(), more.end());
        return true;
    }

    // True also for a module that is present only because another one requires it.
    bool has(const std::string& module) const { return linked.count(module) != 0; }

    /// Adds the modules that the application's classes use, whatever the set requires.
    void addUsed(const std::map<std::string, std::string>& used) {
        // Unlike add, this tests set.modules and not linked: a used module is listed even when a
        // required one would bring it in. Modules given as required are already in the set and so
        // get no entry in added.
        for (const auto& module : used) {
            if (module.first != "java.base" && set.modules.insert(module.first).second) {
                set.added.push_back({module.first, Why::Used, module.second});
            }
        }
        // Has to follow the loop, since the rules that come next compare against the closure of
        // the used modules as well.
        linked = jdk.closure(set.modules);
    }

    // A reference, so the JdkModules must outlive the Decision.
    const JdkModules& jdk;
    ModuleSet set;

private:
    std::set<std::string> linked; ///< the set and what it requires
};

void addUsedModules(Decision& d, const std::vector<ScannedFile>& files,
                    const std::set<std::string>& appClasses) {
    std::map<std::string, std::string> used;
    for (const ScannedFile& file : files) {
        if (!file.referencesCount) {
            continue;
        }
        for (const auto& reference : file.scan.references) {
            // A class the application ships itself needs no module, even when the JDK has one of
            // the same name.
            if (appClasses.count(reference.first)) {
                continue;
            }
            const std::string module = d.jdk.moduleOf(reference.first);
            // The first use found in the order of the files supplies the reason; later ones of the
            // same module are dropped.
            if (!module.empty() && !used.count(module)) {
                used[module] =
                    where(reference.second, file) + " uses " + binaryName(reference.first);
            }
        }
    }
    // In name order, as jdeps lists them.
    d.addUsed(used);
}

// Works on texts that look like class names, and so runs for explicit modules too: their requires
// say nothing of classes loaded by name. The application's own classes are left out, as they need
// no module.
void addNamedClasses(Decision& d, const ScannedFile& file,
                     const std::set<std::string>& appClasses) {
    for (const auto& named : file.scan.namedClasses) {
        if (!appClasses.count(named.first)) {
            d.add(d.jdk.moduleOf(named.first), Why::Named,
                  where(named.second, file) + " names " + binaryName(named.first));
        }
    }
}

void addServices(Decision& d, const ScannedFile& file) {
    for (const auto& reference : file.scan.references) {
        const std::string service = binaryName(reference.first);
        if (servicesOfTheirOwn.count(service)) {
            continue;
        }
        // Each provider is offered, not just the first, because the scan shows only that the
        // service type is used and not which provider the code would pick.
        for (const std::string& provider : d.jdk.providersOf(service)) {
            d.add(provider, Why::Service,
                  where(reference.second, file) + " uses the service " + service + ", which " +
                      provider + " provides");
        }
    }
}

void addTools(Decision& d, const ScannedFile& file) {
    const auto toolProvider = file.scan.references.find("java/util/spi/ToolProvider");
    if (toolProvider == file.scan.references.end()) {
        return;
    }
    // Set by a match alone, even if add then finds the module present: the tool is known, and the
    // warning below would be noise. Texts of the whole jar or directory are looked at, not only
    // those of the class that uses ToolProvider.
    bool named = false;
    for (const auto& text : file.scan.strings) {
        const auto tool = d.jdk.tools.find(text.first);
        if (tool != d.jdk.tools.end()) {
            named = true;
            d.add(tool->second, Why::Service,
                  where(text.second, file) + " names the tool " + text.first +
                      " of java.util.spi.ToolProvider");
        }
    }
    if (!named) {
        std::string modules;
        // Builds the advice from the tools this JDK has; one it lacks is left out of the text.
        for (const char* tool : {"javac", "jar", "javadoc"}) {
            const auto found = d.jdk.tools.find(tool);
            if (found != d.jdk.tools.end()) {
                modules += (modules.empty() ? "" : ", ") + found->second + " for " + tool;
            }
        }
        d.set.warnings.push_back(where(toolProvider->second, file) +
                                 " runs tools of java.util.spi.ToolProvider that it does not "
                                 "name: give --add-modules with their modules (" +
                                 modules + ")");
    }
}

void addCharsets(Decision& d, const ScannedFile& file) {
    for (const auto& text : file.scan.strings) {
        // Charsets have aliases of digits alone ("037"), which any number would be.
        if (text.first.size() < 4 || std::none_of(text.first.begin(), text.first.end(), [](char c) {
                return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
            })) {
            continue;
        }
        // The keys are looked up in lower case, so "IBM037" is found as "ibm037". The whole text
        // must be the name; one inside a longer text does not match.
        const auto charset = d.jdk.charsets.find(lowerCase(text.first));
        if (charset != d.jdk.charsets.end()) {
            d.add(charset->second, Why::Named,
                  where(text.second, file) + " names the charset " + text.first);
        }
    }
}

void addLocaleData(Decision& d, const ScannedFile& file) {
    const std::string localeData = "jdk.localedata";
    const std::string owner = "java/util/Locale.";
    for (const auto& member : file.scan.members) {
        if (!startsWith(member.first, owner)) {
            continue;
        }
        const std::string name = member.first.substr(owner.size());
        // Tells constants from methods by the first letter alone: "java/util/Locale.GERMANY" gives
        // "GERMANY", a field that needs the data, while "US" is in baseLocaleFields and passes.
        // "forLanguageTag" and "<init>" do not start with a capital and are looked up in
        // localeMakers.
        const bool field = !name.empty() && name[0] >= 'A' && name[0] <= 'Z';
        if ((field && !baseLocaleFields.count(name)) || localeMakers.count(name)) {
            d.add(localeData, Why::Service,
                  where(member.second, file) +
                      (field ? " formats for Locale." + name
                             : " makes locales with Locale." + name) +
                      ", whose data java.base lacks");
            // One reason is enough, as each match would add the same module.
            return;
        }
    }
    // The builder is a class of its own, "Locale$Builder", which the "java/util/Locale." prefix
    // above does not match, so it is looked for among the references.
    const auto builder = file.scan.references.find("java/util/Locale$Builder");
    if (builder != file.scan.references.end()) {
        d.add(localeData, Why::Service,
              where(builder->second, file) +
                  " makes locales with Locale.Builder, whose data java.base lacks");
    }
}

/// TLS's key exchange needs elliptic curves, which releases before 22 keep in jdk.crypto.ec
/// (later ones in java.base, with an empty jdk.crypto.ec). A use of TLS's classes tells it
/// best; a text that names an https: URL tells it too, since any URL connection can open one.
void addTlsCurves(Decision& d, const std::vector<ScannedFile>& files) {
    const std::string curves = "jdk.crypto.ec";
    // An empty jdk.crypto.ec owns no package in the map, so the rule tells the two layouts apart
    // without asking for a release number.
    const bool hasPackages = std::any_of(d.jdk.packages.begin(), d.jdk.packages.end(),
                                         [&](const auto& p) { return p.second == curves; });
    if (!hasPackages || d.has(curves)) {
        return;
    }
    std::string reason;
    for (const ScannedFile& file : files) {
        for (const auto& reference : file.scan.references) {
            if (reason.empty() && (startsWith(reference.first, "javax/net/ssl/") ||
                                   startsWith(reference.first, "java/net/http/"))) {
                reason = where(reference.second, file) + " uses " + binaryName(reference.first);
            }
        }
    }
    // A second pass, not a second test in the first one: a use of a TLS class in the last file
    // must win over an https: text in the first.
    for (const ScannedFile& file : files) {
        const auto https = file.scan.strings.find("https:");
        if (reason.empty() && https != file.scan.strings.end()) {
            reason = where(https->second, file) + " names https: URLs";
        }
    }
    if (!reason.empty()) {
        d.add(curves, Why::Service, reason + ", and TLS needs the elliptic curves of " + curves);
    }
}

void addZipFileSystem(Decision& d, const ScannedFile& file) {
    for (const char* call : {"java/nio/file/FileSystems.newFileSystem"}) {
        const auto found = file.scan.members.find(call);
        if (found != file.scan.members.end()) {
            d.add("jdk.zipfs", Why::Service,
                  where(found->second, file) +
                      " opens file systems with FileSystems.newFileSystem, which jdk.zipfs "
                      "provides for zip files");
        }
    }
}

void addJdkNeeds(Decision& d) {
    // Repeats until a pass adds nothing, since a module added for one row may be, or require, the
    // module of another. It ends because add returns true only when linked grows. With
    // jdk.compiler present, the first pass adds jdk.zipfs and the second changes nothing.
    for (bool changed = true; changed;) {
        changed = false;
        for (const auto& need : jdkNeeds) {
            if (d.has(need.module)) {
                changed |= d.add(need.needs, Why::Service,
                                 std::string(need.module) + " is in the runtime, and " + need.why);
            }
        }
    }
}

/// "com.google.errorprone" for "com.google.errorprone.annotations": three names for a package
/// under a domain's name, two for the others ("javax.annotation", "junit.framework").
std::string groupOf(const std::string& package) {
    const std::string::size_type first = package.find('.');
    // A first name of at most three letters is taken for a domain. In
    // "com.google.errorprone.annotations" the first dot is at 3, so three names are kept and the
    // cut falls at the third dot, 21. In "javax.annotation.meta" it is at 5, so two are kept:
    // "javax.annotation".
    const std::size_t keep = first != std::string::npos && first <= 3 ? 3 : 2;
    std::string::size_type end = std::string::npos;
    for (std::size_t names = 0; names != keep; ++names) {
        end = package.find('.', end == std::string::npos ? 0 : end + 1);
        if (end == std::string::npos) {
            // Fewer dots than names to keep: the package is its own group, as "org.slf4j" is.
            return package;
        }
    }
    return package.substr(0, end);
}

/// groups with each one whose name lies under another's ("org.slf4j.spi" under "org.slf4j"):
/// one dependency, in the group of the shortest such name.
std::vector<MissingGroup> mergedGroups(std::vector<MissingGroup> groups) {
    std::vector<MissingGroup> merged;
    for (const MissingGroup& group : groups) {
        const MissingGroup* under = nullptr;
        for (const MissingGroup& other : groups) {
            // The added dot keeps "org.slf4jx" out of "org.slf4j" and a group from lying under
            // itself.
            if (startsWith(group.name, other.name + ".") &&
                (!under || other.name.size() < under->name.size())) {
                under = &other;
            }
        }
        if (!under) {
            merged.push_back(group);
        }
    }
    for (const MissingGroup& group : groups) {
        for (MissingGroup& into : merged) {
            if (startsWith(group.name, into.name + ".")) {
                into.packages.insert(into.packages.end(), group.packages.begin(),
                                     group.packages.end());
                for (const std::string& container : group.containers) {
                    if (std::find(into.containers.begin(), into.containers.end(), container) ==
                        into.containers.end()) {
                        into.containers.push_back(container);
                    }
                }
                // At most one merged group can match: if two names were both prefixes of this one,
                // the longer would lie under the shorter and would not have been kept.
                break;
            }
        }
    }
    return merged;
}

} // namespace

ModuleSet decideModules(const JdkModules& jdk, const std::vector<ScannedFile>& files,
                        const std::set<std::string>& requiredModules) {
    // Collected from all files before any rule runs, since a class in one jar may be used from
    // another that comes earlier.
    std::set<std::string> appClasses;
    for (const ScannedFile& file : files) {
        appClasses.insert(file.scan.classes.begin(), file.scan.classes.end());
    }
    Decision d(jdk, requiredModules);
    // Comes first so that modules used directly get the reason Used, and the rules below add only
    // what these do not bring in.
    addUsedModules(d, files, appClasses);
    for (const ScannedFile& file : files) {
        addNamedClasses(d, file, appClasses);
        addServices(d, file);
        addTools(d, file);
        addCharsets(d, file);
        addLocaleData(d, file);
        addZipFileSystem(d, file);
    }
    addTlsCurves(d, files);
    // Stays last of the rules: it asks which modules are in the set, including those that the
    // others added.
    addJdkNeeds(d);
    for (const ScannedFile& file : files) {
        if (!file.scan.unread.empty()) {
            d.set.warnings.push_back(
                std::to_string(file.scan.unread.size()) + " class files of " + file.scan.path +
                " cannot be read (" + binaryName(file.scan.unread.front()) +
                (file.scan.unread.size() > 1 ? " among them" : "") +
                "): the runtime gets none of the modules they may need; name them with "
                "--add-modules");
        }
    }
    return d.set;
}

std::vector<MissingGroup> missingClasses(const JdkModules& jdk,
                                         const std::set<std::string>& runtimeModules,
                                         const std::vector<ScannedFile>& files) {
    // Packages of modules that are only required count as held, since the runtime contains those
    // modules as well.
    const std::set<std::string> linked = jdk.closure(runtimeModules);
    std::set<std::string> packages;
    for (const auto& package : jdk.packages) {
        if (linked.count(package.second)) {
            packages.insert(package.first);
        }
    }
    return missingClasses(packages, files);
}

std::vector<MissingGroup> missingClasses(const std::set<std::string>& runtimePackages,
                                         const std::vector<ScannedFile>& files) {
    std::set<std::string> appClasses;
    for (const ScannedFile& file : files) {
        appClasses.insert(file.scan.classes.begin(), file.scan.classes.end());
    }
    std::vector<MissingGroup> groups;
    std::map<std::string, std::size_t> groupIndex;
    std::set<std::string> seen;
    for (const ScannedFile& file : files) {
        for (const auto& reference : file.scan.references) {
            const std::string::size_type slash = reference.first.rfind('/');
            // The runtime is compared by package, not by class: a reference into a package that it
            // holds is never reported. A class without a package has no slash and can be held only
            // by the application.
            if (appClasses.count(reference.first) ||
                (slash != std::string::npos &&
                 runtimePackages.count(reference.first.substr(0, slash)))) {
                continue;
            }
            const std::string package = slash == std::string::npos
                                            ? "(the unnamed package)"
                                            : binaryName(reference.first.substr(0, slash));
            // Only the first reference to a package is kept, so its example, the class that needs
            // it and the container belong together.
            if (!seen.insert(package).second) {
                continue;
            }
            const std::string name = groupOf(package);
            // Stores an index and not a pointer, because push_back may move the groups. For a new
            // name, groups.size() is the place that the next line fills.
            const auto found = groupIndex.emplace(name, groups.size());
            if (found.second) {
                groups.push_back({name, {}, {}});
            }
            MissingGroup& group = groups[found.first->second];
            const std::string container = fileNameOf(file.scan.path);
            group.packages.push_back(
                {package, reference.first.substr(slash == std::string::npos ? 0 : slash + 1),
                 binaryName(reference.second), container});
            if (std::find(group.containers.begin(), group.containers.end(), container) ==
                group.containers.end()) {
                group.containers.push_back(container);
            }
        }
    }
    return mergedGroups(std::move(groups));
}

std::string missingGroupLine(const MissingGroup& group) {
    // Needs at least one container; missingClasses gives each group one along with its first
    // package. Three containers read "a.jar and 2 more".
    std::string users = group.containers.front();
    if (group.containers.size() == 2) {
        users += " and " + group.containers[1];
    } else if (group.containers.size() > 2) {
        users += " and " + std::to_string(group.containers.size() - 1) + " more";
    }
    const std::size_t count = group.packages.size();
    return "classes of " +
           (count == 1 ? "package " + group.packages.front().name
                       : std::to_string(count) + " packages under " + group.name) +
           ", which " + users + (group.containers.size() == 1 ? " uses" : " use") +
           ", are in neither the application nor the runtime: code that uses them fails "
           "with NoClassDefFoundError (an optional dependency that is left out is fine)";
}

std::vector<std::string> missingGroupDetails(const MissingGroup& group) {
    std::vector<std::string> lines;
    for (const MissingGroup::Package& package : group.packages) {
        lines.push_back(package.name + ": " + package.example + ", used by " + package.neededBy +
                        " (" + package.container + ")");
    }
    return lines;
}

} // namespace tool::checks
