#ifndef OSTREL_JIMAGE_H
#define OSTREL_JIMAGE_H

#include <map>
#include <set>
#include <string>
#include <vector>

namespace tool {

/// A runtime's lib/modules, the image (jimage) that its JVM loads every class of the runtime's
/// modules from, as far as the tool reads one: whether it is whole, which modules it holds and
/// the packages of their classes.
/// Only its header and index are read (a few MiB for a whole JDK), every offset checked against
/// the file's size, so that a file of any kind gives a fault or the modules, never a crash.
struct Jimage {
    /// Why the JVM cannot take the file for its image ("" when it can): "it is no runtime
    /// image", "it is cut short within its index", ...
    std::string fault;
    /// The modules it holds (those with a module-info.class), sorted; known is false for a
    /// version of the format that the tool does not read, or an index larger than 64 MiB.
    std::vector<std::string> modules;
    /// The packages that each module's classes are in, internal form ("java/sql"): what the
    /// runtime's class loaders find. Known when modules are.
    std::map<std::string, std::set<std::string>> packages;
    bool known = false;

    /// Reads the image at path, which must be a regular file.
    static Jimage read(const std::string& path);
};

} // namespace tool

#endif
