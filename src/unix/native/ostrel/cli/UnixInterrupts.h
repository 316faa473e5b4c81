#ifndef OSTREL_UNIXINTERRUPTS_H
#define OSTREL_UNIXINTERRUPTS_H

#include <signal.h>
#include <sys/types.h>

#include "cli/Interrupts.h"

namespace tool {

/// What the process runner needs of the signal handling of Interrupts.h.
namespace interrupts {

/// From now on a caught signal is passed on to this process group as well (0: to none). The
/// runner names the group of the child it waits for, and 0 before it reaps the child, whose
/// number may then name another process.
void forwardTo(pid_t group);

/// Blocks the ending signals, the previous mask into old: across fork, so that none is handled
/// before the child's group is known.
void block(sigset_t& old);

/// In the child, between fork and exec: the actions that the signals had before the outermost
/// Scope, then the mask old. Async-signal-safe.
void restoreInChild(const sigset_t& old);

} // namespace interrupts

} // namespace tool

#endif
