#ifndef OSTREL_BUNDLECOMMAND_H
#define OSTREL_BUNDLECOMMAND_H

// bundle/: `ostrel bundle`. BundleCommand is the command's thin front (options in, exit status
// out); BundleOptions parses and checks the options, InfoPlistKeys the keys of Info.plist that
// they and a property list of the user's add, BundleIcon the icon that --icon makes, Bundle
// plans and assembles NAME.app beside its destination and renames it into place, BundleRuntime
// decides the modules of its runtime and makes it, BroughtFiles brings in what the jars'
// manifests name outside the inputs, Verification checks that it starts before that,
// NativeSigning looks at the native code in its jars, Signing signs it through the platform's
// SigningHost. It may use cli/, config/, formats/, runtime/, checks/ and cache/; never doctor/.

#include "cli/Command.h"

namespace tool {

/// `ostrel bundle`.
int bundle(const Arguments& args, Streams& streams);

} // namespace tool

#endif
