// SHA-256 from OpenSSL's libcrypto, which every Linux distribution keeps up to date.
#include "formats/Sha256.h"

#include <openssl/evp.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <memory>
#include <stdexcept>

namespace tool {

namespace {

using Context = std::unique_ptr<EVP_MD_CTX, void (*)(EVP_MD_CTX*)>;

// The deleter in Context frees the OpenSSL context on every way out, including the throw below
// when initialisation fails.
Context begin() {
    Context context(EVP_MD_CTX_new(), EVP_MD_CTX_free);
    if (!context || EVP_DigestInit_ex(context.get(), EVP_sha256(), nullptr) != 1) {
        throw std::runtime_error("cannot compute SHA-256: the crypto library failed");
    }
    return context;
}

void update(const Context& context, const char* bytes, std::size_t size) {
    if (EVP_DigestUpdate(context.get(), bytes, size) != 1) {
        throw std::runtime_error("cannot compute SHA-256: the crypto library failed");
    }
}

// Ends the computation, so a context takes no further update after this and each digest needs its
// own begin.
std::string finish(const Context& context) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (EVP_DigestFinal_ex(context.get(), digest, &length) != 1) {
        throw std::runtime_error("cannot compute SHA-256: the crypto library failed");
    }
    static const char hex[] = "0123456789abcdef";
    std::string text;
    for (unsigned int i = 0; i < length; ++i) {
        // High half first, so each byte gives two lowercase digits: 0x3a becomes "3a", and the 32
        // bytes of SHA-256 become 64 characters.
        text += hex[digest[i] >> 4];
        text += hex[digest[i] & 0xf];
    }
    return text;
}

} // namespace

std::string sha256OfFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        throw std::runtime_error("cannot read '" + path + "': " + std::strerror(errno));
    }
    const Context context = begin();
    char buffer[1 << 16];
    // The last, short read fails but still delivers bytes, which gcount reveals: 70000 bytes
    // arrive as 65536 and then 4464, and the next read gets 0 and ends the loop.
    while (in.read(buffer, sizeof buffer) || in.gcount() > 0) {
        update(context, buffer, static_cast<std::size_t>(in.gcount()));
    }
    // A read error ends the loop just as the end of the file does; without this check the digest
    // of a truncated content would be returned.
    if (in.bad()) {
        throw std::runtime_error("cannot read '" + path + "' to its end");
    }
    return finish(context);
}

std::string sha256Of(const std::string& bytes) {
    const Context context = begin();
    update(context, bytes.data(), bytes.size());
    return finish(context);
}

} // namespace tool
