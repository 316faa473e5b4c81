#ifndef OSTREL_JSON_H
#define OSTREL_JSON_H

#include <string>

namespace tool {

/// text as a JSON string literal, quotes included. Valid UTF-8 passes unchanged; quotes,
/// backslashes and control bytes are escaped; a byte that is not part of a valid UTF-8 sequence
/// (paths are bytes, not text) becomes U+FFFD, so that the output is always valid JSON.
std::string jsonString(const std::string& text);

} // namespace tool

#endif
