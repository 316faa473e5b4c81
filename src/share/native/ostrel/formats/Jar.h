#ifndef OSTREL_JAR_H
#define OSTREL_JAR_H

#include <string>
#include <vector>

namespace tool {

/// A jar, as far as the tool reads one through the system's archive library: the names of its
/// files in the order of its central directory, the first bytes of each class file (which hold
/// its version), and its manifest and module descriptors whole.
struct Jar {
    struct Entry {
        std::string name; ///< as stored: '/'-separated, relative
        /// A class file's first eight bytes (fewer when it is shorter); a module-info.class
        /// whole, up to 1 MiB; empty for every other file.
        std::string head;
    };

    std::vector<Entry> entries; ///< files only, no directories
    std::string manifest;       ///< META-INF/MANIFEST.MF, up to 1 MiB; empty when there is none

    /// Reads the jar at path. Throws std::runtime_error "cannot read PATH as a jar: REASON"
    /// when it is no zip file the library can read (missing, a directory, damaged, empty).
    static Jar read(const std::string& path);
};

} // namespace tool

#endif
