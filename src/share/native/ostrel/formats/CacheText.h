#ifndef OSTREL_CACHETEXT_H
#define OSTREL_CACHETEXT_H

#include <cstddef>
#include <optional>
#include <string>

namespace tool {

/// A text file that the tool keeps in its cache directory, which anything may have changed or
/// cut short since: a first line that names its kind, the body, and a last line with the
/// SHA-256 digest of both. What fails the check is no cache entry.
namespace cacheText {

/// The body of the file at path when it is a regular file of at most limit bytes of this kind
/// whose digest matches; nothing otherwise (missing, damaged, another kind or version). Never
/// throws for the file's content.
std::optional<std::string> read(const std::string& path, const std::string& kind,
                                std::size_t limit);

/// Writes body as a file of this kind at path, making its directory when missing: into a file
/// of its own beside it, renamed into place, so that a reader sees the old file or the whole
/// new one. Returns "" when done, else why not; leaves nothing behind when it fails.
std::string write(const std::string& path, const std::string& kind, const std::string& body);

} // namespace cacheText

} // namespace tool

#endif
