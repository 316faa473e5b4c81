#ifndef OSTREL_MANIFESTCLASSPATH_H
#define OSTREL_MANIFESTCLASSPATH_H

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "checks/AppClasses.h"

namespace tool::checks {

/// The class path as the runtime extends it: the jars and directories that the Class-Path of
/// each class path jar's manifest names, resolved as the JDK 17 and 25 class loaders resolve
/// them, and the walk that reaches them all.
namespace manifestClassPath {

/// What one Class-Path entry names, resolved against the jar whose manifest holds it.
struct Resolved {
    enum class Kind {
        Jar,       ///< a local path: the runtime opens it as a jar
        Directory, ///< a local path written with a final '/': a class directory
        /// A URL that names no local file (http:, jar:, file://host/, the jar itself): the
        /// runtime passes over it.
        NoFile,
        /// A '%' not followed by two hexadecimal digits: release 25 passes over the entry,
        /// release 17 stops loading classes with IllegalArgumentException.
        BadEscape,
        /// A URL of a scheme the runtime has no handler for ("data:", "C:"): the runtime passes
        /// over the whole jar that names it, its own classes too.
        UnknownScheme,
    };
    Kind kind;
    std::string path; ///< Jar and Directory: the path it names, lexically normal, no final '/'
};

/// Resolves entry (as the manifest writes it, percent escapes and all) as the runtime does for
/// the jar that it sees at jar: a relative URL against jar's directory, lexically (".." takes
/// away the name before it, links or not), a fragment ('#') dropped, "file:" URLs with no host
/// or "localhost" taken as paths, percent escapes decoded.
Resolved resolve(const std::string& jar, const std::string& entry);

/// A jar or class directory that the walk reads: the file it is read from, and the path the
/// runtime sees it at, against which its manifest's entries are resolved. Both are the same
/// but for a bundle that is planned: its files are read where they come from.
struct Located {
    std::string file;
    std::string seenAs;
};

/// One Class-Path entry met on the walk.
struct Reference {
    const Located* from; ///< the jar whose manifest names it; valid during the callback only
    std::string entry;   ///< as the manifest writes it
    Resolved resolved;   ///< against from->seenAs
};

/// Where a reference leads: what to read for it, or nothing when the runtime finds nothing
/// there (or the caller stops there).
using Follow = std::function<std::optional<Located>(const Reference&)>;

/// What the runtime follows for a start: the file and, when it names a path that exists, the
/// file itself as the runtime resolves a class path entry, through every link; else none.
std::optional<Located> classPathEntry(const std::string& path);

/// The walk's bounds: an application of many hundred jars stays far below them.
struct Limits {
    std::size_t containers = 10000; ///< jars and directories read
    std::size_t entries = 100000;   ///< Class-Path entries resolved
};

/// What the walk reached.
struct Walk {
    /// starts and every jar and directory that the Class-Path entries lead to, in the order the
    /// runtime searches them (a jar, then what its manifest names, then the next), each real
    /// file once; path is Located::file. A jar that names an entry of an unknown scheme has
    /// passedOver set, and what it names is not followed.
    std::vector<ClassContainer> containers;
    /// Why the walk stopped before its end ("" when it did not): more files or entries than its
    /// limits allow.
    std::string stopped;
};

/// Reads each start (as readContainer does, for this release) and every file that the
/// manifests' Class-Path entries lead to through follow, depth first. Files are remembered by
/// their real path, so that links back to a directory (a Class-Path of "l/x.jar" where l is a
/// link to ".") end the walk instead of leading it on for ever. Never throws for the files'
/// content; throws interrupts::Interrupted when a signal of Interrupts.h was caught.
Walk walk(const std::vector<Located>& starts, int release, const Follow& follow,
          const Limits& limits = Limits());

/// The follow of a bundle as it is on disk: a jar or directory that exists, as the runtime
/// opens it (a jar entry that names a directory, or a directory entry that names a file, is
/// passed over).
std::optional<Located> onDisk(const Reference& reference);

} // namespace manifestClassPath

} // namespace tool::checks

#endif
