#include <new>

#include "AppLauncher.h"
#include "BundleLayout.h"
#include "JvmLauncher.h"
#include "SysInfo.h"
#include "app.h"

namespace {

// The Jvm of the first entry of main. It lives until the process ends: the runtime's launcher
// library may enter main again while JLI_Launch runs, and that entry launches the same Jvm.
Jvm* jvmLauncher = nullptr;

void launchJvm() {
    jvmLauncher->launch();
}

void initJvmLauncher() {
    // The executable lies in Name.app/Contents/MacOS.
    const std::string launcherPath = SysInfo::getProcessModulePath();
    const std::string bundleRoot = BundleLayout::bundleRoot(launcherPath);

    {
        AppLauncher appLauncher;
        BundleLayout::configure(appLauncher, bundleRoot);
        jvmLauncher = appLauncher.createJvmLauncher();
    }

    jvmLauncher->launch();
}

} // namespace

int main(int argc, char* argv[]) {
    if (jvmLauncher) {
        return app::launch(std::nothrow, launchJvm, nullptr);
    }
    SysInfo::argc = argc;
    SysInfo::argv = argv;
    return app::launch(std::nothrow, initJvmLauncher, nullptr);
}
