#ifndef OSTREL_BUNDLELAYOUT_H
#define OSTREL_BUNDLELAYOUT_H

#include <string>

class AppLauncher;

/// Where the launcher finds things in its bundle. The launcher and `ostrel doctor` both take the
/// layout from here, so that what the doctor examines is what the launcher reads.
namespace BundleLayout {

/// The bundle's root for the launcher at launcherPath (.../Name.app/Contents/MacOS/Name gives
/// .../Name.app): the path without its last three components.
std::string bundleRoot(const std::string& launcherPath);

/// Gives appLauncher the directories, the library search variable and the runtime library
/// candidates of the bundle at bundleRoot.
AppLauncher& configure(AppLauncher& appLauncher, const std::string& bundleRoot);

} // namespace BundleLayout

#endif
