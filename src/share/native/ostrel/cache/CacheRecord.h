#ifndef OSTREL_CACHERECORD_H
#define OSTREL_CACHERECORD_H

#include <string>
#include <vector>

class CfgFile;

namespace tool {

/// What a start-up cache was made from, kept beside it as Contents/app/NAME.aot.sha256 (or
/// NAME.jsa.sha256) in the text form of sha256sum: one line per file, "<64 lowercase hex
/// digits><two spaces><path relative to Contents>". The first line is the runtime's release
/// file, then every jar and class file on the class and module path in the order the launcher
/// gets them, directories walked in byte order of names. `sha256sum -c` run in Contents checks
/// it. A cache that no longer matches its record may run old classes: it is stale.
namespace cacheRecord {

/// The runtime's release file, relative to Contents: the record's first entry.
inline constexpr const char* releaseEntry = "runtime/Contents/Home/release";

struct Entry {
    std::string digest; ///< 64 lowercase hexadecimal digits
    std::string path;   ///< relative to Contents, '/'-separated

    bool operator==(const Entry& other) const {
        return digest == other.digest && path == other.path;
    }
};

/// The record's file for a cache file name: "NAME.aot" gives "NAME.aot.sha256".
std::string recordFileName(const std::string& cacheFileName);

/// The entries for the bundle as it is now: the release file, then the jar and class files of
/// the class path, main jar and module path that Contents/app/NAME.cfg names (macros expanded
/// as the launcher expands them; each file once, at its first place). Throws std::runtime_error
/// when the configuration, the release file or a file cannot be read, or a path holds a line
/// break or a backslash, which the record's text form cannot carry.
std::vector<Entry> currentEntries(const std::string& bundleRoot, const std::string& name);

/// currentEntries for a configuration whose macros are already expanded.
std::vector<Entry> currentEntries(const std::string& bundleRoot, const CfgFile& expanded);

/// The record's text: one line per entry.
std::string format(const std::vector<Entry>& entries);

/// The entries of a record's text. Throws std::runtime_error naming the first line that is not
/// "<64 lowercase hex digits><two spaces><path>".
std::vector<Entry> parse(const std::string& text);

/// How a bundle differs from the record of its cache. Paths relative to Contents, in record
/// order (added ones in the bundle's order).
struct Difference {
    bool runtimeChanged = false;      ///< the release file differs or is not recorded
    std::vector<std::string> changed; ///< recorded, present, other contents
    std::vector<std::string> added;   ///< on the class or module path, not recorded
    std::vector<std::string> removed; ///< recorded, no longer on the paths

    bool stale() const {
        return runtimeChanged || !changed.empty() || !added.empty() || !removed.empty();
    }
};

/// Compares a record with the entries a bundle has now (as currentEntries gives them).
Difference compare(const std::vector<Entry>& recorded, const std::vector<Entry>& current);

/// Writes the record of the bundle as it is now beside its cache, Contents/app/<cacheFileName
/// >.sha256. Throws std::runtime_error when it cannot.
void write(const std::string& bundleRoot, const std::string& name,
           const std::string& cacheFileName);

/// Reads the record beside the cache and compares it with the bundle as it is now. Throws
/// std::runtime_error when the record cannot be read or parsed, or the bundle's entries cannot
/// be computed.
Difference check(const std::string& bundleRoot, const std::string& name,
                 const std::string& cacheFileName);

/// check() with the record's path and a configuration whose macros are already expanded.
Difference check(const std::string& recordPath, const std::string& bundleRoot,
                 const CfgFile& expanded);

} // namespace cacheRecord

} // namespace tool

#endif
