#ifndef OSTREL_BUNDLERUNTIME_H
#define OSTREL_BUNDLERUNTIME_H

#include <string>
#include <vector>

#include "bundle/Bundle.h"

namespace tool {

// The bundle's runtime: which modules go into it, the application's and the JDK's, and its
// assembly in the staged bundle (runtime/RuntimeImage.h).

/// For a --main-module, during the plan: when the option names no class, the main module's
/// class from its module-info.class goes into the configuration, so that the start names
/// MOD/CLASS. Then which of the module path's modules jlink links into the runtime: the
/// explicit ones whose every module they need at run time is one of the JDK's or linked too.
/// Automatic modules (plain jars) cannot be linked, nor what needs them: they stay on the
/// module path. Sets build.linkedModules and linkedModuleFiles, each AppFile's linked and
/// leftOut, and the configured module path without what is linked. Links nothing with
/// --link-runtime, for a JDK without jlink, or for one whose modules cannot be listed.
void planModuleLinking(BundleBuild& build);

/// Refuses the first of modules that the JDK does not have with a UsageError that gives the
/// names it likely meant: jlink would fail only after the copy, with a stack trace. Throws
/// std::runtime_error when the JDK's modules cannot be listed.
void requireRuntimeModules(const JavaRuntime& jdk, const std::vector<std::string>& modules);

/// Makes the bundle's runtime at build.runtimeHome() and sets build.runtime. With jlink (no
/// --link-runtime) it links the JDK modules that the module path's resolution, --add-modules
/// and the scan of the application's class files call for, with a progress line for each
/// module the scan adds (those its classes use with --verbose only) and a warning for what it
/// cannot decide, and keeps what it decided from in build.jdkModules, scannedFiles and
/// runtimeModules for the verification; a JDK that cannot describe its modules has jdeps find
/// them instead. Throws UsageError when a start-up cache would train a runtime with
/// java.desktop and no display, std::runtime_error when a step fails.
void assembleRuntime(BundleBuild& build);

} // namespace tool

#endif
