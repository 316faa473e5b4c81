#ifndef OSTREL_USERCACHE_H
#define OSTREL_USERCACHE_H

#include <string>

namespace tool {

/// The directory in which this platform keeps a user's caches, by its convention:
/// $XDG_CACHE_HOME when it is an absolute path, else $HOME/.cache (Linux); $HOME/Library/Caches
/// (macOS). "" when there is none to take (no HOME). Not made here; the tool keeps its own
/// caches in its "ostrel" directory below it. Reads the environment only.
std::string userCacheDirectory();

} // namespace tool

#endif
