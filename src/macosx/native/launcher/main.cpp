#include <new>

#include "AppLauncher.h"
#include "FileUtils.h"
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
    const std::string bundleRoot =
        FileUtils::dirname(FileUtils::dirname(FileUtils::dirname(launcherPath)));

    {
        AppLauncher appLauncher;
        appLauncher.withBundleRoot(bundleRoot)
            .withJvmLibCandidate("Contents/Home/lib/libjli.dylib")
            .withJvmLibCandidate("Contents/Home/lib/jli/libjli.dylib")
            .withAppDir(FileUtils::combinePath(bundleRoot, "Contents/app"))
            .withLibSearchVarName("DYLD_LIBRARY_PATH")
            .withDefaultRuntimeDir(FileUtils::combinePath(bundleRoot, "Contents/runtime"));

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
