#include "cli/PathExchange.h"

#include <fcntl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#ifndef RENAME_EXCHANGE
#define RENAME_EXCHANGE (1 << 1)
#endif

namespace tool {

Exchange exchangePaths(const std::string& first, const std::string& second, std::string& error) {
    // The system call itself: C libraries before glibc 2.28 have no wrapper for it.
    if (::syscall(SYS_renameat2, AT_FDCWD, first.c_str(), AT_FDCWD, second.c_str(),
                  RENAME_EXCHANGE) == 0) {
        return Exchange::Done;
    }
    const int failure = errno;
    error = std::strerror(failure);
    // ENOSYS: a kernel before 3.15; EINVAL: a file system without the flag (or another
    // system's emulation of this one).
    return failure == ENOSYS || failure == EINVAL || failure == ENOTSUP ? Exchange::Unsupported
                                                                        : Exchange::Failed;
}

} // namespace tool
