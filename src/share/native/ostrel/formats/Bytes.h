#ifndef OSTREL_BYTES_H
#define OSTREL_BYTES_H

#include <cstdint>
#include <istream>
#include <string>

/// What the readers of binary headers share: bytes at an offset of a seekable stream, integers
/// of either byte order, and ranges inside a size.
namespace tool::bytes {

/// At most length bytes from offset; fewer at the end of the stream, none when it cannot seek
/// there.
inline std::string readAt(std::istream& in, std::uint64_t offset, std::size_t length) {
    in.clear();
    in.seekg(static_cast<std::streamoff>(offset));
    if (!in) {
        return std::string();
    }
    std::string bytes(length, '\0');
    in.read(&bytes[0], static_cast<std::streamsize>(length));
    bytes.resize(static_cast<std::size_t>(in.gcount()));
    return bytes;
}

/// The unsigned integer of size bytes at at. REQUIRES: at + size <= bytes.size().
inline std::uint64_t get(const std::string& bytes, std::size_t at, std::size_t size,
                         bool bigEndian) {
    std::uint64_t value = 0;
    for (std::size_t i = 0; i != size; ++i) {
        const std::uint64_t byte = static_cast<unsigned char>(bytes[at + i]);
        value |= byte << (8 * (bigEndian ? size - 1 - i : i));
    }
    return value;
}

/// Whether at and length bytes after it lie inside size bytes.
inline bool inside(std::uint64_t at, std::uint64_t length, std::uint64_t size) {
    return at <= size && length <= size - at;
}

} // namespace tool::bytes

#endif
