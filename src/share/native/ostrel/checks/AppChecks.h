#ifndef OSTREL_APPCHECKS_H
#define OSTREL_APPCHECKS_H

// checks/: whether a bundle will start, found out without its JVM: the application's classes
// against its configuration and its runtime (AppChecks, over AppClasses and ModulePath), the
// classes that neither holds (MissingClasses, from the scan of class files: ClassScan,
// ModuleSet), and one start of the bundle's own launcher with options for that run only
// (TrialStart). `ostrel bundle` verifies every bundle with them and `ostrel doctor` reports
// what they find; cache/ starts its training run and the proof of its cache with TrialStart. It may
// use cli/, config/, formats/ and runtime/; never cache/, bundle/ or doctor/.

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "checks/AppClasses.h"
#include "checks/ModulePath.h"
#include "config/CfgVocabulary.h"

class CfgFile;

namespace tool::checks {

enum class Level { Error, Warning };

/// What a check found: an error (the start fails) or a warning (probably not what was meant).
struct Problem {
    Level level;
    std::string message;
    /// The configuration value it concerns, for the line it is on: the property, and which of
    /// its values (none: the last one).
    std::optional<cfg::PropertyId> property;
    std::optional<std::size_t> value;
    /// The section the value is in, when it is not the one the launcher reads the property
    /// from.
    std::optional<cfg::SectionId> section = std::nullopt;
};

/// A class or module path element and the index of the configuration value it is part of.
struct PathEntry {
    std::string path;
    std::size_t value = 0;
};

/// What the launcher starts, as the JVM gets it: paths with the macros expanded.
struct Application {
    bool hasClassPath = false;        ///< [Application] has app.classpath at all
    std::vector<PathEntry> classPath; ///< app.classpath values split at ':'
    std::vector<PathEntry> modulePath;
    std::string mainClass; ///< the last value of each; "" without one
    std::string mainJar;
    std::string mainModule;  ///< MOD or MOD/CLASS
    std::string runtimeHome; ///< the runtime's Java home; "" when not known
    int runtimeRelease = 0;  ///< its feature release; 0 when not known
    /// The modules linked into its image (the MODULES of its release file).
    std::vector<std::string> runtimeModules;
    /// Paths below this directory are shown relative to its parent in messages ("" none).
    std::string shownBelow;
    /// The bundle that should hold every file of the class and module path, for the check
    /// that it does; "" when not known.
    std::string bundleRoot;
    /// Module path entries read where they came from, for modules that are linked into the
    /// runtime: the bundle does not hold them, nor need them.
    std::vector<std::string> linkedModuleFiles;

    /// The application of a configuration whose macros are expanded, started with the runtime
    /// whose Java home is runtimeHome ("" when not known).
    static Application of(const CfgFile& expanded, const std::string& runtimeHome);

    /// Sets runtimeHome, and what the runtime there says of itself: its release and modules.
    void useRuntime(const std::string& home);

    /// path as messages show it.
    std::string shown(const std::string& path) const;
};

/// The application's files as the runtime finds them, read once for every check.
struct ApplicationFiles {
    Application app;
    /// The class path's jars and directories, with the jars their manifests' Class-Path names
    /// (or, for a main jar, that jar and the ones its manifest names), each once; missing ones
    /// left out.
    std::vector<ClassContainer> classPath;
    std::size_t missingClassPathEntries = 0; ///< of app.classPath's own entries
    std::vector<ModuleFile> modules;         ///< on the module path
    /// A path of the class path that names nothing: an entry of the configuration (namedBy
    /// "") or of the Class-Path of namedBy's manifest, as written, and the path it names.
    struct Missing {
        std::string namedBy;
        std::string entry;
        std::string path;
    };
    std::vector<Missing> missing;
    /// Why the walk through the manifests' Class-Path stopped before its end; "" when it did
    /// not.
    std::string walkStopped;

    static ApplicationFiles read(const Application& app);
};

/// The main class, jar or module (whichever the JVM starts: a module, else a class, else a jar)
/// is there, and no class file is newer than the runtime. Errors, and warnings for class path
/// jars that the runtime passes over.
std::vector<Problem> checkClasses(const ApplicationFiles& files);

/// The runtime's JVM library: the one lib/jvm.cfg names first (lib/NAME/libjvm.so or
/// .dylib), without which its launcher library stops. Nothing when its home is not known.
std::vector<Problem> checkRuntime(const Application& app);

/// Values of a configuration as it is written (macros not expanded) that the launcher takes
/// otherwise than they look: a java-options value that holds several options, a macro spelt
/// ${APPDIR}, $(APPDIR), %APPDIR% or in another case. Warnings.
std::vector<Problem> checkValues(const CfgFile& loaded);

/// The class that the JVM loads to start the application: MOD/CLASS's class, the main module's
/// ModuleMainClass, the main class, the main jar's Main-Class; "" when none is known.
std::string mainClassOf(const ApplicationFiles& files);

/// The jars and class directories of the application's class path that can be read, each
/// once: what the class scan reads.
std::vector<std::string> analysedFiles(const ApplicationFiles& files);

} // namespace tool::checks

#endif
