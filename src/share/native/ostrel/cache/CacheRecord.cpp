/*
 * Records which files a start-up cache was made from and later tells whether they are still the
 * same. Both sides go through currentEntries, which expands the bundle's configuration, turns its
 * class path, main jar and module path into files and hashes each one. Writing formats those
 * entries into the record beside the cache; checking parses that record, computes the entries
 * afresh and compares the two lists by path. No state is kept between calls, and failures reach
 * the caller as exceptions.
 */
#include "cache/CacheRecord.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <stdexcept>

#include "AppLauncher.h"
#include "BundleLayout.h"
#include "CfgFile.h"
#include "ErrorHandling.h"
#include "cli/FileText.h"
#include "formats/Sha256.h"

namespace fs = std::filesystem;

namespace tool {

namespace cacheRecord {

namespace {

// Accepts lowercase digits only, and also empty text: the caller has to check the length first.
bool isHex(const std::string& text) {
    return text.find_first_not_of("0123456789abcdef") == std::string::npos;
}

bool hasSuffix(const std::string& text, const std::string& suffix) {
    // The size is compared first because the subtraction below would wrap around for a text
    // shorter than the suffix.
    return text.size() >= suffix.size() &&
           text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

/// The jar files in dir, and when recursive also the class files and everything in its
/// subdirectories: each directory's entries in byte order of their names, a subdirectory
/// entered where its name sorts.
void walk(const fs::path& dir, bool recursive, std::vector<fs::path>& files) {
    std::vector<fs::path> children;
    for (const fs::directory_entry& entry : fs::directory_iterator(dir)) {
        children.push_back(entry.path());
    }
    // A directory iterator gives entries in no particular order, so sorting is what makes the
    // record's text repeatable. Bytes are compared: "a-b.jar" comes before "a.jar", as '-' is 0x2D
    // and '.' is 0x2E.
    std::sort(children.begin(), children.end(), [](const fs::path& a, const fs::path& b) {
        return a.filename().string() < b.filename().string();
    });
    for (const fs::path& child : children) {
        const std::string name = child.filename().string();
        if (fs::is_directory(child)) {
            if (recursive) {
                walk(child, recursive, files);
            }
        } else if (fs::is_regular_file(child) &&
                   (hasSuffix(name, ".jar") || (recursive && hasSuffix(name, ".class")))) {
            files.push_back(child);
        }
    }
}

/// The files that one class or module path element stands for. A missing element stands for
/// nothing, as for the runtime.
std::vector<fs::path> filesOf(const std::string& element) {
    std::vector<fs::path> files;
    if (hasSuffix(element, "/*")) {
        // The class path's wildcard: the jars directly in that directory.
        const fs::path dir = element.substr(0, element.size() - 2);
        if (fs::is_directory(dir)) {
            walk(dir, false, files);
        }
    } else if (fs::is_directory(element)) {
        walk(element, true, files);
    } else if (fs::is_regular_file(element)) {
        // A file named directly counts whatever its suffix; only files found in directories are
        // filtered by name.
        files.push_back(element);
    }
    return files;
}

// Splits at colons and drops empty elements: "a.jar::b.jar" gives "a.jar" and "b.jar", and an
// empty list gives nothing. For the last element colon is npos, and substr cuts the oversized
// count at the end of the text.
std::vector<std::string> splitPathList(const std::string& list) {
    std::vector<std::string> elements;
    std::string::size_type start = 0;
    for (;;) {
        const std::string::size_type colon = list.find(':', start);
        const std::string element = list.substr(start, colon - start);
        if (!element.empty()) {
            elements.push_back(element);
        }
        if (colon == std::string::npos) {
            return elements;
        }
        start = colon + 1;
    }
}

Entry entryFor(const fs::path& file, const fs::path& contents) {
    // With an error code the file tests do not throw, so a path that cannot be examined ends in
    // the message below.
    std::error_code error;
    if (!fs::is_regular_file(file, error)) {
        // Hashing a FIFO would wait for a writer, a device might never end.
        throw std::runtime_error("cannot read '" + file.string() + "': " +
                                 (fs::exists(fs::symlink_status(file, error))
                                      ? "not a regular file"
                                      : "No such file or directory"));
    }
    // Worked out from the path text alone, without following links. With contents
    // "/b/X.app/Contents", "/b/X.app/Contents/app/a.jar" becomes "app/a.jar", and "/b/lib/x.jar"
    // outside the bundle becomes "../../lib/x.jar".
    const std::string relative =
        file.lexically_normal().lexically_relative(contents.lexically_normal()).string();
    if (relative.find_first_of("\n\r\\") != std::string::npos) {
        throw std::runtime_error("cannot record '" + file.string() +
                                 "': its path holds a line break or a backslash");
    }
    return {sha256OfFile(file.string()), relative};
}

} // namespace

std::string recordFileName(const std::string& cacheFileName) {
    return cacheFileName + ".sha256";
}

std::vector<Entry> currentEntries(const std::string& bundleRoot, const std::string& name) {
    // Made absolute because entryFor can relate two paths only when both are absolute or both
    // relative.
    const fs::path root = fs::absolute(bundleRoot).lexically_normal();
    // The configuration as the bundle's launcher reads it: its file and its macros.
    AppLauncher launcher((root / BundleLayout::macosDir / name).string(), {});
    BundleLayout::configure(launcher, root.string());
    CfgFile cfg;
    try {
        cfg = CfgFile::load(launcher.getCfgFilePath()).expandMacros(launcher.getMacros());
    } catch (const OstrelErrorBase& e) {
        // Rethrown as std::runtime_error, the type that the other failures here have.
        throw std::runtime_error(e.rawMessage());
    }
    return currentEntries(root.string(), cfg);
}

std::vector<Entry> currentEntries(const std::string& bundleRoot, const CfgFile& expanded) {
    const fs::path contents =
        fs::absolute(bundleRoot).lexically_normal() / BundleLayout::contentsDir;
    // The release file is required: entryFor throws when it is missing, whereas a missing path
    // element is passed over.
    std::vector<Entry> entries = {entryFor(contents / releaseEntry, contents)};
    std::set<std::string> seen;
    const CfgFile::PropertyMap& application = expanded.getProperties(SectionName::Application);
    // This order sets the place of a file named more than once: a main jar that is also on the
    // class path keeps its class path position.
    for (const auto& property :
         {PropertyName::classpath, PropertyName::mainjar, PropertyName::modulepath}) {
        const auto values = application.find(property);
        if (values == application.end()) {
            continue;
        }
        for (const std::string& value : values->second) {
            for (const std::string& element : splitPathList(value)) {
                for (const fs::path& file : filesOf(element)) {
                    Entry entry = entryFor(file, contents);
                    // The set holds a copy of the path, so the entry can be moved into the list
                    // afterwards.
                    if (seen.insert(entry.path).second) {
                        entries.push_back(std::move(entry));
                    }
                }
            }
        }
    }
    return entries;
}

std::string format(const std::vector<Entry>& entries) {
    std::string text;
    for (const Entry& entry : entries) {
        text += entry.digest + "  " + entry.path + "\n";
    }
    return text;
}

// Empty text gives an empty list, which compare then reports as a changed runtime because the
// release entry is missing.
std::vector<Entry> parse(const std::string& text) {
    std::vector<Entry> entries;
    std::istringstream in(text);
    std::string line;
    for (int number = 1; std::getline(in, line); ++number) {
        // 67 is 64 digits, two spaces and at least one character of path. Testing the size first
        // keeps the calls after it within the line.
        if (line.size() < 67 || !isHex(line.substr(0, 64)) || line.compare(64, 2, "  ") != 0) {
            throw std::runtime_error("line " + std::to_string(number) +
                                     " is not '<SHA-256 in hex>  <path>'");
        }
        entries.push_back({line.substr(0, 64), line.substr(66)});
    }
    return entries;
}

// Matches entries by path, not by position. Recorded a.jar and b.jar against a current a.jar with
// another digest and c.jar gives a.jar changed, b.jar removed and c.jar added. A renamed file
// therefore shows up as both removed and added.
Difference compare(const std::vector<Entry>& recorded, const std::vector<Entry>& current) {
    Difference difference;
    auto findIn = [](const std::vector<Entry>& entries, const std::string& path) {
        return std::find_if(entries.begin(), entries.end(),
                            [&](const Entry& entry) { return entry.path == path; });
    };
    const auto recordedRelease = findIn(recorded, releaseEntry);
    const auto currentRelease = findIn(current, releaseEntry);
    // A release entry missing on either side counts as a change; those tests also guard the two
    // iterators before they are dereferenced.
    difference.runtimeChanged = recordedRelease == recorded.end() ||
                                currentRelease == current.end() ||
                                recordedRelease->digest != currentRelease->digest;
    for (const Entry& entry : recorded) {
        if (entry.path == releaseEntry) {
            continue;
        }
        const auto now = findIn(current, entry.path);
        if (now == current.end()) {
            difference.removed.push_back(entry.path);
        } else if (now->digest != entry.digest) {
            difference.changed.push_back(entry.path);
        }
    }
    // The loop above cannot see files that only the bundle has, so a second pass looks for them.
    for (const Entry& entry : current) {
        if (entry.path != releaseEntry && findIn(recorded, entry.path) == recorded.end()) {
            difference.added.push_back(entry.path);
        }
    }
    return difference;
}

void write(const std::string& bundleRoot, const std::string& name,
           const std::string& cacheFileName) {
    // Computed before the file is opened for truncation, so a failure to read the bundle leaves an
    // existing record as it was.
    const std::string text = format(currentEntries(bundleRoot, name));
    const std::string path =
        bundleRoot + "/" + BundleLayout::appDir + "/" + recordFileName(cacheFileName);
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
    // Closed before the test because buffered text may be written only now, and a full disk would
    // show up here.
    out.close();
    if (!out) {
        throw std::runtime_error("cannot write '" + path + "'");
    }
}

namespace {

/// Far more than any record of a bundle's class and module path.
constexpr std::uintmax_t recordLimit = 64 << 20;

std::vector<Entry> recordAt(const std::string& path) {
    const std::string text = fileText::read(path, recordLimit);
    try {
        return parse(text);
    } catch (const std::runtime_error& e) {
        // parse knows only the line number, so the record's path is put in front of its message.
        throw std::runtime_error("'" + path + "': " + e.what());
    }
}

} // namespace

Difference check(const std::string& bundleRoot, const std::string& name,
                 const std::string& cacheFileName) {
    // Read before the bundle's files are hashed, so a missing or malformed record fails without
    // that work.
    const std::vector<Entry> recorded =
        recordAt(bundleRoot + "/" + BundleLayout::appDir + "/" + recordFileName(cacheFileName));
    return compare(recorded, currentEntries(bundleRoot, name));
}

Difference check(const std::string& recordPath, const std::string& bundleRoot,
                 const CfgFile& expanded) {
    const std::vector<Entry> recorded = recordAt(recordPath);
    return compare(recorded, currentEntries(bundleRoot, expanded));
}

} // namespace cacheRecord

} // namespace tool
