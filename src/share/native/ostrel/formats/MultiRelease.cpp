/*
 * Selects one entry for each class name that a given release would load. versionOf separates
 * versioned paths from ordinary ones, className turns the remaining path into a binary name, and
 * classesAt keeps the best candidate so far, whatever the order of the entries.
 */
#include "formats/MultiRelease.h"

#include "formats/JarManifest.h"

namespace tool {

namespace multiRelease {

namespace {

const std::string versions = "META-INF/versions/";

/// N of "META-INF/versions/N/..." and the rest; 0 when the name is not of that form.
int versionOf(const std::string& name, std::string& rest) {
    if (name.compare(0, versions.size(), versions) != 0) {
        return 0;
    }
    int version = 0;
    std::string::size_type i = versions.size();
    // The bound keeps the number at 999999 or less, so it cannot overflow. A longer number stops
    // the loop at a digit, which the check for the slash then rejects.
    for (; i < name.size() && name[i] >= '0' && name[i] <= '9' && version < 100000; ++i) {
        version = version * 10 + (name[i] - '0');
    }
    if (i == versions.size() || i >= name.size() || name[i] != '/') {
        return 0;
    }
    rest = name.substr(i + 1);
    return version;
}

} // namespace

std::string className(const std::string& path) {
    const std::string suffix = ".class";
    // The size test rejects a bare ".class" and keeps the subtraction from wrapping around.
    if (path.size() <= suffix.size() ||
        path.compare(path.size() - suffix.size(), suffix.size(), suffix) != 0) {
        return std::string();
    }
    std::string name = path.substr(0, path.size() - suffix.size());
    for (char& c : name) {
        c = c == '/' ? '.' : c;
    }
    return name;
}

// The returned pointers refer into jar.entries, so the jar must outlive the map and its entries
// must not change meanwhile.
std::map<std::string, const Jar::Entry*> classesAt(const Jar& jar, int release) {
    const bool multi = JarManifest::parse(jar.manifest).multiRelease();
    std::map<std::string, const Jar::Entry*> classes;
    std::map<std::string, int> chosenVersion;
    for (const Jar::Entry& entry : jar.entries) {
        std::string rest;
        const int version = versionOf(entry.name, rest);
        if (version == 0) {
            if (entry.name.compare(0, 9, "META-INF/") == 0) {
                continue;
            }
            const std::string name = className(entry.name);
            // An unversioned file counts as version 0 and only fills a free place, so it never
            // displaces a versioned one met earlier.
            if (!name.empty() && chosenVersion.find(name) == chosenVersion.end()) {
                classes[name] = &entry;
                chosenVersion[name] = 0;
            }
            continue;
        }
        const std::string name = className(rest);
        if (!multi || version < 9 || version > release || name.empty()) {
            continue;
        }
        const auto chosen = chosenVersion.find(name);
        // With release 17 and copies under 9, 11 and 21, the one under 21 is skipped above and 11
        // wins in either order.
        if (chosen == chosenVersion.end() || chosen->second < version) {
            classes[name] = &entry;
            chosenVersion[name] = version;
        }
    }
    return classes;
}

} // namespace multiRelease

} // namespace tool
