#ifndef OSTREL_ARCHIVECOMMAND_H
#define OSTREL_ARCHIVECOMMAND_H

#include <string>
#include <vector>

#include "package/PackageOptions.h"

namespace tool {

/// The argument vector, program first, with which macOS's own tools archive bundle at output:
/// `ditto -c -k --sequesterRsrc --keepParent BUNDLE OUTPUT` for zip, which keeps extended
/// attributes as the system's Archive Utility does, and `tar --no-mac-metadata -czf OUTPUT -C
/// PARENT NAME.app` for tar.gz, without the AppleDouble files that other systems show.
std::vector<std::string> archiveCommand(const std::string& bundle, PackageFormat format,
                                        const std::string& output);

} // namespace tool

#endif
