/*
 * Collects what the classes of a jar or directory hold and refer to, and keeps the result for jars
 * as a text record in the user's cache. scanClasses scans a directory afresh, but for a jar first
 * looks for a record under the digest of its bytes and the release. Without a usable one it scans
 * the jar and writes the record. Both kinds of scan feed class bytes to addClassFile and call
 * finish last, once the set of held classes is complete.
 */
#include "checks/ClassScan.h"

#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "checks/ClassDirectory.h"
#include "cli/UserCache.h"
#include "formats/CacheText.h"
#include "formats/ClassFile.h"
#include "formats/Jar.h"
#include "formats/MultiRelease.h"
#include "formats/Sha256.h"

namespace fs = std::filesystem;

namespace tool::checks {

namespace {

using classFile::internalName;

/// Changes whenever what a scan records changes, watchedOwners() and scannedString() included:
/// entries of another kind are no cache entries.
const char* const cacheKind = "ostrel class-scan 1";

/// The largest class file read: a constant pool of 65535 entries of text fits many times.
constexpr std::size_t classLimit = 64 << 20;
/// The largest cache entry taken: a jar of 100,000 classes, each naming a hundred others.
constexpr std::size_t entryLimit = 256 << 20;

/// A name that a cache line can hold: one word.
bool isWord(const std::string& name) {
    if (name.empty()) {
        return false;
    }
    for (char c : name) {
        // The cast matters where char is signed: bytes from 0x80 up, as in a name with non-ASCII
        // letters, would otherwise be negative and be refused. Spaces and line breaks must be
        // refused, since they separate the fields and lines of a record.
        if (static_cast<unsigned char>(c) <= ' ') {
            return false;
        }
    }
    return true;
}

/// Adds what one class file refers to.
void addClassFile(ClassScan& scan, const std::string& name, const std::string& bytes) {
    const std::optional<classFile::References> refs = classFile::references(bytes);
    if (!refs) {
        // The class stays in scan.classes, so references to it are still dropped by finish; just
        // its own references are unknown.
        scan.unread.push_back(name);
        return;
    }
    for (const std::string& used : refs->classes) {
        if (isWord(used)) {
            // emplace does not replace an existing key, so the first class that refers to a name
            // stays recorded as its user.
            scan.references.emplace(used, name);
        }
    }
    for (const std::string& named : refs->namedClasses) {
        if (isWord(named)) {
            scan.namedClasses.emplace(named, name);
        }
    }
    for (const std::string& text : refs->strings) {
        const std::string kept = scannedString(text);
        // No isWord test is needed here: what scannedString returns holds no space or control
        // character.
        if (!kept.empty()) {
            scan.strings.emplace(kept, name);
        }
    }
    const std::set<std::string>& owners = watchedOwners();
    // A call to forLanguageTag on a watched owner is recorded as
    // "java/util/Locale.forLanguageTag"; members of other owners are left out.
    for (const auto& member : refs->members) {
        if (owners.count(member.first) && isWord(member.second)) {
            scan.members.emplace(member.first + "." + member.second, name);
        }
    }
}

/// Drops what the container holds itself from what it refers to.
void finish(ClassScan& scan) {
    // This has to wait until the last class file was added, because a class may be used before its
    // own file is met. Names in namedClasses are not filtered, so the container's own classes can
    // remain there.
    for (auto it = scan.references.begin(); it != scan.references.end();) {
        it = scan.classes.count(it->first) ? scan.references.erase(it) : std::next(it);
    }
}

void scanDirectory(ClassScan& scan) {
    forEachClassFile(scan.path, [&](const std::string& binary, const fs::path& file) {
        if (binary == "module-info") {
            scan.explicitModule = true;
            return;
        }
        const std::string name = internalName(binary);
        if (!isWord(name)) {
            return;
        }
        // Entered before the file is read, so a class that turns out unreadable still counts as
        // held.
        scan.classes.insert(name);
        std::ifstream in(file, std::ios::binary);
        std::string bytes;
        std::error_code ignored;
        // When the size cannot be found, file_size returns the largest value of its type, which is
        // over the limit. The bytes then stay empty and the class goes to unread, as an empty file
        // does.
        if (fs::file_size(file, ignored) <= classLimit && in) {
            bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        }
        if (in.bad() || bytes.empty()) {
            scan.unread.push_back(name);
            return;
        }
        addClassFile(scan, name, bytes);
    });
    finish(scan);
}

void scanJar(ClassScan& scan, int release) {
    Jar jar;
    try {
        jar = Jar::read(scan.path);
    } catch (const std::runtime_error& e) {
        scan.error = e.what();
        return;
    }
    std::set<std::string> entries;
    // Leads from an entry back to its class: in a multi-release jar the entry
    // META-INF/versions/17/a/B.class stands for a/B, so the class cannot be taken from the entry
    // name alone.
    std::map<std::string, std::string> classOfEntry;
    for (const auto& chosen : multiRelease::classesAt(jar, release)) {
        if (chosen.first == "module-info") {
            scan.explicitModule = true;
            continue;
        }
        const std::string name = internalName(chosen.first);
        if (isWord(name)) {
            scan.classes.insert(name);
            entries.insert(chosen.second->name);
            classOfEntry[chosen.second->name] = name;
        }
    }
    try {
        Jar::readFiles(scan.path, entries, classLimit,
                       [&](const std::string& entry, const std::string* bytes) {
                           const std::string& name = classOfEntry[entry];
                           if (bytes) {
                               addClassFile(scan, name, *bytes);
                           } else {
                               scan.unread.push_back(name);
                           }
                       });
    } catch (const std::runtime_error& e) {
        // What was gathered so far stays in the scan without finish having run, but the error
        // keeps scanClasses from writing it to the cache.
        scan.error = e.what();
        return;
    }
    finish(scan);
}

// Writes one fact a line, a kind letter and one or two words: "c a/B" for a held class, "r
// java/sql/Driver a/B" for a reference and its user. The path is left out, so a copy of the jar
// elsewhere can share the record. parseRecord has to accept what is written here.
std::string recordOf(const ClassScan& scan) {
    std::string text = scan.explicitModule ? "x\n" : "";
    for (const std::string& name : scan.classes) {
        text += "c " + name + "\n";
    }
    const std::pair<char, const std::map<std::string, std::string>*> maps[] = {
        {'r', &scan.references},
        {'n', &scan.namedClasses},
        {'s', &scan.strings},
        {'m', &scan.members},
    };
    for (const auto& map : maps) {
        for (const auto& entry : *map.second) {
            text += std::string(1, map.first) + " " + entry.first + " " + entry.second + "\n";
        }
    }
    for (const std::string& name : scan.unread) {
        text += "u " + name + "\n";
    }
    return text;
}

/// The scan of a record; false when it is not one.
bool parseRecord(const std::string& text, ClassScan& scan) {
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        std::istringstream words(line);
        std::string kind;
        std::string name;
        std::string from;
        std::string rest;
        // Missing words leave their strings empty, and a fourth word lands in rest. So "r a/B"
        // without a user, "c a/B a/C" and a blank line each make the whole record invalid.
        words >> kind >> name >> from >> rest;
        if (kind == "x" && name.empty()) {
            scan.explicitModule = true;
            continue;
        }
        if (name.empty() || !rest.empty()) {
            return false;
        }
        std::map<std::string, std::string>* map = kind == "r"   ? &scan.references
                                                  : kind == "n" ? &scan.namedClasses
                                                  : kind == "s" ? &scan.strings
                                                  : kind == "m" ? &scan.members
                                                                : nullptr;
        if (map && !from.empty()) {
            (*map)[name] = from;
        } else if (kind == "c" && from.empty()) {
            scan.classes.insert(name);
        } else if (kind == "u" && from.empty()) {
            scan.unread.push_back(name);
        } else {
            return false;
        }
    }
    return true;
}

} // namespace

const std::set<std::string>& watchedOwners() {
    static const std::set<std::string> owners = {
        "java/util/Locale",
        "java/nio/file/FileSystems",
    };
    return owners;
}

std::string scannedString(const std::string& text) {
    for (const char* scheme : {"https:", "jar:"}) {
        if (text.compare(0, std::char_traits<char>::length(scheme), scheme) == 0) {
            return scheme;
        }
    }
    if (text.empty() || text.size() > 64) {
        return std::string();
    }
    for (char c : text) {
        // "UTF-8" passes, while "a b" and "a/b" are dropped. Plain ranges keep the result
        // independent of the locale.
        const bool word = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                          (c >= '0' && c <= '9') || c == '.' || c == ':' || c == '_' || c == '+' ||
                          c == '-';
        if (!word) {
            return std::string();
        }
    }
    return text;
}

std::string scanCacheDirectory() {
    const std::string base = userCacheDirectory();
    return base.empty() ? std::string() : base + "/ostrel/class-scans";
}

ClassScan scanClasses(const std::string& path, int release) {
    ClassScan scan;
    scan.path = path;
    std::error_code error;
    const fs::file_status status = fs::status(path, error);
    if (fs::is_directory(status)) {
        scanDirectory(scan);
        return scan;
    }
    if (!fs::is_regular_file(status)) {
        // A FIFO would wait for a writer for ever, a device might never end.
        scan.error = "cannot read " + path + ": not a regular file";
        return scan;
    }
    std::string entry;
    const std::string cacheDirectory = scanCacheDirectory();
    if (!cacheDirectory.empty()) {
        try {
            // The release is part of the name because one multi-release jar can give different
            // classes for 11 and for 17. Changed bytes change the digest, so an old record is not
            // found for a new jar.
            entry = cacheDirectory + "/" + sha256OfFile(path).substr(0, 40) + "-" +
                    std::to_string(release) + ".txt";
        } catch (const std::runtime_error& e) {
            scan.error = e.what();
            return scan;
        }
        if (const std::optional<std::string> kept = cacheText::read(entry, cacheKind, entryLimit)) {
            // Parsed into a scan of its own: parseRecord may have filled part of it before it
            // meets a bad line, and the fresh scan below must start empty.
            ClassScan cached;
            cached.path = path;
            if (parseRecord(*kept, cached)) {
                return cached;
            }
        }
    }
    scanJar(scan, release);
    // entry is empty when there is no cache directory. A scan with unread classes is still stored;
    // one with an error is not, so the next run tries that jar again.
    if (!entry.empty() && scan.error.empty()) {
        // Without an entry the next run scans the jar again, no more.
        cacheText::write(entry, cacheKind, recordOf(scan));
    }
    return scan;
}

} // namespace tool::checks
