#ifndef OSTREL_JAR_H
#define OSTREL_JAR_H

#include <cstddef>
#include <functional>
#include <set>
#include <string>
#include <vector>

namespace tool {

/// A jar, as far as the tool reads one through the system's archive library: the names of its
/// files in the order of its central directory, the first bytes of each class file (which hold
/// its version), and its manifest and module descriptors whole.
struct Jar {
    struct Entry {
        std::string name; ///< as stored: '/'-separated, relative
        /// A class file's first eight bytes (fewer when it is shorter); a module descriptor
        /// (module-info.class at the top or under META-INF/versions/N/) whole, up to 1 MiB;
        /// empty for every other file.
        std::string head;
    };

    std::vector<Entry> entries; ///< files only, no directories
    std::string manifest;       ///< META-INF/MANIFEST.MF, up to 1 MiB; empty when there is none

    /// The most bytes of module descriptors read from one jar: a descriptor takes some
    /// kilobytes, and a multi-release jar has one for each of a few releases.
    static constexpr std::size_t maximumDescriptorBytes = 4 << 20;

    /// Reads the jar at path. Throws std::runtime_error "cannot read PATH as a jar: REASON"
    /// when it is no zip file the library can read (missing, a directory, damaged, empty) or
    /// its module descriptors hold more than descriptorLimit bytes.
    static Jar read(const std::string& path, std::size_t descriptorLimit = maximumDescriptorBytes);

    /// Reads the files of the jar at path whose stored names are in names, in the order of its
    /// central directory, and gives each to each: its bytes whole, or nullptr when it holds
    /// more than limit bytes or cannot be inflated. At most limit bytes are held at a time.
    /// Throws std::runtime_error as read() does.
    static void readFiles(const std::string& path, const std::set<std::string>& names,
                          std::size_t limit,
                          const std::function<void(const std::string&, const std::string*)>& each);
};

} // namespace tool

#endif
