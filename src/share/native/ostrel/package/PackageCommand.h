#ifndef OSTREL_PACKAGECOMMAND_H
#define OSTREL_PACKAGECOMMAND_H

// package/: `ostrel package`. PackageCommand is the command's thin front; PackageOptions parses
// and checks the options, Package checks the bundle and writes the archive or disk image beside
// its destination and renames it into place, through the platform's PackageHost (the archive
// writer) and, on macOS, DiskImage and Notarization, whose plans are portable. ArchiveCommand is
// the macOS archivers' command line. It may use cli/, config/, formats/ and runtime/; never
// bundle/ or doctor/.

#include "cli/Command.h"

namespace tool {

/// `ostrel package`.
int package(const Arguments& args, Streams& streams);

} // namespace tool

#endif
