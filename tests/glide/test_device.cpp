// Opening and closing, calls without a device, reports, swaps, robustness
// against vertices that are not finite or very large.
#include <cmath>
#include <limits>

#include "tests/glide/support.h"

namespace {

// Calls the Glide entry points and judges them by return values, reported texts and pixels read
// back. The lifetime tests open and close devices themselves, while the tests on this fixture draw
// on a 640 x 480 device that is already open. State set by one call holds for those after it, so
// the order matters: a texture is downloaded, then made the source, then drawn with, and the
// readback comes last.
class DeviceTest : public GlideFixture {};

TEST(DeviceLifetime, ShutdownIsHarmlessBeforeInitTwiceAndAfterAFailedOpen) {
    // The later look at debugTexts[0] also requires the two shutdowns and the init to report
    // nothing, or their text would come first.
    debugTexts.clear();
    grGlideShutdown();
    grGlideShutdown();
    grGlideInit();
    EXPECT_EQ(grSstWinOpen(testHeadlessHandle, 99, 0, 2, 1, 2, 1), 0u);
    // ASSERT, because indexing an empty vector on the next line would be undefined.
    ASSERT_FALSE(debugTexts.empty());
    EXPECT_NE(debugTexts[0].find("resolution"), std::string::npos) << debugTexts[0];
    grGlideShutdown();
    grGlideShutdown();
    EXPECT_EQ(grSstWinOpen(0, GR_RESOLUTION_640x480, 0, 2, 1, 2, 1), 0u);  // no window
}

TEST(DeviceLifetime, CallsWithoutADeviceAreIgnored) {
    // Closes a device an earlier test may have left open, which would otherwise take the calls
    // below.
    grGlideShutdown();
    Vertex v = vtx(10, 10);
    uint32_t pal[256] = {};
    uint8_t texels[128 * 128] = {};
    GrTexInfo info = {7, 7, 0, GR_TEXFMT_P_8, texels};
    grCoordinateSpace(GR_WINDOW_COORDS);
    grVertexLayout(GR_PARAM_XY, 0, GR_PARAM_ENABLE);
    grCullMode(GR_CULL_NEGATIVE);
    grClipWindow(0, 0, 800, 600);
    grDepthBufferMode(GR_DEPTHBUFFER_WBUFFER);
    grDepthBufferFunction(GR_CMP_LESS);
    grDepthMask(FXTRUE);
    grColorCombine(3, 1, 0, 1, 0);
    grAlphaCombine(3, 8, 1, 1, 0);
    grColorMask(FXTRUE, FXTRUE);
    grAlphaBlendFunction(4, 4, 4, 0);
    grAlphaTestFunction(GR_CMP_GREATER);
    grAlphaTestReferenceValue(67);
    grTexCombine(0, 1, 0, 1, 0, 0, 0);
    grTexMipMapMode(0, 1, 0);
    grTexFilterMode(0, 1, 1);
    grTexClampMode(0, 0, 0);
    grTexDownloadMipMap(0, 0, 3, &info);
    grTexSource(0, 0, 3, &info);
    grTexDownloadTable(GR_TEXTABLE_PALETTE, pal);
    grBufferClear(0, 0, 0xFFFF);
    grDrawTriangle(&v, &v, &v);
    grDrawPoint(&v);
    grBufferSwap(1);
    uint32_t p = 0;
    EXPECT_FALSE(grLfbReadRegion(GR_BUFFER_FRONTBUFFER, 0, 0, 1, 1, 4, &p));
    // Starts at -1, so the checks for 0 and 0xFFFF show that grGet wrote both values without a
    // device; 8 is their size in bytes.
    FxI32 range[2] = {-1, -1};
    EXPECT_EQ(grGet(GR_WDEPTH_MIN_MAX, 8, range), 8u);
    EXPECT_EQ(range[0], 0);
    EXPECT_EQ(range[1], 0xFFFF);
}

TEST(DeviceLifetime, HeadlessWindowOpensOffscreen) {
    grGlideInit();
    EXPECT_NE(grSstWinOpen(testHeadlessHandle, GR_RESOLUTION_800x600, 0, 2, 1, 2, 1), 0u);
    uint32_t p = 1;
    // The last pixel of 800 x 600: 799 + 1 = 800 just fits, while a width of 2 would end at 801.
    EXPECT_TRUE(grLfbReadRegion(GR_BUFFER_BACKBUFFER, 799, 599, 1, 1, 4, &p));
    EXPECT_FALSE(grLfbReadRegion(GR_BUFFER_BACKBUFFER, 799, 599, 2, 1, 8, &p));  // past the right edge
    grGlideShutdown();
}

TEST_F(DeviceTest, UnsupportedArgumentsAreReportedOnceWithAFallback) {
    // The same call twice must leave one report, so the count below stays at 2 and does not reach
    // 4.
    grTexClampMode(GR_TMU0, GR_TEXTURECLAMP_CLAMP, GR_TEXTURECLAMP_CLAMP);
    grTexClampMode(GR_TMU0, GR_TEXTURECLAMP_CLAMP, GR_TEXTURECLAMP_CLAMP);
    ASSERT_EQ(debugTexts.size(), 2u);  // text, then the newline
    EXPECT_NE(debugTexts[0].find("grTexClampMode"), std::string::npos);
    std::vector<std::string> got;
    static std::vector<std::string>* sink = &got;
    grErrorSetCallback([](const char* text, FxBool) { sink->emplace_back(text); });
    grAlphaBlendFunction(GR_BLEND_SRC_ALPHA, GR_BLEND_ZERO, GR_BLEND_ONE, GR_BLEND_ZERO);
    grAlphaBlendFunction(GR_BLEND_SRC_ALPHA, GR_BLEND_ZERO, GR_BLEND_ONE, GR_BLEND_ZERO);
    // Removed before the assertions: a failing ASSERT returns at once and would leave the callback
    // installed after got is gone.
    grErrorSetCallback(nullptr);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_NE(got[0].find("grAlphaBlendFunction"), std::string::npos);
    // The fallback replaces.
    rect(0, 0, 4, 4, 1.0f, 10, 20, 30);
    // Readback is ARGB: 10, 20, 30 are 0A, 14, 1E, unmixed with what was there before.
    EXPECT_EQ(pixel(1, 1), 0xFF0A141Eu);
}

TEST_F(DeviceTest, SwapExchangesBuffersAndCallsTheHookAfterwards) {
    rect(0, 0, 640, 480, 1.0f, 255, 0, 0);
    // Static, so that the hook can reach it without a capture; a capturing lambda would not
    // convert to a function pointer. The counter goes through the user pointer instead.
    static uint32_t frontInHook;
    int hookCalls = 0;
    glideSetSwapHook(
        [](void* user) {
            // Reading red from the front buffer here proves that the exchange is done before the
            // hook runs.
            grLfbReadRegion(GR_BUFFER_FRONTBUFFER, 5, 5, 1, 1, 4, &frontInHook);
            *static_cast<int*>(user) += 1;
        },
        &hookCalls);
    grBufferSwap(1);
    // The hook holds the address of a local, so it must not outlive this test.
    glideSetSwapHook(nullptr, nullptr);
    EXPECT_EQ(hookCalls, 1);
    EXPECT_EQ(frontInHook, 0xFFFF0000u);
    EXPECT_EQ(pixel(5, 5, GR_BUFFER_FRONTBUFFER), 0xFFFF0000u);
    EXPECT_EQ(pixel(5, 5, GR_BUFFER_BACKBUFFER), 0u);  // the old front: cleared
}

TEST_F(DeviceTest, ReadRegionRowsRunFromTheBottom) {
    rect(2, 0, 3, 1, 1.0f, 0, 255, 0);  // pixel (2, 0), bottom row
    uint32_t rows[2][4] = {};
    // The stride is 16 bytes, four pixels of 4. Rows in the opposite order would put the green in
    // rows[1][2].
    ASSERT_TRUE(grLfbReadRegion(GR_BUFFER_BACKBUFFER, 0, 0, 4, 2, sizeof rows[0], rows));
    EXPECT_EQ(rows[0][2], 0xFF00FF00u);
    EXPECT_EQ(rows[1][2], 0u);
    EXPECT_EQ(rows[0][1], 0u);
}

// The texel's alpha stands on the left of the comparison: GREATER with reference 67 passes 68 but
// not 67.
struct AlphaTestCase {
    GrCmpFnc_t function;
    GrAlpha_t reference;
    uint8_t alpha;
    bool written;
};

TEST_F(DeviceTest, AlphaTestComparesTheCombinedAlpha) {
    // Most cases sit at or next to the reference. GREATER 255 and LESS 0 can pass nothing; a limit
    // computed as 255 + 1 in eight bits would wrap to 0 and let everything through.
    const AlphaTestCase cases[] = {
        {GR_CMP_GREATER, 67, 67, false}, {GR_CMP_GREATER, 67, 68, true}, {GR_CMP_GREATER, 255, 255, false},
        {GR_CMP_LESS, 0, 0, false},      {GR_CMP_LESS, 67, 66, true},    {GR_CMP_EQUAL, 67, 67, true},
        {GR_CMP_NOTEQUAL, 67, 67, false}, {GR_CMP_NOTEQUAL, 67, 0, true}, {GR_CMP_GEQUAL, 67, 67, true},
        {GR_CMP_LEQUAL, 67, 68, false},  {GR_CMP_NEVER, 0, 255, false},  {GR_CMP_ALWAYS, 0, 0, true},
    };
    static uint8_t texels[128 * 128];
    GrTexInfo tex = {7, 7, 0, GR_TEXFMT_ALPHA_8, texels};
    grColorCombine(3, 1, 0, 1, 0);
    grTexFilterMode(GR_TMU0, GR_TEXTUREFILTER_BILINEAR, GR_TEXTUREFILTER_BILINEAR);
    additive();
    // With depth off, only the alpha test decides whether a pixel is written.
    grDepthBufferMode(GR_DEPTHBUFFER_DISABLE);
    for (const AlphaTestCase& c : cases) {
        // All texels are equal, so bilinear filtering gives exactly this alpha wherever it
        // samples.
        std::fill(std::begin(texels), std::end(texels), c.alpha);
        grTexDownloadMipMap(GR_TMU0, 0, 3, &tex);
        grTexSource(GR_TMU0, 0, 3, &tex);
        grAlphaTestFunction(c.function);
        grAlphaTestReferenceValue(c.reference);
        // No case uses alpha 0x11, so a written pixel differs from the cleared one even if its
        // colour adds nothing.
        clear(0, 0x11);  // a written pixel takes the texel's alpha
        rect(0, 0, 8, 8);
        EXPECT_EQ(pixel(4, 4) != 0x11000000u, c.written) << c.function << " " << int(c.reference) << " " << int(c.alpha);
    }
}

TEST_F(DeviceTest, AlphaTestRejectsBeforeTheDepthWrite) {
    static uint8_t texels[128 * 128];
    std::fill(std::begin(texels), std::end(texels), uint8_t(10));
    GrTexInfo tex = {7, 7, 0, GR_TEXFMT_ALPHA_8, texels};
    grTexDownloadMipMap(GR_TMU0, 0, 3, &tex);
    grTexSource(GR_TMU0, 0, 3, &tex);
    grColorCombine(3, 1, 0, 1, 0);
    additive();
    grAlphaTestFunction(GR_CMP_GREATER);
    grAlphaTestReferenceValue(67);
    rect(0, 0, 8, 8, 1.0f);  // near, but rejected: no depth written
    opaque();                // alpha from the constant colour: 255 passes
    grColorCombine(1, 0, 0, 2, 0);
    // Distance 50 against 1 for the rejected rectangle: had that one left its depth, this blue
    // would be hidden.
    rect(0, 0, 8, 8, 1 / 50.0f, 0, 0, 255);
    EXPECT_EQ(pixel(4, 4), 0xFF0000FFu);
}

// With coversClip the whole clip window must be filled; without it only the outside is checked,
// and the inside may hold anything.
struct BadTriangle {
    const char* name;
    float v[3][3];  // x, y, q
    bool coversClip;
};

// Vertices that are not finite or far outside: nothing is written outside
// the clip window, nothing crashes, and what can be clipped is drawn.
TEST_F(DeviceTest, BadVerticesNeverWriteOutsideTheClipWindow) {
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // The two covering triangles enclose the window by far: at y = 150 the 1e7 one still spans
    // about -5e6 to 5e6. 3e9 is past the range of a 32-bit int even before scaling to fixed point.
    const BadTriangle cases[] = {
        {"NaN x", {{nan, 150, 1}, {150, 150, 1}, {150, 190, 1}}, false},
        {"infinite y", {{120, inf, 1}, {150, 150, 1}, {190, 150, 1}}, false},
        {"minus infinity", {{-inf, -inf, 1}, {150, 150, 1}, {190, 150, 1}}, false},
        {"1e30", {{1e30f, 1e30f, 1}, {-1e30f, 1e30f, 1}, {0, -1e30f, 1}}, false},
        {"1e7, clipped", {{-1e7f, -1e7f, 1}, {1e7f, -1e7f, 1}, {0, 1e7f, 1}}, true},
        {"fixed-point overflow range", {{-3e9f, -1e8f, 1}, {3e9f, -1e8f, 1}, {150, 3e9f, 1}}, true},
        {"q zero", {{100, 100, 0}, {200, 100, 1}, {150, 200, 1}}, false},
        {"q NaN", {{100, 100, nan}, {200, 100, 1}, {150, 200, 1}}, false},
        {"q negative", {{100, 100, -1}, {200, 100, 1}, {150, 200, 1}}, false},
        {"q infinite", {{100, 100, inf}, {200, 100, 1}, {150, 200, 1}}, false},
    };
    static uint8_t texels[128 * 128];
    GrTexInfo tex = {7, 7, 0, GR_TEXFMT_P_8, texels};
    grTexDownloadMipMap(GR_TMU0, 0, 3, &tex);
    grTexSource(GR_TMU0, 0, 3, &tex);
    for (int textured = 0; textured < 2; ++textured) {
        if (textured) {
            // Entry 0 is white and the texels are all index 0, so textured pixels stand out from
            // the background.
            uint32_t pal[256] = {0xFFFFFF};
            grTexDownloadTable(GR_TEXTABLE_PALETTE, pal);
            texturing(true);
        }
        for (const BadTriangle& c : cases) {
            SCOPED_TRACE(c.name);
            // Clearing is limited to the clip window, so it is opened fully first; otherwise
            // pixels outside 100 to 200 would keep their old contents.
            grClipWindow(0, 0, 640, 480);
            clear(0x12345600, 0);
            grClipWindow(100, 100, 200, 200);
            Vertex v[3];
            for (int i = 0; i < 3; ++i) {
                // Colours and texture coordinates are bad in every case, so they are tested along
                // with each position and q.
                v[i] = vtx(c.v[i][0], c.v[i][1], c.v[i][2], nan, 1e9f, -5);
                v[i].s = inf;
                v[i].t = nan;
            }
            grDrawTriangle(&v[0], &v[1], &v[2]);
            // The first vertex holds an extreme or invalid value in every case, so the point meets
            // it too.
            grDrawPoint(&v[0]);
            const std::vector<uint32_t> f = frame();
            int drawnInside = 0;
            for (int y = 0; y < 480; ++y) {
                for (int x = 0; x < 640; ++x) {
                    const uint32_t p = f[size_t(y) * 640 + size_t(x)];
                    if (x >= 100 && x < 200 && y >= 100 && y < 200) {
                        drawnInside += p != 0x123456u;
                    } else {
                        // ASSERT stops at the first stray pixel instead of reporting up to 297,200
                        // of them.
                        ASSERT_EQ(p, 0x123456u) << x << "," << y;
                    }
                }
            }
            if (c.coversClip) {
                EXPECT_EQ(drawnInside, 100 * 100);
            }
        }
    }
}

}  // namespace
