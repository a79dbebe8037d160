// PNG and YUV4MPEG2 writers, fed with synthetic frames laid out as Glide's
// frame buffer reads them (0xAARRGGBB, rows from the bottom).
#include <gtest/gtest.h>
#include <png.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tools/record/record_writer.h"

namespace {

// Binary mode keeps every byte, so sizes and offsets in the result match the file. A file that
// cannot be opened gives an empty string rather than an error, so a caller must check the content
// or size before trusting a comparison.
std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool exists(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0;
}

struct PngImage {
    bool ok = false;
    png_uint_32 width = 0, height = 0;
    int bitDepth = 0, colorType = 0;
    // Packed with no padding between rows: the pixel at column x of a row starts at (row * width +
    // x) * 3.
    std::vector<uint8_t> rgb;  // rows from the top
};

PngImage readPng(const std::string& path) {
    PngImage image;
    FILE* file = fopen(path.c_str(), "rb");
    if (!file) return image;
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    // libpng reports errors by jumping back to this point, so a failure in any read call below
    // lands here. Both libpng structs and the file are released before the image is returned with
    // ok false.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        fclose(file);
        image.ok = false;
        return image;
    }
    png_init_io(png, file);
    png_read_info(png, info);
    image.width = png_get_image_width(png, info);
    image.height = png_get_image_height(png, info);
    image.bitDepth = png_get_bit_depth(png, info);
    image.colorType = png_get_color_type(png, info);
    // No libpng transformations are requested, so three bytes per pixel presumes 8-bit RGB rows.
    // The cast comes first so that the product is computed in size_t.
    image.rgb.resize((size_t)image.width * image.height * 3);
    for (png_uint_32 y = 0; y < image.height; ++y) png_read_row(png, image.rgb.data() + (size_t)y * image.width * 3, nullptr);
    // Reads on to the closing chunk, so a file cut off after its last row still counts as
    // unreadable.
    png_read_end(png, nullptr);
    png_destroy_read_struct(&png, &info, nullptr);
    fclose(file);
    image.ok = true;
    return image;
}

class RecordWriter : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp replaces the X's in place, which needs a writable array. The final name is
        // copied to dir afterwards.
        char pattern[] = "/tmp/veltrane-record-test-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir = pattern;
    }
    void TearDown() override {
        // TearDown also runs when a failed ASSERT has left the test body early, so each test's
        // recordWriterInit is paired with this call.
        recordWriterFree();
        std::string command = "rm -rf '" + dir + "'";
        EXPECT_EQ(system(command.c_str()), 0);
    }
    // A w x h frame whose pixel at (x, y from the bottom) encodes x and y.
    static std::vector<uint32_t> gradient(int w, int h) {
        std::vector<uint32_t> pixels((size_t)w * h);
        // Pixel (2, 1) becomes 0xFF281E5A: red 2 * 20 = 40, green 1 * 30 = 30, blue fixed at 0x5A.
        // The channels stay separate up to x = 12 and y = 8; beyond that the products spill into
        // the next channel, which matters only to tests that read colours back.
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                pixels[(size_t)y * w + x] = 0xFF000000u | (uint32_t)(x * 20) << 16 | (uint32_t)(y * 30) << 8 | 0x5Au;
        return pixels;
    }
    std::string dir;
    // An array rather than a pointer, so sizeof error in the tests passes the full 512 bytes.
    char error[512] = "";
};

TEST_F(RecordWriter, PngHoldsTheFrameTopRowFirst) {
    // Small enough that the largest red (6 * 20) and the largest green (4 * 30) are both 120 and
    // fit a byte. Every column and row then has its own value, so a shifted or flipped image
    // shows.
    const int w = 7, h = 5;
    ASSERT_TRUE(recordWriterInit(w, h, error, sizeof error)) << error;
    std::vector<uint32_t> pixels = gradient(w, h);
    std::string path = dir + "/frame.png";
    ASSERT_TRUE(recordWritePng(path.c_str(), pixels.data(), error, sizeof error)) << error;
    // Success must leave only the final name, with no .part file beside it.
    EXPECT_FALSE(exists(path + ".part"));
    PngImage image = readPng(path);
    ASSERT_TRUE(image.ok);
    EXPECT_EQ(image.width, (png_uint_32)w);
    EXPECT_EQ(image.height, (png_uint_32)h);
    EXPECT_EQ(image.bitDepth, 8);
    EXPECT_EQ(image.colorType, PNG_COLOR_TYPE_RGB);
    for (int row = 0; row < h; ++row) {
        // PNG rows run from the top and the buffer from the bottom: row 0 must hold y = 4, whose
        // green is 120.
        int yFromBottom = h - 1 - row;
        for (int x = 0; x < w; ++x) {
            const uint8_t* p = &image.rgb[((size_t)row * w + x) * 3];
            EXPECT_EQ(p[0], x * 20);
            EXPECT_EQ(p[1], yFromBottom * 30);
            EXPECT_EQ(p[2], 0x5A);
        }
    }
}

TEST_F(RecordWriter, SameFrameGivesTheSameBytes) {
    ASSERT_TRUE(recordWriterInit(64, 48, error, sizeof error)) << error;
    std::vector<uint32_t> pixels = gradient(64, 48);
    std::string a = dir + "/a.png", b = dir + "/b.png";
    ASSERT_TRUE(recordWritePng(a.c_str(), pixels.data(), error, sizeof error)) << error;
    ASSERT_TRUE(recordWritePng(b.c_str(), pixels.data(), error, sizeof error)) << error;
    // Two unreadable files would both come back empty and compare equal, so emptiness is ruled out
    // first.
    EXPECT_FALSE(readFile(a).empty());
    EXPECT_EQ(readFile(a), readFile(b));
}

TEST_F(RecordWriter, PngIntoAMissingFolderFailsNamingTheFile) {
    ASSERT_TRUE(recordWriterInit(4, 4, error, sizeof error));
    std::vector<uint32_t> pixels = gradient(4, 4);
    std::string path = dir + "/no/such/folder/f.png";
    EXPECT_FALSE(recordWritePng(path.c_str(), pixels.data(), error, sizeof error));
    EXPECT_NE(std::string(error).find("no/such/folder/f.png"), std::string::npos) << error;
    EXPECT_FALSE(exists(path));
}

// Writes beyond this size fail with EFBIG, as on a full disk.
class FileSizeLimit {
public:
    // The default action of SIGXFSZ ends the process, so it is ignored before the limit drops.
    // Only the soft limit is lowered, which lets the destructor raise it again without privileges.
    explicit FileSizeLimit(rlim_t bytes) {
        oldHandler = signal(SIGXFSZ, SIG_IGN);
        getrlimit(RLIMIT_FSIZE, &old);
        struct rlimit limit = old;
        limit.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &limit);
    }
    // Undone in reverse: the limit goes back up before the old handler returns, so no write can
    // meet the low limit with the fatal handler in place.
    ~FileSizeLimit() {
        setrlimit(RLIMIT_FSIZE, &old);
        signal(SIGXFSZ, oldHandler);
    }

private:
    struct rlimit old {};
    void (*oldHandler)(int) = nullptr;
};

TEST_F(RecordWriter, PngThatCannotBeWrittenLeavesNoFileBehind) {
    const int w = 256, h = 256;
    ASSERT_TRUE(recordWriterInit(w, h, error, sizeof error));
    std::vector<uint32_t> pixels((size_t)w * h);
    uint32_t state = 1;
    // The fixed start value makes the noise the same on each run, and the unsigned arithmetic
    // wraps at 32 bits by definition. The raw picture is 256 * 256 * 3 = 196608 bytes, so its PNG
    // cannot fit in 4096.
    for (uint32_t& p : pixels) p = (state = state * 1664525u + 1013904223u);  // noise does not compress
    std::string path = dir + "/big.png";
    bool ok;
    {
        // The limit covers the whole process, so it lasts just for this block. The checks come
        // after it, as their output may itself go to a file.
        FileSizeLimit limit(4096);
        ok = recordWritePng(path.c_str(), pixels.data(), error, sizeof error);
    }
    EXPECT_FALSE(ok);
    EXPECT_NE(std::string(error).find("big.png"), std::string::npos) << error;
    EXPECT_FALSE(exists(path));
    EXPECT_FALSE(exists(path + ".part"));
}

TEST_F(RecordWriter, Y4mHeaderAndFrameSizesFitOddSizesAndFractionalRates) {
    const int w = 5, h = 3;  // chroma planes of 3 x 2
    // Odd sizes round up: (5 + 1) / 2 by (3 + 1) / 2 gives 6 bytes for each chroma plane. With 15
    // luma bytes and the 6 of "FRAME\n" a frame takes 33.
    EXPECT_EQ(recordY4mFrameBytes(w, h), 6 + 15 + 2 * 6);
    EXPECT_EQ(recordY4mFrameBytes(640, 480), 6 + 640 * 480 * 3 / 2);
    EXPECT_EQ(recordY4mFrameBytes(800, 600), 6 + 800 * 600 * 3 / 2);
    ASSERT_TRUE(recordWriterInit(w, h, error, sizeof error));
    std::string path = dir + "/clip.y4m";
    // The && keeps recordY4mBegin from running when the open failed. The rate is passed as
    // numerator and denominator, here about 29.97 frames a second, and must reach the header as
    // that exact fraction.
    ASSERT_TRUE(recordY4mOpen(path.c_str(), error, sizeof error) && recordY4mBegin(30000, 1001, error, sizeof error)) << error;
    std::vector<uint32_t> pixels = gradient(w, h);
    for (int i = 0; i < 3; ++i) ASSERT_TRUE(recordY4mWriteFrame(pixels.data(), error, sizeof error)) << error;
    ASSERT_TRUE(recordY4mClose(error, sizeof error)) << error;
    std::string data = readFile(path);
    const std::string header = "YUV4MPEG2 W5 H3 F30000:1001 Ip A1:1 C420jpeg\n";
    // 45 header bytes and three frames of 33 make 144. This is an ASSERT because substr below
    // throws if its start lies past the end.
    ASSERT_EQ(data.size(), header.size() + 3 * 33);
    EXPECT_EQ(data.substr(0, header.size()), header);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(data.substr(header.size() + 33 * i, 6), "FRAME\n") << i;
}

// BT.601 in studio range, from its definition.
double lumaOf(double r, double g, double b) { return 16 + (65.481 * r + 128.553 * g + 24.966 * b) / 255; }
// Takes channels from 0 to 255. The three weights sum to zero, so any grey gives 128, while pure
// blue gives 128 + 112 = 240.
double cbOf(double r, double g, double b) { return 128 + (-37.797 * r - 74.203 * g + 112.0 * b) / 255; }
double crOf(double r, double g, double b) { return 128 + (112.0 * r - 93.786 * g - 18.214 * b) / 255; }

TEST_F(RecordWriter, Y4mPlanesAreBt601TopRowFirstWithChromaOfEachTwoByTwoBlock) {
    // 4 x 4: the bottom half (first rows in the buffer) is red on the left
    // and blue on the right; the top half is white on the left, black on the right.
    const int w = 4, h = 4;
    const uint32_t red = 0xFFFF0000u, blue = 0xFF0000FFu, white = 0xFFFFFFFFu, black = 0xFF000000u;
    std::vector<uint32_t> pixels((size_t)w * h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) pixels[(size_t)y * w + x] = y < 2 ? (x < 2 ? red : blue) : (x < 2 ? white : black);
    ASSERT_TRUE(recordWriterInit(w, h, error, sizeof error));
    std::string path = dir + "/c.y4m";
    ASSERT_TRUE(recordY4mOpen(path.c_str(), error, sizeof error) && recordY4mBegin(60, 1, error, sizeof error)) << error;
    ASSERT_TRUE(recordY4mWriteFrame(pixels.data(), error, sizeof error)) << error;
    ASSERT_TRUE(recordY4mClose(error, sizeof error));
    std::string data = readFile(path);
    // Skips the stream header up to its newline and then the 6 bytes of "FRAME\n", so offset 0 in
    // at() is the first luma byte.
    size_t frame = data.find('\n') + 1 + 6;
    ASSERT_EQ(data.size(), frame + 16 + 4 + 4);
    // The uint8_t cast matters where char is signed: white luma, 235, would otherwise read as -21.
    auto at = [&](size_t i) { return (double)(uint8_t)data[frame + i]; };
    // Top rows (0, 1) of the picture: white, black.
    EXPECT_NEAR(at(0), lumaOf(255, 255, 255), 1.0);
    EXPECT_NEAR(at(3), lumaOf(0, 0, 0), 1.0);
    EXPECT_NEAR(at(4 * 3 + 0), lumaOf(255, 0, 0), 1.0);
    EXPECT_NEAR(at(4 * 3 + 3), lumaOf(0, 0, 255), 1.0);
    // Chroma 2 x 2: top left white, top right black, bottom left red, bottom right blue.
    const size_t u = 16, v = 20;
    // Each 2 x 2 block holds a single colour, so its chroma is that colour's own whatever way the
    // four pixels are combined. The tolerance of 1 leaves room for rounding.
    EXPECT_NEAR(at(u + 0), cbOf(255, 255, 255), 1.0);
    EXPECT_NEAR(at(v + 0), crOf(255, 255, 255), 1.0);
    EXPECT_NEAR(at(u + 1), cbOf(0, 0, 0), 1.0);
    EXPECT_NEAR(at(u + 2), cbOf(255, 0, 0), 1.0);
    EXPECT_NEAR(at(v + 2), crOf(255, 0, 0), 1.0);
    EXPECT_NEAR(at(u + 3), cbOf(0, 0, 255), 1.0);
    EXPECT_NEAR(at(v + 3), crOf(0, 0, 255), 1.0);
}

TEST_F(RecordWriter, Y4mStreamKeepsItsWholeFramesWhenTheDiskFillsUp) {
    const int w = 64, h = 64;
    const int64_t frameBytes = recordY4mFrameBytes(w, h);
    ASSERT_TRUE(recordWriterInit(w, h, error, sizeof error));
    std::string path = dir + "/full.y4m";
    std::vector<uint32_t> pixels = gradient(w, h);
    const std::string header = "YUV4MPEG2 W64 H64 F60:1 Ip A1:1 C420jpeg\n";
    int written = 0;
    bool failed = false;
    {
        // Room for two and a half frames: 41 header bytes, 2 * 6150 and 3075 give 15416, so the
        // third frame runs out of space midway.
        FileSizeLimit limit((rlim_t)(header.size() + 2 * frameBytes + frameBytes / 2));
        ASSERT_TRUE(recordY4mOpen(path.c_str(), error, sizeof error) && recordY4mBegin(60, 1, error, sizeof error)) << error;
        // Stops at the first failure. As exactly two frames must succeed, the error has to surface
        // in the third call itself, not in a later write or in the close.
        for (int i = 0; i < 5 && !failed; ++i) {
            if (recordY4mWriteFrame(pixels.data(), error, sizeof error))
                ++written;
            else
                failed = true;
        }
        // Closed while the limit still holds, so closing cannot quietly complete the third frame.
        // Its result is not checked, but the error text must still name the file afterwards.
        recordY4mClose(error, sizeof error);
    }
    EXPECT_TRUE(failed);
    EXPECT_EQ(written, 2);
    EXPECT_NE(std::string(error).find("full.y4m"), std::string::npos) << error;
    // 41 + 2 * 6150 = 12341 bytes: the part of the third frame that did fit must be gone again.
    EXPECT_EQ((int64_t)readFile(path).size(), (int64_t)header.size() + 2 * frameBytes);
}

TEST_F(RecordWriter, Y4mThatCannotBeCreatedSaysWhy) {
    ASSERT_TRUE(recordWriterInit(4, 4, error, sizeof error));
    std::string path = dir + "/missing/clip.y4m";
    EXPECT_FALSE(recordY4mOpen(path.c_str(), error, sizeof error));
    EXPECT_NE(std::string(error).find("missing/clip.y4m"), std::string::npos) << error;
    EXPECT_NE(std::string(error).find("No such file"), std::string::npos) << error;
}

TEST_F(RecordWriter, MissingFoldersAreCreatedButNotThroughAFile) {
    // The last component is a pattern for frame names, so only the folders before it are to be
    // made.
    std::string nested = dir + "/a/b/c/%05d.png";
    ASSERT_TRUE(recordMakeParents(nested.c_str(), error, sizeof error)) << error;
    struct stat st;
    ASSERT_EQ(stat((dir + "/a/b/c").c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    EXPECT_TRUE(recordMakeParents(nested.c_str(), error, sizeof error)) << "existing folders are fine";
    // A name without a slash has no parent to create, which counts as success.
    EXPECT_TRUE(recordMakeParents("relative.png", error, sizeof error));

    std::string file = dir + "/plain";
    // The temporary stream closes at the end of this statement, so the file is complete before the
    // next call.
    std::ofstream(file) << "x";
    std::string through = file + "/sub/%05d.png";
    EXPECT_FALSE(recordMakeParents(through.c_str(), error, sizeof error));
    EXPECT_NE(std::string(error).find("plain"), std::string::npos) << error;
    // Here no folder needs creating, yet the direct parent is a plain file, so this must fail as
    // well.
    std::string onto = file + "/%05d.png";
    EXPECT_FALSE(recordMakeParents(onto.c_str(), error, sizeof error));
}

TEST(RecordWriterSize, RefusesSizesNoFrameHas) {
    char error[256];
    EXPECT_FALSE(recordWriterInit(0, 480, error, sizeof error));
    EXPECT_FALSE(recordWriterInit(640, -1, error, sizeof error));
    // Both sizes were refused, so the writer has no frame size and must return false for the null
    // pixels.
    EXPECT_FALSE(recordWritePng("/tmp/never.png", nullptr, error, sizeof error));
}

}  // namespace
