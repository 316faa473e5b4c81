#ifndef OSTREL_BYTESIZE_H
#define OSTREL_BYTESIZE_H

#include <cstdint>
#include <string>

namespace tool {

/// A limit's size for a message, in the largest unit that divides it: "1 MiB", "64 KiB",
/// "100 bytes".
std::string byteSize(std::uintmax_t bytes);

} // namespace tool

#endif
