#include "bundle/SigningHost.h"

namespace tool {

// There is no codesign here, and a bundle signed elsewhere would not be macOS's to trust.
bool hostSignsBundles() {
    return false;
}

} // namespace tool
