#ifndef OSTREL_RUNTIMEIMAGE_H
#define OSTREL_RUNTIMEIMAGE_H

#include <iosfwd>
#include <set>
#include <string>
#include <vector>

#include "runtime/JavaRuntime.h"

namespace tool {

/// The Java runtime that a bundle gets from a JDK: a link to the JDK (linkRuntime), a copy of a
/// JDK without jlink, or an image that jlink links of the modules, with the class-data archive
/// that its JVM maps at start.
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
    /// jlink compresses the module image (--compress): smaller, each class not in the archive
    /// decompressed as it loads.
    bool compress = false;
    /// The second archive too, lib/server/classes_nocoops.jsa, which the JVM maps in place of
    /// classes.jsa when it runs without compressed object pointers (CompressedOops.h).
    bool uncompressedOopsArchive = false;
    /// The runtime is taken from the user's RuntimeCache when it holds one made of the same
    /// JDK, modules and options, and kept there once linked.
    bool cache = true;
};

/// jlink's arguments for image, linked at output: the modules, the application's module path,
/// --strip-debug, --no-header-files, --no-man-pages and --compress when asked for.
std::vector<std::string> jlinkArguments(const RuntimeImage& image, const std::string& output);

/// What decides the bytes of the image that jlink links: this tool's version and way of linking,
/// the JDK's identity (jdkIdentity), jlink's arguments without the output, the contents of the
/// application's module files and the archives made: a key of the RuntimeCache, in hexadecimal.
/// Throws std::runtime_error when a module file cannot be read.
std::string cacheKeyOf(const RuntimeImage& image);

/// Makes the runtime of image at home, a Java home whose parent may be missing, writing one
/// progress line for the way it is made ("linking a runtime of java.base with jlink", "copying a
/// runtime of java.base from the cache"), and one for a cache entry that was found damaged or
/// that cannot be kept. A linked image gets its class-data archives from its own java
/// (-Xshare:dump, as jlink's --generate-cds-archive makes them) on release 17 and later. A Linux
/// runtime gets lib/libjli.dylib, a relative link to its lib/libjli.so, which the launcher loads.
/// Returns the runtime made: the JDK itself for linkRuntime. Throws std::runtime_error when a
/// step fails (jlink's own message among them), interrupts::Interrupted for a signal; what was
/// made until then is left for the caller to remove. A cache that cannot keep the runtime
/// (a full disk) fails nothing.
JavaRuntime makeRuntime(const RuntimeImage& image, const std::string& home, std::ostream& progress);

} // namespace tool

#endif
