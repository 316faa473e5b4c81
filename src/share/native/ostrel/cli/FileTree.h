#ifndef OSTREL_FILETREE_H
#define OSTREL_FILETREE_H

#include <cstddef>
#include <filesystem>
#include <string>

namespace tool {

/// Copies and removals of whole trees, as a bundle is assembled from what it is given and taken
/// apart after a failure: whatever the trees hold, a copy ends with a complete tree or with an
/// error that names the file at fault, and a removal leaves nothing that it could remove.
namespace fileTree {

/// Copies the file or directory tree source to target (which must not exist), following links,
/// so that the copy depends on nothing outside it. The copy is its maker's: a directory is
/// created writable and, once filled, gets its source's permissions and all of the owner's; a
/// file gets its source's and the owner's read and write permission. So a read-only source (a
/// tree of mode 555, as package stores make them) is copied, and the copy can be replaced and
/// removed. Throws std::runtime_error "cannot copy \"PATH\": WHY", PATH being the file at fault
/// (a link to nothing, a FIFO or device, a directory linked into itself or that holds target,
/// one that cannot be read, a full disk); interrupts::Interrupted when a signal is caught
/// meanwhile. What was copied until then is left for the caller to remove.
void copy(const std::string& source, const std::string& target);

/// Whether inner is dir or lies below it, by their components; both absolute and without links.
bool isWithin(const std::filesystem::path& inner, const std::filesystem::path& dir);

/// The regular files that copy(source, ...) copies: 1 for a file, those below a directory
/// (links followed, a directory linked into one that holds it counted once), 0 for anything
/// else. What cannot be read is not counted: copy() names it.
std::size_t countFiles(const std::string& source);

/// Removes path with everything below it, links not followed, giving each directory its owner's
/// permissions first so that it can be emptied (a copy of a read-only tree, or one made
/// read-only by hand). Empty when nothing is left, else "PATH: WHY" for the first thing that
/// stays.
std::string remove(const std::string& path);

/// The platform's part of copy(): the bytes of the regular file source into a new file target
/// with these permission bits. Throws as copy() does.
void copyFile(const std::string& source, const std::string& target, unsigned permissions);

/// copyFile, with the target sharing the source's blocks where the file system can (FICLONE on
/// Linux, clonefile on macOS): it costs neither the time of a copy nor its space until one of
/// the two is written, and a write to either leaves the other as it was, unlike a hard link.
/// Elsewhere (most file systems, or across two of them) the bytes are copied. Throws as copy()
/// does.
void cloneFile(const std::string& source, const std::string& target, unsigned permissions);

} // namespace fileTree

} // namespace tool

#endif
