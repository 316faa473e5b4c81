#ifndef OSTREL_APPCLASSES_H
#define OSTREL_APPCLASSES_H

#include <optional>
#include <set>
#include <string>
#include <vector>

#include "formats/ClassFile.h"
#include "formats/JarManifest.h"

namespace tool::checks {

/// One element of a class or module path as a runtime reads it: a jar or a directory of class
/// files, with the classes the runtime loads from it.
struct ClassContainer {
    std::string path;
    bool directory = false;
    /// Why it cannot be read, for a jar the archive library cannot read; "" when it was read.
    std::string error;
    /// Binary names ("com.example.Main") of the classes loaded from it, module-info too.
    std::set<std::string> classes;
    /// The highest class-file major version among its classes (module-info.class left out
    /// unless the container is read as a module), and a class of that version; 0 for none.
    int highestMajor = 0;
    std::string highestClass;
    JarManifest manifest; ///< a jar's; empty for a directory
    /// Its module-info.class at its top (a jar's as the runtime's release sees it), if any.
    std::optional<classFile::ModuleInfo> module;
    /// Reached through a manifest's Class-Path: the jar that names it and the entry as written;
    /// both "" for an element of the class path itself.
    std::string namedBy;
    std::string entry;
    /// The entry of its manifest's Class-Path whose URL scheme the runtime does not know, for
    /// which it passes over the whole jar ("" for none); classes is then empty.
    std::string passedOver;
};

/// Reads the jar or class directory at path as a runtime of this feature release would (0:
/// unknown, multi-release entries are not used). Only the first bytes of each class file are
/// read. Never throws for the files' content: a jar that cannot be read has error set.
ClassContainer readContainer(const std::string& path, int release, bool asModule);

/// The jars that a class path element stands for: the jars of dir for "dir/*", else itself.
std::vector<std::string> expandWildcard(const std::string& element);

} // namespace tool::checks

#endif
