// PNG decoding, scaling and encoding with stb's stb_image, stb_image_resize and stb_image_write:
// kept up to date in Debian (libstb-dev) and header-only, so that a macOS build needs the
// headers alone. Their implementations are compiled into this file and kept private to it.
#include "formats/PngImage.h"

#include <climits>
#include <stdexcept>

#define STBI_ONLY_PNG
#define STBI_NO_STDIO
#define STBI_FAILURE_USERMSG
#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#include <stb_image.h>

#define STB_IMAGE_RESIZE_STATIC
#define STB_IMAGE_RESIZE_IMPLEMENTATION
#include <stb_image_resize.h>

#define STBI_WRITE_NO_STDIO
#define STB_IMAGE_WRITE_STATIC
#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb_image_write.h>

namespace tool {

namespace {

// The library takes lengths as int, so a size above INT_MAX is refused before the cast could
// change its value.
int lengthOf(const std::string& bytes) {
    if (bytes.size() > static_cast<std::size_t>(INT_MAX)) {
        throw std::runtime_error("the file is larger than the image library reads");
    }
    return static_cast<int>(bytes.size());
}

const stbi_uc* bytesOf(const std::string& bytes) {
    return reinterpret_cast<const stbi_uc*>(bytes.data());
}

// Called back by the PNG writer, with context being the string that encoded passes in; appending
// lets the data come in several pieces.
void append(void* context, void* data, int size) {
    static_cast<std::string*>(context)->append(static_cast<const char*>(data),
                                               static_cast<std::size_t>(size));
}

} // namespace

bool PngImage::available() {
    return true;
}

// Reads the size without decoding pixels: rgba is not filled, so the result is no input for scaled
// or encoded.
PngImage PngImage::dimensions(const std::string& png) {
    PngImage image;
    int channels = 0;
    if (!stbi_info_from_memory(bytesOf(png), lengthOf(png), &image.width, &image.height,
                               &channels)) {
        throw std::runtime_error("not a PNG image");
    }
    return image;
}

// The final 4 asks for RGBA whatever the file stores; channels receives the file's own count,
// which is not needed here.
PngImage PngImage::decode(const std::string& png) {
    PngImage image;
    int channels = 0;
    stbi_uc* pixels = stbi_load_from_memory(bytesOf(png), lengthOf(png), &image.width,
                                            &image.height, &channels, 4);
    if (!pixels) {
        throw std::runtime_error(stbi_failure_reason());
    }
    // The pixels are copied into the image's own storage, since the library's buffer has to go
    // back through stbi_image_free.
    image.rgba.assign(pixels, pixels + std::size_t(image.width) * std::size_t(image.height) * 4);
    stbi_image_free(pixels);
    return image;
}

PngImage PngImage::scaled(int newWidth, int newHeight) const {
    PngImage image;
    image.width = newWidth;
    image.height = newHeight;
    // Widened before multiplying: 30000 by 30000 pixels take 3600000000 bytes, more than a 32-bit
    // int holds.
    image.rgba.resize(std::size_t(newWidth) * std::size_t(newHeight) * 4);
    // A stride of 0 means rows without padding. Of the 4 channels, number 3 is alpha: it is scaled
    // linearly and weights the colours, so that transparent pixels do not bleed into visible ones.
    if (!stbir_resize_uint8_srgb(rgba.data(), width, height, 0, image.rgba.data(), newWidth,
                                 newHeight, 0, 4, 3, 0)) {
        throw std::runtime_error("the image library cannot scale the image");
    }
    return image;
}

std::string PngImage::encoded() const {
    std::string png;
    // The last argument is the row length in bytes: 64 for an image 16 pixels wide.
    if (!stbi_write_png_to_func(append, &png, width, height, 4, rgba.data(), width * 4)) {
        throw std::runtime_error("the image library cannot encode the image as PNG");
    }
    return png;
}

} // namespace tool
