#include "BundleCommand.h"

#include <ostream>

#include "Bundle.h"
#include "BundleOptions.h"

namespace tool {

int bundle(const Arguments& args, Streams& streams) {
    const BundleOptions options = BundleOptions::parse(args);
    if (options.help) {
        streams.out << bundleHelp();
        return 0;
    }
    streams.out << buildBundle(options, streams.err) << "\n";
    return 0;
}

} // namespace tool
