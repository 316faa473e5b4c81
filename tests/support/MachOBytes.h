#ifndef OSTREL_MACHOBYTES_H
#define OSTREL_MACHOBYTES_H

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace testing_support {

/// A code signature as a test writes it: a code directory with these flags (2: ad hoc) and the
/// CMS blob's content (empty: none).
struct TestSignature {
    std::uint32_t flags = 2;
    std::string cms;
};

namespace machO_detail {

inline void put(std::string& bytes, std::uint32_t value, bool bigEndian) {
    for (int i = 0; i != 4; ++i) {
        bytes += static_cast<char>((value >> (8 * (bigEndian ? 3 - i : i))) & 0xFF);
    }
}

} // namespace machO_detail

/// A small 64-bit Mach-O file for architecture ("arm64" or "x86-64") of fileType (2 an
/// executable, 6 a dynamic library), with a page of code and, when given, an LC_CODE_SIGNATURE
/// whose super blob holds the signature's code directory and CMS blob.
inline std::string machOFile(const std::string& architecture, std::uint32_t fileType = 6,
                             const std::optional<TestSignature>& signature = std::nullopt) {
    using machO_detail::put;
    std::string bytes;
    put(bytes, 0xFEEDFACF, false);
    put(bytes, architecture == "arm64" ? 0x0100000C : 0x01000007, false);
    put(bytes, architecture == "arm64" ? 0 : 3, false);
    put(bytes, fileType, false);
    put(bytes, signature ? 1 : 0, false);
    put(bytes, signature ? 16 : 0, false);
    put(bytes, 0, false);
    put(bytes, 0, false);
    const std::uint32_t code = 4096;
    if (!signature) {
        return bytes + std::string(code - bytes.size(), '\x90');
    }
    std::string directory;
    put(directory, 0xFADE0C02, true);
    put(directory, 44, true);
    put(directory, 0x20400, true);
    put(directory, signature->flags, true);
    directory += std::string(44 - directory.size(), '\0');
    std::string wrapper;
    put(wrapper, 0xFADE0B01, true);
    put(wrapper, static_cast<std::uint32_t>(8 + signature->cms.size()), true);
    wrapper += signature->cms;
    const std::uint32_t count = signature->cms.empty() ? 1 : 2;
    std::string super;
    put(super, 0xFADE0CC0, true);
    put(super, 12 + 8 * count + static_cast<std::uint32_t>(directory.size() + wrapper.size()),
        true);
    put(super, count, true);
    put(super, 0, true);
    put(super, 12 + 8 * count, true);
    if (count == 2) {
        put(super, 0x10000, true);
        put(super, 12 + 8 * count + static_cast<std::uint32_t>(directory.size()), true);
    }
    super += directory + (count == 2 ? wrapper : "");
    put(bytes, 0x1D, false);
    put(bytes, 16, false);
    put(bytes, code, false);
    put(bytes, static_cast<std::uint32_t>(super.size()), false);
    return bytes + std::string(code - bytes.size(), '\x90') + super;
}

/// A universal file of thin Mach-O files, each at a page of its own, for the architectures
/// given (as machOFile names them).
inline std::string universalFile(const std::vector<std::pair<std::string, std::string>>& thin) {
    using machO_detail::put;
    std::string bytes;
    put(bytes, 0xCAFEBABE, true);
    put(bytes, static_cast<std::uint32_t>(thin.size()), true);
    std::uint32_t offset = 4096;
    for (const auto& slice : thin) {
        put(bytes, slice.first == "arm64" ? 0x0100000C : 0x01000007, true);
        put(bytes, slice.first == "arm64" ? 0 : 3, true);
        put(bytes, offset, true);
        put(bytes, static_cast<std::uint32_t>(slice.second.size()), true);
        put(bytes, 12, true);
        offset += (static_cast<std::uint32_t>(slice.second.size()) + 4095) / 4096 * 4096;
    }
    for (const auto& slice : thin) {
        bytes += std::string((bytes.size() + 4095) / 4096 * 4096 - bytes.size(), '\0');
        bytes += slice.second;
    }
    return bytes;
}

} // namespace testing_support

#endif
