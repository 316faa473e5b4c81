// Every test of this binary, and every ostrel it starts, keeps the tool's caches in a directory
// of this process's own: never in the user's cache directory, never shared with another suite
// that runs at the same time. Linux takes it from XDG_CACHE_HOME, macOS from HOME
// (HOME/Library/Caches): both are set. A test of the caches themselves points them at one of its
// own.
#include <cstdlib>
#include <memory>

#include "TestSupport.h"

namespace {

struct CacheHome {
    testing_support::TempDir dir;
    CacheHome() {
        ::setenv("XDG_CACHE_HOME", dir.path().c_str(), 1);
        ::setenv("HOME", dir.path().c_str(), 1);
    }
};

const std::unique_ptr<CacheHome> cacheHome = std::make_unique<CacheHome>();

} // namespace
