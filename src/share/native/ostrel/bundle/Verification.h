#ifndef OSTREL_VERIFICATION_H
#define OSTREL_VERIFICATION_H

#include "bundle/Bundle.h"
#include "checks/AppChecks.h"

namespace tool {

/// The application that the assembled bundle's launcher starts: its configuration as the
/// launcher reads it, macros expanded, with the bundle's runtime and the modules linked into it
/// from where they came, read once.
checks::ApplicationFiles applicationOf(const BundleBuild& build);

/// The application that the plan's configuration starts, with its files where they are before
/// they are copied, and the JDK that the bundle is made from as its runtime.
checks::Application inputsOf(const BundleBuild& build);

/// The checks without the JVM of the application's own files, made on the inputs before
/// anything is copied, linked or written, so that a mistake costs no scan and no jlink: the main
/// class, jar or module is there, and no class file is newer than the JDK's release. Warnings
/// go to the progress as "warning: ..." lines. Throws std::runtime_error "the bundle would not
/// start: REASON" at the first error.
void verifyInputs(const BundleBuild& build);

/// Checks that the assembled bundle starts, before anything else is added to it. First without
/// the JVM: the configuration's values, the runtime's JVM library, the main class, jar or module
/// as the bundle holds them (the inputs' warnings were given by verifyInputs), and the classes
/// that neither the application nor the runtime holds: from the scan that chose the runtime's
/// modules, else from the bundle's files against its runtime's image. Then one start of the
/// bundle's own launcher with the JVM's --dry-run added to its configuration for that run,
/// which resolves the module graph and loads and links the main class without running main;
/// skipped, with a progress line saying why, when the launcher or the runtime library is not
/// for this machine. Warnings go to the progress as "warning: ..." lines. Throws
/// std::runtime_error "the bundle would not start: REASON" (and the JVM's output after a failed
/// start) at the first error.
void verifyBundle(BundleBuild& build);

} // namespace tool

#endif
