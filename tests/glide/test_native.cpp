// Native resolution: the device opened at 640 x 480 draws into buffers of
// the window's letterbox size, vertices and clip window mapped to it.
#include <atomic>
#include <cstdlib>
#include <limits>
#include <new>

#include "tests/glide/support.h"

// Every allocation of this program is counted, so that a test can see
// whether a frame allocates: through operator new, or under
// AddressSanitizer (which owns the allocator) through its malloc hook.
#if defined(__SANITIZE_ADDRESS__)
#define NATIVE_UNDER_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define NATIVE_UNDER_ASAN 1
#endif
#endif

namespace {
std::atomic<long> newCalls{0};
}

#if defined(NATIVE_UNDER_ASAN)
extern "C" int __sanitizer_install_malloc_and_free_hooks(void (*onMalloc)(const volatile void*, size_t),
                                                         void (*onFree)(const volatile void*));
namespace {
const bool hooked = __sanitizer_install_malloc_and_free_hooks([](const volatile void*, size_t) { ++newCalls; },
                                                              [](const volatile void*) {}) != 0;
}
#else
// GCC cannot see that these replace every form of new and delete together.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void* operator new(size_t size) {
    ++newCalls;
    if (void* p = std::malloc(size ? size : 1)) return p;
    throw std::bad_alloc();
}
void* operator new[](size_t size) { return operator new(size); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, size_t) noexcept { std::free(p); }
void operator delete[](void* p, size_t) noexcept { std::free(p); }
#endif

namespace {

// A 1920 x 1080 screen: 1440 x 1080, 2.25 render pixels to a mode pixel.
class NativeFixture : public GlideFixture {
protected:
    void SetUp() override {
        glideSetOffscreenWindowSize(windowW, windowH);
        GlideFixture::SetUp();
    }
    void TearDown() override {
        GlideFixture::TearDown();
        glideSetOffscreenWindowSize(0, 0);
        glideSetNativeResolution(true);
    }
    bool lit(int x, int y) { return (pixel(x, y) & 0xFFFFFFu) != 0; }

    int windowW = 1920, windowH = 1080;
};

TEST_F(NativeFixture, RenderSizeIsTheLetterboxOfTheMode) {
    int w = 0, h = 0;
    glideRenderSize(&w, &h);
    EXPECT_EQ(w, 1440);
    EXPECT_EQ(h, 1080);
    uint32_t p = 0;
    EXPECT_TRUE(grLfbReadRegion(GR_BUFFER_BACKBUFFER, 1439, 1079, 1, 1, 4, &p)) << "read in render pixels";
    EXPECT_FALSE(grLfbReadRegion(GR_BUFFER_BACKBUFFER, 1440, 0, 1, 1, 4, &p));
}

TEST_F(NativeFixture, ATriangleInModeCoordinatesLandsAtTheScaledPlace) {
    rect(100, 100, 200, 150);  // render [225, 450) x [225, 337.5]
    EXPECT_TRUE(lit(225, 225));
    EXPECT_TRUE(lit(449, 337)) << "the centre on the top edge (y up) is the rectangle's";
    EXPECT_FALSE(lit(224, 225));
    EXPECT_FALSE(lit(450, 225));
    EXPECT_FALSE(lit(225, 224));
    EXPECT_FALSE(lit(225, 338));
}

// The mapped position is snapped to 1/16 of a render pixel: a right edge
// mapped to 22.52 snaps to 22.5 and leaves the pixel whose centre is 22.5
// out; one mapped to 22.54 snaps to 22.5625 and takes it in. Snapping in
// mode pixels first would make both 22.5.
TEST_F(NativeFixture, MappedPositionsSnapToSixteenthsOfRenderPixels) {
    const struct {
        float renderX;
        bool covered;
    } cases[] = {{22.52f, false}, {22.54f, true}, {22.47f, false}, {22.60f, true}};
    for (const auto& c : cases) {
        clear();
        rect(0, 0, c.renderX / 2.25f, 10);
        EXPECT_TRUE(lit(21, 5)) << c.renderX;
        EXPECT_EQ(lit(22, 5), c.covered) << c.renderX;
        EXPECT_FALSE(lit(23, 5)) << c.renderX;
    }
}

// At 1067 / 640 (no exact binary fraction) neighbouring cells still share
// their edges: additive cells of 10 mode pixels cover every pixel once.
TEST_F(NativeFixture, SharedEdgesStayWatertightAtAnyScale) {
    grGlideShutdown();
    glideSetOffscreenWindowSize(1280, 800);
    GlideFixture::SetUp();
    additive();
    grDepthBufferMode(GR_DEPTHBUFFER_DISABLE);
    for (int y = 0; y < 480; y += 10)
        for (int x = 0; x < 640; x += 10) {
            const float dx = float(y % 7) * 0.37f;  // slanted, so edges fall anywhere
            quad(vtx(x + dx, y, 1, 0, 1, 0), vtx(x + 10 + dx, y, 1, 0, 1, 0), vtx(x, y + 10, 1, 0, 1, 0),
                 vtx(x + 10, y + 10, 1, 0, 1, 0));
        }
    std::vector<uint32_t> pixels(1067 * 800);
    ASSERT_TRUE(grLfbReadRegion(GR_BUFFER_BACKBUFFER, 0, 0, 1067, 800, 1067 * 4, pixels.data()));
    int wrong = 0;
    for (int y = 0; y < 800; ++y)
        for (int x = 30; x < 1067 - 30; ++x) wrong += (pixels[size_t(y) * 1067 + x] & 0xFFFFFFu) != 0x100u;
    EXPECT_EQ(wrong, 0);
}

TEST_F(NativeFixture, ClipWindowAndPointsCoverTheMappedPixels) {
    grClipWindow(100, 100, 200, 200);
    clear(0xFFFFFFFFu);
    grClipWindow(0, 0, 640, 480);
    EXPECT_TRUE(lit(225, 225));
    EXPECT_TRUE(lit(449, 449));
    EXPECT_FALSE(lit(224, 300));
    EXPECT_FALSE(lit(450, 300));
    EXPECT_FALSE(lit(300, 450));

    // A row of points: mode row 5 is render rows 11 and 12; each render
    // pixel of them is drawn exactly once.
    clear();
    additive();
    for (int x = 0; x < 640; ++x) {
        const Vertex v = vtx(x + 0.5f, 5.5f, 1, 0, 1, 0);
        grDrawPoint(&v);
    }
    int wrong = 0;
    for (int x = 0; x < 1440; ++x) {
        wrong += (pixel(x, 11) & 0xFFFFFFu) != 0x100u;
        wrong += (pixel(x, 12) & 0xFFFFFFu) != 0x100u;
        wrong += (pixel(x, 10) & 0xFFFFFFu) != 0 || (pixel(x, 13) & 0xFFFFFFu) != 0;
    }
    EXPECT_EQ(wrong, 0);
}

// As at the mode's size: nothing outside the (mapped) clip window is
// written, whatever the vertices hold, and what can be clipped is drawn.
void expectBadVerticesStayInTheMappedClipWindow(int width, int height) {
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float big = std::numeric_limits<float>::max();
    const struct {
        const char* name;
        float v[3][2];
        bool coversClip;
    } cases[] = {
        {"NaN x", {{nan, 150}, {150, 150}, {150, 190}}, false},
        {"infinite y", {{120, inf}, {150, 150}, {190, 150}}, false},
        {"1e30", {{1e30f, 1e30f}, {-1e30f, 1e30f}, {0, -1e30f}}, false},
        {"largest float", {{-big, -big}, {big, -big}, {0, big}}, false},
        {"1e7, clipped", {{-1e7f, -1e7f}, {1e7f, -1e7f}, {0, 1e7f}}, true},
    };
    // The clip window 100..200 of the 640 x 480 mode, in render pixels.
    const int x0 = 100 * width / 640, x1 = 200 * width / 640;
    const int y0 = 100 * height / 480, y1 = 200 * height / 480;
    std::vector<uint32_t> pixels(size_t(width) * size_t(height));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        grClipWindow(0, 0, 640, 480);
        grBufferClear(0x12345600, 0, 0xFFFF);
        grClipWindow(100, 100, 200, 200);
        Vertex v[3];
        for (int i = 0; i < 3; ++i) v[i] = vtx(c.v[i][0], c.v[i][1]);
        grDrawTriangle(&v[0], &v[1], &v[2]);
        grDrawPoint(&v[0]);
        ASSERT_TRUE(grLfbReadRegion(GR_BUFFER_BACKBUFFER, 0, 0, width, height, width * 4, pixels.data()));
        int inside = 0, outside = 0;
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) {
                const bool drawn = pixels[size_t(y) * size_t(width) + size_t(x)] != 0x123456u;
                (x >= x0 && x < x1 && y >= y0 && y < y1 ? inside : outside) += drawn;
            }
        EXPECT_EQ(outside, 0);
        if (c.coversClip) {
            EXPECT_EQ(inside, (x1 - x0) * (y1 - y0));
        }
    }
}

TEST_F(NativeFixture, BadVerticesNeverWriteOutsideTheMappedClipWindow) {
    expectBadVerticesStayInTheMappedClipWindow(1440, 1080);
}

// A 3840 x 2160 screen: 2880 x 2160, the size that pays for eight threads.
class Native4k : public NativeFixture {
protected:
    void SetUp() override {
        windowW = 3840;
        windowH = 2160;
        NativeFixture::SetUp();
    }
};

TEST_F(Native4k, BadVerticesNeverWriteOutsideTheMappedClipWindow) {
    int width = 0, height = 0;
    glideRenderSize(&width, &height);
    ASSERT_EQ(width, 2880);
    ASSERT_EQ(height, 2160);
    expectBadVerticesStayInTheMappedClipWindow(width, height);
}

class NativeResize : public NativeFixture {
protected:
    void SetUp() override {
        windowW = windowH = 0;  // the mode's size to start with
        NativeFixture::SetUp();
    }
    long frameNews() {
        const long before = newCalls;
        clear();
        rect(10, 10, 630, 470);
        grBufferSwap(0);
        return newCalls - before;
    }
};

TEST_F(NativeResize, BuffersFollowTheWindowBetweenFramesAndNotPerFrame) {
    int w = 0, h = 0;
    frameNews();  // warm-up
    EXPECT_EQ(frameNews(), 0);
    glideRenderSize(&w, &h);
    EXPECT_EQ(w, 640);

    glideSetOffscreenWindowSize(1280, 800);
    glideRenderSize(&w, &h);
    EXPECT_EQ(w, 640) << "not in the middle of a frame";
    EXPECT_GT(frameNews(), 0) << "the swap makes the new buffers";
    glideRenderSize(&w, &h);
    EXPECT_EQ(w, 1067);
    EXPECT_EQ(h, 800);
    EXPECT_EQ(frameNews(), 0);
    EXPECT_EQ(frameNews(), 0);
    EXPECT_TRUE(lit(1067 - 18, 800 - 18)) << "drawn at the new size";  // mode 630 -> 1050.3

    // A preview-sized window draws smaller than the mode.
    glideSetOffscreenWindowSize(152, 112);
    frameNews();
    glideRenderSize(&w, &h);
    EXPECT_EQ(w, 149);
    EXPECT_EQ(h, 112);
}

// One thread draws as the triangles come while the frame fits the cache
// and queues them by bands past it; the window crossing that size both ways
// keeps drawing, and allocates nothing per frame on either side.
TEST_F(NativeResize, OneThreadCrossingTheQueueingSizeKeepsDrawing) {
    grGlideShutdown();
    glideSetThreadCount(1);
    GlideFixture::SetUp();
    frameNews();
    glideSetOffscreenWindowSize(3840, 2160);
    frameNews();
    int w = 0, h = 0;
    glideRenderSize(&w, &h);
    EXPECT_EQ(w, 2880);
    EXPECT_EQ(glideThreadCount(), 1);
    EXPECT_EQ(frameNews(), 0);
    const auto shown = [&](int x, int y) { return (pixel(x, y, GR_BUFFER_FRONTBUFFER) & 0xFFFFFFu) != 0; };
    EXPECT_TRUE(shown(2880 - 60, 2160 - 60));  // mode 630 x 470 -> 2835 x 2115
    EXPECT_TRUE(shown(60, 60));
    glideSetOffscreenWindowSize(640, 480);
    frameNews();
    EXPECT_EQ(frameNews(), 0);
    EXPECT_TRUE(shown(640 - 18, 480 - 18));
    glideSetThreadCount(0);
}

TEST_F(NativeResize, WithoutNativeResolutionTheBuffersKeepTheModesSize) {
    grGlideShutdown();
    glideSetNativeResolution(false);
    glideSetOffscreenWindowSize(1920, 1080);
    GlideFixture::SetUp();
    int w = 0, h = 0;
    glideRenderSize(&w, &h);
    EXPECT_EQ(w, 640);
    EXPECT_EQ(h, 480);
    frameNews();
    glideRenderSize(&w, &h);
    EXPECT_EQ(w, 640);
}

}  // namespace
