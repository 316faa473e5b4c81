#include "cli/MadeDirectories.h"

#include <filesystem>
#include <stdexcept>

namespace fs = std::filesystem;

namespace tool {

namespace {

/// dir and the directories above it that do not exist, outermost first, up to the first that
/// exists in any form.
std::vector<fs::path> missingDirectories(const std::string& dir) {
    std::vector<fs::path> missing;
    std::error_code error;
    for (fs::path path = fs::absolute(dir, error).lexically_normal();; path = path.parent_path()) {
        if (path.filename().empty() && path.has_relative_path()) {
            continue; // the empty last component of "out/"
        }
        if (fs::exists(fs::symlink_status(path, error)) || path == path.parent_path()) {
            break;
        }
        missing.insert(missing.begin(), path);
    }
    return missing;
}

} // namespace

MadeDirectories::~MadeDirectories() {
    for (auto it = made.rbegin(); it != made.rend(); ++it) {
        std::error_code ignored;
        fs::remove(*it, ignored); // fails, as it should, for a directory that is not empty
    }
}

std::string MadeDirectories::obstacle(const std::string& dir) {
    const std::vector<fs::path> missing = missingDirectories(dir);
    std::error_code error;
    const fs::path existing = missing.empty() ? fs::absolute(dir, error).lexically_normal()
                                              : missing.front().parent_path();
    if (fs::is_directory(existing, error)) {
        return std::string();
    }
    const std::string shown = missing.empty() ? dir : existing.string();
    if (fs::exists(fs::symlink_status(existing, error)) && !fs::exists(existing, error)) {
        return "'" + shown + "' is a link to nothing";
    }
    return "'" + shown + "' is not a directory";
}

void MadeDirectories::create(const std::string& dir) {
    for (const fs::path& path : missingDirectories(dir)) {
        std::error_code error;
        if (!fs::create_directory(path, error)) {
            throw std::runtime_error("cannot create '" + dir + "': " +
                                     (error ? error.message() : path.string() + " appeared"));
        }
        made.push_back(path.string());
    }
}

} // namespace tool
