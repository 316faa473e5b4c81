// PNG files written here byte by byte (chunks, a zlib stream of stored blocks), each with one
// way of lying about its image, decoded by the image library behind PngImage.

#include "formats/PngImage.h"

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

std::string bigEndian(std::uint32_t value) {
    std::string bytes;
    for (int shift = 24; shift >= 0; shift -= 8) {
        bytes += static_cast<char>((value >> shift) & 0xff);
    }
    return bytes;
}

std::uint32_t crc32(const std::string& bytes) {
    std::uint32_t crc = 0xffffffff;
    for (const char c : bytes) {
        crc ^= static_cast<unsigned char>(c);
        for (int bit = 0; bit != 8; ++bit) {
            crc = (crc >> 1) ^ (0xedb88320 & (0 - (crc & 1)));
        }
    }
    return ~crc;
}

std::string chunk(const std::string& type, const std::string& data) {
    return bigEndian(static_cast<std::uint32_t>(data.size())) + type + data +
           bigEndian(crc32(type + data));
}

/// data as a zlib stream of stored blocks.
std::string zlibStored(const std::string& data) {
    std::string stream = "\x78\x01";
    std::size_t at = 0;
    do {
        const std::size_t length = std::min<std::size_t>(data.size() - at, 65535);
        stream += static_cast<char>(at + length == data.size() ? 1 : 0);
        stream += static_cast<char>(length & 0xff);
        stream += static_cast<char>(length >> 8);
        stream += static_cast<char>(~length & 0xff);
        stream += static_cast<char>((~length >> 8) & 0xff);
        stream.append(data, at, length);
        at += length;
    } while (at < data.size());
    std::uint32_t a = 1;
    std::uint32_t b = 0;
    for (const char c : data) {
        a = (a + static_cast<unsigned char>(c)) % 65521;
        b = (b + a) % 65521;
    }
    return stream + bigEndian(b << 16 | a);
}

struct Png {
    std::uint32_t side = 2;
    int depth = 8;
    int colourType = 6; ///< RGBA
    bool interlaced = false;
    std::string rows;            ///< the filtered rows, as they inflate
    bool emptyFirstData = false; ///< an image data chunk of no bytes before the data

    std::string file() const {
        const std::string header = bigEndian(side) + bigEndian(side) + static_cast<char>(depth) +
                                   static_cast<char>(colourType) + std::string(2, '\0') +
                                   static_cast<char>(interlaced ? 1 : 0);
        return "\x89PNG\r\n\x1a\n" + chunk("IHDR", header) +
               (emptyFirstData ? chunk("IDAT", "") : "") + chunk("IDAT", zlibStored(rows)) +
               chunk("IEND", "");
    }
};

std::string bytes(std::initializer_list<unsigned char> values) {
    return std::string(values.begin(), values.end());
}

/// Two rows of two RGBA pixels, no filter: red, green; blue, white.
const std::string twoByTwo =
    bytes({0, 255, 0, 0, 255, 0, 255, 0, 255}) + bytes({0, 0, 0, 255, 255, 255, 255, 255, 255});

std::string refusal(const std::string& png, std::size_t limit = tool::PngImage::maximumDataBytes) {
    try {
        tool::PngImage::decode(png, limit);
    } catch (const std::runtime_error& e) {
        return e.what();
    }
    return "";
}

TEST(PngImageTest, DecodesWhatItsHeaderDeclares) {
    if (!tool::PngImage::available()) {
        GTEST_SKIP() << "built without PNG images (OSTREL_PNG_ICONS=OFF)";
    }
    const std::vector<unsigned char> pixels(twoByTwo.begin(), twoByTwo.end());
    const std::vector<unsigned char> expected = {255, 0, 0,   255, 0,   255, 0,   255,
                                                 0,   0, 255, 255, 255, 255, 255, 255};
    Png plain;
    plain.rows = twoByTwo;
    // The library writes through a null pointer for an image data chunk of no bytes that comes
    // first, which the sanitizer build stops at; the chunk holds nothing, so it is left out.
    Png emptyFirst = plain;
    emptyFirst.emptyFirstData = true;
    for (const Png& png : {plain, emptyFirst}) {
        const tool::PngImage image = tool::PngImage::decode(png.file());
        EXPECT_EQ(2, image.width);
        EXPECT_EQ(expected, image.rgba);
    }

    // A gray image of 3x3 pixels in Adam7's seven passes, which take more rows than the image:
    // pass 1 the pixel (0,0), pass 4 (2,0), pass 5 (0,2) and (2,2), pass 6 (1,0), (1,2), pass
    // 7 the middle row.
    Png interlaced;
    interlaced.side = 3;
    interlaced.colourType = 0;
    interlaced.interlaced = true;
    interlaced.rows = bytes({0, 10}) + bytes({0, 30}) + bytes({0, 70, 90}) + bytes({0, 20}) +
                      bytes({0, 80}) + bytes({0, 40, 50, 60});
    const tool::PngImage image = tool::PngImage::decode(interlaced.file());
    ASSERT_EQ(3, image.width);
    std::vector<int> grays;
    for (std::size_t i = 0; i < image.rgba.size(); i += 4) {
        grays.push_back(image.rgba[i]);
    }
    EXPECT_EQ((std::vector<int>{10, 20, 30, 40, 50, 60, 70, 80, 90}), grays);
}

// The library inflates all of a file's image data, however far past its image that goes, and
// only then looks at the rows: a file of 4 MB that declares 2048x2048 pixels took 2 GiB.
TEST(PngImageTest, RefusesImageDataThatInflatesPastTheImageOrPastTheLimit) {
    if (!tool::PngImage::available()) {
        GTEST_SKIP() << "built without PNG images (OSTREL_PNG_ICONS=OFF)";
    }
    Png tooMuch;
    tooMuch.rows = twoByTwo + std::string(100000, '\0');
    EXPECT_EQ("its image data does not inflate to the 2x2 pixels its header declares",
              refusal(tooMuch.file()));
    Png oneByteMore;
    oneByteMore.rows = twoByTwo + std::string(1, '\0');
    EXPECT_EQ("its image data does not inflate to the 2x2 pixels its header declares",
              refusal(oneByteMore.file()));

    // 16 bits a sample: 16 rows of a filter byte and 16 pixels of 8 bytes.
    Png deep;
    deep.side = 16;
    deep.depth = 16;
    deep.rows.clear();
    for (int y = 0; y != 16; ++y) {
        deep.rows += std::string(1, '\0') + std::string(16 * 8, '\x7f');
    }
    ASSERT_EQ(16u * (1 + 16 * 8), deep.rows.size());
    EXPECT_EQ("", refusal(deep.file(), deep.rows.size()));
    EXPECT_EQ("its image data of 16x16 pixels at 16 bits a sample is larger than 2063 bytes: save "
              "it with 8 bits a sample, or smaller",
              refusal(deep.file(), deep.rows.size() - 1));

    Png plain;
    plain.rows = twoByTwo;
    const std::string file = plain.file();
    EXPECT_EQ("it is cut short, or its chunks are damaged",
              refusal(file.substr(0, file.size() - 1)));
    EXPECT_EQ("not a PNG image", refusal("GIF89a"));
}

} // namespace
