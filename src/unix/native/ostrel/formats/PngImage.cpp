// PNG decoding, scaling and encoding with stb's stb_image, stb_image_resize and stb_image_write:
// kept up to date in Debian (libstb-dev) and header-only, so that a macOS build needs the
// headers alone. Their implementations are compiled into this file and kept private to it.
#include "formats/PngImage.h"

#include <climits>
#include <cstdint>
#include <stdexcept>
#include <vector>

#include "cli/ByteSize.h"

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

std::uint32_t bigEndianAt(const std::string& bytes, std::size_t at) {
    std::uint32_t value = 0;
    for (std::size_t i = 0; i != 4; ++i) {
        value = value << 8 | static_cast<unsigned char>(bytes[at + i]);
    }
    return value;
}

/// What the image library would inflate, found by walking a PNG file's chunks (a length, a
/// type, the data and a checksum each) without decoding any.
struct Chunks {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    unsigned depth = 0;      ///< bits a sample
    unsigned channels = 0;   ///< samples a pixel, from the colour type
    bool interlaced = false; ///< Adam7
    bool headerless = false; ///< Apple's CgBI variant: image data without a zlib header
    std::string data;        ///< the image data chunks' contents, joined
    /// The file without image data chunks of no bytes, on which the library writes through a
    /// null pointer; every other chunk as it was.
    std::string file;
};

const std::string signature = "\x89PNG\r\n\x1a\n";

Chunks chunksOf(const std::string& png) {
    const std::runtime_error damaged("it is cut short, or its chunks are damaged");
    if (png.compare(0, signature.size(), signature) != 0) {
        throw std::runtime_error("not a PNG image");
    }
    Chunks chunks;
    chunks.file = signature;
    bool header = false;
    for (std::size_t at = signature.size();;) {
        if (png.size() - at < 12) {
            throw damaged;
        }
        const std::uint32_t length = bigEndianAt(png, at);
        const std::string type = png.substr(at + 4, 4);
        if (length > png.size() - at - 12) {
            throw damaged;
        }
        const std::size_t end = at + 12 + length;
        if (type == "IHDR" && length == 13 && !header) {
            header = true;
            chunks.width = bigEndianAt(png, at + 8);
            chunks.height = bigEndianAt(png, at + 12);
            chunks.depth = static_cast<unsigned char>(png[at + 16]);
            // Gray, -, RGB, palette, gray and alpha, -, RGBA.
            static const unsigned channelsOf[] = {1, 0, 3, 1, 2, 0, 4};
            const unsigned colourType = static_cast<unsigned char>(png[at + 17]);
            chunks.channels = colourType < 7 ? channelsOf[colourType] : 0;
            chunks.interlaced = png[at + 20] != 0;
        } else if (type == "CgBI" && !header) {
            chunks.headerless = true;
        } else if (type == "IDAT") {
            chunks.data.append(png, at + 8, length);
            if (length == 0) {
                at = end;
                continue;
            }
        }
        chunks.file.append(png, at, end - at);
        if (type == "IEND") {
            return chunks;
        }
        at = end;
    }
}

/// The bytes that the image data of chunks inflates to, each row a filter byte and its
/// samples; for an interlaced image, the rows of its seven passes.
std::uint64_t dataSize(const Chunks& chunks) {
    const auto rows = [&](std::uint64_t width, std::uint64_t height) -> std::uint64_t {
        if (width == 0 || height == 0) {
            return 0;
        }
        return height * (1 + (width * chunks.channels * chunks.depth + 7) / 8);
    };
    if (!chunks.interlaced) {
        return rows(chunks.width, chunks.height);
    }
    static const struct {
        unsigned x, y, dx, dy;
    } passes[] = {{0, 0, 8, 8}, {4, 0, 8, 8}, {0, 4, 4, 8}, {2, 0, 4, 4},
                  {0, 2, 2, 4}, {1, 0, 2, 2}, {0, 1, 1, 2}};
    std::uint64_t size = 0;
    for (const auto& pass : passes) {
        const std::uint64_t width = chunks.width > pass.x ? chunks.width - pass.x : 0;
        const std::uint64_t height = chunks.height > pass.y ? chunks.height - pass.y : 0;
        size += rows((width + pass.dx - 1) / pass.dx, (height + pass.dy - 1) / pass.dy);
    }
    return size;
}

/// The file to hand to the image library: one whose image data inflates to no more than its
/// header declares, and no more than limit bytes. The library inflates all of it, however
/// far past the image that goes, before it looks at the rows.
std::string checkedFile(const std::string& png, std::size_t limit) {
    Chunks chunks = chunksOf(png);
    if (chunks.channels == 0 || chunks.depth == 0) {
        throw std::runtime_error("its header is damaged");
    }
    const std::uint64_t size = dataSize(chunks);
    const std::string image = std::to_string(chunks.width) + "x" + std::to_string(chunks.height);
    if (size > limit || size >= static_cast<std::uint64_t>(INT_MAX)) {
        throw std::runtime_error("its image data of " + image + " pixels at " +
                                 std::to_string(chunks.depth) + " bits a sample is larger than " +
                                 byteSize(limit) +
                                 (chunks.depth > 8 ? ": save it with 8 bits a sample, or smaller"
                                                   : ": give a smaller one"));
    }
    // One byte more than the image takes tells data that inflates past it.
    std::vector<char> rows(static_cast<std::size_t>(size) + 1);
    const int inflated =
        chunks.headerless
            ? stbi_zlib_decode_noheader_buffer(rows.data(), static_cast<int>(rows.size()),
                                               chunks.data.data(), lengthOf(chunks.data))
            : stbi_zlib_decode_buffer(rows.data(), static_cast<int>(rows.size()),
                                      chunks.data.data(), lengthOf(chunks.data));
    if (inflated < 0 || static_cast<std::uint64_t>(inflated) > size) {
        throw std::runtime_error("its image data does not inflate to the " + image +
                                 " pixels its header declares");
    }
    return std::move(chunks.file);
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

PngImage PngImage::decode(const std::string& png, std::size_t dataLimit) {
    const std::string file = checkedFile(png, dataLimit);
    PngImage image;
    int channels = 0;
    stbi_uc* pixels = stbi_load_from_memory(bytesOf(file), lengthOf(file), &image.width,
                                            &image.height, &channels, 4);
    if (!pixels) {
        throw std::runtime_error(stbi_failure_reason());
    }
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
