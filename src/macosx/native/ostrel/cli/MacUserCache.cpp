/*
 * Puts the user's caches under HOME; an unset, empty or relative HOME gives an empty string.
 */
#include "cli/UserCache.h"

#include <cstdlib>

namespace tool {

std::string userCacheDirectory() {
    const char* home = std::getenv("HOME");
    return home && home[0] == '/' ? std::string(home) + "/Library/Caches" : std::string();
}

} // namespace tool
