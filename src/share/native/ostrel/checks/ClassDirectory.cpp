/*
 * Walks a directory tree and hands the callback the regular files whose relative path names a
 * class, ending quietly at a directory error.
 */
#include "checks/ClassDirectory.h"

#include "cli/Interrupts.h"
#include "formats/MultiRelease.h"

namespace fs = std::filesystem;

namespace tool::checks {

void forEachClassFile(
    const std::string& root,
    const std::function<void(const std::string& name, const std::filesystem::path& file)>& each) {
    std::error_code error;
    const fs::path top(root);
    fs::recursive_directory_iterator it(top, error);
    for (const fs::recursive_directory_iterator end; !error && it != end; it.increment(error)) {
        interrupts::check();
        // Kept apart from error: a failed look at one entry skips that entry, while a failed
        // increment ends the walk.
        std::error_code ignored;
        if (!it->is_regular_file(ignored)) {
            continue;
        }
        const std::string name =
            multiRelease::className(it->path().lexically_relative(top).generic_string());
        if (!name.empty()) {
            each(name, it->path());
        }
    }
}

} // namespace tool::checks
