// The runtimes' AWT of releases 17 to 25 connects to an X server only: with WAYLAND_DISPLAY
// alone, a window fails with a HeadlessException, as without any display.
#include "cache/TrainingDisplay.h"

#include <cstdlib>

namespace tool::startupCache {

std::string missingDisplay() {
    const char* display = std::getenv("DISPLAY");
    return display && *display ? std::string() : "no DISPLAY is set";
}

} // namespace tool::startupCache
