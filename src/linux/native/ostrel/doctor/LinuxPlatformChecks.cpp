// Bundles are only examined here, never opened or signed: the checks of the system's own tools
// have nothing to run.

#include "doctor/PlatformChecks.h"

namespace tool {
namespace platform {

void checkInfoPlistSyntax(const std::string&, Diagnosis&) {}

void checkSigning(const std::string&, Diagnosis&) {}

} // namespace platform
} // namespace tool
