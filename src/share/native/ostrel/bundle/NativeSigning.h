#ifndef OSTREL_NATIVESIGNING_H
#define OSTREL_NATIVESIGNING_H

#include <iosfwd>
#include <string>
#include <vector>

#include "bundle/Bundle.h"
#include "checks/NativeCode.h"

namespace tool {

/// The step right after assembly, before any step that records the jars as they are (the
/// start-up cache): finds the Mach-O files in the application's jars and class directories,
/// writes a "warning: ..." progress line for each that the launcher (when it is a Mach-O file)
/// cannot load on a Mac of one of its architectures, and with --sign signs those in jars as
/// signJarNatives says. Throws std::runtime_error as signJarNatives does.
void prepareNativeCode(BundleBuild& build);

/// Signs the jars' entries among code (entries of jars below bundle) with codesign from PATH, as
/// the bundle's own code is signed (signingArguments), and writes them back: each extracted
/// into workDir, each jar written anew beside itself (jarNatives::rewrite) and renamed over
/// itself. Throws std::runtime_error, before anything is signed, for a signed jar (its
/// signature would no longer match, and the JVM refuses the entry), and at the first command or
/// write that fails; what it made in workDir and beside the jars then remains for the caller to
/// remove with them.
void signJarNatives(const std::vector<checks::NativeCode>& code, const std::string& bundle,
                    const std::string& identity, const std::string& workDir,
                    std::ostream& progress);

} // namespace tool

#endif
