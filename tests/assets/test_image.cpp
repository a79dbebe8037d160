/*
 * Checks the PCX and TGA readers against small files that are built in memory and written to a
 * scratch folder. Pixel buffers are prefilled with 0xEE and palettes with 0xDEADBEEF, so a test
 * can tell what a reader wrote from what it left alone. Tests that look at debugOutput reset the
 * recorders before they read. A true result does not mean a complete image: files that are cut
 * short also return true, and the report is what tells them apart.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "assets/image.h"
#include "tests/assets/asset_test_support.h"
#include "tests/param_names.h"

namespace {

constexpr uint8_t untouched = 0xEE;

// Run bytes that fill exactly n pixels with value, in runs of up to 63.
Bytes runsOf(size_t n, uint8_t value) {
    // The count sits in the low six bits under 0xC0, so 63 is the largest run. 1000 pixels become
    // 15 runs of 63 and one of 55, whose count byte is 0xF7.
    Bytes data;
    while (n > 0) {
        size_t run = n < 63 ? n : 63;
        data.push_back(static_cast<uint8_t>(0xC0 | run));
        data.push_back(value);
        n -= run;
    }
    return data;
}

size_t countLeading(const Bytes& buffer, uint8_t value) {
    size_t n = 0;
    while (n < buffer.size() && buffer[n] == value) {
        ++n;
    }
    return n;
}

bool allEqual(const Bytes& buffer, size_t from, uint8_t value) {
    for (size_t i = from; i < buffer.size(); ++i) {
        if (buffer[i] != value) {
            return false;
        }
    }
    return true;
}

struct RunCase {
    Bytes input;
    // 0 for a decoded run, -1 when the data ends first; value and count are then not compared.
    int result;
    uint8_t value;
    uint8_t count;
};

// Short readable names in test listings.
void PrintTo(const RunCase& c, std::ostream* os) {
    *os << c.input.size() << " bytes";
    for (uint8_t b : c.input) {
        *os << " " << int(b);
    }
}

class PcxRun : public ::testing::TestWithParam<RunCase> {};

TEST_P(PcxRun, DecodesOneRun) {
    const RunCase& c = GetParam();
    FILE* stream = std::tmpfile();
    ASSERT_NE(stream, nullptr);
    if (!c.input.empty()) {
        std::fwrite(c.input.data(), 1, c.input.size(), stream);
    }
    std::rewind(stream);
    // 99 appears in no expected result, so an output that pcxReadRun leaves unset is noticed.
    uint8_t value = 99;
    uint8_t count = 99;
    EXPECT_EQ(pcxReadRun(value, count, stream), c.result);
    if (c.result == 0) {
        EXPECT_EQ(value, c.value);
        EXPECT_EQ(count, c.count);
    }
    std::fclose(stream);
}

// A first byte with both top bits set is a count and the next byte its value; any other byte is
// one pixel. 0xBF is just below that limit and stands for itself, 0xC0 gives a count of zero, and
// 0xFF gives 63. With 0xC3 alone the value is missing, so the result is -1.
INSTANTIATE_TEST_SUITE_P(Bytes, PcxRun,
                         ::testing::Values(RunCase{{0x05}, 0, 5, 1}, RunCase{{0xBF, 0x01}, 0, 191, 1},
                                           RunCase{{0xC0, 0x07}, 0, 7, 0}, RunCase{{0xC1, 0xC5}, 0, 197, 1},
                                           RunCase{{0xFF, 0x22}, 0, 0x22, 63}, RunCase{{}, -1, 0, 0},
                                           RunCase{{0xC3}, -1, 0, 0}),
                         [](const ::testing::TestParamInfo<RunCase>& info) {
                             std::string name = info.param.input.empty() ? "NoBytes" : "Bytes";
                             const char* digits = "0123456789ABCDEF";
                             for (uint8_t b : info.param.input) {
                                 name += digits[b >> 4];
                                 name += digits[b & 15];
                             }
                             return name;
                         });

class ImageFiles : public ::testing::Test {
protected:
    ScratchDir dir;
    std::string path = dir.file("image");
    void SetUp() override { resetRecorders(); }
    std::string tooShort(const char* what, size_t size) const {
        return "Couldn't read image file: " + path + "\n  The file is too short for " + what + " (" +
               std::to_string(size) + " bytes).\n";
    }
};

// One row of two bytes is announced. 0xC0 0x07 takes two bytes from the file but yields no pixel,
// so 3 and 4 fill the row and the last two bytes keep 0xEE.
TEST_F(ImageFiles, PcxCountZeroConsumesItsValueAndWritesNothing) {
    writeFile(path, pcxFile(0, 0, 1, 2, {0xC0, 0x07, 0x03, 0x04}));
    Bytes pixels(4, untouched);
    EXPECT_TRUE(pcxReadPixels(path.c_str(), pixels.data(), 4));
    EXPECT_EQ(pixels, (Bytes{3, 4, untouched, untouched}));
    EXPECT_EQ(debugOutput(), "");
}

TEST_F(ImageFiles, PcxCountOneCarriesAHighValue) {
    writeFile(path, pcxFile(0, 0, 1, 2, {0xC1, 0xC5, 0x10}));
    Bytes pixels(3, untouched);
    EXPECT_TRUE(pcxReadPixels(path.c_str(), pixels.data(), 3));
    EXPECT_EQ(pixels, (Bytes{197, 0x10, untouched}));
}

struct SizeCase {
    uint16_t yMin, yMax;
    uint8_t planes;
    uint16_t bytesPerLine;
    // Rows times planes times line length, with both end rows counted: 10 to 137 is 128 rows, and
    // 128 * 1 * 128 is 16384.
    size_t expected;
};

void PrintTo(const SizeCase& c, std::ostream* os) {
    *os << "rows " << c.yMin << "-" << c.yMax << " planes " << int(c.planes) << " line " << c.bytesPerLine;
}

class PcxDecodedSize : public ::testing::TestWithParam<SizeCase> {};

// The data runs on well past the announced size; only that many bytes are
// decoded.
TEST_P(PcxDecodedSize, StopsAtTheHeaderSize) {
    const SizeCase& c = GetParam();
    ScratchDir dir;
    // These runs end exactly at the expected size. If the last one crossed it, the reader would
    // write it whole and the untouched check would fail.
    Bytes data = runsOf(c.expected, 0x21);
    Bytes extra = runsOf(1000, 0x42);
    data.insert(data.end(), extra.begin(), extra.end());
    writeFile(dir.file("image.pcx"), pcxFile(c.yMin, c.yMax, c.planes, c.bytesPerLine, data));
    Bytes pixels(65536, untouched);
    EXPECT_TRUE(pcxReadPixels(dir.file("image.pcx").c_str(), pixels.data(), 65536));
    EXPECT_EQ(countLeading(pixels, 0x21), c.expected);
    EXPECT_TRUE(allEqual(pixels, c.expected, untouched));
}

INSTANTIATE_TEST_SUITE_P(Headers, PcxDecodedSize,
                         ::testing::Values(SizeCase{0, 127, 1, 128, 16384}, SizeCase{0, 127, 1, 256, 32768},
                                           SizeCase{10, 137, 1, 128, 16384}, SizeCase{0, 63, 3, 100, 19200},
                                           SizeCase{0, 0, 1, 0, 0}, SizeCase{7, 7, 1, 5, 5}),
                         [](const ::testing::TestParamInfo<SizeCase>& info) {
                             return "Y" + paramNumber(info.param.yMin) + "To" + paramNumber(info.param.yMax) + "Planes" + paramNumber(info.param.planes) + "Line" + paramNumber(info.param.bytesPerLine);
                         });

// Ten bytes are announced. After the run of four the reader still needs more, and the run of 63 is
// written whole, giving 67. The size is then reached, so the run of 3s is not decoded.
TEST_F(ImageFiles, PcxLastRunIsWrittenWholePastTheDecodedSize) {
    writeFile(path, pcxFile(0, 0, 1, 10, {0xC4, 1, 0xFF, 2, 0xC5, 3}));
    Bytes pixels(100, untouched);
    EXPECT_TRUE(pcxReadPixels(path.c_str(), pixels.data(), 100));
    EXPECT_EQ(countLeading(pixels, 1), 4u);
    EXPECT_EQ(std::count(pixels.begin(), pixels.end(), 2), 63);
    EXPECT_TRUE(allEqual(pixels, 67, untouched));
}

// Hostile headers and runs: the buffer's end is never passed. The guard
// bytes after the capacity catch a write beyond it even without ASan.
struct HostilePcx {
    const char* name;
    uint16_t yMin, yMax;
    uint8_t planes;
    uint16_t bytesPerLine;
    Bytes data;
    uint32_t capacity;
    size_t expected;  // bytes written
};

void PrintTo(const HostilePcx& c, std::ostream* os) { *os << c.name; }

class PcxHostile : public ::testing::TestWithParam<HostilePcx> {};

TEST_P(PcxHostile, NeverWritesPastTheCapacity) {
    const HostilePcx& c = GetParam();
    resetRecorders();
    ScratchDir dir;
    writeFile(dir.file("image.pcx"), pcxFile(c.yMin, c.yMax, c.planes, c.bytesPerLine, c.data));
    Bytes pixels(c.capacity + 64, untouched);
    EXPECT_TRUE(pcxReadPixels(dir.file("image.pcx").c_str(), pixels.data(), c.capacity));
    EXPECT_EQ(countLeading(pixels, 0x33), c.expected);
    EXPECT_TRUE(allEqual(pixels, c.expected, untouched));
    // Data that ends before the header's size or the buffer is full is reported.
    const uint64_t announced = c.yMax < c.yMin ? 0 : uint64_t{c.yMax - c.yMin + 1u} * c.planes * c.bytesPerLine;
    // The expected count doubles as the amount the data supplied. In dataEndsEarly, 10 rows of 10
    // announce 100 and 30 is less than min(100, 200), so a report is due. In
    // headerLargerThanBuffer, 16384 is not less than the capacity, so none is.
    const bool endsEarly = c.expected < std::min<uint64_t>(announced, c.capacity);
    EXPECT_EQ(debugOutput().find("too short for its pixels") != std::string::npos, endsEarly) << debugOutput();
}

// The largest header announces 65536 * 255 * 65535 bytes, about 1.1 million million, which does
// not fit 32 bits. A row range that runs backwards counts as zero rows, so none of its 640
// supplied pixels is written. In lastRunPastBuffer two runs of 63 make 126 and are clipped to 100.
INSTANTIATE_TEST_SUITE_P(
    Files, PcxHostile,
    ::testing::Values(HostilePcx{"headerLargerThanBuffer", 0, 127, 1, 256, runsOf(32768, 0x33), 16384, 16384},
                      HostilePcx{"lastRunPastBuffer", 0, 0, 1, 100, {0xFF, 0x33, 0xFF, 0x33}, 100, 100},
                      HostilePcx{"runPastSmallBuffer", 0, 0, 1, 1, {0xFF, 0x33}, 10, 10},
                      HostilePcx{"yMaxBelowYMin", 5, 0, 1, 128, runsOf(640, 0x33), 1024, 0},
                      HostilePcx{"yMaxOneBelowYMin", 1, 0, 1, 128, runsOf(640, 0x33), 1024, 0},
                      HostilePcx{"productBeyond32Bits", 0, 65535, 255, 65535, runsOf(300, 0x33), 256, 256},
                      HostilePcx{"dataEndsEarly", 0, 9, 1, 10, runsOf(30, 0x33), 200, 30},
                      HostilePcx{"countByteLastInFile", 0, 9, 1, 10, {0x33, 0x33, 0xC5}, 200, 2}),
    [](const ::testing::TestParamInfo<HostilePcx>& info) { return std::string(info.param.name); });

// Eight bytes cannot hold the 128-byte header. The result is true all the same, so the report is
// the one sign that nothing was decoded.
TEST_F(ImageFiles, PcxShorterThanItsHeaderDecodesNothing) {
    writeFile(path, {10, 5, 1, 8, 0, 0, 0, 0});
    Bytes pixels(16, untouched);
    EXPECT_TRUE(pcxReadPixels(path.c_str(), pixels.data(), 16));
    EXPECT_TRUE(allEqual(pixels, 0, untouched));
    EXPECT_EQ(debugOutput(), tooShort("its header", 8));
}

TEST_F(ImageFiles, MissingFilesReturnFalseAndWriteNothing) {
    Bytes pixels(16, untouched);
    uint32_t palette[256];
    std::fill(std::begin(palette), std::end(palette), 0xDEADBEEFu);
    std::string missing = dir.file("missing");
    EXPECT_FALSE(pcxReadPixels(missing.c_str(), pixels.data(), 16));
    EXPECT_FALSE(tgaReadPixels(missing.c_str(), pixels.data(), 16));
    EXPECT_FALSE(pcxReadPalette(missing.c_str(), palette));
    EXPECT_TRUE(allEqual(pixels, 0, untouched));
    EXPECT_EQ(std::count(std::begin(palette), std::end(palette), 0xDEADBEEFu), 256);
    const std::string report = "Couldn't read image file: " + missing + "\n  The file is missing.\n";
    EXPECT_EQ(debugOutput(), report + report + report);
}

class PcxPalette : public ImageFiles {
protected:
    uint8_t rgb[256][3];
    uint32_t palette[256];
    // Replaces the base class's SetUp without calling it, so the recorders are reset here as well.
    void SetUp() override {
        // The three channels follow different patterns, so swapped channels or shifted entries
        // show. Entry 255 is 255, 0 and 1785 mod 256 = 249, packed as 0x00FF00F9.
        for (int i = 0; i < 256; ++i) {
            rgb[i][0] = static_cast<uint8_t>(i);
            rgb[i][1] = static_cast<uint8_t>(255 - i);
            rgb[i][2] = static_cast<uint8_t>(i * 7);
        }
        // The pattern would give entry 0 equal red and blue, which would hide a swap of the two;
        // 10, 20 and 30 differ.
        rgb[0][0] = 10;
        rgb[0][1] = 20;
        rgb[0][2] = 30;
        std::fill(std::begin(palette), std::end(palette), 0xDEADBEEFu);
        resetRecorders();
    }
    std::string noMarker() const { return "PCX file has no palette marker, palette left as it was: " + path + "\n"; }
};

TEST_F(PcxPalette, EntriesAreBlueGreenRedZero) {
    Bytes file = pcxFile(0, 1, 1, 2, runsOf(4, 9));
    appendPcxPalette(file, rgb);
    writeFile(path, file);
    EXPECT_TRUE(pcxReadPalette(path.c_str(), palette));
    // Checks the layout in memory first, then the same entry as a number. The two agree on a
    // little-endian machine: bytes 30, 20, 10, 0 read as 0x000A141E.
    uint8_t bytes[4];
    std::memcpy(bytes, &palette[0], 4);
    EXPECT_EQ(bytes[0], 30);
    EXPECT_EQ(bytes[1], 20);
    EXPECT_EQ(bytes[2], 10);
    EXPECT_EQ(bytes[3], 0);
    EXPECT_EQ(palette[0], 0x000A141Eu);
    for (int i = 1; i < 256; ++i) {
        uint32_t expected = static_cast<uint32_t>(rgb[i][0]) << 16 | static_cast<uint32_t>(rgb[i][1]) << 8 | rgb[i][2];
        EXPECT_EQ(palette[i], expected) << "entry " << i;
    }
    EXPECT_EQ(debugOutput(), "");
}

TEST_F(PcxPalette, WrongMarkerLeavesThePaletteAlone) {
    Bytes file = pcxFile(0, 1, 1, 2, runsOf(4, 9));
    appendPcxPalette(file, rgb);
    // The marker precedes 256 * 3 colour bytes, so it lies 769 bytes from the end.
    file[file.size() - 769] = 11;
    writeFile(path, file);
    EXPECT_TRUE(pcxReadPalette(path.c_str(), palette));
    EXPECT_EQ(std::count(std::begin(palette), std::end(palette), 0xDEADBEEFu), 256);
    EXPECT_EQ(debugOutput(), noMarker());
}

TEST_F(PcxPalette, FileShorterThanAPaletteLeavesItAlone) {
    // One byte short of a marker and its colours, and filled with 12, the value that marks a PCX
    // palette, so length alone must rule it out.
    Bytes file(768, 12);
    writeFile(path, file);
    EXPECT_TRUE(pcxReadPalette(path.c_str(), palette));
    EXPECT_EQ(std::count(std::begin(palette), std::end(palette), 0xDEADBEEFu), 256);
    writeFile(path, {});
    EXPECT_TRUE(pcxReadPalette(path.c_str(), palette));
    EXPECT_EQ(std::count(std::begin(palette), std::end(palette), 0xDEADBEEFu), 256);
    EXPECT_EQ(debugOutput(), noMarker() + noMarker());
}

// At exactly 769 bytes the marker is the first byte of the file.
TEST_F(PcxPalette, FileOfExactlyAPaletteIsRead) {
    Bytes file;
    appendPcxPalette(file, rgb);
    ASSERT_EQ(file.size(), 769u);
    writeFile(path, file);
    EXPECT_TRUE(pcxReadPalette(path.c_str(), palette));
    EXPECT_EQ(palette[0], 0x000A141Eu);
    EXPECT_EQ(palette[255], 0x00FF00F9u);
}

TEST_F(ImageFiles, TgaKeepsTheFirstByteOfEachPixel) {
    writeFile(path, tgaFile(2, 1, {7, 200, 90, 1, 2, 3}));
    Bytes pixels(4, untouched);
    EXPECT_TRUE(tgaReadPixels(path.c_str(), pixels.data(), 4));
    EXPECT_EQ(pixels, (Bytes{7, 1, untouched, untouched}));
    EXPECT_EQ(debugOutput(), "");
}

// 18 header bytes and 100 pixels of three bytes make the 318 in the report. The remaining 16384 -
// 100 = 16284 pixels become 255, and the 64 guard bytes after the capacity stay as they were.
TEST_F(ImageFiles, TgaShortDataFillsWith255) {
    Bytes data;
    for (int i = 0; i < 100; ++i) {
        data.insert(data.end(), {static_cast<uint8_t>(i), 0x55, 0x66});
    }
    writeFile(path, tgaFile(128, 128, data));
    Bytes pixels(16384 + 64, untouched);
    EXPECT_TRUE(tgaReadPixels(path.c_str(), pixels.data(), 16384));
    for (int i = 0; i < 100; ++i) {
        ASSERT_EQ(pixels[i], i);
    }
    EXPECT_EQ(std::count(pixels.begin() + 100, pixels.begin() + 16384, 255), 16284);
    EXPECT_TRUE(allEqual(pixels, 16384, untouched));
    EXPECT_EQ(debugOutput(), tooShort("its pixels", 318));
}

// A pixel cut after its first byte still gives that byte.
TEST_F(ImageFiles, TgaPartialLastPixelKeepsItsFirstByte) {
    // Three pixels are announced and four bytes given: 1 starts the first pixel, 4 the cut second
    // one, and the third has no data and becomes 255.
    writeFile(path, tgaFile(3, 1, {1, 2, 3, 4}));
    Bytes pixels(3, untouched);
    EXPECT_TRUE(tgaReadPixels(path.c_str(), pixels.data(), 3));
    EXPECT_EQ(pixels, (Bytes{1, 4, 255}));
    EXPECT_EQ(debugOutput(), tooShort("its pixels", 22));
}

TEST_F(ImageFiles, TgaLargerThanTheBufferStopsAtCapacity) {
    Bytes data;
    for (int i = 0; i < 300; ++i) {
        data.insert(data.end(), {0x33, 0, 0});
    }
    // The 300 pixels supplied fill the 256 bytes of capacity before the data runs out, so nothing
    // is reported although the header announces far more.
    writeFile(path, tgaFile(65535, 65535, data));
    Bytes pixels(256 + 64, untouched);
    EXPECT_TRUE(tgaReadPixels(path.c_str(), pixels.data(), 256));
    EXPECT_EQ(countLeading(pixels, 0x33), 256u);
    EXPECT_TRUE(allEqual(pixels, 256, untouched));
    EXPECT_EQ(debugOutput(), "");
}

TEST_F(ImageFiles, TgaShorterThanItsHeaderWritesNothing) {
    // These are 14 of the 18 header bytes. Without a full header even the fill with 255 is left
    // out, unlike pixel data that ends early.
    writeFile(path, {0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 4, 0});
    Bytes pixels(16, untouched);
    EXPECT_TRUE(tgaReadPixels(path.c_str(), pixels.data(), 16));
    EXPECT_TRUE(allEqual(pixels, 0, untouched));
    EXPECT_EQ(debugOutput(), tooShort("its header", 14));
}

}  // namespace
