/*
 * Parses the options, answers a request for help, refuses what the host cannot do and hands the
 * rest to buildPackage.
 */
#include "package/PackageCommand.h"

#include <ostream>

#include "package/Package.h"
#include "package/PackageHost.h"
#include "package/PackageOptions.h"

namespace tool {

int package(const Arguments& args, Streams& streams) {
    const PackageOptions options = PackageOptions::parse(args);
    if (options.help) {
        streams.out << packageHelp();
        return 0;
    }
    // The host is asked here because buildPackage does not ask.
    if (options.format == PackageFormat::DiskImage && !hostMakesDiskImages()) {
        throw UsageError("--format dmg works on macOS only (hdiutil): make the disk image "
                         "there, or give --format zip or tar.gz");
    }
    if (!options.notarize.empty() && !hostMakesDiskImages()) {
        throw UsageError("--notarize works on macOS only (xcrun notarytool): notarize there");
    }
    // Progress goes to the error stream, so standard output holds just the path for a script to
    // capture.
    streams.out << buildPackage(options, streams.err) << "\n";
    return 0;
}

} // namespace tool
