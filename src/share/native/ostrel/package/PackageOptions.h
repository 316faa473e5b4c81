#ifndef OSTREL_PACKAGEOPTIONS_H
#define OSTREL_PACKAGEOPTIONS_H

#include <string>

#include "cli/Command.h"

namespace tool {

enum class PackageFormat { Zip, TarGz, DiskImage };

/// "zip", "tar.gz", "dmg": the value of --format and the file name's extension.
std::string formatName(PackageFormat format);

/// What `ostrel package` was asked to make, as given on its command line.
struct PackageOptions {
    std::string bundle;
    PackageFormat format = PackageFormat::Zip;
    std::string dest;     ///< empty: the directory that holds the bundle
    std::string notarize; ///< the keychain profile of notarytool; empty: no notarization
    std::string sign;     ///< the identity that signs the disk image; empty: unsigned
    bool force = false;
    bool help = false;

    /// Parses the arguments after `ostrel package`. Throws UsageError, naming the option and
    /// the fix: an unknown option, a missing or empty value, an option given twice, no BUNDLE
    /// or two, no --format or an unknown one, --sign for an archive (only a disk image carries a
    /// signature of its own), --notarize of a disk image without --sign. With --help among them
    /// only help is set.
    static PackageOptions parse(const Arguments& args);
};

/// `ostrel package --help`.
std::string packageHelp();

} // namespace tool

#endif
