// A Mac shows windows through its window server, which every login session has.
#include "cache/TrainingDisplay.h"

namespace tool::startupCache {

std::string missingDisplay() {
    return std::string();
}

} // namespace tool::startupCache
