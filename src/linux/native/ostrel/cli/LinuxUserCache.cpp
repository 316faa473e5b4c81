#include "cli/UserCache.h"

#include <cstdlib>

namespace tool {

std::string userCacheDirectory() {
    // The XDG base directory convention: a relative value is to be ignored.
    const char* xdg = std::getenv("XDG_CACHE_HOME");
    if (xdg && xdg[0] == '/') {
        return xdg;
    }
    const char* home = std::getenv("HOME");
    return home && home[0] == '/' ? std::string(home) + "/.cache" : std::string();
}

} // namespace tool
