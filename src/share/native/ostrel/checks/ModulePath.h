#ifndef OSTREL_MODULEPATH_H
#define OSTREL_MODULEPATH_H

#include <string>
#include <vector>

#include "checks/AppClasses.h"

namespace tool::checks {

/// One module on a module path, as the runtime finds it.
struct ModuleFile {
    std::string name;
    /// A plain jar: named by its manifest's Automatic-Module-Name or after its file, it reads
    /// every module, and jlink cannot link it.
    bool automatic = false;
    std::vector<classFile::Requires>
    requires;                ///< an explicit module's
    std::string mainClass;   ///< an explicit module's ModuleMainClass
    std::size_t element = 0; ///< the module path element it was found in
    ClassContainer files;    ///< the jar or exploded module it is read from
};

/// The modules on a module path, in the order the runtime searches them, the first of a name
/// hiding any later one: each element is a jar, an exploded module (a directory with
/// module-info.class at its top) or a directory of those. What is neither (another file, a jar
/// the archive library cannot read, a missing element) is passed over. release: the runtime's
/// feature release, for multi-release jars.
std::vector<ModuleFile> modulesOn(const std::vector<std::string>& elements, int release);

/// The name of an automatic module for its jar's file name, as the runtime derives it: ".jar"
/// and a version ("-1.2.3") dropped, every run of other characters than A-Za-z0-9 made one
/// '.', no '.' at either end. "commons-lang3-3.12.0.jar" gives "commons.lang3".
std::string automaticModuleName(const std::string& fileName);

} // namespace tool::checks

#endif
