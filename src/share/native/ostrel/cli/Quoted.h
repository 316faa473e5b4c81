#ifndef OSTREL_QUOTED_H
#define OSTREL_QUOTED_H

#include <string>

namespace tool {

/// text in double quotes for a message, with quotes and backslashes escaped and the bytes that a
/// terminal would hide or act on made visible: "Hello\r", "a\x01b".
std::string quoted(const std::string& text);

} // namespace tool

#endif
