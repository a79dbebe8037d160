// Cross-check of the readers against files that ImageMagick writes, and
// against ImageMagick's own decoding of them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <random>

#include "assets/image.h"
#include "tests/assets/asset_test_support.h"
#include "tests/param_names.h"

namespace {

// Tests skip rather than fail where this finds no convert on the shell's path.
bool haveConvert() { return std::system("command -v convert >/dev/null 2>&1") == 0; }

// Output is discarded, so a failed conversion shows in the result alone.
bool run(const std::string& command) { return std::system((command + " >/dev/null 2>&1").c_str()) == 0; }

struct Pnm {
    int width = 0;
    int height = 0;
    int channels = 0;
    // Holds width * height * channels samples, row by row.
    Bytes pixels;
};

// Parses a binary PGM (P5) or PPM (P6) with 8-bit samples.
bool parsePnm(const Bytes& bytes, Pnm& image) {
    size_t at = 0;
    // Skips white space and comments that run to the end of their line, then stops on the white
    // space after the word without taking it. At the end of the data it gives an empty string,
    // which the magic and 255 checks reject.
    auto token = [&]() {
        while (at < bytes.size() && (std::isspace(bytes[at]) || bytes[at] == '#')) {
            if (bytes[at] == '#') {
                while (at < bytes.size() && bytes[at] != '\n') {
                    ++at;
                }
            } else {
                ++at;
            }
        }
        std::string t;
        while (at < bytes.size() && !std::isspace(bytes[at])) {
            t += static_cast<char>(bytes[at++]);
        }
        return t;
    };
    std::string magic = token();
    if (magic != "P5" && magic != "P6") {
        return false;
    }
    image.channels = magic == "P5" ? 1 : 3;
    image.width = std::atoi(token().c_str());
    image.height = std::atoi(token().c_str());
    // A maximum above 255 would use two bytes a sample, which the size below does not allow for.
    if (token() != "255") {
        return false;
    }
    ++at;  // the single whitespace byte before the samples
    // The cast comes first so that the product is computed in size_t and not in int.
    size_t size = static_cast<size_t>(image.width) * image.height * image.channels;
    if (bytes.size() < at + size) {
        return false;
    }
    image.pixels.assign(bytes.begin() + static_cast<long>(at), bytes.begin() + static_cast<long>(at + size));
    return true;
}

// For 37 by 20 in colour the header is P6, then 37 20, then 255, each on its own line, and the
// samples follow at once.
Bytes pnmFile(int width, int height, int channels, const Bytes& samples) {
    std::string header = std::string(channels == 1 ? "P5" : "P6") + "\n" + std::to_string(width) + " " +
                         std::to_string(height) + "\n255\n";
    Bytes file(header.begin(), header.end());
    file.insert(file.end(), samples.begin(), samples.end());
    return file;
}

struct Size {
    int width;
    int height;
};

void PrintTo(const Size& size, std::ostream* os) { *os << size.width << "x" << size.height; }

class ImageMagickPcx : public ::testing::TestWithParam<Size> {};

// A random image of 256 distinct random colours, each used at least once.
// Without +dither ImageMagick may merge a few of them on the way to PCX.
TEST_P(ImageMagickPcx, IndicesAndPaletteGiveTheSameColours) {
    if (!haveConvert()) {
        GTEST_SKIP() << "ImageMagick's convert is not installed";
    }
    const Size size = GetParam();
    // Seeded from the size, so a failure repeats with the same image: 128 by 128 gives 128128.
    std::mt19937 random(static_cast<unsigned>(size.width * 1000 + size.height));
    std::vector<uint32_t> colours;
    while (colours.size() < 256) {
        uint32_t c = random() & 0xFFFFFF;
        // Duplicates are drawn again, as two equal entries would leave fewer than 256 colours.
        if (std::find(colours.begin(), colours.end(), c) == colours.end()) {
            colours.push_back(c);
        }
    }
    size_t count = static_cast<size_t>(size.width) * size.height;
    std::vector<int> indices(count);
    for (size_t i = 0; i < count; ++i) {
        // The first 256 pixels take each index once, which needs an image of at least 256 pixels;
        // 37 by 20 has 740. The shuffle below then scatters them.
        indices[i] = i < 256 ? static_cast<int>(i) : static_cast<int>(random() % 256);
    }
    std::shuffle(indices.begin(), indices.end(), random);
    Bytes rgb;
    for (int index : indices) {
        rgb.insert(rgb.end(), {static_cast<uint8_t>(colours[index] >> 16), static_cast<uint8_t>(colours[index] >> 8),
                               static_cast<uint8_t>(colours[index])});
    }
    ScratchDir dir;
    writeFile(dir.file("in.ppm"), pnmFile(size.width, size.height, 3, rgb));
    ASSERT_TRUE(run("convert " + dir.file("in.ppm") + " +dither -type Palette " + dir.file("out.pcx")));
    ASSERT_TRUE(run("convert " + dir.file("out.pcx") + " " + dir.file("back.ppm")));
    Pnm back;
    ASSERT_TRUE(parsePnm(readFile(dir.file("back.ppm")), back));
    ASSERT_EQ(back.width, size.width);
    ASSERT_EQ(back.height, size.height);
    ASSERT_EQ(back.channels, 3);

    Bytes file = readFile(dir.file("out.pcx"));
    // Header and palette alone take 128 + 769 bytes, so a file with pixels is longer. This check
    // also has to come before the fixed offsets below are read.
    ASSERT_GT(file.size(), 128u + 769u);
    ASSERT_EQ(file[65], 1) << "expected one 8-bit plane";
    // Little-endian 16-bit line length. It can exceed the width, so rows in pixels are
    // bytesPerLine apart while those in back are width apart.
    uint32_t bytesPerLine = file[66] | file[67] << 8;
    ASSERT_GE(bytesPerLine, static_cast<uint32_t>(size.width));
    uint32_t capacity = bytesPerLine * static_cast<uint32_t>(size.height);
    Bytes pixels(capacity + 16, 0xEE);
    uint32_t palette[256];
    std::fill(std::begin(palette), std::end(palette), 0xDEADBEEFu);
    ASSERT_TRUE(pcxReadPixels(dir.file("out.pcx").c_str(), pixels.data(), capacity));
    ASSERT_TRUE(pcxReadPalette(dir.file("out.pcx").c_str(), palette));
    // The fill has 0xDE in its top byte, so a zero there shows that the entry was written.
    for (uint32_t entry : palette) {
        ASSERT_EQ(entry >> 24, 0u);
    }
    for (int y = 0; y < size.height; ++y) {
        for (int x = 0; x < size.width; ++x) {
            size_t p = static_cast<size_t>(y) * size.width + x;
            uint32_t decoded = palette[pixels[y * bytesPerLine + x]];
            uint32_t magick = static_cast<uint32_t>(back.pixels[3 * p]) << 16 | back.pixels[3 * p + 1] << 8 | back.pixels[3 * p + 2];
            // The first check compares the reader with ImageMagick's decoding, the second with the
            // colours put in. A failure of the second alone points to the conversion and not to
            // the reader.
            ASSERT_EQ(decoded, magick) << "pixel " << x << ", " << y;
            ASSERT_EQ(decoded, colours[indices[p]]) << "pixel " << x << ", " << y;
        }
    }
    // Just past the capacity, where a write one byte too far would land.
    EXPECT_EQ(pixels[capacity], 0xEE);
}

// The saver's two sizes, and an odd width whose rows ImageMagick pads.
INSTANTIATE_TEST_SUITE_P(Sizes, ImageMagickPcx, ::testing::Values(Size{128, 128}, Size{256, 128}, Size{37, 20}),
                         [](const ::testing::TestParamInfo<Size>& info) {
                             return paramNumber(info.param.width) + "x" + paramNumber(info.param.height);
                         });

class ImageMagickTga : public ::testing::TestWithParam<Size> {};

TEST_P(ImageMagickTga, GreyLevelsInFileRowOrder) {
    if (!haveConvert()) {
        GTEST_SKIP() << "ImageMagick's convert is not installed";
    }
    const Size size = GetParam();
    std::mt19937 random(static_cast<unsigned>(size.width * 7 + size.height));
    size_t count = static_cast<size_t>(size.width) * size.height;
    Bytes grey(count);
    for (uint8_t& g : grey) {
        g = static_cast<uint8_t>(random());
    }
    ScratchDir dir;
    writeFile(dir.file("in.pgm"), pnmFile(size.width, size.height, 1, grey));
    // Grey input could be stored with one byte a pixel or run-length coded; these options ask for
    // three uncompressed bytes, the form the checks below require.
    ASSERT_TRUE(run("convert " + dir.file("in.pgm") + " -type TrueColor -compress none " + dir.file("out.tga")));
    ASSERT_TRUE(run("convert " + dir.file("out.tga") + " " + dir.file("back.pgm")));
    Pnm back;
    ASSERT_TRUE(parsePnm(readFile(dir.file("back.pgm")), back));
    ASSERT_EQ(back.channels, 1);
    ASSERT_EQ(back.pixels.size(), count);

    Bytes file = readFile(dir.file("out.tga"));
    // At least, not exactly, because a TGA file may carry more data after its pixels.
    ASSERT_GE(file.size(), 18u + 3 * count);
    ASSERT_EQ(file[0], 0) << "an identification field would move the pixels";
    ASSERT_EQ(file[2], 2) << "uncompressed true colour";
    ASSERT_EQ(file[16], 24);
    Bytes pixels(count + 16, 0xEE);
    ASSERT_TRUE(tgaReadPixels(dir.file("out.tga").c_str(), pixels.data(), static_cast<uint32_t>(count)));
    // The reader keeps the file's row order. ImageMagick marks its files
    // bottom-up but (in some versions) writes and reads the rows top-down,
    // so the row order is taken from the first row and must then hold for
    // every row.
    auto rowMatches = [&](int fileRow, int imageRow) {
        return std::equal(pixels.begin() + static_cast<long>(fileRow) * size.width,
                          pixels.begin() + static_cast<long>(fileRow + 1) * size.width,
                          back.pixels.begin() + static_cast<long>(imageRow) * size.width);
    };
    // Rows hold at least 37 random bytes, so two different rows are very unlikely to match by
    // chance.
    bool sameOrder = rowMatches(0, 0);
    ASSERT_TRUE(sameOrder || rowMatches(0, size.height - 1)) << "first row matches neither end of the image";
    for (int row = 0; row < size.height; ++row) {
        // With 20 rows in reverse order, file row 0 is image row 19 and file row 19 is image row
        // 0.
        int imageRow = sameOrder ? row : size.height - 1 - row;
        for (int x = 0; x < size.width; ++x) {
            size_t at = static_cast<size_t>(imageRow) * size.width + x;
            ASSERT_EQ(pixels[static_cast<size_t>(row) * size.width + x], back.pixels[at]) << "row " << row << " x " << x;
            // Ties ImageMagick's decoding to the source, so two decodings that are wrong in the
            // same way would not pass.
            ASSERT_EQ(back.pixels[at], grey[at]);
        }
    }
    EXPECT_EQ(pixels[count], 0xEE);
}

INSTANTIATE_TEST_SUITE_P(Sizes, ImageMagickTga, ::testing::Values(Size{128, 128}, Size{256, 128}, Size{37, 20}),
                         [](const ::testing::TestParamInfo<Size>& info) {
                             return paramNumber(info.param.width) + "x" + paramNumber(info.param.height);
                         });

}  // namespace
