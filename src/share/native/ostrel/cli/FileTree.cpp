#include "cli/FileTree.h"

#include <algorithm>
#include <filesystem>
#include <stdexcept>
#include <vector>

#include "cli/Interrupts.h"
#include "cli/Quoted.h"

namespace fs = std::filesystem;

namespace tool {

namespace fileTree {

namespace {

[[noreturn]] void fail(const fs::path& path, const std::string& why) {
    throw std::runtime_error("cannot copy " + quoted(path.string()) + ": " + why);
}

const char* kindOf(const fs::file_status& status) {
    switch (status.type()) {
    case fs::file_type::fifo: return "a FIFO";
    case fs::file_type::socket: return "a socket";
    case fs::file_type::block:
    case fs::file_type::character: return "a device";
    default: return "neither a file nor a directory";
    }
}

class Copier {
public:
    explicit Copier(const fs::path& targetDir) : targetDir(targetDir) {}

    void copy(const fs::path& source, const fs::path& target) {
        // Asked once per entry, so that a caught signal ends a long copy between two entries.
        interrupts::check();
        std::error_code error;
        fs::file_status status = fs::symlink_status(source, error);
        if (error) {
            fail(source, error.message());
        }
        if (fs::is_symlink(status)) {
            status = fs::status(source, error);
            if (!fs::exists(status)) {
                std::error_code ignored;
                const std::string to = fs::read_symlink(source, ignored).string();
                // A link whose target is missing is reported with the text it holds, any other
                // failure (such as links that form a loop) with the system's reason.
                fail(source, error && error != std::errc::no_such_file_or_directory
                                 ? error.message()
                                 : "a link to nothing (" + quoted(to) + ")");
            }
        }
        if (fs::is_directory(status)) {
            copyDirectory(source, target, status.permissions());
        } else if (fs::is_regular_file(status)) {
            // A file of mode 444 arrives as 644, one of 555 as 755.
            copyFile(source.string(), target.string(),
                     static_cast<unsigned>(status.permissions() | fs::perms::owner_read |
                                           fs::perms::owner_write));
        } else {
            fail(source, std::string(kindOf(status)) + ", which a bundle cannot hold");
        }
    }

private:
    void copyDirectory(const fs::path& source, const fs::path& target, fs::perms permissions) {
        std::error_code error;
        const fs::path real = fs::canonical(source, error);
        if (error) {
            fail(source, error.message());
        }
        // Only the directories being copied right now count: a link back to a parent fails, while
        // two links to the same sibling directory are each copied in full.
        if (std::find(ancestors.begin(), ancestors.end(), real) != ancestors.end()) {
            fail(source, "a link to " + quoted(real.string()) +
                             ", which holds it: its copy would never end");
        }
        // Otherwise the growing copy would turn up among its own source. With source /a and target
        // /a/b/out, targetDir is /a/b, which lies within /a. Tested for each directory, as a link
        // deep in the tree can lead to such a one too.
        if (isWithin(targetDir, real)) {
            fail(source, "it holds the copy's own destination " + quoted(targetDir.string()));
        }
        // Returns false without an error when the directory is already there, so a copy is never
        // merged into an existing one.
        if (!fs::create_directory(target, error) || error) {
            fail(source, error ? error.message() : "the copy's destination exists");
        }
        // Filled first: the source's permissions may not let the owner write.
        fs::permissions(target, fs::perms::owner_all, fs::perm_options::add, error);
        // Listed to the end before descending, so that no directory stays open for each level of
        // the recursion.
        std::vector<fs::path> children;
        for (fs::directory_iterator it(source, error), end; !error && it != end;
             it.increment(error)) {
            children.push_back(it->path());
        }
        if (error) {
            fail(source, error.message());
        }
        // Makes the order of copying, and so which of several bad entries is reported, independent
        // of the file system.
        std::sort(children.begin(), children.end());
        ancestors.push_back(real);
        for (const fs::path& child : children) {
            copy(child, target / child.filename());
        }
        ancestors.pop_back();
        // Replaces the mode instead of adding to it, which also drops what the creation mask gave:
        // a source of 555 ends as 755.
        fs::permissions(target, permissions | fs::perms::owner_all, error);
        if (error) {
            fail(source, error.message());
        }
    }

    // Canonical, as isWithin() compares it with canonical sources.
    fs::path targetDir;
    std::vector<fs::path> ancestors;
};

} // namespace

void copy(const std::string& source, const std::string& target) {
    std::error_code error;
    // Only the parent is resolved, as the target itself must not exist yet. absolute() gives a
    // bare name such as "out" a parent, the current directory.
    const fs::path targetDir = fs::canonical(fs::absolute(target).parent_path(), error);
    if (error) {
        fail(source, "its destination " + quoted(target) + ": " + error.message());
    }
    Copier(targetDir).copy(source, target);
}

std::string remove(const std::string& path) {
    std::error_code error;
    const fs::file_status status = fs::symlink_status(path, error);
    if (!fs::exists(status)) {
        return error && error != std::errc::no_such_file_or_directory
                   ? quoted(path) + ": " + error.message()
                   : std::string();
    }
    if (fs::is_directory(status)) {
        fs::permissions(path, fs::perms::owner_all, fs::perm_options::add, error);
        std::vector<fs::path> children;
        for (fs::directory_iterator it(path, error), end; !error && it != end;
             it.increment(error)) {
            // Collected first, since it is unspecified what an iterator yields once entries are
            // removed under it.
            children.push_back(it->path());
        }
        for (const fs::path& child : children) {
            const std::string problem = remove(child.string());
            if (!problem.empty()) {
                return problem;
            }
        }
        // A listing that broke off is reported only after the children it did yield are removed.
        if (error) {
            return quoted(path) + ": " + error.message();
        }
    }
    fs::remove(path, error);
    return error ? quoted(path) + ": " + error.message() : std::string();
}

namespace {

std::size_t countBelow(const fs::path& dir, std::vector<fs::path>& ancestors) {
    std::error_code error;
    const fs::path real = fs::canonical(dir, error);
    if (error || std::find(ancestors.begin(), ancestors.end(), real) != ancestors.end()) {
        return 0;
    }
    ancestors.push_back(real);
    std::size_t count = 0;
    for (fs::directory_iterator it(dir, error), end; !error && it != end; it.increment(error)) {
        std::error_code ignored;
        const fs::file_status status = fs::status(it->path(), ignored);
        count += fs::is_directory(status)      ? countBelow(it->path(), ancestors)
                 : fs::is_regular_file(status) ? 1
                                               : 0;
    }
    ancestors.pop_back();
    return count;
}

} // namespace

/// Whether inner is dir or lies below it; both absolute and without links.
bool isWithin(const fs::path& inner, const fs::path& dir) {
    // Compares whole components, so /a/bc is not within /a/b. An inner shorter than dir ends the
    // comparison before dir's end and gives false.
    const auto mismatch = std::mismatch(dir.begin(), dir.end(), inner.begin(), inner.end());
    return mismatch.first == dir.end();
}

std::size_t countFiles(const std::string& source) {
    std::error_code error;
    const fs::file_status status = fs::status(source, error);
    std::vector<fs::path> ancestors;
    return fs::is_directory(status)      ? countBelow(source, ancestors)
           : fs::is_regular_file(status) ? 1
                                         : 0;
}

} // namespace fileTree

} // namespace tool
