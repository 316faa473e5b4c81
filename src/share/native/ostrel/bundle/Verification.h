#ifndef OSTREL_VERIFICATION_H
#define OSTREL_VERIFICATION_H

#include "bundle/Bundle.h"
#include "checks/AppChecks.h"

namespace tool {

/// The application that the assembled bundle's launcher starts: its configuration as the
/// launcher reads it, macros expanded, with the bundle's runtime and the modules linked into it
/// from where they came, read once.
checks::ApplicationFiles applicationOf(const BundleBuild& build);

/// Checks that the assembled bundle starts, before anything else is added to it. First without
/// the JVM: the configuration's values, the runtime's JVM library, the main class, jar or
/// module, class files newer than the runtime, and with jdeps (when the JDK has it) classes that
/// neither the application nor the runtime holds. Then one start of the bundle's own launcher
/// with the JVM's --dry-run added to its configuration for that run, which resolves the module
/// graph and loads and links the main class without running main; skipped, with a progress line
/// saying why, when the launcher or the runtime library is not for this machine. Warnings go to
/// the progress as "warning: ..." lines. Throws std::runtime_error "the bundle would not start:
/// REASON" (and the JVM's output after a failed start) at the first error.
void verifyBundle(BundleBuild& build);

} // namespace tool

#endif
