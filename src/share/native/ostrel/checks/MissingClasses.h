#ifndef OSTREL_MISSINGCLASSES_H
#define OSTREL_MISSINGCLASSES_H

#include <string>
#include <vector>

#include "checks/AppChecks.h"
#include "checks/ModuleSet.h"

namespace tool::checks {

/// The application's jars and directories scanned as a runtime of this release reads them: the
/// class path's (classPath), whose references count, then the module path's modules, an
/// explicit module's only for what it reaches by name or as a service. Each jar's scan comes
/// from the user's cache when it is there (scanClasses).
std::vector<ScannedFile> scanApplication(const std::vector<std::string>& classPath,
                                         const std::vector<ModuleFile>& modules, int release);

/// What the look for classes that neither the application nor its runtime holds found, without
/// the JVM: the application's class files scanned, the runtime's packages read from the index
/// of its image (lib/modules).
struct MissingClasses {
    std::vector<MissingGroup> groups;
    /// Why it did not look ("" when it did, or when there was nothing to look at: no runtime
    /// known, no file on the class or module path, an image that the runtime check finds at
    /// fault).
    std::string notLooked;
    /// What it could not scan, each naming the jar or directory: their classes' uses are not
    /// looked at.
    std::vector<std::string> unscanned;

    /// Looks for the missing classes of files against the runtime at files.app.runtimeHome.
    static MissingClasses of(const ApplicationFiles& files);
};

} // namespace tool::checks

#endif
