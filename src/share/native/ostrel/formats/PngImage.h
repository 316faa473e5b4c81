#ifndef OSTREL_PNGIMAGE_H
#define OSTREL_PNGIMAGE_H

#include <cstddef>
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

    /// The most bytes of image data decoded, as it inflates (a filter byte a row, then the
    /// row's samples): what 4096x4096 pixels of 8-bit RGBA take, 64 MiB. The image the library
    /// makes of it takes as much again, converted to 8-bit RGBA.
    static constexpr std::size_t maximumDataBytes = std::size_t(4096) * (1 + 4096 * 4);

    /// The image of a PNG file: any bit depth and colour type, converted to 8-bit RGBA. Throws
    /// std::runtime_error with a reason as a clause when its chunks are damaged or cut short,
    /// its image data would take more than dataLimit bytes, or inflates to more than its
    /// header declares (the image is not inflated past that), and with the library's reason
    /// when the library cannot decode it.
    static PngImage decode(const std::string& png, std::size_t dataLimit = maximumDataBytes);

    /// The image scaled to width x height, filtered in linear light with colour weighted by
    /// alpha, as image editors do.
    PngImage scaled(int width, int height) const;

    /// The image as a PNG file.
    std::string encoded() const;
};

} // namespace tool

#endif
