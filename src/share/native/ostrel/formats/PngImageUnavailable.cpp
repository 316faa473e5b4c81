// PngImage in a build without an image library (OSTREL_PNG_ICONS=OFF): icons come as .icns files.
#include "formats/PngImage.h"

#include <stdexcept>

namespace tool {

namespace {

const char* const unavailable = "this ostrel is built without PNG images (OSTREL_PNG_ICONS=OFF)";

} // namespace

bool PngImage::available() {
    return false;
}

PngImage PngImage::dimensions(const std::string&) {
    throw std::runtime_error(unavailable);
}

PngImage PngImage::decode(const std::string&, std::size_t) {
    throw std::runtime_error(unavailable);
}

PngImage PngImage::scaled(int, int) const {
    throw std::runtime_error(unavailable);
}

std::string PngImage::encoded() const {
    throw std::runtime_error(unavailable);
}

} // namespace tool
