#ifndef OSTREL_MISSINGCLASSES_H
#define OSTREL_MISSINGCLASSES_H

#include <string>
#include <vector>

#include "checks/AppChecks.h"
#include "runtime/JavaRuntime.h"

namespace tool::checks {

/// A package of classes that the application refers to and that neither its files nor the
/// runtime hold, and the first jar or directory (as jdeps names it) that refers to it.
struct MissingPackage {
    std::string package;
    std::string neededBy;
};

/// The packages of a listing of jdeps' missing dependences ("ARCHIVE -> not found" lines, each
/// followed by "   CLASS -> CLASS  not found" lines), in the order they first appear.
std::vector<MissingPackage> missingPackages(const std::string& listing);

/// Whether jdeps can read the modules of the runtime at home as its --system: through the
/// runtime's own lib/jrt-fs.jar, from its image lib/modules.
bool jdepsCanRead(const std::string& runtimeHome);

/// Whether jdeps can look for missing classes of files against the runtime: the JDK has jdeps,
/// and jdepsCanRead the runtime.
bool canLookForMissingClasses(const JavaRuntime& jdk, const ApplicationFiles& files);

/// Runs the JDK's jdeps --missing-deps over the application's files (analysedFiles) against
/// the runtime's modules, multi-release jars at its release. A warning naming up to five
/// packages and what needs each when classes are missing; a warning with jdeps' words when it
/// fails; nothing when nothing is missing.
std::vector<Problem> checkMissingClasses(const JavaRuntime& jdk, const ApplicationFiles& files);

} // namespace tool::checks

#endif
