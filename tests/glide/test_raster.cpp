// Coverage, depth, blending and robustness of the rasterizer, against
// values worked out from the geometry.
#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "tests/glide/support.h"

namespace {

// Exact point-in-triangle for pixel centres, in 1/16 pixel.
struct P {
    int64_t x, y;
};
P fixedOf(float x, float y) { return P{int64_t(std::lround(x * 16)), int64_t(std::lround(y * 16))}; }
int64_t cross(P a, P b, P c) { return (b.x - a.x) * (c.y - a.y) - (c.x - a.x) * (b.y - a.y); }
int sign(int64_t v) { return (v > 0) - (v < 0); }

// +1 strictly inside, 0 on the boundary, -1 outside.
int classify(P a, P b, P c, P p) {
    int s = sign(cross(a, b, c));
    int e0 = sign(cross(a, b, p)) * s, e1 = sign(cross(b, c, p)) * s, e2 = sign(cross(c, a, p)) * s;
    if (e0 < 0 || e1 < 0 || e2 < 0) return -1;
    if (e0 == 0 || e1 == 0 || e2 == 0) return 0;
    return 1;
}

class RasterTest : public GlideFixture {
protected:
    // Counting mode: each hit adds 1 to red.
    void counting() {
        grAlphaCombine(3, 8, 1, 2, 0);
        grAlphaBlendFunction(GR_BLEND_ONE, GR_BLEND_ONE, GR_BLEND_ONE, GR_BLEND_ZERO);
        grDepthBufferMode(GR_DEPTHBUFFER_DISABLE);
    }

    // Draws quad a b c d (triangles abc and bcd sharing b-c) and checks that
    // every pixel centre strictly inside it is hit once, none outside, and
    // none twice. Returns how many centres lie exactly on the shared edge.
    int checkQuad(const float (&v)[4][2]) {
        clear();
        Vertex q[4];
        for (int i = 0; i < 4; ++i) q[i] = vtx(v[i][0], v[i][1], 1.0f, 1, 1, 1);
        quad(q[0], q[1], q[2], q[3]);
        const std::vector<uint32_t> f = frame();
        P a = fixedOf(v[0][0], v[0][1]), b = fixedOf(v[1][0], v[1][1]);
        P c = fixedOf(v[2][0], v[2][1]), d = fixedOf(v[3][0], v[3][1]);
        int onShared = 0;
        for (int y = 0; y < 480; ++y) {
            for (int x = 0; x < 640; ++x) {
                const uint32_t hits = (f[size_t(y) * 640 + size_t(x)] >> 16) & 0xFF;
                const P p{16 * x + 8, 16 * y + 8};
                const int in1 = classify(a, b, c, p), in2 = classify(b, c, d, p);
                // Strictly between b and c on the shared edge: inside the
                // quad, since a and d lie on either side of it.
                const bool onEdgeInside = cross(b, c, p) == 0 &&
                                          (p.x - b.x) * (c.x - b.x) + (p.y - b.y) * (c.y - b.y) > 0 &&
                                          (p.x - c.x) * (b.x - c.x) + (p.y - c.y) * (b.y - c.y) > 0;
                if (onEdgeInside) ++onShared;
                if (in1 == 1 || in2 == 1 || onEdgeInside) {
                    EXPECT_EQ(hits, 1u) << "gap or double hit at " << x << "," << y;
                } else if (in1 == -1 && in2 == -1) {
                    EXPECT_EQ(hits, 0u) << "hit outside at " << x << "," << y;
                } else {
                    EXPECT_LE(hits, 1u) << "double hit on the outline at " << x << "," << y;
                }
                if (hits > 1) return onShared;  // one report is enough
            }
        }
        return onShared;
    }
};

struct QuadCase {
    const char* name;
    float v[4][2];
    bool edgeThroughCentres;
};

const QuadCase quadCases[] = {
    {"square split on a diagonal", {{10.5f, 10.5f}, {30.5f, 10.5f}, {10.5f, 30.5f}, {30.5f, 30.5f}}, true},
    {"skewed", {{3.25f, 7.0625f}, {50.5f, 2.5f}, {8.5f, 40.5f}, {61.1875f, 33.75f}}, true},
    {"horizontal shared edge", {{20.5f, 2.5f}, {40.5f, 20.5f}, {0.5f, 20.5f}, {20.5f, 45.5f}}, true},
    {"vertical shared edge", {{2.5f, 3.5f}, {20.5f, 0.5f}, {20.5f, 40.5f}, {45.5f, 20.5f}}, true},
    {"off the pixel grid",
     {{100.0625f, 200.9375f}, {180.4375f, 150.125f}, {90.8125f, 260.5f}, {175.3125f, 255.6875f}},
     false},
    {"long sliver", {{0.5f, 100.5f}, {600.5f, 101.5f}, {0.5f, 102.5f}, {600.5f, 104.5f}}, false},
    {"crossing the buffer edge", {{-30.25f, -12.5f}, {50.5f, -20.5f}, {-10.5f, 60.5f}, {700.5f, 500.5f}}, false},
};

TEST_F(RasterTest, SharedEdgesCoverEveryPixelOnce) {
    counting();
    for (const QuadCase& c : quadCases) {
        SCOPED_TRACE(c.name);
        const int onShared = checkQuad(c.v);
        if (c.edgeThroughCentres) {
            EXPECT_GT(onShared, 0) << "case does not test ties";
        }
    }
}

TEST_F(RasterTest, GeneratedSharedEdgesCoverEveryPixelOnce) {
    counting();
    uint32_t seed = 12345;
    auto next = [&seed](int range) {
        seed = seed * 1103515245u + 12345u;
        return int((seed >> 8) % uint32_t(range));
    };
    for (int k = 0; k < 24; ++k) {
        // Shared edge b-c, half the time through pixel centres; a and d on
        // either side of it.
        float v[4][2];
        for (int i = 1; i <= 2; ++i) {
            v[i][0] = float(next(300 * 16)) / 16.0f + 100.0f;
            v[i][1] = float(next(200 * 16)) / 16.0f + 100.0f;
            if (k % 2 == 0) {
                v[i][0] = std::floor(v[i][0]) + 0.5f;
                v[i][1] = std::floor(v[i][1]) + 0.5f;
            }
        }
        const float mx = (v[1][0] + v[2][0]) / 2, my = (v[1][1] + v[2][1]) / 2;
        const float nx = -(v[2][1] - v[1][1]), ny = v[2][0] - v[1][0];
        const float ka = float(next(80) + 10) / 100.0f, kd = float(next(80) + 10) / 100.0f;
        v[0][0] = std::round((mx + nx * ka) * 16) / 16;
        v[0][1] = std::round((my + ny * ka) * 16) / 16;
        v[3][0] = std::round((mx - nx * kd) * 16) / 16;
        v[3][1] = std::round((my - ny * kd) * 16) / 16;
        SCOPED_TRACE(k);
        checkQuad(v);
    }
}

// Triangles of up to 32 pixels across (64 with AVX2: a mesh's cells) take
// their own path, in chunks of four or eight pixels and groups of rows;
// boxes at and just past a chunk and the path's widths, and taller than a
// group, ties through pixel centres included.
TEST_F(RasterTest, SmallSharedEdgesCoverEveryPixelOnce) {
    counting();
    const QuadCase small[] = {
        {"cell split on a diagonal", {{10.5f, 10.5f}, {13.5f, 10.5f}, {10.5f, 13.5f}, {13.5f, 13.5f}}, true},
        {"eight wide", {{20.25f, 30.5f}, {27.5f, 30.5f}, {20.5f, 37.5f}, {27.75f, 37.5f}}, true},
        {"nine wide", {{40.5f, 30.5f}, {48.5f, 31.5f}, {40.5f, 35.5f}, {48.5f, 35.5f}}, true},
        {"twelve wide", {{250.5f, 60.5f}, {261.5f, 60.5f}, {250.5f, 71.5f}, {261.5f, 73.5f}}, true},
        {"thirteen wide", {{270.5f, 60.5f}, {282.5f, 60.5f}, {270.5f, 66.5f}, {282.5f, 69.5f}}, true},
        {"seventeen wide", {{100.5f, 27.5f}, {116.5f, 30.5f}, {100.5f, 38.5f}, {116.5f, 41.5f}}, true},
        {"twenty-four wide", {{300.5f, 61.5f}, {323.5f, 60.5f}, {300.5f, 83.5f}, {323.5f, 85.5f}}, true},
        {"twenty-five wide", {{330.5f, 59.5f}, {354.5f, 60.5f}, {330.5f, 72.5f}, {354.5f, 76.5f}}, true},
        {"thirty-two wide", {{150.25f, 30.5f}, {181.5f, 30.5f}, {151.5f, 45.5f}, {181.75f, 45.5f}}, true},
        {"thirty-three wide", {{200.5f, 30.5f}, {232.5f, 38.5f}, {200.5f, 50.5f}, {232.5f, 52.5f}}, true},
        {"forty wide", {{450.5f, 20.5f}, {489.5f, 20.5f}, {451.5f, 39.5f}, {489.5f, 45.5f}}, true},
        {"sixty-four wide", {{500.5f, 100.5f}, {563.5f, 104.5f}, {501.5f, 135.5f}, {563.5f, 131.5f}}, true},
        {"sixty-five wide", {{500.5f, 150.5f}, {564.5f, 150.5f}, {500.5f, 182.5f}, {564.5f, 186.5f}}, true},
        {"tall, past the rows tested at a time", {{400.5f, 100.5f}, {419.5f, 100.5f}, {400.5f, 138.5f}, {419.5f, 140.5f}}, true},
        {"off the grid", {{60.0625f, 70.9375f}, {65.4375f, 69.125f}, {59.8125f, 74.5f}, {66.3125f, 75.6875f}}, false},
        {"thin", {{80.5f, 90.5f}, {87.5f, 90.75f}, {80.5f, 91.0f}, {87.5f, 91.5f}}, false},
        {"at the buffer corner", {{-2.25f, -1.5f}, {4.5f, -2.5f}, {-1.5f, 5.5f}, {5.5f, 4.5f}}, false},
    };
    for (const QuadCase& c : small) {
        SCOPED_TRACE(c.name);
        const int onShared = checkQuad(c.v);
        if (c.edgeThroughCentres) {
            EXPECT_GT(onShared, 0) << "case does not test ties";
        }
    }
    uint32_t seed = 777;
    auto next = [&seed](int range) {
        seed = seed * 1103515245u + 12345u;
        return int((seed >> 8) % uint32_t(range));
    };
    for (int k = 0; k < 24; ++k) {
        float v[4][2];
        for (int i = 0; i < 4; ++i) {
            v[i][0] = 200.0f + float((i & 1) * 4 * 16 + next(3 * 16)) / 16.0f;
            v[i][1] = 200.0f + float((i >> 1) * 4 * 16 + next(3 * 16)) / 16.0f;
            if (k % 2 == 0) {
                v[i][0] = std::floor(v[i][0]) + 0.5f;
                v[i][1] = std::floor(v[i][1]) + 0.5f;
            }
        }
        SCOPED_TRACE(k);
        checkQuad(v);
    }
}

TEST_F(RasterTest, FanAroundAPixelCentreHitsItOnce) {
    counting();
    clear();
    const float cx = 200.5f, cy = 200.5f;
    const float ring[8][2] = {{20, 0}, {20, 20}, {0, 20}, {-20, 20}, {-20, 0}, {-20, -20}, {0, -20}, {20, -20}};
    for (int i = 0; i < 8; ++i) {
        const Vertex a = vtx(cx, cy, 1, 1, 1, 1);
        const Vertex b = vtx(cx + ring[i][0], cy + ring[i][1], 1, 1, 1, 1);
        const Vertex c = vtx(cx + ring[(i + 1) % 8][0], cy + ring[(i + 1) % 8][1], 1, 1, 1, 1);
        grDrawTriangle(&a, &b, &c);
    }
    // The fan fills the square [180.5, 220.5]: centres strictly inside it
    // are hit exactly once, including the shared centre and the spokes.
    for (int y = 175; y < 226; ++y) {
        for (int x = 175; x < 226; ++x) {
            const uint32_t hits = (pixel(x, y) >> 16) & 0xFF;
            if (x > 180 && x < 220 && y > 180 && y < 220) {
                ASSERT_EQ(hits, 1u) << x << "," << y;
            } else if (x < 180 || x > 220 || y < 180 || y > 220) {
                ASSERT_EQ(hits, 0u) << x << "," << y;
            } else {
                ASSERT_LE(hits, 1u) << x << "," << y;
            }
        }
    }
}

TEST_F(RasterTest, DegenerateTrianglesDrawNothing) {
    counting();
    clear();
    const Vertex a = vtx(10.5f, 10.5f), b = vtx(50.5f, 30.5f), c = vtx(90.5f, 50.5f);  // collinear
    grDrawTriangle(&a, &b, &c);
    grDrawTriangle(&a, &a, &b);
    for (uint32_t p : frame()) ASSERT_EQ(p, 0u);
}

TEST_F(RasterTest, CullModeDropsTheAskedWinding) {
    counting();
    const Vertex a = vtx(10, 10), b = vtx(30, 10), c = vtx(10, 30);  // counter-clockwise, y up
    struct Case {
        GrCullMode_t mode;
        bool ccwDrawn, cwDrawn;
    } cases[] = {{GR_CULL_DISABLE, true, true}, {GR_CULL_NEGATIVE, true, false}, {GR_CULL_POSITIVE, false, true}};
    for (const Case& k : cases) {
        grCullMode(k.mode);
        clear();
        grDrawTriangle(&a, &b, &c);
        EXPECT_EQ(pixel(12, 12) != 0, k.ccwDrawn) << k.mode;
        clear();
        grDrawTriangle(&a, &c, &b);
        EXPECT_EQ(pixel(12, 12) != 0, k.cwDrawn) << k.mode;
    }
}

TEST_F(RasterTest, ClipWindowLimitsDrawing) {
    grClipWindow(10, 20, 30, 40);
    rect(0, 0, 640, 480, 1.0f, 255, 0, 0);
    EXPECT_EQ(pixel(10, 20), 0xFFFF0000u);
    EXPECT_EQ(pixel(29, 39), 0xFFFF0000u);
    EXPECT_EQ(pixel(9, 20), 0u);
    EXPECT_EQ(pixel(30, 39), 0u);
    EXPECT_EQ(pixel(10, 40), 0u);
    EXPECT_EQ(pixel(10, 19), 0u);
}

// Runs of five to eight pixels, inside a row and at its right end, some of
// them partly hidden: the pixels and depths beside and behind them keep what
// they held, whatever width the loops write at once.
TEST_F(RasterTest, RunsLeaveThePixelsBesideAndBehindThemAsTheyWere) {
    quad(vtx(0, 0, 1 / 100.0f, 40, 40, 200), vtx(640, 0, 1 / 100.0f, 255, 40, 200),
         vtx(0, 480, 1 / 100.0f, 40, 255, 200), vtx(640, 480, 1 / 100.0f, 255, 255, 200));
    rect(100, 12, 103, 28, 1 / 5.0f, 255, 255, 255);  // nearer than the run over it
    const std::vector<uint32_t> before = frame();
    struct Run {
        int x, width;
    };
    const Run runs[] = {{98, 5}, {203, 6}, {317, 7}, {400, 8}, {627, 5}, {633, 7}};
    // One large triangle clipped to each run's columns: every row of it is
    // exactly the run.
    for (const Run& r : runs) {
        grClipWindow(FxU32(r.x), 10, FxU32(r.x + r.width), 30);
        const Vertex a = vtx(-10, -10, 1 / 10.0f, 10, 20, 30), b = vtx(1500, -10, 1 / 10.0f, 10, 20, 30);
        const Vertex c = vtx(-10, 1500, 1 / 10.0f, 10, 20, 30);
        grDrawTriangle(&a, &b, &c);
    }
    grClipWindow(0, 0, 640, 480);
    auto inRun = [&](int x, int y) {
        if (y < 10 || y >= 30) return false;
        for (const Run& r : runs)
            if (x >= r.x && x < r.x + r.width) return true;
        return false;
    };
    auto hidden = [](int x, int y) { return x >= 100 && x < 103 && y >= 12 && y < 28; };
    const std::vector<uint32_t> after = frame();
    int wrong = 0;
    for (int y = 0; y < 480 && wrong < 5; ++y) {
        for (int x = 0; x < 640 && wrong < 5; ++x) {
            const size_t i = size_t(y) * 640 + size_t(x);
            const uint32_t expected = inRun(x, y) && !hidden(x, y) ? 0xFF0A141Eu : before[i];
            if (after[i] != expected) ++wrong;
            EXPECT_EQ(after[i], expected) << "colour at " << x << "," << y;
        }
    }
    // Depth 50 passes over the background's 100 only.
    rect(0, 0, 640, 480, 1 / 50.0f, 0, 0, 255);
    const std::vector<uint32_t> last = frame();
    for (int y = 0; y < 480 && wrong < 5; ++y) {
        for (int x = 0; x < 640 && wrong < 5; ++x) {
            const size_t i = size_t(y) * 640 + size_t(x);
            const uint32_t expected = inRun(x, y) || hidden(x, y) ? after[i] : 0xFF0000FFu;
            if (last[i] != expected) ++wrong;
            EXPECT_EQ(last[i], expected) << "depth at " << x << "," << y;
        }
    }
}

TEST_F(RasterTest, GouraudColourIsLinearInScreenSpace) {
    // Red from 0 at x = 0 to 255 at x = 255: the pixel centre x + 0.5 gets
    // x + 0.5, rounded.
    const Vertex a = vtx(0, 0, 1, 0, 0, 0), b = vtx(255, 0, 1, 255, 0, 0);
    const Vertex c = vtx(0, 10, 1, 0, 0, 0), d = vtx(255, 10, 1, 255, 0, 0);
    quad(a, b, c, d);
    for (int x : {0, 1, 100, 200, 254}) {
        const int red = int((pixel(x, 5) >> 16) & 0xFF);
        EXPECT_NEAR(red, x + 0.5, 0.51) << x;
    }
}

// A vertex colour outside 0 to 255 (or NaN) is taken as its nearest bound
// before it is interpolated: the ramp runs between the bounds.
struct ColourRampCase {
    const char* name;
    float left, right;        // red at x = 0 and at x = 255
    float leftAs, rightAs;    // what they count as
};

const ColourRampCase colourRampCases[] = {
    {"below zero", -255.0f, 255.0f, 0.0f, 255.0f},
    {"NaN", std::nanf(""), 255.0f, 0.0f, 255.0f},
    {"above 255", 510.0f, 0.0f, 255.0f, 0.0f},
    {"infinite", -INFINITY, INFINITY, 0.0f, 255.0f},
};

void PrintTo(const ColourRampCase& c, std::ostream* os) { *os << c.name; }

class ColourRamp : public RasterTest, public ::testing::WithParamInterface<ColourRampCase> {};

TEST_P(ColourRamp, ClampsTheVerticesFirst) {
    const ColourRampCase& c = GetParam();
    const Vertex a = vtx(0, 0, 1, c.left, 7, 200), b = vtx(255, 0, 1, c.right, 7, 200);
    const Vertex d = vtx(0, 10, 1, c.left, 7, 200), e = vtx(255, 10, 1, c.right, 7, 200);
    quad(a, b, d, e);
    for (int x : {0, 60, 128, 200, 254}) {
        const uint32_t p = pixel(x, 5);
        EXPECT_NEAR(int((p >> 16) & 0xFF), c.leftAs + (c.rightAs - c.leftAs) * (x + 0.5f) / 255.0f, 0.51) << x;
        EXPECT_EQ((p >> 8) & 0xFF, 7u) << x;
        EXPECT_EQ(p & 0xFF, 200u) << x;
    }
}

INSTANTIATE_TEST_SUITE_P(Raster, ColourRamp, ::testing::ValuesIn(colourRampCases),
                         [](const ::testing::TestParamInfo<ColourRampCase>& info) {
                             std::string name = info.param.name;
                             for (char& ch : name) {
                                 if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
                             }
                             return name;
                         });

TEST_F(RasterTest, DepthTestKeepsTheNearestAndHonoursTheMask) {
    // w = 1/q: q = 1/10 is at distance 10.
    rect(0, 0, 64, 64, 1 / 10.0f, 255, 0, 0);
    rect(0, 0, 64, 64, 1 / 20.0f, 0, 255, 0);  // farther: hidden
    EXPECT_EQ(pixel(5, 5), 0xFFFF0000u);
    rect(0, 0, 64, 64, 1 / 5.0f, 0, 0, 255);  // nearer: shown, depth 5
    EXPECT_EQ(pixel(5, 5), 0xFF0000FFu);
    rect(0, 0, 64, 64, 1 / 5.0f, 255, 0, 0);  // equal: GR_CMP_LESS refuses
    EXPECT_EQ(pixel(5, 5), 0xFF0000FFu);
    grDepthMask(FXFALSE);
    rect(0, 0, 64, 64, 1 / 2.0f, 0, 255, 0);  // drawn, depth stays 5
    EXPECT_EQ(pixel(5, 5), 0xFF00FF00u);
    grDepthMask(FXTRUE);
    rect(0, 0, 64, 64, 1 / 4.0f, 255, 255, 255);  // 4 < 5: drawn
    EXPECT_EQ(pixel(5, 5), 0xFFFFFFFFu);
    // The cleared buffer is farther than anything finite.
    rect(100, 100, 110, 110, 1e-30f, 255, 0, 0);
    EXPECT_EQ(pixel(105, 105), 0xFFFF0000u);
}

// The pixels of small triangles are shaded several triangles at a time.
// Each triangle must still find the buffers as every earlier one left them,
// and be drawn with the state and texture it was drawn with, whatever comes
// between: the same frame as when a read-back after every draw makes each
// go on its own.
TEST_F(RasterTest, SmallTrianglesShadedTogetherKeepTheirOrderAndState) {
    static uint8_t dim[128 * 128], bright[128 * 128];
    std::fill(std::begin(dim), std::end(dim), uint8_t(0x20));
    std::fill(std::begin(bright), std::end(bright), uint8_t(0x60));
    auto scene = [&](bool alone) {
        // Three by two pixels, fewer than are shaded together.
        auto draw = [&](float x, float q, float r, float g, float b) {
            rect(x, 11, x + 3, 13, q, r, g, b);
            if (alone) pixel(0, 0);
        };
        // Drawn straight into the buffers, which shades what is pending.
        auto wide = [&](float x) { rect(x, 40, x + 16, 42, 1.0f, 255, 255, 0); };
        clear();
        // Over the same pixels: a farther one stays hidden, a nearer one shows.
        wide(10);
        draw(10, 1 / 10.0f, 255, 0, 0);
        draw(10, 1 / 20.0f, 0, 255, 0);
        rect(11, 11, 12, 13, 1 / 5.0f, 0, 0, 255);
        // A clear inside a clip window takes what came before it.
        wide(30);
        draw(30, 1 / 10.0f, 255, 0, 0);
        grClipWindow(30, 10, 31, 14);
        clear();
        grClipWindow(0, 0, 800, 600);
        // Drawn with the depth mask off: no depth left for a farther one to
        // fail against once the mask is on again.
        wide(50);
        draw(50, 1 / 10.0f, 255, 0, 0);
        grDepthMask(FXFALSE);
        draw(60, 1 / 10.0f, 0, 255, 0);
        grDepthMask(FXTRUE);
        draw(50, 1 / 20.0f, 0, 0, 255);
        draw(60, 1 / 20.0f, 0, 0, 255);
        // Texels refilled at the same address after a triangle sampled them.
        texturing(false);
        texture(GR_LOD_LOG2_128, GR_ASPECT_LOG2_1x1, GR_TEXFMT_ALPHA_8, dim);
        wide(70);
        draw(70, 1.0f, 255, 255, 255);
        texture(GR_LOD_LOG2_128, GR_ASPECT_LOG2_1x1, GR_TEXFMT_ALPHA_8, bright);
        draw(80, 1.0f, 255, 255, 255);
        grColorCombine(1, 0, 0, 2, 0);
        return frame();
    };
    for (int threads : {1, 3}) {
        TearDown();
        glideSetThreadCount(threads);
        SetUp();
        const std::vector<uint32_t> alone = scene(true), together = scene(false);
        auto at = [&](int x) { return together[12 * 640 + size_t(x)] & 0xFFFFFFu; };
        EXPECT_EQ(at(10), 0xFF0000u) << threads;
        EXPECT_EQ(at(11), 0x0000FFu) << threads;
        EXPECT_EQ(at(30), 0u) << threads;
        EXPECT_EQ(at(31), 0xFF0000u) << threads;
        EXPECT_EQ(at(51), 0xFF0000u) << threads;
        EXPECT_EQ(at(61), 0x0000FFu) << threads;
        EXPECT_EQ(at(71), 0x202020u) << threads;
        EXPECT_EQ(at(81), 0x606060u) << threads;
        EXPECT_TRUE(together == alone) << threads;
    }
    glideSetThreadCount(0);
}

// A mesh's small cells, drawn eight triangles at a time where they suit,
// against the same triangles drawn one by one. The meshes cover what the
// batches must get right: cells up to and past six pixels across and eight
// rows down, runs of four and more, Gouraud colour and white, a textured
// perspective, and a second mesh drawn cell for cell among the first, over
// the same pixels, nearer in some places, farther or at the same depth in
// others; and tall cells over each other. Drawn again over themselves in
// other colours, the meshes must fail the depth test everywhere: each
// pixel's depth is the same to the last bit whichever way it was drawn.
TEST_F(RasterTest, MeshCellsDrawnTogetherGiveThePixelsTheyGiveOneByOne) {
    static uint8_t pattern[128 * 128];
    for (int i = 0; i < 128 * 128; ++i) pattern[i] = uint8_t((i * 37 + (i >> 7) * 11) & 0xFF);
    uint32_t seed = 777;
    auto next = [&seed](int range) {
        seed = seed * 1103515245u + 12345u;
        return int((seed >> 8) % uint32_t(range));
    };
    struct Mesh {
        float x0, y0, cell;  // cell sizes in pixels
        bool white;
    };
    const Mesh meshes[] = {{20.25f, 30.5f, 2.3f, false}, {180.0f, 40.0f, 3.6f, false}, {330.5f, 60.0f, 5.7f, true},
                           {40.0f, 250.0f, 9.3f, false}, {400.0f, 250.0f, 6.6f, false}};
    constexpr int n = 12;
    struct Point {
        Vertex v[2];  // the first mesh's and the second's
    };
    std::vector<Point> grid;
    auto build = [&](const Mesh& m, bool recolour) {
        grid.assign(size_t((n + 1) * (n + 1)), Point{});
        for (int j = 0; j <= n; ++j) {
            for (int i = 0; i <= n; ++i) {
                Point& p = grid[size_t(j * (n + 1) + i)];
                const float x = m.x0 + m.cell * float(i) + float(next(5)) / 16.0f;
                const float y = m.y0 + m.cell * float(j) * 0.6f + float(next(5)) / 16.0f;
                const float q = 1.0f / (1.0f + 0.05f * float(j));
                const float red = m.white ? 255.0f : float(100 + next(156)), green = float(next(256));
                p.v[0] = vtx(x, y, q, red, m.white ? 255.0f : green, recolour ? 0.0f : 255.0f, float(i) * 9.5f,
                             float(j) * 7.25f);
                // Half a cell across: over the pixels of the first one's cells,
                // each nearer, farther or level with them.
                const int depth = next(3);
                const float q2 = depth == 0 ? q * 1.5f : depth == 1 ? q * 0.5f : q;
                p.v[1] = vtx(x + m.cell / 2, y, q2, recolour ? 90.0f : 40.0f, 200, float(next(256)), float(i) * 3.0f,
                             float(j) * 5.5f);
            }
        }
    };
    auto draw = [&](bool alone, bool recolour) {
        seed = 777;
        for (int textured = 0; textured < 2; ++textured) {
            if (textured) {
                texturing(true);
                texture(GR_LOD_LOG2_128, GR_ASPECT_LOG2_1x1, GR_TEXFMT_ALPHA_8, pattern);
            }
            for (const Mesh& m : meshes) {
                Mesh at = m;
                at.y0 += textured ? 110.0f : 0.0f;
                build(at, recolour);
                for (int j = 0; j < n; ++j) {
                    for (int second = 0; second < 2; ++second) {
                        for (int i = 0; i < n; ++i) {
                            const Vertex& a = grid[size_t(j * (n + 1) + i)].v[second];
                            const Vertex& b = grid[size_t(j * (n + 1) + i + 1)].v[second];
                            const Vertex& c = grid[size_t((j + 1) * (n + 1) + i)].v[second];
                            const Vertex& d = grid[size_t((j + 1) * (n + 1) + i + 1)].v[second];
                            grDrawTriangle(&a, &b, &c);
                            if (alone) pixel(0, 0);
                            grDrawTriangle(&b, &d, &c);
                            if (alone) pixel(0, 0);
                        }
                    }
                }
            }
        }
        grColorCombine(1, 0, 0, 2, 0);
        // Tall cells over each other at the same depth, rows three to seven
        // apart, with six others elsewhere between them or after them
        // (eight triangles, set up together): the first drawn must stay in
        // front.
        const float apart[][2] = {{1, 4}, {-2, 5}, {0, -4}, {2, -6}, {-1, 7}, {3, 3}, {-3, -5}, {1, 6}};
        for (int k = 0; k < 8; ++k) {
            pixel(0, 0);
            const float x = 480.0f + 14.0f * float(k), y = 400.5f;
            auto triangle = [&](float dx, float dy, float r, float g) {
                const Vertex a = vtx(x + dx, y + dy, 1, r, g, recolour ? 60 : 0);
                const Vertex b = vtx(x + dx + 5.0f, y + dy + 0.25f, 1, r, g, 0);
                const Vertex c = vtx(x + dx + 2.5f, y + dy + 7, 1, r, g, 0);
                grDrawTriangle(&a, &b, &c);
                if (alone) pixel(0, 0);
            };
            triangle(0, 0, 255, 0);
            if (k % 2 == 0) triangle(apart[k][0], apart[k][1], 0, 255);
            for (int f = 0; f < 6; ++f) triangle(0, 20.0f + 9.0f * float(f), 255, 255);
            if (k % 2 == 1) triangle(apart[k][0], apart[k][1], 0, 255);
        }
        // Eight cells, nine pixels in all, the last left pending; then eight
        // whose first covers that one at the same depth: it must stay.
        pixel(0, 0);
        for (int group = 0; group < 2; ++group) {
            for (int k = 0; k < 8; ++k) {
                const bool first = k == 0;
                const float x = group == 1 && first ? 41.0f : 40.0f + 6.0f * float(k);
                const float y = group == 1 && !first ? 450.0f : 440.0f;
                const float w = group == 0 && first ? 2.5f : 1.5f;
                const float r = group == 0 ? 255.0f : 0.0f, g = recolour ? 80.0f : 0.0f, b = group == 0 ? 0.0f : 255.0f;
                const Vertex a = vtx(x, y, 1, r, g, b), c = vtx(x + w, y, 1, r, g, b), d = vtx(x, y + 1.5f, 1, r, g, b);
                grDrawTriangle(&a, &c, &d);
                if (alone) pixel(0, 0);
            }
        }
    };
    for (int threads : {1, 3}) {
        TearDown();
        glideSetThreadCount(threads);
        SetUp();
        clear();
        draw(true, false);
        const std::vector<uint32_t> alone = frame();
        draw(false, true);
        const std::vector<uint32_t> over = frame();
        clear();
        draw(false, false);
        const std::vector<uint32_t> together = frame();
        size_t drawn = 0, differ = 0, showed = 0;
        for (size_t k = 0; k < alone.size(); ++k) {
            drawn += alone[k] != 0;
            differ += alone[k] != together[k];
            showed += alone[k] != over[k];
        }
        EXPECT_GT(drawn, 30000u) << threads;
        EXPECT_EQ(differ, 0u) << threads;
        EXPECT_EQ(showed, 0u) << threads;
    }
    glideSetThreadCount(0);
}

TEST_F(RasterTest, DepthAlongASlopeIsOneOverInterpolatedQ) {
    // A quad whose q runs from 1/10 (left) to 1/30 (right) in screen space;
    // a flat one at w = 15 in front of it hides exactly the part where
    // 1/q > 15, i.e. q < 1/15.
    const float q0 = 1 / 10.0f, q1 = 1 / 30.0f;
    quad(vtx(0, 0, q0, 255, 0, 0), vtx(200, 0, q1, 255, 0, 0), vtx(0, 10, q0, 255, 0, 0),
         vtx(200, 10, q1, 255, 0, 0));
    rect(0, 0, 200, 10, 1 / 15.0f, 0, 255, 0);
    for (int x = 0; x < 200; ++x) {
        const float q = q0 + (q1 - q0) * (x + 0.5f) / 200.0f;
        const float w = 1.0f / q;
        if (std::fabs(w - 15.0f) < 0.05f) continue;
        EXPECT_EQ(pixel(x, 5), w > 15.0f ? 0xFF00FF00u : 0xFFFF0000u) << x;
    }
}

TEST_F(RasterTest, AdditiveBlendSaturatesAndTakesTheNewAlpha) {
    clear(0xC8640A00, 0x40);  // r 200, g 100, b 10 (colour format RGBA: 0xRRGGBBAA)
    EXPECT_EQ(pixel(1, 1), 0x40C8640Au) << "clear colour";
    // Colour from the vertices, alpha from an A8 texture of 0x30.
    static uint8_t alpha8[128 * 128];
    std::fill(std::begin(alpha8), std::end(alpha8), uint8_t(0x30));
    texture(GR_LOD_LOG2_128, GR_ASPECT_LOG2_1x1, GR_TEXFMT_ALPHA_8, alpha8);
    grTexFilterMode(GR_TMU0, GR_TEXTUREFILTER_POINT_SAMPLED, GR_TEXTUREFILTER_POINT_SAMPLED);
    additive();
    rect(0, 0, 8, 8, 1.0f, 100, 100, 100);
    EXPECT_EQ(pixel(1, 1), 0x30FFC86Eu);  // 255 (saturated), 200, 110; alpha new
}
}  // namespace

namespace {

struct DepthCase {
    GrCmpFnc_t function;
    float w;  // of the second draw, over w = 10
    bool written;
};

TEST_F(RasterTest, DepthFunctionsCompareWithTheBuffer) {
    const DepthCase cases[] = {
        {GR_CMP_LESS, 5, true},      {GR_CMP_LESS, 10, false},    {GR_CMP_LEQUAL, 10, true},
        {GR_CMP_LEQUAL, 20, false},  {GR_CMP_GREATER, 20, true},  {GR_CMP_GREATER, 10, false},
        {GR_CMP_GEQUAL, 10, true},   {GR_CMP_GEQUAL, 5, false},   {GR_CMP_EQUAL, 10, true},
        {GR_CMP_EQUAL, 5, false},    {GR_CMP_NOTEQUAL, 5, true},  {GR_CMP_NOTEQUAL, 10, false},
        {GR_CMP_NEVER, 5, false},    {GR_CMP_ALWAYS, 20, true},
    };
    for (const DepthCase& c : cases) {
        grDepthBufferFunction(GR_CMP_ALWAYS);
        rect(0, 0, 8, 8, 1 / 10.0f, 255, 0, 0);
        grDepthBufferFunction(c.function);
        rect(0, 0, 8, 8, 1 / c.w, 0, 255, 0);
        EXPECT_EQ(pixel(4, 4) == 0xFF00FF00u, c.written) << c.function << " " << c.w;
    }
}

}  // namespace
