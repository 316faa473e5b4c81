#ifndef OSTREL_PATHEXCHANGE_H
#define OSTREL_PATHEXCHANGE_H

#include <string>

namespace tool {

/// How exchangePaths went.
enum class Exchange {
    Done,        ///< each path now names what the other named, in one step
    Unsupported, ///< the system or the file system has no such step: nothing changed
    Failed,      ///< it could, but did not (a path missing, no permission): nothing changed
};

/// Swaps what two paths of one file system name, atomically: at no moment is either missing
/// (renameat2 with RENAME_EXCHANGE on Linux, renamex_np with RENAME_SWAP on macOS). error gets
/// the system's reason unless it is Done.
Exchange exchangePaths(const std::string& first, const std::string& second, std::string& error);

} // namespace tool

#endif
