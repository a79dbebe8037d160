// Clears: a clear leaves every pixel it covers at its value, in both colour
// buffers and the depth buffer, also where the buffer already held that
// value from an earlier clear and was not drawn on since (which the device
// does not write again).
#include <ostream>
#include <string>
#include <vector>

#include "tests/glide/support.h"

namespace {

struct Setup {
    int windowW, windowH;  // 0: the mode's size
    int threads;
    const char* name;
};

void PrintTo(const Setup& s, std::ostream* os) { *os << s.name; }

// Drawn as triangles come, queued with and without workers, and a width
// that ends in part of a tile.
const Setup kSetups[] = {
    {0, 0, 1, "640x480_1thread"},
    {0, 0, 3, "640x480_3threads"},
    {1280, 800, 2, "1067x800_2threads"},
    {3840, 2160, 1, "2880x2160_1thread"},
    {3840, 2160, 8, "2880x2160_8threads"},
};

class Clears : public GlideFixture, public ::testing::WithParamInterface<Setup> {
protected:
    void SetUp() override {
        glideSetOffscreenWindowSize(GetParam().windowW, GetParam().windowH);
        glideSetThreadCount(GetParam().threads);
        GlideFixture::SetUp();
        glideRenderSize(&width, &height);
        grBufferSwap(0);
    }
    void TearDown() override {
        GlideFixture::TearDown();
        glideSetThreadCount(0);
        glideSetOffscreenWindowSize(0, 0);
    }
    // Pixels of the back buffer that are not value.
    int wrong(uint32_t value) {
        std::vector<uint32_t> pixels(size_t(width) * size_t(height));
        EXPECT_TRUE(grLfbReadRegion(GR_BUFFER_BACKBUFFER, 0, 0, FxU32(width), FxU32(height), FxU32(width) * 4,
                                    pixels.data()));
        int n = 0;
        for (uint32_t p : pixels) n += p != value;
        return n;
    }
    // Near rectangles (w = 1) scattered over the frame, one colour.
    void scatter(int seed, float r, float g, float b) {
        for (int i = 0; i < 40; ++i) {
            const float x = float((i * 97 + seed * 31) % 620), y = float((i * 53 + seed * 17) % 460);
            rect(x, y, x + 3 + float(i % 5) * 7, y + 2 + float(i % 3) * 9, 1.0f, r, g, b);
        }
    }
    // Pixels where a far white rectangle over the whole frame is hidden:
    // where the depth buffer holds something nearer than the clear's value.
    int hiddenFar() {
        rect(0, 0, 640, 480, 0.001f);
        return wrong(0xFFFFFFFFu);
    }

    int width = 0, height = 0;
};

TEST_P(Clears, CoverTheirPixelsWhateverTheLastClearLeft) {
    // Two frames drawn, one in each buffer, and each buffer cleared again.
    clear();

    scatter(1, 255, 0, 0);
    grBufferSwap(0);
    clear();
    scatter(2, 0, 255, 0);
    grBufferSwap(0);
    clear();
    EXPECT_EQ(wrong(0), 0) << "the first buffer cleared again";
    EXPECT_EQ(hiddenFar(), 0) << "the depth buffer cleared again";
    grBufferSwap(0);
    clear();
    EXPECT_EQ(wrong(0), 0) << "the second buffer cleared again";
    grBufferSwap(0);

    // Part of a clean buffer cleared to another colour (not whole tiles or
    // bands of rows), then all of it to that colour, and back.
    clear();
    grClipWindow(100, 50, 300, 201);
    clear(0x0000FF00);  // blue, in the saver's RGBA colour format
    grClipWindow(0, 0, 640, 480);
    EXPECT_GT(wrong(0), 0);
    clear(0x0000FF00);
    EXPECT_EQ(wrong(0x000000FFu), 0) << "after a clear of part of the frame";
    clear();
    EXPECT_EQ(wrong(0), 0);

    // A clear with the colour masked writes alpha alone; the next clear
    // writes the colour back.
    grColorMask(FXFALSE, FXTRUE);
    clear(0x0000FF00, 0x80);
    grColorMask(FXTRUE, FXTRUE);
    EXPECT_EQ(wrong(0x80000000u), 0);
    clear();
    EXPECT_EQ(wrong(0), 0) << "after a clear of alpha alone";

    // A clear with the depth mask off keeps the depth drawn before it.
    scatter(3, 255, 255, 0);
    grDepthMask(FXFALSE);
    clear();
    grDepthMask(FXTRUE);
    EXPECT_EQ(wrong(0), 0);
    EXPECT_GT(hiddenFar(), 0) << "the depth buffer was cleared with its mask off";
    clear();
    EXPECT_EQ(hiddenFar(), 0) << "the depth buffer cleared after a clear that kept it";
    // A clean depth buffer cleared nearer than the far rectangle, then back.
    clear();
    grBufferClear(0, 0, 0x100);
    EXPECT_EQ(hiddenFar(), width * height);
    clear();
    EXPECT_EQ(hiddenFar(), 0) << "the depth buffer back to the farthest";
    grBufferSwap(0);

    // Each buffer cleared to another colour, then back to black.
    clear(0xFF000000);
    EXPECT_EQ(wrong(0x00FF0000u), 0);
    grBufferSwap(0);
    clear(0xFF000000);
    grBufferSwap(0);
    clear();
    EXPECT_EQ(wrong(0), 0) << "the first buffer back to black";
    grBufferSwap(0);
    clear();
    EXPECT_EQ(wrong(0), 0) << "the second buffer back to black";
}

INSTANTIATE_TEST_SUITE_P(Sizes, Clears, ::testing::ValuesIn(kSetups),
                         [](const ::testing::TestParamInfo<Setup>& info) { return std::string(info.param.name); });

}  // namespace
