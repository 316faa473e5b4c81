#ifndef OSTREL_CLASSFILE_H
#define OSTREL_CLASSFILE_H

#include <optional>
#include <string>
#include <vector>

namespace tool {

/// What the tool reads of a Java class file, from its bytes: its version and, for a module's
/// module-info.class, the module's name, what it requires and its main class. Nothing is loaded
/// or verified. Every read is checked against the end of the bytes, so that bytes of any kind
/// give a result or nothing, never a crash.
namespace classFile {

struct Version {
    int major = 0;
    int minor = 0;
};

/// The class-file version of bytes that begin as a class file does (0xCAFEBABE and at least the
/// two version numbers); nothing for any other bytes.
std::optional<Version> version(const std::string& bytes);

/// The Java SE feature release that first runs class files of this major version: 52 gives 8,
/// 69 gives 25; 1 for the versions before 49.
int releaseOf(int major);

struct Requires {
    std::string module;
    bool isStatic = false; ///< needed at compile time only: the runtime does not resolve it
};

/// A module declaration as its module-info.class holds it. Names are as the class file spells
/// them, the main class with '.' between its package's names.
struct ModuleInfo {
    std::string name;
    std::vector<Requires>
    requires;
    std::string mainClass; ///< from the ModuleMainClass attribute; empty without one
};

/// The module declaration in the bytes of a module-info.class; nothing when they are no class
/// file, declare no module or are cut short or inconsistent anywhere on the way.
std::optional<ModuleInfo> moduleInfo(const std::string& bytes);

} // namespace classFile

} // namespace tool

#endif
