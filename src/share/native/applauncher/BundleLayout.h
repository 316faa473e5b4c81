#ifndef OSTREL_BUNDLELAYOUT_H
#define OSTREL_BUNDLELAYOUT_H

#include <string>

class AppLauncher;

/// Where the launcher finds things in its bundle. The launcher and `ostrel doctor` both take the
/// layout from here, so that what the doctor examines is what the launcher reads.
namespace BundleLayout {

/// The parts of a bundle, relative to its root. Whatever reads or writes a bundle names them
/// from here.
inline constexpr const char* contentsDir = "Contents";
inline constexpr const char* macosDir = "Contents/MacOS"; ///< the launcher, named as the bundle
inline constexpr const char* appDir = "Contents/app";     ///< NAME.cfg and the application
inline constexpr const char* resourcesDir = "Contents/Resources";
inline constexpr const char* infoPlist = "Contents/Info.plist";
inline constexpr const char* pkgInfo = "Contents/PkgInfo";
/// The bundled runtime, itself laid out as a macOS runtime bundle.
inline constexpr const char* runtimeDir = "Contents/runtime";
/// A runtime bundle's Java home, relative to the runtime bundle.
inline constexpr const char* runtimeHomeDir = "Contents/Home";
/// The bundled runtime's Java home: runtimeDir, then runtimeHomeDir.
inline constexpr const char* runtimeHome = "Contents/runtime/Contents/Home";

/// The bundle's root for the launcher at launcherPath (.../Name.app/Contents/MacOS/Name gives
/// .../Name.app): the path without its last three components.
std::string bundleRoot(const std::string& launcherPath);

/// Gives appLauncher the directories, the library search variable and the runtime library
/// candidates of the bundle at bundleRoot.
AppLauncher& configure(AppLauncher& appLauncher, const std::string& bundleRoot);

} // namespace BundleLayout

#endif
