#include "package/PackageHost.h"

#include "cli/Process.h"
#include "package/ArchiveCommand.h"

namespace tool {

bool hostMakesDiskImages() {
    return true;
}

// The system's own archivers: ditto keeps what macOS keeps beside a file (extended attributes,
// resource forks) as its Archive Utility does.
void writeArchive(const std::string& bundle, PackageFormat format, const std::string& output) {
    const std::vector<std::string> command = archiveCommand(bundle, format, output);
    Process(command.front()).args({command.begin() + 1, command.end()}).timeout(3600).runChecked();
}

} // namespace tool
