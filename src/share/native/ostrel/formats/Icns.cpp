#include "formats/Icns.h"

#include <cstdint>
#include <map>

namespace tool {
namespace icns {

namespace {

void appendBigEndian(std::string& out, std::uint32_t value) {
    for (int shift = 24; shift >= 0; shift -= 8) {
        out += static_cast<char>((value >> shift) & 0xff);
    }
}

/// The entries that macOS 10.7 and later read as PNG, smallest first.
const struct {
    const char* type;
    int side;
} entries[] = {
    {"icp4", 16},  {"ic11", 32},  {"icp5", 32},  {"ic12", 64},  {"ic07", 128},
    {"ic13", 256}, {"ic08", 256}, {"ic14", 512}, {"ic09", 512}, {"ic10", 1024},
};

} // namespace

const std::vector<int>& entrySides() {
    static const std::vector<int> sides = {16, 32, 64, 128, 256, 512, 1024};
    return sides;
}

std::size_t sourceOf(const std::vector<int>& sides, int side) {
    for (std::size_t i = 0; i != sides.size(); ++i) {
        if (sides[i] >= side) {
            return i;
        }
    }
    return sides.size() - 1;
}

// The container is written here: no library kept up to date by the distributions writes it,
// and it is no more than a type code and a length before each entry's PNG bytes (which the
// image library encodes), behind a header of the same form for the whole file.
std::string fromImages(const std::vector<PngImage>& squares) {
    std::vector<int> sides;
    for (const PngImage& square : squares) {
        sides.push_back(square.width);
    }
    // A size that two entries share is encoded once.
    std::map<int, std::string> encoded;
    std::string body;
    for (const auto& entry : entries) {
        std::string& png = encoded[entry.side];
        if (png.empty()) {
            const PngImage& source = squares[sourceOf(sides, entry.side)];
            png = entry.side == source.width ? source.encoded()
                                             : source.scaled(entry.side, entry.side).encoded();
        }
        body += entry.type;
        appendBigEndian(body, static_cast<std::uint32_t>(8 + png.size()));
        body += png;
    }
    std::string file = "icns";
    appendBigEndian(file, static_cast<std::uint32_t>(8 + body.size()));
    return file + body;
}

} // namespace icns
} // namespace tool
