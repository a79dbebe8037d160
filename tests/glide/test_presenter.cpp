// Letterboxing and pacing as pure functions, and the SDL presenter on a
// real (X) display.
#include <SDL.h>

#include <cstdio>
#include <cstdlib>

#include "glide/presenter.h"
#include "tests/glide/support.h"

namespace {

struct LetterboxCase {
    int windowW, windowH, frameW, frameH;
    GlideRect expected;
};

TEST(Letterbox, KeepsTheFrameShapeCentred) {
    const LetterboxCase cases[] = {
        {1920, 1080, 640, 480, {240, 0, 1440, 1080}},   // wide: bars at the sides
        {1280, 1024, 800, 600, {0, 32, 1280, 960}},     // tall: bars above and below
        {800, 600, 800, 600, {0, 0, 800, 600}},         // exact
        {2560, 1440, 800, 600, {320, 0, 1920, 1440}},
        {1366, 768, 640, 480, {171, 0, 1024, 768}},     // odd leftover split
        {0, 768, 640, 480, {0, 0, 0, 0}},               // no window
    };
    for (const LetterboxCase& c : cases) {
        const GlideRect r = glideLetterbox(c.windowW, c.windowH, c.frameW, c.frameH);
        EXPECT_EQ(r.x, c.expected.x) << c.windowW << "x" << c.windowH;
        EXPECT_EQ(r.y, c.expected.y) << c.windowW << "x" << c.windowH;
        EXPECT_EQ(r.w, c.expected.w) << c.windowW << "x" << c.windowH;
        EXPECT_EQ(r.h, c.expected.h) << c.windowW << "x" << c.windowH;
    }
}

TEST(Pacing, FramesAreNeverCloserThanThePeriod) {
    const double period = 1.0 / 60.0;
    double deadline = 0.0;
    // First frame: no wait.
    EXPECT_DOUBLE_EQ(glidePaceDelay(10.0, period, &deadline), 0.0);
    // A 144 Hz display returns 1/144 s later: wait for the rest.
    EXPECT_NEAR(glidePaceDelay(10.0 + 1.0 / 144, period, &deadline), period - 1.0 / 144, 1e-12);
    // Having waited, the next frame is due one period after the last.
    EXPECT_NEAR(deadline, 10.0 + 2 * period, 1e-12);
    // A late frame waits nothing and does not earn an early next one.
    EXPECT_DOUBLE_EQ(glidePaceDelay(11.0, period, &deadline), 0.0);
    EXPECT_NEAR(glidePaceDelay(11.0 + 0.001, period, &deadline), period - 0.001, 1e-12);
}

// Without native resolution: the mode's frame scaled down or up.
TEST(SdlPresenter, ShowsTheFrameLetterboxedInAWideWindow) {
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no display";
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0) << SDL_GetError();
    testSdlWindow = SDL_CreateWindow("glide test", 0, 0, 400, 150, SDL_WINDOW_HIDDEN);
    ASSERT_NE(testSdlWindow, nullptr) << SDL_GetError();
    grGlideInit();
    glideSetNativeResolution(false);
    ASSERT_NE(grSstWinOpen(testWindowHandle, GR_RESOLUTION_640x480, 0, 2, 1, 2, 1), 0u);
    glideSetNativeResolution(true);
    grClipWindow(0, 0, 800, 600);
    grDepthMask(FXTRUE);
    grBufferClear(0xFF000000u, 0, 0xFFFF);  // red (RGBA)
    grBufferSwap(1);
    grBufferClear(0xFF000000u, 0, 0xFFFF);
    grBufferSwap(1);
    // The frame fills 200 x 150 in the middle; the sides stay black.
    SDL_Renderer* renderer = SDL_GetRenderer(testSdlWindow);
    ASSERT_NE(renderer, nullptr);
    uint32_t row[400] = {};
    SDL_Rect line = {0, 75, 400, 1};
    ASSERT_EQ(SDL_RenderReadPixels(renderer, &line, SDL_PIXELFORMAT_ARGB8888, row, sizeof row), 0) << SDL_GetError();
    EXPECT_EQ(row[10] & 0xFFFFFFu, 0u);
    EXPECT_EQ(row[390] & 0xFFFFFFu, 0u);
    EXPECT_EQ(row[200] & 0xFFFFFFu, 0xFF0000u);
    // Paced to 60 Hz whatever the display does: four more swaps take at
    // least three frame times (sleeps never end early).
    const Uint64 start = SDL_GetPerformanceCounter();
    for (int i = 0; i < 4; ++i) grBufferSwap(1);
    const double seconds = double(SDL_GetPerformanceCounter() - start) / double(SDL_GetPerformanceFrequency());
    EXPECT_GE(seconds, 3.0 / 60.0 - 0.001);
    grGlideShutdown();
    EXPECT_EQ(SDL_GetRenderer(testSdlWindow), nullptr) << "the presenter's renderer is released";
    SDL_DestroyWindow(testSdlWindow);
    testSdlWindow = nullptr;
    // SDL's video stays up until the process ends, as in the saver (quitting
    // it unloads the X libraries and turns their one-time allocations into
    // leaks without a name).
}

// Drawn at 1067 x 800 and copied 1:1 into the middle of a 1280 x 800
// window: an edge is one step from white to black, with no scaled pixels
// between, and the bars are black. Read back from the X server, as a
// screenshot sees it.
TEST(SdlPresenter, ShowsANativeFrameOneToOne) {
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no display";
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0) << SDL_GetError();
    testSdlWindow = SDL_CreateWindow("glide test", 0, 0, 1280, 800, SDL_WINDOW_BORDERLESS);
    ASSERT_NE(testSdlWindow, nullptr) << SDL_GetError();
    grGlideInit();
    ASSERT_NE(grSstWinOpen(testWindowHandle, GR_RESOLUTION_640x480, 0, 2, 1, 2, 1), 0u);
    int w = 0, h = 0;
    glideRenderSize(&w, &h);
    EXPECT_EQ(w, 1067);
    EXPECT_EQ(h, 800);
    grClipWindow(0, 0, 640, 480);
    grVertexLayout(GR_PARAM_XY, 0, GR_PARAM_ENABLE);
    grVertexLayout(GR_PARAM_RGB, 16, GR_PARAM_ENABLE);
    grVertexLayout(GR_PARAM_Q, 12, GR_PARAM_ENABLE);
    grColorCombine(1, 0, 0, 2, 0);
    // Mode x 0 to 321 is render x 0 to 535.2: columns 0 to 534; mode x
    // 639 to 640 is render columns 1065 and 1066, the picture's last.
    const Vertex v[] = {vtx(0, 0), vtx(321, 0), vtx(0, 480), vtx(321, 480),
                        vtx(639, 0), vtx(640, 0), vtx(639, 480), vtx(640, 480)};
    const int left = (1280 - 1067) / 2;
    auto expected = [left](int x) { return (x >= left && x <= left + 534) || x == left + 1065 || x == left + 1066; };
    // Other tests' windows may come and go on a shared display: a few
    // frames and shots, the window raised before each; one exact row is ours.
    static uint8_t row[1280 * 3];
    int wrongColumn = -2;
    for (int attempt = 0; attempt < 5 && wrongColumn != -1; ++attempt) {
        SDL_RaiseWindow(testSdlWindow);
        for (int frame = 0; frame < 3; ++frame) {  // the window may be mapped after the first
            grBufferClear(0, 0, 0xFFFF);
            for (int k = 0; k < 8; k += 4) {
                grDrawTriangle(&v[k], &v[k + 1], &v[k + 2]);
                grDrawTriangle(&v[k + 1], &v[k + 2], &v[k + 3]);
            }
            SDL_PumpEvents();
            grBufferSwap(1);
        }
        FILE* shot = popen("import -window root -crop 1280x1+0+400 -depth 8 rgb:- 2>/dev/null", "r");
        ASSERT_NE(shot, nullptr);
        const size_t got = fread(row, 1, sizeof row, shot);
        pclose(shot);
        ASSERT_EQ(got, sizeof row) << "import (ImageMagick) gives the screen's row";
        wrongColumn = -1;
        for (int x = 0; x < 1280 && wrongColumn < 0; ++x)
            for (int c = 0; c < 3; ++c)
                if (row[x * 3 + c] != (expected(x) ? 255 : 0)) wrongColumn = x;
    }
    EXPECT_EQ(SDL_GetRenderer(testSdlWindow), nullptr) << "no renderer in the way";
    EXPECT_EQ(wrongColumn, -1) << "the first column that is not as drawn";
    grGlideShutdown();
    SDL_DestroyWindow(testSdlWindow);
    testSdlWindow = nullptr;
}

}  // namespace
