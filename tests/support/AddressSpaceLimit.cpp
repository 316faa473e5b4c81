/*
 * Reads the process's present size from /proc/self/status, lowers the soft RLIMIT_AS in the
 * constructor and restores the saved limit in the destructor.
 */
#include "AddressSpaceLimit.h"

#include <fstream>
#include <string>

namespace testing_support {

AddressSpaceLimit::AddressSpaceLimit(std::size_t headroom) : saved(), isActive(false) {
    if (::getrlimit(RLIMIT_AS, &saved) != 0) {
        return;
    }
    std::ifstream status("/proc/self/status");
    std::size_t kilobytes = 0;
    for (std::string line; std::getline(status, line);) {
        if (line.rfind("VmSize:", 0) == 0) {
            kilobytes = std::stoul(line.substr(7));
        }
    }
    rlimit limit = saved;
    // The hard limit stays as it was, so the destructor can raise the soft one again without
    // privilege.
    limit.rlim_cur = kilobytes * 1024 + headroom;
    // Without a VmSize line no limit is set, as headroom alone could lie below the present use.
    isActive = kilobytes != 0 && ::setrlimit(RLIMIT_AS, &limit) == 0;
}

AddressSpaceLimit::~AddressSpaceLimit() {
    if (isActive) {
        ::setrlimit(RLIMIT_AS, &saved);
    }
}

} // namespace testing_support
