#ifndef OSTREL_JARREADER_H
#define OSTREL_JARREADER_H

#include <archive.h>

#include <memory>
#include <stdexcept>
#include <string>

namespace tool::jarReader {

/// libarchive's reader of one jar, freed with it.
using Reader = std::unique_ptr<archive, int (*)(archive*)>;

/// "cannot read PATH as a jar: " and the library's reason for reader's last failure, or
/// fallback when it gives none (or there is no reader).
std::runtime_error failure(archive* reader, const std::string& path, const char* fallback);

/// The jar at path opened for reading with only libarchive's seekable zip reader, which reads
/// the central directory, as the runtime does, and skips an entry without inflating it. Throws
/// failure() when it cannot be opened.
Reader open(const std::string& path);

} // namespace tool::jarReader

#endif
