#ifndef OSTREL_BUNDLEICON_H
#define OSTREL_BUNDLEICON_H

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "formats/PngImage.h"

namespace tool {

/// A bundle's icon, Contents/Resources/NAME.icns, from the --icon files: square PNGs of any
/// sizes from 16 to 4096 pixels, each entry of the .icns scaled down from the nearest larger
/// one (up from the largest when none is larger), or one .icns file, copied as it is.
class BundleIcon {
public:
    /// The largest PNG file read.
    static constexpr std::uintmax_t maximumPngFile = 64 << 20;
    /// The smallest side taken, and the smallest that makes entries of up to 1024 pixels
    /// without scaling up more than twice; the largest, whose image takes 64 MiB.
    static constexpr int minimumSide = 16;
    static constexpr int sharpSide = 512;
    static constexpr int maximumSide = 4096;
    /// As many PNGs as the icon has sizes: 16, 32, 64, 128, 256, 512 and 1024 pixels.
    static constexpr std::size_t maximumPngs = 7;

    /// Reads and checks files, before anything is written. Throws UsageError naming the file
    /// and the fix: one that is missing or no regular file, neither .png nor .icns, an .icns
    /// with other files, more than maximumPngs PNGs; a PNG larger than maximumPngFile, that is
    /// not one, not square, smaller than minimumSide or larger than maximumSide, of the same
    /// size as another one, or that cannot be decoded; any PNG in a build without the image
    /// library.
    static BundleIcon of(const std::vector<std::string>& files);

    bool empty() const { return icns.empty() && sources.empty(); }

    /// Writes the icon as the .icns file at path, reporting each step as a line (a warning
    /// when the largest PNG is smaller than sharpSide). Throws std::runtime_error when that
    /// fails.
    void write(const std::string& path, const std::function<void(const std::string&)>& step) const;

private:
    std::string icns; ///< the .icns file given
    /// The PNGs that make an entry, smallest first; a PNG that makes none is not kept.
    std::vector<PngImage> sources;
};

} // namespace tool

#endif
