/*
 * Answers yes to whether a macOS host can sign bundles.
 */
#include "bundle/SigningHost.h"

namespace tool {

bool hostSignsBundles() {
    return true;
}

} // namespace tool
