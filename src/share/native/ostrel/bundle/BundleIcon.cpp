/*
 * Works in two phases, so that bad input is found before output begins. BundleIcon::of checks the
 * files and holds either the path of an .icns file or decoded PNGs in ascending size; write later
 * copies the one or has the .icns made from the others. A PNG passes from the file checks through
 * its dimensions to the full decode, and an image that no icon entry would draw from is dropped
 * again. Problems with the input become a UsageError that names the file.
 */
#include "bundle/BundleIcon.h"

#include <algorithm>
#include <filesystem>
#include <map>

#include "cli/ByteSize.h"
#include "cli/Command.h"
#include "cli/FileText.h"
#include "cli/FileTree.h"
#include "formats/Icns.h"

namespace fs = std::filesystem;

namespace tool {

namespace {

std::string optionOf(const std::string& file) {
    return "--icon '" + file + "'";
}

std::string sizeOf(int side) {
    return std::to_string(side) + "x" + std::to_string(side);
}

bool isIcns(const std::string& file) {
    // Only ASCII letters are folded, so App.ICNS matches whatever the locale. The length test
    // below comes first because size() - 5 would wrap round on a shorter name.
    std::string lower = file;
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; });
    return lower.size() >= 5 && lower.compare(lower.size() - 5, 5, ".icns") == 0;
}

/// A regular file, or a link to one: a FIFO would wait for a writer, a device might not end.
void requireRegularFile(const std::string& file) {
    // With an error_code, a missing file shows in the status instead of as an exception, so the
    // user gets a message that names the option.
    std::error_code error;
    const fs::file_status status = fs::status(file, error);
    if (!fs::exists(status)) {
        throw UsageError(optionOf(file) + " not found");
    }
    if (!fs::is_regular_file(status)) {
        throw UsageError(optionOf(file) + " is not a regular file");
    }
}

/// The decoded image of a PNG --icon, square and of a side the icon is made from.
PngImage pngIcon(const std::string& file) {
    const std::string option = optionOf(file);
    if (!PngImage::available()) {
        throw UsageError(option + ": this ostrel is built without PNG icons "
                                  "(OSTREL_PNG_ICONS=OFF): give an .icns file");
    }
    const std::string tooLarge = option + " is larger than " +
                                 byteSize(BundleIcon::maximumPngFile) +
                                 ", more than a PNG icon takes";
    std::error_code error;
    // On failure file_size returns the largest possible number, which would pass for a file over
    // the limit. The test of error leaves that case to the read below.
    if (fs::file_size(file, error) > BundleIcon::maximumPngFile && !error) {
        throw UsageError(tooLarge);
    }
    std::string bytes;
    try {
        bytes = fileText::read(file, BundleIcon::maximumPngFile);
    } catch (const std::exception&) {
        throw UsageError(option + " cannot be read");
    }
    PngImage image;
    try {
        // Only the sides are taken here. They are checked before decode is called, so a PNG of
        // 5000x5000 pixels is refused without being decoded.
        image = PngImage::dimensions(bytes);
    } catch (const std::exception&) {
        throw UsageError(option + " is not a PNG image");
    }
    const std::string dimensions = std::to_string(image.width) + "x" + std::to_string(image.height);
    if (image.width != image.height || image.width < BundleIcon::minimumSide) {
        throw UsageError(option + " is " + dimensions + " pixels: give a square PNG of " +
                         sizeOf(BundleIcon::minimumSide) +
                         " pixels or more (1024x1024 makes the sharpest icon)");
    }
    if (image.width > BundleIcon::maximumSide) {
        throw UsageError(option + " is " + dimensions + " pixels: give one of at most " +
                         sizeOf(BundleIcon::maximumSide));
    }
    try {
        return PngImage::decode(bytes);
    } catch (const std::exception& e) {
        throw UsageError(option + " cannot be decoded as a PNG image: " + e.what());
    }
}

// Keeps the order of images: an index into the result is an index into images, which keepSources
// relies on.
std::vector<int> sidesOf(const std::vector<PngImage>& images) {
    std::vector<int> sides;
    for (const PngImage& image : images) {
        sides.push_back(image.width);
    }
    return sides;
}

/// Drops the images that make no entry. One that makes none now makes none once others are
/// added: only a nearer one can take an entry from it.
void keepSources(std::vector<PngImage>& images) {
    // The images must be in ascending order and at least one must be there, since each entry marks
    // the index of the image it is made from.
    const std::vector<int> sides = sidesOf(images);
    std::vector<bool> used(images.size(), false);
    for (const int side : icns::entrySides()) {
        used[icns::sourceOf(sides, side)] = true;
    }
    std::vector<PngImage> kept;
    for (std::size_t i = 0; i != images.size(); ++i) {
        if (used[i]) {
            kept.push_back(std::move(images[i]));
        }
    }
    images = std::move(kept);
}

/// "48x48", "16x16 and 48x48", "16x16, 32x32 and 256x256".
std::string listOf(const std::vector<int>& sides) {
    std::string text;
    // The first item is tested before the last: a single size is both, and must get no separator.
    for (std::size_t i = 0; i != sides.size(); ++i) {
        text += (i == 0 ? "" : i + 1 == sides.size() ? " and " : ", ") + sizeOf(sides[i]);
    }
    return text;
}

} // namespace

BundleIcon BundleIcon::of(const std::vector<std::string>& files) {
    BundleIcon icon;
    // All files pass here before a PNG is decoded, so an .icns file is found at any position. The
    // option parser has already refused one beside other files.
    for (const std::string& file : files) {
        requireRegularFile(file);
        if (isIcns(file)) {
            icon.icns = file;
        }
    }
    if (!icon.icns.empty()) {
        return icon;
    }
    // Remembers every size seen, even when keepSources has dropped its image, so a repeated size
    // is still found and both files can be named.
    std::map<int, std::string> given;
    for (const std::string& file : files) {
        PngImage image = pngIcon(file);
        const auto previous = given.emplace(image.width, file);
        if (!previous.second) {
            throw UsageError(optionOf(file) + " is " + sizeOf(image.width) + " pixels, as " +
                             optionOf(previous.first->second) + " is: give each size once");
        }
        // Inserts before the first wider image: 512, 16 and 64 end up as 16, 64, 512. Equal widths
        // cannot meet here, as they were refused above.
        const auto at =
            std::find_if(icon.sources.begin(), icon.sources.end(),
                         [&](const PngImage& source) { return source.width > image.width; });
        icon.sources.insert(at, std::move(image));
        // Pruning after each file, not once at the end, frees unused pixels before the next image
        // is decoded; one of the largest side takes 64 MiB.
        keepSources(icon.sources);
    }
    return icon;
}

// Needs an icon that is not empty(): without an .icns file the largest side is read from the end
// of sources.
void BundleIcon::write(const std::string& path,
                       const std::function<void(const std::string&)>& step) const {
    if (!icns.empty()) {
        fileTree::copy(icns, path);
        return;
    }
    const std::vector<int> sides = sidesOf(sources);
    step("scaling the icon to 16 to 1024 pixels from " + listOf(sides));
    const int largest = sides.back();
    if (largest < sharpSide) {
        const std::vector<int>& entries = icns::entrySides();
        // Finds the first entry strictly larger than the largest PNG: 48 gives 64, and 256 gives
        // 512. There is one, because largest is below 512 and the entries go up to 1024.
        const int up = *std::upper_bound(entries.begin(), entries.end(), largest);
        step("warning: the largest --icon is " + sizeOf(largest) + " pixels: the icon's sizes of " +
             std::to_string(up) +
             " to 1024 pixels are scaled up from it and look soft on Retina "
             "screens; give a PNG of 1024x1024 pixels for the sharpest icon");
    }
    fileText::write(path, icns::fromImages(sources));
}

} // namespace tool
