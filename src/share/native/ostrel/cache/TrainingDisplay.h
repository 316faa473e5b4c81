#ifndef OSTREL_TRAININGDISPLAY_H
#define OSTREL_TRAININGDISPLAY_H

#include <string>

namespace tool::startupCache {

/// Why a training run here cannot show the windows of an application: on Linux, where the
/// runtime's toolkit talks to an X server (Wayland's own display is none for it), no DISPLAY is
/// set; "" when it can (macOS has its window server wherever ostrel runs).
std::string missingDisplay();

} // namespace tool::startupCache

#endif
