#include "cli/FileTree.h"

#include <sys/clonefile.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tool {

namespace fileTree {

void cloneFile(const std::string& source, const std::string& target, unsigned permissions) {
    struct stat info;
    // clonefile copies a link or a directory too: only a regular file is cloned here.
    if (::lstat(source.c_str(), &info) == 0 && S_ISREG(info.st_mode) &&
        ::clonefile(source.c_str(), target.c_str(), CLONE_NOFOLLOW | CLONE_NOOWNERCOPY) == 0) {
        if (::chmod(target.c_str(), static_cast<mode_t>(permissions & 07777)) == 0) {
            return;
        }
        ::unlink(target.c_str());
    }
    // Not APFS (ENOTSUP), another volume (EXDEV), or a failure that the copy names.
    copyFile(source, target, permissions);
}

} // namespace fileTree

} // namespace tool
