#include "cli/FileTree.h"

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tool {

namespace fileTree {

void cloneFile(const std::string& source, const std::string& target, unsigned permissions) {
    const int in = ::open(source.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    struct stat info;
    if (in >= 0 && ::fstat(in, &info) == 0 && S_ISREG(info.st_mode)) {
        const int out = ::open(target.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (out >= 0) {
            const bool cloned = ::ioctl(out, FICLONE, in) == 0 &&
                                ::fchmod(out, static_cast<mode_t>(permissions & 07777)) == 0;
            const bool closed = ::close(out) == 0;
            if (cloned && closed) {
                ::close(in);
                return;
            }
            // No reflinks here (EOPNOTSUPP, EXDEV, EINVAL): the file made for it goes, and the
            // copy says what else failed.
            ::unlink(target.c_str());
        }
    }
    if (in >= 0) {
        ::close(in);
    }
    copyFile(source, target, permissions);
}

} // namespace fileTree

} // namespace tool
