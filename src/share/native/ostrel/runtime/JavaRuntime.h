#ifndef OSTREL_JAVARUNTIME_H
#define OSTREL_JAVARUNTIME_H

// runtime/: the Java runtimes and JDKs on this machine, how they are found, what their release
// is and what modules a JDK has (JdkModules); the runtime that a bundle gets (RuntimeImage: a
// link, a copy or jlink's image and its class-data archives, CompressedOops deciding which), and
// the user's cache of the runtimes that jlink linked (RuntimeCache); JvmTool runs their tools.
// It may use cli/ (the process runner, file copies, usage errors) and formats/ (the cache's
// text, SHA-256); no command folder is included from here.

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace tool {

/// A Java runtime or JDK on this machine.
struct JavaRuntime {
    std::string home;    ///< absolute, links resolved: the directory with lib/ and release
    std::string library; ///< its launcher library, lib/libjli.so or lib/libjli.dylib
    std::string version; ///< JAVA_VERSION of its release file; empty without one
    int feature = 0;     ///< the feature release number of version (17 for 17.0.15); 0: unknown
    /// How locateJdk found it: "--runtime", "JAVA_HOME", "javac on PATH" or the macOS tool's
    /// path; empty for a runtime found otherwise.
    std::string foundBy;

    bool hasTool(const std::string& name) const; ///< bin/NAME is an executable file
    std::string tool(const std::string& name) const { return home + "/bin/" + name; }
    /// "17.0.15 at HOME (JAVA_HOME)": for progress lines. "release unknown" without a version.
    std::string description() const;
};

/// What tells one JDK's contents from another's, cheaply: its home, its release file and the size
/// and time of its module image (lib/modules) and of each of its jmods/*.jmod, the files that jlink
/// links from. A JDK updated in place, or another one put at its home, gets another identity. For
/// the keys of the tool's caches; never throws (what cannot be read counts as missing).
std::string jdkIdentity(const JavaRuntime& jdk);

/// What a runtime directory is searched for, in order, for messages.
extern const char* const runtimeLibraryCandidates;

/// The runtime in dir (a Java home, or a macOS bundle with Contents/Home), or nothing when none
/// of the launcher library candidates is there.
std::optional<JavaRuntime> findRuntimeIn(const std::string& dir);

/// The feature release number of a release file's JAVA_VERSION ("17.0.15" gives 17, "1.8.0_402"
/// gives 8); 0 when the text has none.
int featureRelease(const std::string& releaseText, std::string* version = nullptr);

/// Where the runtime comes from: --runtime DIR when given, else JAVA_HOME, else the JDK of javac
/// on PATH, else what macOS's /usr/libexec/java_home names, when it exists. Throws UsageError
/// naming the place that holds no runtime, or saying how to give one when there is none.
JavaRuntime locateJdk(const std::string& runtimeOption);

/// The modules that the runtime holds, as its release file's MODULES lists them, else as
/// `java --list-modules` prints them. Throws std::runtime_error when neither tells.
std::vector<std::string> runtimeModules(const JavaRuntime& runtime);

/// What jdeps found out about the modules that jars and class directories need.
struct ModuleAnalysis {
    std::vector<std::string> modules;
    /// The paths that jdeps could not analyse even alone, each with the first line it wrote.
    std::vector<std::pair<std::string, std::string>> failures;
};

/// The modules that JDK modules-to-link must include for jars and class directories, as jdeps
/// --print-module-deps finds them (multi-release jars at the JDK's release); none for no paths.
/// When jdeps fails for all of them together, each is analysed alone, so that one it cannot
/// read takes no other's modules away: those are the failures. Throws std::runtime_error when
/// it fails for every path.
ModuleAnalysis classPathModules(const JavaRuntime& jdk, const std::vector<std::string>& paths);

/// The runtime's modules that a modular application needs: what mainModule requires, directly
/// or through other modules of modulePath (':'-joined), as the JDK's module system resolves it.
/// Throws std::runtime_error when the module does not resolve.
std::vector<std::string> requiredRuntimeModules(const JavaRuntime& jdk,
                                                const std::string& modulePath,
                                                const std::string& mainModule);

/// The JDK modules that `java --show-module-resolution` output shows the application modules
/// (those read from a file: location) reaching by requires from their roots.
std::vector<std::string> runtimeModulesOfResolution(const std::string& resolution);

} // namespace tool

#endif
