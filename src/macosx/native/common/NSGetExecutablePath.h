#ifndef OSTREL_NSGETEXECUTABLEPATH_H
#define OSTREL_NSGETEXECUTABLEPATH_H

// The system's answer to "which path was this process started by". macOS declares it itself;
// elsewhere our stand-in defines it, compiled against the declaration below, which its caller
// sees as well.

#ifdef __APPLE__
#include <mach-o/dyld.h>
#else
#include <stdint.h>

/// Copies the path the process was started by, NUL-terminated and not resolved through links,
/// to buf (of *bufsize bytes) and returns 0. Returns -1 and the size needed in *bufsize when buf
/// is null or too small, and 1 when the path cannot be told.
extern "C" int _NSGetExecutablePath(char* buf, uint32_t* bufsize);
#endif

#endif
