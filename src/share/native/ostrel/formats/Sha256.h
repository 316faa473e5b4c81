#ifndef OSTREL_SHA256_H
#define OSTREL_SHA256_H

#include <string>

namespace tool {

/// The SHA-256 digest of a file's bytes as 64 lowercase hexadecimal digits, computed by the
/// system's cryptographic library. Throws std::runtime_error naming the file when it cannot be
/// read to its end.
std::string sha256OfFile(const std::string& path);

/// The SHA-256 digest of bytes, in the same form.
std::string sha256Of(const std::string& bytes);

} // namespace tool

#endif
