// The encoder of the Windows recorder, read back with libpng: the same
// pixels, the right way up, at every width up to the recorder's largest.
#include <gtest/gtest.h>
#include <png.h>

#include <cstdio>
#include <ostream>
#include <string>
#include <vector>

#include "tools/record/record_png_plain.h"

namespace {

struct Size {
    int width, height;
};

// GoogleTest finds this by argument lookup and prints 640x480 in failure messages instead of the
// raw bytes of the struct.
void PrintTo(const Size& size, std::ostream* os) { *os << size.width << "x" << size.height; }

// Test names may hold only letters, digits and underscores, hence the x between the numbers.
std::string sizeName(const ::testing::TestParamInfo<Size>& info) {
    return std::to_string(info.param.width) + "x" + std::to_string(info.param.height);
}

class PngPlain : public ::testing::TestWithParam<Size> {};

TEST_P(PngPlain, LibpngReadsBackThePixelsTopRowFirst) {
    const Size size = GetParam();
    std::vector<uint32_t> pixels(static_cast<size_t>(size.width) * size.height);
    uint32_t state = 12345;  // a pattern no constant row or column fakes
    for (uint32_t& p : pixels) {
        state = state * 1103515245u + 12345u;
        // Opaque alpha on top, and the upper 24 bits of the state as red, green and blue.
        p = 0xFF000000u | (state >> 8);
    }
    // Work space for the encoder: one row at three bytes a pixel.
    std::vector<uint8_t> row(static_cast<size_t>(size.width) * 3);
    // The name carries only the width, so sizes added to the list need distinct widths to keep
    // their files apart.
    const std::string path = ::testing::TempDir() + "/plain-" + std::to_string(size.width) + ".png";
    std::FILE* file = std::fopen(path.c_str(), "wb");
    ASSERT_NE(file, nullptr);
    int writeErrno = 0;
    ASSERT_TRUE(recordPngPlainWrite(file, pixels.data(), size.width, size.height, row.data(), &writeErrno));
    // Closing flushes the buffered bytes, so it has to come before libpng opens the path.
    std::fclose(file);

    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    ASSERT_TRUE(png_image_begin_read_from_file(&image, path.c_str())) << image.message;
    ASSERT_EQ(static_cast<int>(image.width), size.width);
    ASSERT_EQ(static_cast<int>(image.height), size.height);
    // Set between the two read calls: the first fills in the file's own format, and both
    // PNG_IMAGE_SIZE and the second call go by this field.
    image.format = PNG_FORMAT_RGB;
    std::vector<uint8_t> rgb(PNG_IMAGE_SIZE(image));
    ASSERT_TRUE(png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr)) << image.message;
    long wrong = 0;
    for (int y = 0; y < size.height; ++y)
        for (int x = 0; x < size.width; ++x) {
            // The source holds its bottom row first, while libpng returns the top row first. At
            // height 2, row 0 of the PNG is compared with source row 1.
            const uint32_t p = pixels[static_cast<size_t>(size.height - 1 - y) * size.width + x];
            const uint8_t* got = &rgb[(static_cast<size_t>(y) * size.width + x) * 3];
            // Adds at most one per pixel, so a broken 640x480 image gives one failure with a count
            // rather than up to 307200 messages.
            wrong += got[0] != uint8_t(p >> 16) || got[1] != uint8_t(p >> 8) || got[2] != uint8_t(p);
        }
    EXPECT_EQ(wrong, 0);
    std::remove(path.c_str());
}

INSTANTIATE_TEST_SUITE_P(Sizes, PngPlain,
                         ::testing::Values(Size{1, 1}, Size{3, 2}, Size{640, 480}, Size{8192, 2}), sizeName);

TEST(PngPlainErrors, AFailedWriteIsReported) {
    std::FILE* full = std::fopen("/dev/full", "wb");
    if (full == nullptr) GTEST_SKIP() << "no /dev/full here";
    // Without this, so small a file could sit in the stdio buffer and the error would first show
    // at fclose, after the checks.
    std::setvbuf(full, nullptr, _IONBF, 0);  // every write reaches the device
    const uint32_t pixels[4] = {0, 1, 2, 3};
    uint8_t row[6];
    int writeErrno = 0;
    EXPECT_FALSE(recordPngPlainWrite(full, pixels, 2, 2, row, &writeErrno));
    EXPECT_NE(writeErrno, 0);
    std::fclose(full);
}

}  // namespace
