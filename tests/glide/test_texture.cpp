// Texture memory, texel formats, palettes, filtering and perspective.
#include <cmath>
#include <cstdint>
#include <cstring>

#include "tests/glide/support.h"

namespace {

class TextureTest : public GlideFixture {
protected:
    // Each case draws over the last one.
    void SetUp() override {
        GlideFixture::SetUp();
        grDepthBufferMode(GR_DEPTHBUFFER_DISABLE);
    }
    // Alpha from the texel, written as it is (ONE/ZERO).
    void alphaFromTexture() {
        grAlphaCombine(3, 8, 1, 1, 0);
        grAlphaBlendFunction(GR_BLEND_ONE, GR_BLEND_ZERO, GR_BLEND_ONE, GR_BLEND_ZERO);
    }
    void palette(uint32_t (&entries)[256]) { grTexDownloadTable(GR_TEXTABLE_PALETTE, entries); }

    uint8_t p8[128 * 128] = {};
    uint16_t ap88[128 * 128] = {};
    uint32_t pal[256] = {};
};

struct SizeCase {
    GrLOD_t lod;
    GrAspectRatio_t aspect;
    GrTextureFormat_t format;
    FxU32 bytes;
};

TEST(TextureMemory, RequiredBytesAreExact) {
    const SizeCase cases[] = {
        {GR_LOD_LOG2_128, GR_ASPECT_LOG2_1x1, GR_TEXFMT_P_8, 16384},
        {GR_LOD_LOG2_256, GR_ASPECT_LOG2_2x1, GR_TEXFMT_P_8, 32768},
        {GR_LOD_LOG2_128, GR_ASPECT_LOG2_1x1, GR_TEXFMT_AP_88, 32768},
        {GR_LOD_LOG2_128, GR_ASPECT_LOG2_1x1, GR_TEXFMT_ALPHA_8, 16384},
        {GR_LOD_LOG2_256, GR_ASPECT_LOG2_2x1, GR_TEXFMT_ALPHA_8, 32768},
    };
    for (const SizeCase& c : cases) {
        GrTexInfo info = {c.lod, c.lod, c.aspect, c.format, nullptr};
        EXPECT_EQ(grTexTextureMemRequired(GR_MIPMAPLEVELMASK_BOTH, &info), c.bytes) << c.lod << " " << c.format;
    }
    EXPECT_EQ(grTexMinAddress(GR_TMU0), 0u);
    EXPECT_EQ(grTexMaxAddress(GR_TMU0), 4u << 20);
}

TEST_F(TextureTest, DownloadAndSelectionPastTheEndAreRefused) {
    // Texels of index 1 everywhere; palette entry 0 black, 1 white.
    std::memset(p8, 1, sizeof p8);
    pal[1] = 0xFFFFFF;
    palette(pal);
    texturing(false);
    GrTexInfo square = {GR_LOD_LOG2_128, GR_LOD_LOG2_128, GR_ASPECT_LOG2_1x1, GR_TEXFMT_P_8, p8};
    const FxU32 end = grTexMaxAddress(GR_TMU0);
    // Half of it would fit: refused whole, with a message.
    grTexDownloadMipMap(GR_TMU0, end - 8192, GR_MIPMAPLEVELMASK_BOTH, &square);
    ASSERT_EQ(debugTexts.size(), 2u);
    EXPECT_NE(debugTexts[0].find("past the end of texture memory"), std::string::npos) << debugTexts[0];
    EXPECT_EQ(debugTexts[1], "\n");
    // The last 16384 bytes still hold zeros: drawn black.
    grTexSource(GR_TMU0, end - 16384, GR_MIPMAPLEVELMASK_BOTH, &square);
    rect(0, 0, 16, 16, 1.0f, 255, 255, 255, 64, 64);
    EXPECT_EQ(pixel(8, 8) & 0xFFFFFFu, 0u);
    // A download that fits lands there.
    grTexDownloadMipMap(GR_TMU0, end - 16384, GR_MIPMAPLEVELMASK_BOTH, &square);
    rect(0, 0, 16, 16, 1.0f, 255, 255, 255, 64, 64);
    EXPECT_EQ(pixel(8, 8) & 0xFFFFFFu, 0xFFFFFFu);

    // A selection past the end is refused too.
    debugTexts.clear();
    grErrorSetCallback([](const char* text, FxBool) { debugTexts.emplace_back(std::string("cb:") + text); });
    grGlideShutdown();
    ASSERT_NE(glideOpenOffscreen(GR_RESOLUTION_640x480), 0u);
    grTexSource(GR_TMU0, end - 100, GR_MIPMAPLEVELMASK_BOTH, &square);
    ASSERT_EQ(debugTexts.size(), 1u);
    EXPECT_EQ(debugTexts[0].rfind("cb:grTexSource", 0), 0u) << debugTexts[0];
    grErrorSetCallback(nullptr);
}

struct FormatCase {
    const char* name;
    GrTextureFormat_t format;
    uint16_t texel;     // low byte first in memory
    uint32_t expected;  // 0xAARRGGBB
};

TEST_F(TextureTest, TexelFormats) {
    const FormatCase cases[] = {
        {"P8: palette colour, alpha 255", GR_TEXFMT_P_8, 7, 0xFF123456u},
        {"AP88: low byte index, high byte alpha", GR_TEXFMT_AP_88, 0x8007, 0x80123456u},
        {"A8: the value in every channel", GR_TEXFMT_ALPHA_8, 0x5A, 0x5A5A5A5Au},
    };
    pal[7] = 0xAB123456u;  // top byte ignored
    palette(pal);
    texturing(false);
    alphaFromTexture();
    for (const FormatCase& c : cases) {
        SCOPED_TRACE(c.name);
        void* texels;
        if (c.format == GR_TEXFMT_AP_88) {
            std::fill(std::begin(ap88), std::end(ap88), c.texel);
            texels = ap88;
        } else {
            std::fill(std::begin(p8), std::end(p8), uint8_t(c.texel));
            texels = p8;
        }
        texture(GR_LOD_LOG2_128, GR_ASPECT_LOG2_1x1, c.format, texels);
        rect(0, 0, 16, 16, 1.0f, 255, 255, 255, 10, 10);
        EXPECT_EQ(pixel(3, 3), c.expected);
    }
}

TEST_F(TextureTest, TexelTimesIteratedColour) {
    std::fill(std::begin(p8), std::end(p8), uint8_t(1));
    pal[1] = 0xC86432;  // 200, 100, 50
    palette(pal);
    texturing(false);
    texture(GR_LOD_LOG2_128, GR_ASPECT_LOG2_1x1, GR_TEXFMT_P_8, p8);
    rect(0, 0, 16, 16, 1.0f, 128, 255, 0);
    // 200 * 128 / 255 = 100.4, 100 * 255 / 255, 50 * 0.
    EXPECT_EQ(pixel(3, 3), 0xFF646400u);
}

TEST_F(TextureTest, TheLastPaletteServesEveryTextureAndNewTexelsShow) {
    std::fill(std::begin(p8), std::end(p8), uint8_t(3));
    texturing(true);
    texture(GR_LOD_LOG2_128, GR_ASPECT_LOG2_1x1, GR_TEXFMT_P_8, p8);
    pal[3] = 0x0000FF;
    palette(pal);
    rect(0, 0, 16, 16);
    EXPECT_EQ(pixel(3, 3), 0xFF0000FFu);
    pal[3] = 0x00FF00;  // a new palette after the selection applies to it
    palette(pal);
    rect(0, 0, 16, 16);
    EXPECT_EQ(pixel(3, 3), 0xFF00FF00u);
    std::fill(std::begin(p8), std::end(p8), uint8_t(4));  // new texels, same place
    pal[4] = 0xFF0000;
    palette(pal);
    grTexDownloadMipMap(GR_TMU0, 0, GR_MIPMAPLEVELMASK_BOTH, &info);
    rect(0, 0, 16, 16);
    EXPECT_EQ(pixel(3, 3), 0xFFFF0000u);
}

// Palettes that come back (a scene switching between a few every frame)
// and palettes that differ from an earlier one in one entry: each draw shows
// the palette current at that moment, including after more palettes than
// the device remembers.
TEST_F(TextureTest, EveryPaletteShowsItsOwnColoursWhenPalettesComeBack) {
    std::fill(std::begin(p8), std::end(p8), uint8_t(5));
    texturing(true);
    texture(GR_LOD_LOG2_128, GR_ASPECT_LOG2_1x1, GR_TEXFMT_P_8, p8);
    const uint32_t colours[] = {0x102030, 0x405060, 0x102030, 0x102031, 0x405060, 0x102031, 0x708090,
                                0x0000FF, 0x00FF00, 0xFF0000, 0x00FFFF, 0xFF00FF, 0xFFFF00, 0x123456,
                                0x654321, 0x102030, 0x405060, 0x102031, 0x102030};
    for (uint32_t colour : colours) {
        pal[5] = colour;
        palette(pal);
        rect(0, 0, 16, 16);
        EXPECT_EQ(pixel(3, 3), 0xFF000000u | colour) << std::hex << colour;
    }
}

struct WrapCase {
    float coordinate;  // s (or t) in texture units; 2 units per texel
    uint32_t expected;
};

// Column (row) 0 holds 0, the last one 200, the rest 100; bilinear samples
// across the edge blend the last texel with the first.
TEST_F(TextureTest, BilinearWrapsAcrossTheEdges) {
    const WrapCase cases[] = {
        {256.0f, 100},   // between the last texel and the first
        {0.0f, 100},     // the same place, one repeat earlier
        {1.0f, 0},       // centre of the first texel
        {-1.0f, 200},    // centre of the last texel, wrapped
        {255.0f, 200},   // centre of the last texel
        {254.5f, 175},   // three quarters of the way from 126 to 127
        {512.0f, 100},   // two repeats on
    };
    texturing(true);
    for (int vertical = 0; vertical < 2; ++vertical) {
        for (int y = 0; y < 128; ++y) {
            for (int x = 0; x < 128; ++x) {
                const int i = vertical ? y : x;
                p8[y * 128 + x] = uint8_t(i == 0 ? 0 : i == 127 ? 200 : 100);
            }
        }
        texture(GR_LOD_LOG2_128, GR_ASPECT_LOG2_1x1, GR_TEXFMT_ALPHA_8, p8);
        for (const WrapCase& c : cases) {
            const float s = vertical ? 129.0f : c.coordinate, t = vertical ? c.coordinate : 129.0f;
            rect(0, 0, 8, 8, 1.0f, 255, 255, 255, s, t);
            EXPECT_EQ((pixel(4, 4) >> 16) & 0xFF, c.expected) << (vertical ? "t " : "s ") << c.coordinate;
        }
    }
}

// Texels changed in a few places and downloaded again show wherever they
// are sampled, through either filter (bilinear also across the wrap), and
// so do the texels put back; the rest keep their value.
TEST_F(TextureTest, TexelsChangedInPlacesShowWhereverTheyAreSampled) {
    struct Probe {
        float s, t;  // 2 units per texel; a texel's centre is 2 c + 1
        bool bilinear;
        int before, after;
    };
    const Probe probes[] = {
        {155.0f, 81.0f, false, 10, 250},  // texel (77, 40) itself
        {155.0f, 81.0f, true, 10, 250},
        {154.0f, 81.0f, true, 10, 130},   // halfway from (76, 40) to it
        {168.0f, 121.0f, true, 10, 50},   // halfway from (83, 60) to (84, 60)
        {169.0f, 121.0f, false, 10, 90},
        {256.0f, 201.0f, true, 10, 105},  // halfway from (127, 100) to (0, 100)
        {255.0f, 201.0f, false, 10, 200},
        {11.0f, 11.0f, true, 10, 10},     // texel (5, 5), never changed
    };
    std::fill(std::begin(p8), std::end(p8), uint8_t(10));
    for (int round = 0; round < 3; ++round) {
        const bool changed = round == 1;
        p8[40 * 128 + 77] = uint8_t(changed ? 250 : 10);
        p8[60 * 128 + 84] = uint8_t(changed ? 90 : 10);
        p8[100 * 128 + 127] = uint8_t(changed ? 200 : 10);
        texture(GR_LOD_LOG2_128, GR_ASPECT_LOG2_1x1, GR_TEXFMT_ALPHA_8, p8);
        for (const Probe& p : probes) {
            texturing(p.bilinear);
            rect(0, 0, 8, 8, 1.0f, 255, 255, 255, p.s, p.t);
            EXPECT_EQ(int((pixel(4, 4) >> 16) & 0xFF), changed ? p.after : p.before)
                << "round " << round << " s " << p.s << " t " << p.t << (p.bilinear ? " bilinear" : " point");
        }
    }
}

// Textures two texels narrow or short: the blend across the edge still
// takes the first column (row) after the last. 16 x 2 and 2 x 16 (log2 of
// the longer side 4, aspect 8:1 either way), 16 units per texel; the first
// column (row) holds 0, the second 200.
TEST_F(TextureTest, BilinearWrapsOnTexturesTwoTexelsAcross) {
    static uint8_t narrow[32];
    texturing(true);
    for (const int vertical : {0, 1}) {
        for (int i = 0; i < 32; ++i) narrow[i] = uint8_t((vertical ? i / 16 : i % 2) ? 200 : 0);
        texture(4, vertical ? 3 : -3, GR_TEXFMT_ALPHA_8, narrow);
        const WrapCase cases[] = {
            {8.0f, 0},     // centre of the first texel
            {24.0f, 200},  // centre of the second
            {32.0f, 100},  // between the second and the first, wrapped
            {36.0f, 50},   // three quarters of the way to the first
            {0.0f, 100},   // the same edge, one repeat earlier
        };
        for (const WrapCase& c : cases) {
            const float s = vertical ? 8.0f : c.coordinate, t = vertical ? c.coordinate : 8.0f;
            rect(0, 0, 8, 8, 1.0f, 255, 255, 255, s, t);
            EXPECT_EQ((pixel(4, 4) >> 16) & 0xFF, c.expected) << (vertical ? "t " : "s ") << c.coordinate;
        }
    }
    // Across both edges at once the first texel is the one below right of
    // the last: only it is lit, a quarter of it shows (63.75).
    std::fill(std::begin(narrow), std::end(narrow), uint8_t(0));
    narrow[0] = 255;
    texture(4, -3, GR_TEXFMT_ALPHA_8, narrow);
    rect(0, 0, 8, 8, 1.0f, 255, 255, 255, 32.0f, 0.0f);
    EXPECT_EQ((pixel(4, 4) >> 16) & 0xFF, 64u);
}

TEST_F(TextureTest, WideTexturesSpan256UnitsAcrossAnd128Down) {
    // 256 x 128, each texel's palette index its column; rows alike.
    static uint8_t wide[256 * 128];
    for (int y = 0; y < 128; ++y)
        for (int x = 0; x < 256; ++x) wide[y * 256 + x] = uint8_t(x);
    for (int i = 0; i < 256; ++i) pal[i] = uint32_t(i) << 16;
    palette(pal);
    texturing(false);
    texture(GR_LOD_LOG2_256, GR_ASPECT_LOG2_2x1, GR_TEXFMT_P_8, wide);
    // One unit per texel: s 200.5 is column 200.
    rect(0, 0, 8, 8, 1.0f, 255, 255, 255, 200.5f, 64.5f);
    EXPECT_EQ((pixel(4, 4) >> 16) & 0xFF, 200u);
    // t wraps at 128: t 130.5 is row 2, same column.
    rect(0, 0, 8, 8, 1.0f, 255, 255, 255, 17.5f, 130.5f);
    EXPECT_EQ((pixel(4, 4) >> 16) & 0xFF, 17u);
}

// A floor square seen in perspective: x from -50 to 50 at height -50, depth
// z from 0 to 300, eye 100 units before z = 0, focal length 256, centre
// (320, 240). Its corners land on the 1/16 grid exactly. Each texel holds
// its column as palette index (shown as red) and its row as alpha, so each
// pixel tells which texel it sampled.
TEST_F(TextureTest, TexturingIsPerspectiveCorrect) {
    for (int y = 0; y < 128; ++y)
        for (int x = 0; x < 128; ++x) ap88[y * 128 + x] = uint16_t((y << 8) | x);
    for (int i = 0; i < 256; ++i) pal[i] = uint32_t(i) << 16;
    palette(pal);
    texturing(false);
    alphaFromTexture();
    texture(GR_LOD_LOG2_128, GR_ASPECT_LOG2_1x1, GR_TEXFMT_AP_88, ap88);
    const float qn = 1 / 100.0f, qf = 1 / 400.0f;
    quad(vtx(192, 112, qn, 255, 255, 255, 0, 0), vtx(448, 112, qn, 255, 255, 255, 256, 0),
         vtx(288, 208, qf, 255, 255, 255, 0, 256), vtx(352, 208, qf, 255, 255, 255, 256, 256));
    int checked = 0;
    for (int py = 113; py < 207; py += 3) {
        for (int px = 190; px < 450; px += 5) {
            const double X = px + 0.5, Y = py + 0.5;
            const double depth = -50.0 * 256.0 / (Y - 240.0);  // 100 + z
            const double z = depth - 100.0, x = (X - 320.0) * depth / 256.0;
            const double u = (x + 50.0) / 100.0 * 128.0, v = z / 300.0 * 128.0;
            if (u <= 0.5 || u >= 127.5 || v <= 0.5 || v >= 127.5) continue;
            if (std::fabs(u - std::round(u)) < 0.1 || std::fabs(v - std::round(v)) < 0.1) continue;
            const uint32_t p = pixel(px, py);
            EXPECT_EQ((p >> 16) & 0xFF, uint32_t(u)) << px << "," << py;
            EXPECT_EQ(p >> 24, uint32_t(v)) << px << "," << py;
            ++checked;
        }
    }
    EXPECT_GT(checked, 200);
}

}  // namespace

namespace {

// Long runs of a row are shaded four pixels at a time, short ones one by
// one. Drawn through clip windows of every width from 1 to 13 at several
// starts, a textured, tinted quad behind a comb of nearer columns must give
// the pixels of the unclipped quad: the blocks, the leftover pixels, the
// depth mask of each pixel and the switch between the loops all agree.
// Every attribute steps by a power of two, so both loops compute exactly.
TEST_F(TextureTest, RunsOfEveryLengthShadeAlike) {
    grDepthBufferMode(GR_DEPTHBUFFER_WBUFFER);
    for (int y = 0; y < 128; ++y)
        for (int x = 0; x < 128; ++x) p8[y * 128 + x] = uint8_t((x * 37 + y * 11) & 0xFF);
    auto draw = [&] {
        grColorCombine(1, 0, 0, 2, 0);  // iterated colour, no texture
        for (int x = 0; x < 64; x += 3) rect(float(x), 0, float(x + 1), 16, 1 / 0.5f, 255, 255, 255);
        texturing(true);
        texture(GR_LOD_LOG2_128, GR_ASPECT_LOG2_1x1, GR_TEXFMT_ALPHA_8, p8);
        // Half a texel (one unit) per pixel across, a quarter down.
        quad(vtx(0, 0, 1, 170, 200, 90, 3, 5), vtx(64, 0, 1, 170, 200, 90, 67, 5), vtx(0, 16, 1, 170, 200, 90, 3, 13),
             vtx(64, 16, 1, 170, 200, 90, 67, 13));
    };
    draw();
    std::vector<uint32_t> reference = frame();
    int checked = 0;
    for (int start : {0, 1, 2, 3, 6, 21}) {
        for (int width = 1; width <= 13; ++width) {
            clear();
            grClipWindow(FxU32(start), 0, FxU32(start + width), 480);
            draw();
            grClipWindow(0, 0, 640, 480);
            const std::vector<uint32_t> got = frame();
            for (int y = 0; y < 16; ++y) {
                for (int x = start - 1; x <= start + width; ++x) {
                    if (x < 0) continue;
                    const uint32_t want = x < start + width && x >= start ? reference[size_t(y) * 640 + size_t(x)] : 0u;
                    EXPECT_EQ(got[size_t(y) * 640 + size_t(x)], want) << start << " " << width << " " << x << "," << y;
                    ++checked;
                }
            }
        }
    }
    // The reference is textured where the comb does not hide it.
    EXPECT_NE(reference[2 * 640 + 1], reference[2 * 640 + 2]);
    EXPECT_EQ(reference[2 * 640 + 3], 0xFFFFFFFFu);
    EXPECT_GT(checked, 1000);
}


// A8 texture, all 0 but column 1 = 255, bilinear, colour and alpha from the
// texel, alpha test GREATER 67. s = 1.53125 units is u = 0.765625 texels:
// 0.265625 of the way from the centre of column 0 to that of column 1, so
// the filtered value is 255 x 68 / 256 = 67.73, which rounds to 68 and
// passes the test.
TEST_F(TextureTest, BilinearRoundsAFilteredAlphaPastTheTest) {
    for (int y = 0; y < 128; ++y) p8[y * 128 + 1] = 255;
    texturing(true);
    alphaFromTexture();
    texture(GR_LOD_LOG2_128, GR_ASPECT_LOG2_1x1, GR_TEXFMT_ALPHA_8, p8);
    grAlphaTestFunction(GR_CMP_GREATER);
    grAlphaTestReferenceValue(67);
    rect(100, 100, 140, 140, 1.0f, 255, 255, 255, 1.53125f, 129.0f);
    EXPECT_EQ(pixel(120, 120), 0x44444444u);
    EXPECT_EQ(pixel(100, 139), 0x44444444u);
    // 67 itself is dropped.
    clear();
    grAlphaTestReferenceValue(68);
    rect(100, 100, 140, 140, 1.0f, 255, 255, 255, 1.53125f, 129.0f);
    EXPECT_EQ(pixel(120, 120), 0u);
}

// An alpha test on filtered texels drops exactly the pixels whose own
// alpha fails it, though blocks whose texels none can pass are passed over
// whole. A flare (a disc fading to 0, a ring of 90 outside it) drawn in
// perspective and past the texture's wrap, first without the test to read
// each pixel's alpha, then under each test.
TEST_F(TextureTest, AnAlphaTestDropsExactlyThePixelsThatFailIt) {
    for (int y = 0; y < 128; ++y) {
        for (int x = 0; x < 128; ++x) {
            const double r = std::hypot(x - 63.5, y - 63.5);
            p8[y * 128 + x] = r < 20 ? 255 : r < 40 ? uint8_t(255 - (r - 20) * 12) : r > 54 && r < 58 ? 90 : 0;
        }
    }
    texturing(true);
    alphaFromTexture();
    texture(GR_LOD_LOG2_128, GR_ASPECT_LOG2_1x1, GR_TEXFMT_ALPHA_8, p8);
    // 1.5 textures across, from a quarter before the wrap; q falls downwards.
    auto draw = [&] {
        quad(vtx(10, 10, 1.0f, 255, 255, 255, -64, -40), vtx(410, 10, 1.0f, 255, 255, 255, 320, -40),
             vtx(10, 250, 0.4f, 255, 255, 255, -64, 300), vtx(410, 250, 0.4f, 255, 255, 255, 320, 300));
    };
    // A colour no grey texel gives.
    clear(0x00123456u);
    const uint32_t background = pixel(0, 0);
    draw();
    const std::vector<uint32_t> plain = frame();
    struct Case {
        GrCmpFnc_t function;
        GrAlpha_t reference;
    };
    const Case cases[] = {{GR_CMP_GREATER, 67}, {GR_CMP_GEQUAL, 255}, {GR_CMP_LESS, 1},    {GR_CMP_LEQUAL, 90},
                          {GR_CMP_EQUAL, 90},   {GR_CMP_NOTEQUAL, 0}, {GR_CMP_NEVER, 0}, {GR_CMP_GREATER, 0}};
    for (const Case& c : cases) {
        clear(0x00123456u);
        grAlphaTestFunction(c.function);
        grAlphaTestReferenceValue(c.reference);
        draw();
        const std::vector<uint32_t> got = frame();
        int passed = 0, failed = 0;
        for (size_t i = 0; i < got.size(); ++i) {
            if (plain[i] == background) continue;
            const uint32_t a = plain[i] >> 24, ref = c.reference;
            const bool passes = c.function == GR_CMP_GREATER    ? a > ref
                                : c.function == GR_CMP_GEQUAL   ? a >= ref
                                : c.function == GR_CMP_LESS     ? a < ref
                                : c.function == GR_CMP_LEQUAL   ? a <= ref
                                : c.function == GR_CMP_EQUAL    ? a == ref
                                : c.function == GR_CMP_NOTEQUAL ? a != ref
                                                                : false;
            ASSERT_EQ(got[i], passes ? plain[i] : background)
                << "function " << c.function << " reference " << int(ref) << " at " << i % 640 << "," << i / 640;
            (passes ? passed : failed) += 1;
        }
        if (c.function != GR_CMP_NEVER) {
            EXPECT_GT(passed, 1000) << c.function;
        }
        if (c.function != GR_CMP_NOTEQUAL) {
            EXPECT_GT(failed, 1000) << c.function;
        }
    }
}

// Point sampling takes the texel containing the point: s = 63.998046875
// units is u = 31.99975 texels, in column 31 (white) and not 32.
TEST_F(TextureTest, PointSamplingTakesTheTexelContainingThePoint) {
    for (int y = 0; y < 128; ++y) p8[y * 128 + 31] = 1;
    pal[1] = 0xFFFFFF;
    palette(pal);
    texturing(false);
    texture(GR_LOD_LOG2_128, GR_ASPECT_LOG2_1x1, GR_TEXFMT_P_8, p8);
    rect(0, 0, 8, 8, 1.0f, 255, 255, 255, 63.998046875f, 10.0f);
    EXPECT_EQ(pixel(4, 4), 0xFFFFFFFFu);
    rect(0, 0, 8, 8, 1.0f, 255, 255, 255, 64.0f, 10.0f);
    EXPECT_EQ(pixel(4, 4), 0xFF000000u);
}

// Every blend of a 2 x 2 block of texels is the exact weighted mean rounded
// to the nearest byte, across and down. Four texels of different values sit
// at columns 0, 1 and rows 0, 1; one pixel per position on a 1/256 grid,
// in runs of one pixel and of four (both loops).
TEST_F(TextureTest, BilinearIsTheExactMeanRounded) {
    const int corner[4] = {0, 255, 90, 17};  // (0,0), (1,0), (0,1), (1,1)
    p8[0] = uint8_t(corner[0]);
    p8[1] = uint8_t(corner[1]);
    p8[128] = uint8_t(corner[2]);
    p8[129] = uint8_t(corner[3]);
    texturing(true);
    texture(GR_LOD_LOG2_128, GR_ASPECT_LOG2_1x1, GR_TEXFMT_ALPHA_8, p8);
    const int steps[] = {0, 1, 37, 64, 127, 128, 129, 200, 255};
    int differs = 0;
    for (int width : {1, 4}) {
        for (int fu : steps) {
            for (int fv : steps) {
                // u and v in 1/256 texels from the centre of texel 0: s q is
                // (u + 128) / 128 units for a 128-texel side.
                const float s = float(fu + 128) / 128.0f, t = float(fv + 128) / 128.0f;
                rect(0, 0, float(width), 1, 1.0f, 255, 255, 255, s, t);
                const double exact = (corner[0] * (256.0 - fu) * (256.0 - fv) + corner[1] * fu * (256.0 - fv) +
                                      corner[2] * (256.0 - fu) * fv + corner[3] * double(fu) * fv) /
                                     65536.0;
                const uint32_t want = uint32_t(std::floor(exact + 0.5));
                EXPECT_EQ(pixel(width - 1, 0) & 0xFF, want) << "width " << width << " fu " << fu << " fv " << fv;
                differs += (std::floor(exact) != std::floor(exact + 0.5));
            }
        }
    }
    // The table holds cases where truncating would be wrong.
    EXPECT_GT(differs, 20);
}

// White leaves a texel as it is, whatever the filter and the run's length
// (each length takes another loop); a colour a step below white, or a ramp
// down from white, is multiplied in.
TEST_F(TextureTest, WhiteLeavesTexelsAsTheyAreAndOtherColoursModulate) {
    std::fill(std::begin(p8), std::end(p8), uint8_t(1));
    struct Case {
        uint32_t texel;
        float b;  // the blue of every vertex; red and green are 255
        uint32_t want;
    };
    const Case cases[] = {
        {0xC86432u, 255, 0xFFC86432u},  // white: the texel
        {0xFFFFFFu, 254, 0xFFFFFFFEu},  // 255 x 254 / 255
        {0x808080u, 254, 0xFF80807Fu},  // 128 x 254 / 255 = 127.498
    };
    for (bool bilinear : {false, true}) {
        for (const Case& c : cases) {
            pal[1] = c.texel;
            palette(pal);
            texturing(bilinear);
            texture(GR_LOD_LOG2_128, GR_ASPECT_LOG2_1x1, GR_TEXFMT_P_8, p8);
            for (int width : {1, 2, 3, 5, 8, 13, 40}) {
                clear();
                rect(10, 10, float(10 + width), 13, 1.0f, 255, 255, c.b, 4, 4);
                for (int x = 10; x < 10 + width; ++x)
                    EXPECT_EQ(pixel(x, 11), c.want)
                        << bilinear << " " << std::hex << c.texel << std::dec << " " << width;
                EXPECT_EQ(pixel(10 + width, 11), 0u);
            }
        }
        // From white on the left to black on the right: darker across.
        pal[1] = 0xFFFFFF;
        palette(pal);
        clear();
        quad(vtx(10, 10, 1, 255, 255, 255, 4, 4), vtx(50, 10, 1, 0, 0, 0, 4, 4), vtx(10, 13, 1, 255, 255, 255, 4, 4),
             vtx(50, 13, 1, 0, 0, 0, 4, 4));
        EXPECT_GE(pixel(10, 11) & 0xFF, 0xFAu);
        EXPECT_LT(pixel(30, 11) & 0xFF, 0x90u);
        EXPECT_LT(pixel(49, 11) & 0xFF, 0x08u);
    }
}

}  // namespace
