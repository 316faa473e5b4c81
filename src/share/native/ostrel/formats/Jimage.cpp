// The jimage format as the JDK's libjimage reads it: a header of seven u4 (magic 0xCAFEDADA,
// version major << 16 | minor, flags, resource count, table length, locations size, strings
// size) in the byte order of the machine the image is for; then the redirect table and the
// offsets table (a u4 each per table entry), the location attributes and the strings; then the
// resources. A location is a run of attributes, each a byte (kind << 3 | length - 1) and a
// big-endian value of that length, up to the END kind 0; its strings are NUL-terminated
// offsets into the strings.
#include "formats/Jimage.h"

#include <cstdint>
#include <fstream>
#include <set>

namespace tool {

namespace {

constexpr std::uint32_t magic = 0xCAFEDADA;
constexpr std::size_t headerSize = 28;
constexpr std::uint64_t indexLimit = 64 << 20;

enum Attribute { End, Module, Parent, Base, Extension, Offset, Compressed, Uncompressed, Count };

std::uint32_t littleEndian(const std::string& bytes, std::size_t at) {
    std::uint32_t value = 0;
    for (std::size_t i = 4; i != 0; --i) {
        value = (value << 8) | static_cast<unsigned char>(bytes[at + i - 1]);
    }
    return value;
}

std::uint32_t bigEndian(const std::string& bytes, std::size_t at) {
    std::uint32_t value = 0;
    for (std::size_t i = 0; i != 4; ++i) {
        value = (value << 8) | static_cast<unsigned char>(bytes[at + i]);
    }
    return value;
}

/// The index once read: offsets into it checked before each use.
class Index {
public:
    Index(const std::string& bytes, std::uint32_t tableLength, std::uint32_t locationsSize)
        : bytes(bytes),
          tableLength(tableLength),
          locations(headerSize + 8 * static_cast<std::uint64_t>(tableLength)),
          strings(locations + locationsSize) {}

    std::uint32_t offsetOf(std::uint32_t entry) const {
        return littleEndian(bytes, headerSize + 4 * (std::size_t(tableLength) + entry));
    }

    /// The attributes of the location at offset; false when they run past the locations.
    bool attributesAt(std::uint32_t offset, std::uint64_t (&values)[Count]) const {
        for (std::uint64_t& value : values) {
            value = 0;
        }
        for (std::uint64_t at = locations + offset; at < strings;) {
            const unsigned char byte = static_cast<unsigned char>(bytes[at]);
            const unsigned kind = byte >> 3;
            const unsigned length = (byte & 7u) + 1;
            if (kind == End) {
                return true;
            }
            if (kind >= Count || at + 1 + length > strings) {
                return false;
            }
            std::uint64_t value = 0;
            for (unsigned i = 0; i != length; ++i) {
                value = (value << 8) | static_cast<unsigned char>(bytes[at + 1 + i]);
            }
            values[kind] = value;
            at += 1 + length;
        }
        return false;
    }

    /// The string at offset into the strings; false when it does not end within them.
    bool stringAt(std::uint64_t offset, std::string& text) const {
        if (offset >= bytes.size() - strings) {
            return false;
        }
        const std::size_t begin = static_cast<std::size_t>(strings + offset);
        const std::size_t end = bytes.find('\0', begin);
        if (end == std::string::npos) {
            return false;
        }
        text.assign(bytes, begin, end - begin);
        return true;
    }

private:
    const std::string& bytes;
    std::uint32_t tableLength;
    std::uint64_t locations;
    std::uint64_t strings;
};

} // namespace

Jimage Jimage::read(const std::string& path) {
    Jimage image;
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    if (!in) {
        image.fault = "it cannot be read";
        return image;
    }
    const std::uint64_t fileSize = static_cast<std::uint64_t>(in.tellg());
    in.seekg(0);
    std::string bytes(headerSize, '\0');
    in.read(&bytes[0], headerSize);
    if (!in || fileSize < headerSize) {
        image.fault = "it is cut short within its header";
        return image;
    }
    if (littleEndian(bytes, 0) != magic) {
        image.fault = bigEndian(bytes, 0) == magic ? "it is an image for big-endian machines"
                                                   : "it is no runtime image (jimage)";
        return image;
    }
    const std::uint32_t version = littleEndian(bytes, 4);
    const std::uint32_t tableLength = littleEndian(bytes, 16);
    const std::uint32_t locationsSize = littleEndian(bytes, 20);
    const std::uint32_t stringsSize = littleEndian(bytes, 24);
    const std::uint64_t indexSize =
        headerSize + 8 * static_cast<std::uint64_t>(tableLength) + locationsSize + stringsSize;
    if (version >> 16 != 1) {
        return image; // a layout of another version: its JVM reads it
    }
    if (indexSize > fileSize) {
        image.fault = "it is cut short within its index";
        return image;
    }
    if (indexSize > indexLimit) {
        return image;
    }
    bytes.resize(static_cast<std::size_t>(indexSize));
    in.read(&bytes[headerSize], static_cast<std::streamsize>(indexSize - headerSize));
    if (!in) {
        image.fault = "it cannot be read";
        return image;
    }
    const Index index(bytes, tableLength, locationsSize);
    std::set<std::string> modules;
    std::map<std::string, std::set<std::string>> packages;
    for (std::uint32_t entry = 0; entry != tableLength; ++entry) {
        const std::uint32_t offset = index.offsetOf(entry);
        std::uint64_t values[Count];
        std::string module;
        std::string parent;
        std::string base;
        std::string extension;
        if (offset >= locationsSize || !index.attributesAt(offset, values) ||
            !index.stringAt(values[Module], module) || !index.stringAt(values[Parent], parent) ||
            !index.stringAt(values[Base], base) || !index.stringAt(values[Extension], extension)) {
            image.fault = "its index is damaged";
            return image;
        }
        const std::uint64_t size = values[Compressed] != 0 ? values[Compressed]
                                                           : values[Uncompressed];
        if (values[Offset] > fileSize - indexSize || size > fileSize - indexSize - values[Offset]) {
            image.fault = "it is cut short: its classes reach past its end";
            return image;
        }
        if (extension == "class" && parent.empty() && base == "module-info") {
            modules.insert(module);
        } else if (extension == "class" && !parent.empty()) {
            packages[module].insert(parent);
        }
    }
    image.modules.assign(modules.begin(), modules.end());
    for (const std::string& module : image.modules) {
        image.packages[module] = std::move(packages[module]);
    }
    image.known = true;
    return image;
}

} // namespace tool
