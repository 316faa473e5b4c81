/*
 * Finds the modules on a module path. modulesOn goes through the elements in order and offers each
 * candidate, the element itself or an entry of a directory, to moduleOf, which reads it with
 * readContainer and decides whether it is a module. A jar without a module declaration or a
 * manifest name gets its name from automaticModuleName. One set of names spans the whole path, so
 * an earlier module hides later ones.
 */
#include "checks/ModulePath.h"

#include <algorithm>
#include <filesystem>
#include <set>

namespace fs = std::filesystem;

namespace tool::checks {

namespace {

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

bool isAlphanumeric(char c) {
    return isDigit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

bool endsWith(const std::string& text, const std::string& end) {
    return text.size() >= end.size() &&
           text.compare(text.size() - end.size(), end.size(), end) == 0;
}

/// The module a jar or exploded directory holds, or false for neither.
bool moduleOf(const std::string& path, int release, std::size_t element, ModuleFile& module) {
    std::error_code error;
    const bool directory = fs::is_directory(path, error);
    // A directory without a declaration is refused before readContainer would walk its whole tree.
    if (directory && !fs::is_regular_file(fs::path(path) / "module-info.class", error)) {
        return false;
    }
    if (!directory && !endsWith(path, ".jar")) {
        return false;
    }
    // Read as a module, so the version of module-info.class counts towards highestMajor.
    module.files = readContainer(path, release, true);
    module.element = element;
    if (!module.files.error.empty()) {
        return false;
    }
    // A declaration comes first: a jar that has one is explicit, whatever its manifest's
    // Automatic-Module-Name says.
    if (module.files.module) {
        module.name = module.files.module->name;
        module.requires = module.files.module->requires;
        module.mainClass = module.files.module->mainClass;
        return !module.name.empty();
    }
    if (directory) {
        return false; // a module-info.class that is no module declaration
    }
    module.automatic = true;
    module.name = module.files.manifest.value("Automatic-Module-Name");
    if (module.name.empty()) {
        module.name = automaticModuleName(fs::path(path).filename().string());
    }
    // The name can still be empty: "---.jar" has no letter or digit to build one from.
    return !module.name.empty();
}

} // namespace

std::string automaticModuleName(const std::string& fileName) {
    std::string name = endsWith(fileName, ".jar") ? fileName.substr(0, fileName.size() - 4)
                                                  : fileName;
    // The first "-" followed by digits and then '.' or the end starts the version.
    for (std::string::size_type i = 0; i < name.size(); ++i) {
        if (name[i] != '-' || i + 1 >= name.size() || !isDigit(name[i + 1])) {
            continue;
        }
        std::string::size_type j = i + 1;
        while (j < name.size() && isDigit(name[j])) {
            ++j;
        }
        // In "commons-lang3-3.12.0" the first '-' precedes a letter; the second precedes "3." and
        // the name is cut there. "foo-1a" is not cut, as 'a' follows the digit.
        if (j == name.size() || name[j] == '.') {
            name.resize(i);
            break;
        }
    }
    std::string cleaned;
    for (const char c : name) {
        if (isAlphanumeric(c)) {
            // A '.' is added only after another character, so "_my__lib" gives "my.lib".
            cleaned += c;
        } else if (!cleaned.empty() && cleaned.back() != '.') {
            cleaned += '.';
        }
    }
    while (!cleaned.empty() && cleaned.back() == '.') {
        cleaned.pop_back();
    }
    return cleaned;
}

std::vector<ModuleFile> modulesOn(const std::vector<std::string>& elements, int release) {
    std::vector<ModuleFile> modules;
    std::set<std::string> seen;
    const auto add = [&](const std::string& path, std::size_t element) {
        ModuleFile module;
        // The name is recorded only once moduleOf accepts the candidate, so a rejected file hides
        // nothing.
        if (moduleOf(path, release, element, module) && seen.insert(module.name).second) {
            modules.push_back(std::move(module));
        }
    };
    for (std::size_t i = 0; i != elements.size(); ++i) {
        const std::string& element = elements[i];
        std::error_code error;
        // A missing element also takes this branch, and moduleOf turns it down.
        if (!fs::is_directory(element, error) ||
            fs::is_regular_file(fs::path(element) / "module-info.class", error)) {
            add(element, i);
            continue;
        }
        std::vector<std::string> children;
        for (fs::directory_iterator it(element, error), end; !error && it != end;
             it.increment(error)) {
            children.push_back(it->path().string());
        }
        // The first of a name wins, so the order matters: of "a-1.jar" and "a-2.jar", both named
        // "a" after their files, the first is kept.
        std::sort(children.begin(), children.end());
        for (const std::string& child : children) {
            // Children keep the index of the element that holds them, which ties them to its
            // configuration value.
            add(child, i);
        }
    }
    return modules;
}

} // namespace tool::checks
