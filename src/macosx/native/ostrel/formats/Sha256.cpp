// SHA-256 from CommonCrypto, part of the system.
#include "formats/Sha256.h"

#include <CommonCrypto/CommonDigest.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <stdexcept>

namespace tool {

namespace {

// Finalizing uses the context up: it must be initialized again before it can hash anything else.
std::string hexOf(CC_SHA256_CTX& context) {
    unsigned char digest[CC_SHA256_DIGEST_LENGTH];
    CC_SHA256_Final(digest, &context);
    static const char hex[] = "0123456789abcdef";
    std::string text;
    for (unsigned char byte : digest) {
        // The high half comes first, so byte 0x3f becomes "3f" and the 32-byte digest 64 lowercase
        // characters.
        text += hex[byte >> 4];
        text += hex[byte & 0xf];
    }
    return text;
}

} // namespace

std::string sha256OfFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        throw std::runtime_error("cannot read '" + path + "': " + std::strerror(errno));
    }
    CC_SHA256_CTX context;
    CC_SHA256_Init(&context);
    char buffer[1 << 16];
    // A short last read makes the stream false though its bytes are in the buffer; without the
    // gcount test the file's tail would go unhashed.
    while (in.read(buffer, sizeof buffer) || in.gcount() > 0) {
        CC_SHA256_Update(&context, buffer, static_cast<CC_LONG>(in.gcount()));
    }
    // Reaching the end also sets failbit, so only badbit tells a read error from a complete file.
    if (in.bad()) {
        throw std::runtime_error("cannot read '" + path + "' to its end");
    }
    return hexOf(context);
}

std::string sha256Of(const std::string& bytes) {
    CC_SHA256_CTX context;
    CC_SHA256_Init(&context);
    // In pieces: CC_LONG is 32 bits.
    for (std::size_t at = 0; at < bytes.size(); at += 1u << 30) {
        // 2.5 GiB goes in as 1, 1 and 0.5 GiB; an empty string skips the loop and gives the digest
        // of no input.
        const std::size_t size = std::min<std::size_t>(bytes.size() - at, 1u << 30);
        CC_SHA256_Update(&context, bytes.data() + at, static_cast<CC_LONG>(size));
    }
    return hexOf(context);
}

} // namespace tool
