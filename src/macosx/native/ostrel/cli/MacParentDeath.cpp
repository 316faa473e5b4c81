// macOS has no request for a signal at the parent's death: a child that ostrel starts outlives a
// SIGKILL of ostrel until it ends by itself.

#include "ParentDeath.h"

namespace tool {

void endWithParent(pid_t) {}

} // namespace tool
