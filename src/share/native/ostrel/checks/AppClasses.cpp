/*
 * Reads one element of a class or module path into a ClassContainer, and turns a wildcard element
 * into the jars it stands for. readContainer looks at the kind of file first, then lets the
 * directory or the jar reader fill in class names and module descriptor; both pass class headers
 * to one helper that keeps the highest version. A jar that cannot be read ends as error text in
 * the container.
 */
#include "checks/AppClasses.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <stdexcept>

#include "checks/ClassDirectory.h"
#include "formats/Jar.h"
#include "formats/MultiRelease.h"

namespace fs = std::filesystem;

namespace tool::checks {

namespace {

constexpr std::size_t moduleInfoLimit = 1 << 20;

bool endsWith(const std::string& text, const std::string& end) {
    return text.size() >= end.size() &&
           text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// A file shorter than limit makes read() fail, so the length then comes from gcount(): a 5-byte
// file gives 5 bytes, one that cannot be opened gives an empty string.
std::string headOf(const fs::path& file, std::size_t limit) {
    std::ifstream in(file, std::ios::binary);
    std::string bytes(limit, '\0');
    in.read(&bytes[0], static_cast<std::streamsize>(limit));
    bytes.resize(in ? limit : static_cast<std::size_t>(std::max<std::streamsize>(in.gcount(), 0)));
    return bytes;
}

void noteVersion(ClassContainer& container, const std::string& name, const std::string& head,
                 bool counts) {
    const std::optional<classFile::Version> version = classFile::version(head);
    // The comparison is strict, so among classes of the same highest version the first one met is
    // kept: majors 52, 61, 61 leave the second class as highestClass.
    if (counts && version && version->major > container.highestMajor) {
        container.highestMajor = version->major;
        container.highestClass = name;
    }
}

void readDirectory(ClassContainer& container, bool asModule) {
    forEachClassFile(container.path, [&](const std::string& name, const fs::path& file) {
        container.classes.insert(name);
        if (name == "module-info") {
            const std::string bytes = headOf(file, moduleInfoLimit);
            container.module = classFile::moduleInfo(bytes);
            noteVersion(container, name, bytes, asModule);
        } else {
            // Eight bytes are enough for a version: four of magic, two of minor, two of major.
            noteVersion(container, name, headOf(file, 8), true);
        }
    });
}

void readJar(ClassContainer& container, int release, bool asModule) {
    Jar jar;
    try {
        jar = Jar::read(container.path);
    } catch (const std::runtime_error& e) {
        const std::string prefix = "cannot read " + container.path + " as a jar: ";
        const std::string what = e.what();
        container.error = what.compare(0, prefix.size(), prefix) == 0 ? what.substr(prefix.size())
                                                                      : what;
        return;
    }
    container.manifest = JarManifest::parse(jar.manifest);
    for (const auto& entry : multiRelease::classesAt(jar, release)) {
        container.classes.insert(entry.first);
        const bool moduleInfo = entry.first == "module-info";
        if (moduleInfo) {
            container.module = classFile::moduleInfo(entry.second->head);
        }
        noteVersion(container, entry.first, entry.second->head, !moduleInfo || asModule);
    }
}

} // namespace

ClassContainer readContainer(const std::string& path, int release, bool asModule) {
    ClassContainer container;
    container.path = path;
    std::error_code error;
    // With the error code a missing path does not throw; it is neither a directory nor a regular
    // file and so gets the error text below.
    const fs::file_status status = fs::status(path, error);
    container.directory = fs::is_directory(status);
    if (container.directory) {
        readDirectory(container, asModule);
    } else if (!fs::is_regular_file(status)) {
        // A FIFO would wait for a writer for ever, a device might never end.
        container.error = "not a regular file";
    } else {
        readJar(container, release, asModule);
    }
    return container;
}

std::vector<std::string> expandWildcard(const std::string& element) {
    if (!endsWith(element, "/*") && element != "*") {
        return {element};
    }
    const fs::path dir = element == "*" ? fs::path(".") : fs::path(element).parent_path();
    std::vector<std::string> jars;
    std::error_code error;
    for (fs::directory_iterator it(dir, error), end; !error && it != end; it.increment(error)) {
        const std::string name = it->path().filename().string();
        if (endsWith(name, ".jar") || endsWith(name, ".JAR")) {
            jars.push_back(it->path().string());
        }
    }
    // The directory lists its files in no specified order; sorting gives the same result from run
    // to run.
    std::sort(jars.begin(), jars.end());
    return jars;
}

} // namespace tool::checks
