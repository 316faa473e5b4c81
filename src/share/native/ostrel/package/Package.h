#ifndef OSTREL_PACKAGE_H
#define OSTREL_PACKAGE_H

#include <iosfwd>
#include <string>

#include "package/PackageOptions.h"

namespace tool {

/// Packages the bundle as options say and returns the package's path. Before writing anything
/// it refuses, with UsageError naming the fix: a BUNDLE that is no NAME.app directory with an
/// executable Contents/MacOS/NAME, a bundle whose contents an archive cannot carry to another
/// Mac (checkPackageContents), a destination inside the bundle or one that cannot be made, an
/// existing package without --force. Then it makes the destination's missing directories,
/// writes the package in a Staging there (cli/Staging.h), signs a disk image, notarizes and
/// staples when asked, and renames the package into place; on any error, and on a signal of
/// Interrupts.h (then interrupts::Interrupted is thrown), it removes what it wrote and made. It
/// does not ask whether this system makes disk images or notarizes (PackageCommand does): the
/// tests run the macOS plans here.
std::string buildPackage(const PackageOptions& options, std::ostream& progress);

} // namespace tool

#endif
