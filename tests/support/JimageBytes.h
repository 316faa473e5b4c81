#ifndef OSTREL_JIMAGEBYTES_H
#define OSTREL_JIMAGEBYTES_H

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace testing_support {

/// The bytes of a runtime image (lib/modules, little-endian, version 1.0) whose resources are
/// one module-info.class of four bytes for each of modules and a class file of four bytes for
/// each of classes (its module, and its name in internal form: "java/sql/Driver"), as the
/// JDK's jlink lays one out: header, redirect and offsets tables, location attributes, strings,
/// resources. Enough for readers of an image's index; no JVM starts with it.
inline std::string jimageBytes(
    const std::vector<std::string>& modules,
    const std::vector<std::pair<std::string, std::string>>& classes = {}) {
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
    const std::uint32_t moduleInfo = add("module-info");
    const std::uint32_t extension = add("class");
    std::string locations;
    std::vector<std::uint32_t> offsets;
    const auto attribute = [&](unsigned kind, std::uint32_t value) {
        locations += static_cast<char>(kind << 3 | 3);
        for (int shift = 24; shift >= 0; shift -= 8) {
            locations += static_cast<char>((value >> shift) & 0xFF);
        }
    };
    const auto location = [&](const std::string& module, const std::string& parent,
                              std::uint32_t base) {
        const std::uint32_t resource = static_cast<std::uint32_t>(offsets.size());
        offsets.push_back(static_cast<std::uint32_t>(locations.size()));
        attribute(1, add(module));
        if (!parent.empty()) {
            attribute(2, add(parent));
        }
        attribute(3, base);
        attribute(4, extension);
        attribute(5, 4 * resource); // offset of its resource
        attribute(7, 4);            // uncompressed size
        locations += '\0';
    };
    for (const std::string& module : modules) {
        location(module, "", moduleInfo);
    }
    for (const auto& named : classes) {
        const std::string::size_type slash = named.second.rfind('/');
        location(named.first, slash == std::string::npos ? "" : named.second.substr(0, slash),
                 add(named.second.substr(slash + 1)));
    }
    std::string image;
    const std::uint32_t count = static_cast<std::uint32_t>(offsets.size());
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
