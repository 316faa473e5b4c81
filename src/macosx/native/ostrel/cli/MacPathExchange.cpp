#include "cli/PathExchange.h"

#include <stdio.h> // renamex_np and RENAME_SWAP, macOS 10.12 and later

#include <cerrno>
#include <cstring>

namespace tool {

Exchange exchangePaths(const std::string& first, const std::string& second, std::string& error) {
    if (::renamex_np(first.c_str(), second.c_str(), RENAME_SWAP) == 0) {
        return Exchange::Done;
    }
    const int failure = errno;
    error = std::strerror(failure);
    // A file system without the swap (HFS+ has it, some network ones do not).
    return failure == ENOTSUP || failure == EINVAL ? Exchange::Unsupported : Exchange::Failed;
}

} // namespace tool
