#ifndef OSTREL_FILETEXT_H
#define OSTREL_FILETEXT_H

#include <string>

/// Whole files as byte strings, for the tool's small files (configurations, records, caches).
namespace fileText {

/// The file's bytes. Throws std::runtime_error "cannot read '<path>'" when it cannot be read.
std::string read(const std::string& path);

/// Replaces the file's bytes with text, creating it when missing. Throws std::runtime_error
/// "cannot write '<path>'" when that fails.
void write(const std::string& path, const std::string& text);

} // namespace fileText

#endif
