#ifndef OSTREL_RUNTIMEREPORT_H
#define OSTREL_RUNTIMEREPORT_H

#include "doctor/CfgReport.h"

class AppLauncher;

namespace tool {

struct Diagnosis;

/// The doctor's findings on the runtime that the launcher chooses for the configuration cfg
/// (expanded), as its own code chooses it: the runtime directory and where it comes from, one
/// that is a Java home itself, and each candidate for the runtime library up to the chosen one
/// (a dangling link, a directory, a special file, one that cannot be read, or one the launcher
/// cannot load for its format or architecture). Sets d.runtimeDir and, when a candidate
/// exists, d.jvmLibrary; d.launcher must be set.
void reportRuntime(const AppLauncher& appLauncher, const CfgFile& cfg, const CfgReport& report,
                   Diagnosis& d);

} // namespace tool

#endif
