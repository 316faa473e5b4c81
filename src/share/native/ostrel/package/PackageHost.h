#ifndef OSTREL_PACKAGEHOST_H
#define OSTREL_PACKAGEHOST_H

#include <string>

#include "package/PackageOptions.h"

namespace tool {

/// Whether this system makes disk images and notarizes (macOS, with hdiutil and xcrun).
bool hostMakesDiskImages();

/// Writes the bundle (a directory, links resolved) as a zip or tar.gz archive at output: its
/// directory as the top entry, every entry below it with its mode, symbolic links as links.
/// On macOS with its own ditto and tar (ArchiveCommand), elsewhere with libarchive, in path
/// order, owned by user and group 0, without extended attributes, names in UTF-8. Throws
/// std::runtime_error when it cannot ("cannot write OUTPUT: No space left on device"), and
/// interrupts::Interrupted once a signal is caught: libarchive's writer stops at the next entry
/// or 64 KiB of a file, the macOS tools get the signal from the process runner. What it wrote
/// of output is then left for the caller to remove.
void writeArchive(const std::string& bundle, PackageFormat format, const std::string& output);

} // namespace tool

#endif
