#ifndef OSTREL_SIGNINGHOST_H
#define OSTREL_SIGNINGHOST_H

namespace tool {

/// Whether this system signs bundles (macOS, with its codesign).
bool hostSignsBundles();

} // namespace tool

#endif
