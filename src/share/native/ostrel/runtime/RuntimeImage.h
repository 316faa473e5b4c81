#ifndef OSTREL_RUNTIMEIMAGE_H
#define OSTREL_RUNTIMEIMAGE_H

#include <iosfwd>
#include <set>
#include <string>
#include <vector>

#include "runtime/JavaRuntime.h"

namespace tool {

/// The Java runtime that a bundle gets from a JDK: a link to the JDK (linkRuntime), a copy of a
/// JDK without jlink, or an image that jlink links of the modules.
struct RuntimeImage {
    JavaRuntime jdk;
    /// No copy: a link to the JDK's home (macOS) or to its launcher library (Linux).
    bool linkRuntime = false;
    /// The JDK's modules to link, as decided from the application.
    std::set<std::string> modules;
    /// The application's explicit modules that are linked too, and their files (jars or
    /// exploded modules), for jlink's module path.
    std::vector<std::string> appModules;
    std::vector<std::string> appModuleFiles;
};

/// Makes the runtime of image at home, a Java home whose parent may be missing, writing one
/// progress line for the way it is made ("linking a runtime of java.base with jlink"). A Linux
/// runtime gets lib/libjli.dylib, a relative link to its lib/libjli.so, which the launcher
/// loads. Returns the runtime made: the JDK itself for linkRuntime. Throws std::runtime_error
/// when a step fails (jlink's own message among them), interrupts::Interrupted for a signal;
/// what was made until then is left for the caller to remove.
JavaRuntime makeRuntime(const RuntimeImage& image, const std::string& home, std::ostream& progress);

} // namespace tool

#endif
