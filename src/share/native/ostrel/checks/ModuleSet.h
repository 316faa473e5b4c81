#ifndef OSTREL_MODULESET_H
#define OSTREL_MODULESET_H

#include <map>
#include <set>
#include <string>
#include <vector>

#include "checks/ClassScan.h"
#include "runtime/JdkModules.h"

namespace tool::checks {

/// One jar or class directory of the application, scanned, and how its references count.
struct ScannedFile {
    ClassScan scan;
    /// Its classes' references make the runtime's modules, as on the class path and for an
    /// automatic module; an explicit module's own requires do that instead, and only what it
    /// reaches by name or as a service counts.
    bool referencesCount = true;
};

/// Why a module is in the runtime.
enum class Why {
    Used,    ///< the application's classes use its classes, as jdeps finds them
    Named,   ///< a class of it is named in a text, as a class loaded by name is
    Service, ///< it provides a service that the application uses, or a JDK module of the set
};

struct AddedModule {
    std::string module;
    Why why;
    /// For a progress line: "com.example.Build (ant.jar) names com.sun.tools.javac.Main".
    std::string reason;
};

/// The JDK modules that the application needs, decided in one pass over its class files.
struct ModuleSet {
    std::set<std::string> modules; ///< for jlink --add-modules; java.base always
    /// Each module beyond java.base, once, with the first reason found: those used in order of
    /// name, then those reached by name or as a service in the order they were found.
    std::vector<AddedModule> added;
    /// What cannot be decided from the class files, each naming the class and the
    /// --add-modules to give.
    std::vector<std::string> warnings;
};

/// Decides the runtime's modules: java.base; the JDK modules whose packages the application's
/// classes use (as jdeps --print-module-deps finds them); and the modules it reaches at run
/// time without naming them in its code: classes of the JDK named in texts (Class.forName),
/// the providers of JDK services whose types it uses (javax.tools.JavaCompiler), the tools of
/// java.util.spi.ToolProvider it names, charsets it names that java.base lacks, locale data
/// for locales other than the root and English ones, elliptic curves for TLS, the zip file
/// system for FileSystems.newFileSystem, and what JDK modules of the set need that way (the
/// zip file system for javac). requiredModules (what a module path needs, --add-modules) count
/// as in the set.
ModuleSet decideModules(const JdkModules& jdk, const std::vector<ScannedFile>& files,
                        const std::set<std::string>& requiredModules = {});

/// Classes that the application uses and that neither its files nor the runtime's modules hold,
/// by package, in groups of packages under one name ("com.google.errorprone").
struct MissingGroup {
    std::string name;
    struct Package {
        std::string name;      ///< "com.google.errorprone.annotations"
        std::string example;   ///< one class of it that is used ("CanIgnoreReturnValue")
        std::string neededBy;  ///< the class that uses it, binary name
        std::string container; ///< the file name of the jar or directory that holds that class
    };
    std::vector<Package> packages;
    std::vector<std::string> containers; ///< file names, in order, each once
};

/// The missing classes of files against a runtime of these modules (and what they require).
std::vector<MissingGroup> missingClasses(const JdkModules& jdk,
                                         const std::set<std::string>& runtimeModules,
                                         const std::vector<ScannedFile>& files);

/// The missing classes of files against a runtime whose modules hold classes in these packages,
/// internal form ("java/sql"), as its image names them (Jimage::packages).
std::vector<MissingGroup> missingClasses(const std::set<std::string>& runtimePackages,
                                         const std::vector<ScannedFile>& files);

/// One warning line for a group, with the advice of what to do.
std::string missingGroupLine(const MissingGroup& group);

/// The lines that list a group's packages, for --verbose.
std::vector<std::string> missingGroupDetails(const MissingGroup& group);

} // namespace tool::checks

#endif
