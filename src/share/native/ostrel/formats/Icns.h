#ifndef OSTREL_ICNS_H
#define OSTREL_ICNS_H

#include <string>

#include "formats/PngImage.h"

namespace tool {

/// The icon files macOS shows an application by.
namespace icns {

/// The smallest and largest side of a PNG made into an icon: below it the largest entries would
/// be scaled up more than twice; above it the decoded image takes a quarter of a gigabyte.
inline constexpr int minimumSide = 512;
inline constexpr int maximumSide = 8192;

/// An .icns file of a square image: the image scaled to each size that macOS asks for, from
/// 16x16 to 1024x1024 pixels (the 1x and 2x icons of 16, 32, 128, 256 and 512 points), each
/// entry PNG-encoded. Throws std::runtime_error when the image library fails.
std::string fromImage(const PngImage& square);

} // namespace icns

} // namespace tool

#endif
