/*
 * Derives the bundle's root from the launcher's path and sets up an AppLauncher with the
 * directories under that root.
 */
#include "BundleLayout.h"

#include "AppLauncher.h"
#include "FileUtils.h"

namespace BundleLayout {

std::string bundleRoot(const std::string& launcherPath) {
    return FileUtils::dirname(FileUtils::dirname(FileUtils::dirname(launcherPath)));
}

AppLauncher& configure(AppLauncher& appLauncher, const std::string& bundleRoot) {
    // Candidates are tried in this order, so lib/libjli.dylib wins when both exist.
    return appLauncher.withBundleRoot(bundleRoot)
        .withJvmLibCandidate("Contents/Home/lib/libjli.dylib")
        .withJvmLibCandidate("Contents/Home/lib/jli/libjli.dylib")
        .withAppDir(FileUtils::combinePath(bundleRoot, appDir))
        .withLibSearchVarName("DYLD_LIBRARY_PATH")
        .withDefaultRuntimeDir(FileUtils::combinePath(bundleRoot, runtimeDir));
}

} // namespace BundleLayout
