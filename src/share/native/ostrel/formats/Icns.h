#ifndef OSTREL_ICNS_H
#define OSTREL_ICNS_H

#include <cstddef>
#include <string>
#include <vector>

#include "formats/PngImage.h"

namespace tool {

/// The icon files macOS shows an application by.
namespace icns {

/// The sides of the entries that macOS asks for, smallest first: the 1x and 2x icons of 16,
/// 32, 128, 256 and 512 points, 16 to 1024 pixels, each side once.
const std::vector<int>& entrySides();

/// Of images' sides (ascending, each once), the index of the one that an entry of side is made
/// from: the smallest that is at least as large, which is scaled down; else the largest, which
/// is scaled up. images must not be empty.
std::size_t sourceOf(const std::vector<int>& sides, int side);

/// An .icns file of square images (ascending sides, each once, not empty): each entry made from
/// its sourceOf image, scaled unless it has the entry's side, and PNG-encoded. Throws
/// std::runtime_error when the image library fails.
std::string fromImages(const std::vector<PngImage>& squares);

} // namespace icns

} // namespace tool

#endif
