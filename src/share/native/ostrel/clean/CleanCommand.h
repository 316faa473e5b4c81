#ifndef OSTREL_CLEANCOMMAND_H
#define OSTREL_CLEANCOMMAND_H

// clean/: `ostrel clean`, which empties the caches that the other commands keep in the user's
// cache directory: the runtimes (runtime/RuntimeCache), the scans of jars (checks/ClassScan) and
// the descriptions of JDKs' modules (runtime/JdkModules). A cache added below that directory is
// added here. It may use cli/, config/, formats/, runtime/ and checks/; never another command.

#include <string>

#include "cli/Command.h"

namespace tool {

/// `ostrel clean`.
int clean(const Arguments& args, Streams& streams);

/// `ostrel clean --help`.
std::string cleanHelp();

} // namespace tool

#endif
