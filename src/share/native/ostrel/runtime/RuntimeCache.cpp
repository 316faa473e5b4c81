/*
 * Keeps directory trees under hexadecimal keys and copies them out again, checked against a
 * manifest. store() sweeps leftovers, copies and hashes the tree into a directory beside the
 * entries, writes the manifest, renames the whole into place and evicts; fetch() reads the
 * manifest, makes the tree from it and hashes each copied file. Runs that share the cache take no
 * lock here: they rely on renames within one directory and on the process ids in the names of
 * unfinished work. An entry may therefore vanish between any two steps, which fetch() has to tell
 * from damage.
 */
#include "runtime/RuntimeCache.h"

#include <algorithm>
#include <filesystem>
#include <optional>
#include <set>
#include <sstream>
#include <stdexcept>
#include <utility>
#include <vector>

#include "cli/ByteSize.h"
#include "cli/FileTree.h"
#include "cli/Process.h"
#include "cli/UserCache.h"
#include "formats/CacheText.h"
#include "formats/Sha256.h"

namespace fs = std::filesystem;

namespace tool {

namespace {

const char* const manifestKind = "ostrel runtime manifest 1";
// Both marks begin with a dot, which isKey() refuses, so a directory being filled or removed is
// not taken for an entry.
const char* const fillMark = ".fill-";
const char* const trashMark = ".trash-";
/// Far more than the lines of any runtime's files.
constexpr std::size_t manifestLimit = 16 << 20;

/// One line of a manifest: a directory, a file or a link below home, in the order of a walk
/// that makes each directory before what it holds.
struct Item {
    char kind = 0;     ///< 'd', 'f' or 'l'
    unsigned mode = 0; ///< permission bits of a directory or file
    // Stays 0 for directories and links, so that bytesOf() can add up all items alike.
    std::uint64_t size = 0;
    std::string digest; ///< a file's SHA-256
    std::string target; ///< a link's
    std::string path;   ///< relative to home
};

/// "f\tMODE\tSIZE\tSHA256\tPATH", "d\tMODE\tPATH", "l\tTARGET\tPATH": tab-separated, the path
/// last; no name of a runtime holds a tab or a line break (store() refuses one that does).
std::string lineOf(const Item& item) {
    // A file of 5 bytes with mode 0644 becomes "f", "644", "5", its digest and its path. The mode
    // is octal, as parse() reads it back; std::dec has to follow it, or the size would come out
    // octal too.
    std::ostringstream line;
    line << item.kind << '\t';
    if (item.kind == 'l') {
        line << item.target;
    } else {
        line << std::oct << item.mode << std::dec;
        if (item.kind == 'f') {
            line << '\t' << item.size << '\t' << item.digest;
        }
    }
    line << '\t' << item.path << '\n';
    return line.str();
}

// Returns at least one part even for an empty line, so parse() can use part[0] and part.back()
// unchecked. For the last part tab is npos, and substr() cuts the huge count to the end of the
// line.
std::vector<std::string> fields(const std::string& line) {
    std::vector<std::string> parts;
    std::string::size_type start = 0;
    for (;;) {
        const std::string::size_type tab = line.find('\t', start);
        parts.push_back(line.substr(start, tab - start));
        if (tab == std::string::npos) {
            return parts;
        }
        start = tab + 1;
    }
}

// False for an empty text, on which std::stoul and std::stoull would throw.
bool isDigits(const std::string& text, const char* digits) {
    return !text.empty() && text.find_first_not_of(digits) == std::string::npos;
}

/// A path of the manifest that stays below home: relative, without "." or ".." parts.
bool isInside(const std::string& path) {
    if (path.empty() || path.front() == '/') {
        return false;
    }
    // Iterating over a path that ends in a slash yields an empty last part, so "lib/" is refused
    // as well as "lib/../bin".
    for (const fs::path& part : fs::path(path)) {
        if (part == "." || part == ".." || part.empty()) {
            return false;
        }
    }
    return true;
}

/// Whether a link at path to target stays inside the tree: relative, and not above its top.
bool staysInside(const std::string& path, const std::string& target) {
    // Resolved by the text alone, from the link's own directory: at "lib/a" the target "../bin/b"
    // becomes "bin/b" and passes, while "../../x" becomes "../x" and fails. A target that resolves
    // to the top itself becomes "." and fails too. The disk is not asked, so a link to nothing can
    // pass.
    const fs::path resolved = (fs::path(path).parent_path() / target).lexically_normal();
    return !target.empty() && target.front() != '/' && isInside(resolved.string()) &&
           target.find_first_of("\t\r\n") == std::string::npos;
}

/// The items of a manifest's body, in an order that makes each directory before what it holds
/// and with every link inside the tree; nothing otherwise. A copy made by them writes below its
/// home only, whatever the manifest says.
std::optional<std::vector<Item>> parse(const std::string& body) {
    std::vector<Item> items;
    // "" is the top of the tree, which is what parent_path() gives for a name without a slash.
    std::set<std::string> directories = {""};
    std::istringstream lines(body);
    for (std::string line; std::getline(lines, line);) {
        const std::vector<std::string> part = fields(line);
        Item item;
        // A first field that is not exactly one character becomes kind 0, which matches none of
        // the cases below and is refused.
        item.kind = part[0].size() == 1 ? part[0][0] : 0;
        item.path = part.back();
        // Refuses a directory that is listed again and an item whose parent was not listed before
        // it as a directory. Links and files are not entered in the set, so neither counts as a
        // parent.
        if (!isInside(item.path) || directories.count(item.path) ||
            !directories.count(fs::path(item.path).parent_path().string())) {
            return std::nullopt;
        }
        if (item.kind == 'l' && part.size() == 3 && staysInside(item.path, part[1])) {
            item.target = part[1];
        } else if ((item.kind == 'd' && part.size() == 3) ||
                   (item.kind == 'f' && part.size() == 5)) {
            // Four octal digits reach 7777 at most, the same 12 bits that permissionsOf() keeps.
            if (!isDigits(part[1], "01234567") || part[1].size() > 4) {
                return std::nullopt;
            }
            item.mode = static_cast<unsigned>(std::stoul(part[1], nullptr, 8));
            if (item.kind == 'f') {
                // A number of 18 digits is below 10^18 and fits 64 bits, so std::stoull cannot
                // overflow. The digest must be lower-case, because fetch() compares it as text.
                if (!isDigits(part[2], "0123456789") || part[2].size() > 18 ||
                    !isDigits(part[3], "0123456789abcdef") || part[3].size() != 64) {
                    return std::nullopt;
                }
                item.size = std::stoull(part[2]);
                item.digest = part[3];
            } else {
                directories.insert(item.path);
            }
        } else {
            return std::nullopt;
        }
        items.push_back(std::move(item));
    }
    return items;
}

// Gives nothing both when no body can be read and when the body breaks a rule of parse(); callers
// treat the two alike.
std::optional<std::vector<Item>> readManifest(const std::string& entry) {
    const std::optional<std::string> body =
        cacheText::read(entry + "/manifest", manifestKind, manifestLimit);
    return body ? parse(*body) : std::nullopt;
}

std::uint64_t bytesOf(const std::vector<Item>& items) {
    std::uint64_t bytes = 0;
    for (const Item& item : items) {
        bytes += item.size;
    }
    return bytes;
}

unsigned permissionsOf(const fs::file_status& status) {
    return static_cast<unsigned>(status.permissions()) & 07777;
}

/// The items of the tree at home, its files copied to copy meanwhile (clones where the file
/// system can) and hashed there. Throws std::runtime_error for what a manifest cannot hold.
std::vector<Item> copyAndDescribe(const fs::path& home, const fs::path& copy) {
    // Collected first and sorted afterwards, since the iterator lists a directory in no set order.
    // It does not descend through links, so a link to a directory stays a single item.
    std::vector<fs::path> paths;
    std::error_code error;
    fs::recursive_directory_iterator it(home, error);
    for (const fs::recursive_directory_iterator end; !error && it != end; it.increment(error)) {
        paths.push_back(it->path().lexically_relative(home));
    }
    if (error) {
        throw std::runtime_error("cannot read " + home.string() + ": " + error.message());
    }
    // Parents sort before what they hold.
    std::sort(paths.begin(), paths.end());
    std::vector<Item> items;
    for (const fs::path& relative : paths) {
        Item item;
        item.path = relative.string();
        if (item.path.find_first_of("\t\r\n") != std::string::npos) {
            throw std::runtime_error("the name " + item.path + " holds a tab or a line break");
        }
        const fs::path source = home / relative;
        const fs::path target = copy / relative;
        // status() would follow a link, and the link would be copied as whatever it leads to.
        const fs::file_status status = fs::symlink_status(source, error);
        if (fs::is_symlink(status)) {
            item.kind = 'l';
            item.target = fs::read_symlink(source, error).string();
            if (error || !staysInside(item.path, item.target)) {
                throw std::runtime_error("the link " + item.path + " leads out of the runtime");
            }
            fs::create_symlink(item.target, target, error);
        } else if (fs::is_directory(status)) {
            item.kind = 'd';
            item.mode = permissionsOf(status);
            // Made with default permissions, not with item.mode: a directory without write
            // permission could not be filled. The mode goes into the manifest, and fetch() sets it
            // once the files are there.
            fs::create_directory(target, error);
        } else if (fs::is_regular_file(status)) {
            item.kind = 'f';
            item.mode = permissionsOf(status);
            fileTree::cloneFile(source.string(), target.string(), item.mode);
            // Size and digest are taken from the copy, so the manifest describes what the entry
            // holds even if the source changes meanwhile.
            item.size = fs::file_size(target, error);
            item.digest = sha256OfFile(target.string());
        } else {
            throw std::runtime_error(item.path + " is neither a file, a directory nor a link");
        }
        if (error) {
            throw std::runtime_error("cannot copy " + item.path + ": " + error.message());
        }
        items.push_back(std::move(item));
    }
    return items;
}

/// The process id at the end of a name PREFIXKEY-PID; 0 for another name.
long ownerOf(const std::string& name, const std::string& prefix) {
    const std::string::size_type dash = name.rfind('-');
    const std::string digits = dash == std::string::npos ? std::string() : name.substr(dash + 1);
    // ".fill-0123456789abcdef-4321" gives 4321 with fillMark and 0 with trashMark. Nine digits fit
    // even a 32-bit long, so std::stol cannot throw.
    if (name.compare(0, prefix.size(), prefix) != 0 || !isDigits(digits, "0123456789") ||
        digits.size() > 9) {
        return 0;
    }
    return std::stol(digits);
}

// Besides telling entries from other names, this rules out slashes and dots, so that dir + "/" +
// key is a name directly below dir.
bool isKey(const std::string& name) {
    return name.size() >= 16 && name.size() <= 64 &&
           name.find_first_not_of("0123456789abcdef") == std::string::npos;
}

/// The names of the entries in the cache directory dir, in the order it lists them.
std::vector<std::string> keysIn(const std::string& dir) {
    std::vector<std::string> keys;
    std::error_code error;
    // A cache directory that does not exist yet sets error and gives no names; a listing that
    // fails midway gives those read until then.
    for (fs::directory_iterator it(dir, error), end; !dir.empty() && !error && it != end;
         it.increment(error)) {
        const std::string name = it->path().filename().string();
        if (isKey(name)) {
            keys.push_back(name);
        }
    }
    return keys;
}

/// The directory below the cache that this run fills, removed unless it was renamed into place.
struct Fill {
    // store() sets this once the directory is made and clears it after the rename, so that an
    // early return or an exception in between removes the half-made copy.
    std::string path;
    ~Fill() {
        if (!path.empty()) {
            fileTree::remove(path);
        }
    }
};

} // namespace

RuntimeCache::RuntimeCache(std::string directory, std::uint64_t limit)
    : dir(std::move(directory)), limit(limit) {}

std::string RuntimeCache::userDirectory() {
    const std::string base = userCacheDirectory();
    return base.empty() ? std::string() : base + "/ostrel/runtimes";
}

bool RuntimeCache::holds(const std::string& key) const {
    std::error_code error;
    return !dir.empty() && isKey(key) && fs::is_directory(dir + "/" + key, error);
}

// Goes over the manifest three times: to make the tree in home, to compare each file's size and
// digest, and to give the directories their modes. The modes must come last, since they may forbid
// writing.
RuntimeCache::Fetch RuntimeCache::fetch(const std::string& key, const std::string& home,
                                        std::string* why) const {
    const std::string entry = dir + "/" + key;
    std::error_code error;
    if (dir.empty() || !isKey(key) || !fs::is_directory(entry, error)) {
        return Fetch::Missing;
    }
    const auto damaged = [&](const std::string& reason) {
        fileTree::remove(home);
        if (fs::exists(entry, error)) {
            discard(key);
        }
        if (why) {
            *why = reason;
        }
        return Fetch::Damaged;
    };
    const std::optional<std::vector<Item>> items = readManifest(entry);
    if (!items) {
        // Entries appear whole, with their manifest: one without a sound one was damaged, or
        // was removed meanwhile.
        return fs::exists(entry, error) ? damaged("its manifest is damaged") : Fetch::Missing;
    }
    const std::string source = entry + "/home/";
    try {
        // Also false when home exists already, so that the copy is not mixed with files that were
        // there before.
        if (!fs::create_directory(home, error)) {
            throw std::runtime_error("cannot create " + home + ": " + error.message());
        }
        // parse() has checked that each directory comes before what it holds, so the items can be
        // made in their order.
        for (const Item& item : *items) {
            const std::string target = home + "/" + item.path;
            if (item.kind == 'd') {
                // Something already at target makes this false as well, even a link to a
                // directory, so nothing is written through it.
                if (!fs::create_directory(target, error)) {
                    throw std::runtime_error("cannot create " + target + ": " + error.message());
                }
            } else if (item.kind == 'f') {
                fileTree::cloneFile(source + item.path, target, item.mode);
            } else {
                fs::create_symlink(item.target, target, error);
                if (error) {
                    throw std::runtime_error("cannot link " + target + ": " + error.message());
                }
            }
        }
    } catch (const std::runtime_error& e) {
        // Sorts out the cause of the failure. If the entry is gone, another run removed it and the
        // result is Missing; if a file of the manifest is gone from the entry, that is damage.
        // Otherwise the copying itself failed, for instance on a full disk, and the exception goes
        // on to the caller while the entry stays.
        if (!fs::exists(entry, error)) {
            fileTree::remove(home);
            return Fetch::Missing;
        }
        for (const Item& item : *items) {
            if (item.kind == 'f' && !fs::is_regular_file(source + item.path, error)) {
                return damaged(item.path + " is missing");
            }
        }
        throw;
    }
    for (const Item& item : *items) {
        if (item.kind != 'f') {
            continue;
        }
        const std::string target = home + "/" + item.path;
        // Looks at the copy, not at the entry's file, so that an error made in copying shows too.
        // The cheap size comparison comes first and spares the hashing of a file that was cut.
        if (fs::file_size(target, error) != item.size || error ||
            sha256OfFile(target) != item.digest) {
            return damaged(item.path + " differs from when it was kept");
        }
    }
    // Made writable to be filled; now as jlink made them, the deepest first.
    for (auto item = items->rbegin(); item != items->rend(); ++item) {
        if (item->kind == 'd') {
            fs::permissions(home + "/" + item->path, static_cast<fs::perms>(item->mode), error);
        }
    }
    // What was used last goes last.
    fs::last_write_time(entry, fs::file_time_type::clock::now(), error);
    return Fetch::Copied;
}

std::string RuntimeCache::store(const std::string& key, const std::string& home) const {
    if (dir.empty()) {
        return "there is no user cache directory (HOME is not set)";
    }
    std::error_code error;
    const std::string entry = dir + "/" + key;
    if (!isKey(key)) {
        return "the key " + key + " is not one";
    }
    // An entry that is there counts as kept without a look inside; damage is left for fetch() to
    // find.
    if (fs::exists(entry, error)) {
        return std::string();
    }
    Fill fill;
    try {
        fs::create_directories(dir, error);
        if (error) {
            throw std::runtime_error("cannot create " + dir + ": " + error.message());
        }
        sweep();
        // Made in dir itself so that the later rename stays within one file system and takes
        // effect in one step.
        const std::string path =
            dir + "/" + fillMark + key + "-" + std::to_string(currentProcessId());
        fileTree::remove(path);
        if (!fs::create_directory(path, error)) {
            throw std::runtime_error("cannot create " + path + ": " + error.message());
        }
        fill.path = path;
        if (!fs::create_directory(path + "/home", error)) {
            throw std::runtime_error("cannot create " + path + "/home: " + error.message());
        }
        const std::vector<Item> items = copyAndDescribe(home, path + "/home");
        // The sizes are known only once the tree is copied; returning here lets fill remove that
        // copy. A runtime of exactly limit bytes is still kept.
        if (bytesOf(items) > limit) {
            return "it is larger than the cache's limit of " + byteSize(limit);
        }
        std::string body;
        for (const Item& item : items) {
            body += lineOf(item);
        }
        // Written before the rename, so that an entry has its manifest from the moment it can be
        // found under its key.
        const std::string written = cacheText::write(path + "/manifest", manifestKind, body);
        if (!written.empty()) {
            throw std::runtime_error(written);
        }
        // A rename does not replace a directory that has something in it, so a run that comes
        // second fails here and does not overwrite the first one's entry.
        fs::rename(path, entry, error);
        if (error) {
            // Another run stored the same key first: its entry stays, this copy goes.
            if (fs::exists(entry)) {
                return std::string();
            }
            throw std::runtime_error("cannot rename " + path + " to " + entry + ": " +
                                     error.message());
        }
        fill.path.clear();
    } catch (const std::runtime_error& e) {
        return e.what();
    }
    // The new entry is in place by now and counts towards the total. It fits the limit by itself,
    // as tested above, so evict() can spare it and still get below.
    evict(key);
    return std::string();
}

// Sizes come from the manifests, not from the files. An entry without a usable manifest counts as
// an entry of 0 bytes.
RuntimeCache::Usage RuntimeCache::usage() const {
    Usage usage;
    for (const std::string& key : keysIn(dir)) {
        ++usage.entries;
        if (const std::optional<std::vector<Item>> items = readManifest(dir + "/" + key)) {
            usage.bytes += bytesOf(*items);
        }
    }
    return usage;
}

std::string RuntimeCache::clean() const {
    const std::vector<std::string> keys = keysIn(dir);
    for (const std::string& key : keys) {
        discard(key);
    }
    sweep();
    std::error_code error;
    // discard() reports no failure, so what could not be removed is found by looking for each
    // listed key again.
    for (const std::string& key : keys) {
        if (fs::exists(dir + "/" + key, error)) {
            return dir + "/" + key + ": it cannot be removed";
        }
    }
    return std::string();
}

void RuntimeCache::sweep() const {
    std::error_code error;
    // Paths are gathered first and removed afterwards, so that this run does not change the
    // directory while the iterator walks it.
    std::vector<std::string> dead;
    for (fs::directory_iterator it(dir, error), end; !error && it != end; it.increment(error)) {
        const std::string name = it->path().filename().string();
        // ownerOf() gives 0 for a name without the prefix, so the larger value is the id from
        // whichever mark matches. Entries have neither mark, get 0 and are passed over.
        const long owner = std::max(ownerOf(name, fillMark), ownerOf(name, trashMark));
        if (owner > 0 && owner != currentProcessId() && !processExists(owner)) {
            dead.push_back(it->path().string());
        }
    }
    for (const std::string& path : dead) {
        fileTree::remove(path);
    }
}

// Removes entries from the one unused longest until the rest fit. With a limit of 10 and entries
// of 4, 5 and 3 from oldest to newest, the total is 12; the first goes, 8 fits, and the walk ends.
void RuntimeCache::evict(const std::string& kept) const {
    struct Entry {
        fs::file_time_type used;
        std::string key;
        std::uint64_t bytes;
    };
    std::vector<Entry> entries;
    std::uint64_t total = 0;
    for (const std::string& key : keysIn(dir)) {
        const std::string entry = dir + "/" + key;
        const std::optional<std::vector<Item>> items = readManifest(entry);
        if (!items) {
            // Damaged: the next fetch would remove it anyway.
            if (key != kept) {
                discard(key);
            }
            continue;
        }
        std::error_code ignored;
        // The time on the entry's directory is the one fetch() sets after a good copy; before the
        // first fetch it dates from the filling.
        entries.push_back({fs::last_write_time(entry, ignored), key, bytesOf(*items)});
        total += entries.back().bytes;
    }
    std::sort(entries.begin(), entries.end(),
              [](const Entry& a, const Entry& b) { return a.used < b.used; });
    for (const Entry& entry : entries) {
        if (total <= limit) {
            break;
        }
        // The spared entry stays in total, so others have to make the room it takes.
        if (entry.key != kept) {
            discard(entry.key);
            total -= entry.bytes;
        }
    }
}

// Once renamed, the entry cannot be found under its key, however long the removal takes. If the
// process dies in between, the id in the trash name lets sweep() in a later run clear it away. A
// rename that fails, as when another run was faster, ends the work here.
void RuntimeCache::discard(const std::string& key) const {
    const std::string trash =
        dir + "/" + trashMark + key + "-" + std::to_string(currentProcessId());
    std::error_code error;
    // Something left under this name by an earlier process with the same id would make the rename
    // fail.
    fileTree::remove(trash);
    fs::rename(dir + "/" + key, trash, error);
    if (!error) {
        fileTree::remove(trash);
    }
}

} // namespace tool
