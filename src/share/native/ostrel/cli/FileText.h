#ifndef OSTREL_FILETEXT_H
#define OSTREL_FILETEXT_H

#include <cstdint>
#include <limits>
#include <string>

/// Whole files as byte strings, for the tool's small files (configurations, records, caches).
namespace fileText {

/// The bytes of the regular file at path (a link to one included). Throws std::runtime_error
/// "cannot read '<path>'" when it cannot be read, "...: not a regular file" for anything else
/// (a FIFO would wait for a writer, a device may never end), "...: larger than N bytes" when
/// it holds more than limit.
std::string read(const std::string& path,
                 std::uintmax_t limit = std::numeric_limits<std::uintmax_t>::max());

/// Replaces the file's bytes with text, creating it when missing. Throws std::runtime_error
/// "cannot write '<path>'" when that fails.
void write(const std::string& path, const std::string& text);

} // namespace fileText

#endif
