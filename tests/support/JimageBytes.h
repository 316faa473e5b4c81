#ifndef OSTREL_JIMAGEBYTES_H
#define OSTREL_JIMAGEBYTES_H

#include <cstdint>
#include <string>
#include <vector>

namespace testing_support {

/// The bytes of a runtime image (lib/modules, little-endian, version 1.0) whose resources are
/// one module-info.class of four bytes for each of modules, as the JDK's jlink lays one out:
/// header, redirect and offsets tables, location attributes, strings, resources. Enough for
/// readers of an image's index; no JVM starts with it.
inline std::string jimageBytes(const std::vector<std::string>& modules) {
    const auto u4 = [](std::string& out, std::uint32_t v) {
        for (int i = 0; i != 4; ++i) {
            out += static_cast<char>((v >> (8 * i)) & 0xFF);
        }
    };
    std::string strings(1, '\0'); // offset 0: the empty string
    const auto add = [&](const std::string& text) {
        const std::uint32_t at = static_cast<std::uint32_t>(strings.size());
        strings += text + '\0';
        return at;
    };
    const std::uint32_t base = add("module-info");
    const std::uint32_t extension = add("class");
    std::string locations;
    std::vector<std::uint32_t> offsets;
    const auto attribute = [&](unsigned kind, std::uint32_t value) {
        locations += static_cast<char>(kind << 3 | 3);
        for (int shift = 24; shift >= 0; shift -= 8) {
            locations += static_cast<char>((value >> shift) & 0xFF);
        }
    };
    for (std::size_t i = 0; i != modules.size(); ++i) {
        offsets.push_back(static_cast<std::uint32_t>(locations.size()));
        attribute(1, add(modules[i])); // module
        attribute(3, base);
        attribute(4, extension);
        attribute(5, static_cast<std::uint32_t>(4 * i)); // offset of its resource
        attribute(7, 4);                                 // uncompressed size
        locations += '\0';
    }
    std::string image;
    const std::uint32_t count = static_cast<std::uint32_t>(modules.size());
    for (const std::uint32_t value :
         {0xCAFEDADAu, 0x00010000u, 0u, count, count, static_cast<std::uint32_t>(locations.size()),
          static_cast<std::uint32_t>(strings.size())}) {
        u4(image, value);
    }
    for (std::uint32_t i = 0; i != count; ++i) {
        u4(image, 0); // redirect: no lookups here
    }
    for (const std::uint32_t offset : offsets) {
        u4(image, offset);
    }
    image += locations + strings;
    for (std::uint32_t i = 0; i != count; ++i) {
        image += "\xCA\xFE\xBA\xBE";
    }
    return image;
}

} // namespace testing_support

#endif
