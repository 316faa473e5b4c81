#ifndef OSTREL_PNGIMAGE_H
#define OSTREL_PNGIMAGE_H

#include <string>
#include <vector>

namespace tool {

/// An image of 8-bit sRGB colour and alpha, decoded, scaled and encoded by an image library of
/// the platform layer.
struct PngImage {
    int width = 0;
    int height = 0;
    std::vector<unsigned char> rgba; ///< rows from the top, 4 bytes a pixel, no padding

    /// Whether this build has the image library: without it (OSTREL_PNG_ICONS=OFF) every
    /// function below throws std::runtime_error.
    static bool available();

    /// The width and height in a PNG file's header, without decoding the image. Throws
    /// std::runtime_error "not a PNG image" for bytes that are not one.
    static PngImage dimensions(const std::string& png);

    /// The image of a PNG file: any bit depth and colour type, converted to 8-bit RGBA. Throws
    /// std::runtime_error with the library's reason when the bytes are not one it can decode.
    static PngImage decode(const std::string& png);

    /// The image scaled to width x height, filtered in linear light with colour weighted by
    /// alpha, as image editors do.
    PngImage scaled(int width, int height) const;

    /// The image as a PNG file.
    std::string encoded() const;
};

} // namespace tool

#endif
