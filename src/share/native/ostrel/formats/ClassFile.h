#ifndef OSTREL_CLASSFILE_H
#define OSTREL_CLASSFILE_H

#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace tool {

/// What the tool reads of a Java class file, from its bytes: its version, whether it can start
/// an application, the names its constants refer to and, for a module's module-info.class, the
/// module's name, what it requires and its main class. Nothing is loaded or verified. Every read
/// is checked against the end of the bytes, so that bytes of any kind give a result or nothing,
/// never a crash.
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

/// Whether the bytes are a class file that declares the method the java launcher starts a
/// class by: public static void main(String[]) (of a class or an interface). The instance and
/// argument-less main methods that release 25 also starts are not looked for. False for bytes
/// that are no class file or are cut short.
bool declaresMain(const std::string& bytes);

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

/// What a class file's constant pool names, in the internal form of class names
/// ("java/util/List"). A pool holds at most 65535 entries of at most 65535 bytes each.
struct References {
    /// The classes its code and declarations use, as jdeps counts them: class constants (the
    /// element class of an array), the types in descriptors and generic signatures of its
    /// members and of those it calls, and annotation types.
    std::set<std::string> classes;
    /// Texts that spell a class's binary name with dots ("com.sun.tools.javac.Main"), in
    /// string constants or annotation values: names a class may be loaded by at run time. The
    /// simple name begins with a capital letter, so that "java.awt.headless" is none.
    std::set<std::string> namedClasses;
    std::vector<std::string> strings; ///< the texts of its string constants, in pool order
    /// The fields and methods it refers to: the owner class and the member's name.
    std::set<std::pair<std::string, std::string>> members;
};

/// What the class file in bytes refers to; nothing when they are no class file or its constant
/// pool is cut short or holds an entry of an unknown kind.
std::optional<References> references(const std::string& bytes);

/// A class name in the internal form of class files ("java/util/List") as its binary name
/// ("java.util.List"), and back: every '/' made '.', or every '.' made '/'.
std::string binaryName(std::string internal);
std::string internalName(std::string binary);

} // namespace classFile

} // namespace tool

#endif
