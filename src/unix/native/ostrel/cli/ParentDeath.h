#ifndef OSTREL_PARENTDEATH_H
#define OSTREL_PARENTDEATH_H

#include <sys/types.h>

namespace tool {

/// In a child between fork and exec: asks the system to kill it when parent, the process that
/// started it, ends, even by SIGKILL, which no handler sees. Where the system has no such request
/// (macOS) it does nothing, and such a child runs on until it ends by itself. Async-signal-safe.
void endWithParent(pid_t parent);

} // namespace tool

#endif
