// The worker threads: any thread count draws the same pixels as one, with
// state, texture and palette changes, clears and read-backs in the middle of
// a frame; the thread count follows its overrides; the pool runs every
// job on every worker.
#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <ostream>
#include <string>
#include <vector>

#include "glide/internal.h"
#include "tests/glide/support.h"

namespace {

struct Workload {
    GrScreenResolution_t resolution;
    int width, height;
    const char* name;
};

void PrintTo(const Workload& w, std::ostream* os) { *os << w.name; }

const Workload kSizes[] = {
    {GR_RESOLUTION_640x480, 640, 480, "640x480"},
    {GR_RESOLUTION_800x600, 800, 600, "800x600"},
};

// What the saver's layers do to the device, and more: every loop, texture
// uploads and palette changes between triangles, clears inside a clip
// window, points, and reads that flush half way. Returns the front and back
// buffers after two frames, and what the middle read saw.
std::vector<uint32_t> drawFrames(const Workload& size, int threads) {
    glideSetThreadCount(threads);
    grGlideInit();
    EXPECT_NE(glideOpenOffscreen(size.resolution), 0u);
    EXPECT_EQ(glideThreadCount(), threads);
    grVertexLayout(GR_PARAM_XY, 0, GR_PARAM_ENABLE);
    grVertexLayout(GR_PARAM_RGB, 16, GR_PARAM_ENABLE);
    grVertexLayout(GR_PARAM_A, 28, GR_PARAM_ENABLE);
    grVertexLayout(GR_PARAM_Q, 12, GR_PARAM_ENABLE);
    grVertexLayout(GR_PARAM_ST0, 36, GR_PARAM_ENABLE);
    grDepthBufferMode(GR_DEPTHBUFFER_WBUFFER);
    grDepthMask(FXTRUE);
    static uint8_t texels[128 * 128];
    uint32_t palette[256];
    GrTexInfo info = {GR_LOD_LOG2_128, GR_LOD_LOG2_128, GR_ASPECT_LOG2_1x1, GR_TEXFMT_P_8, texels};
    const int w = size.width, h = size.height;
    std::vector<uint32_t> out;
    auto read = [&](GrBuffer_t buffer) {
        std::vector<uint32_t> pixels(size_t(w) * size_t(h));
        EXPECT_TRUE(grLfbReadRegion(buffer, 0, 0, FxU32(w), FxU32(h), FxU32(w) * 4, pixels.data()));
        out.insert(out.end(), pixels.begin(), pixels.end());
    };
    unsigned seed = 12345;
    auto next = [&](int range) {
        seed = seed * 1103515245u + 12345u;
        return int((seed >> 8) % unsigned(range));
    };
    for (int frame = 0; frame < 2; ++frame) {
        grClipWindow(0, 0, FxU32(w), FxU32(h));
        grBufferClear(0x00203040, 0, 0xFFFF);
        for (int batch = 0; batch < 24; ++batch) {
            const int kind = batch % 6;
            // A new texture or palette most batches: queued work samples the old one.
            for (int i = 0; i < 128 * 128; ++i) texels[i] = uint8_t((i * (batch + 3)) ^ (i >> 7));
            for (int i = 0; i < 256; ++i) palette[i] = uint32_t(i * 0x010203 * (batch + 1)) & 0xFFFFFF;
            grTexDownloadTable(GR_TEXTABLE_PALETTE, palette);
            info.format = kind == 4 ? GR_TEXFMT_ALPHA_8 : GR_TEXFMT_P_8;
            // Three places in texture memory: a texture replaced in place, and
            // cache entries refilled both while queued work samples them and not.
            const FxU32 address = FxU32(batch % 3) * 0x10000u;
            grTexDownloadMipMap(GR_TMU0, address, GR_MIPMAPLEVELMASK_BOTH, &info);
            grTexSource(GR_TMU0, address, GR_MIPMAPLEVELMASK_BOTH, &info);
            const bool textured = kind != 0;
            grColorCombine(textured ? 3 : 1, 1, 0, textured ? 1 : 2, 0);
            grAlphaCombine(3, 8, 1, kind >= 3 ? 1 : 2, 0);
            const int filter = kind % 2 ? GR_TEXTUREFILTER_BILINEAR : GR_TEXTUREFILTER_POINT_SAMPLED;
            grTexFilterMode(GR_TMU0, filter, filter);
            grAlphaBlendFunction(GR_BLEND_ONE, kind >= 4 ? GR_BLEND_ONE : GR_BLEND_ZERO, GR_BLEND_ONE, GR_BLEND_ZERO);
            grAlphaTestFunction(kind == 4 ? GR_CMP_GREATER : GR_CMP_ALWAYS);
            grAlphaTestReferenceValue(40);
            grDepthBufferFunction(kind == 5 ? GR_CMP_GEQUAL : kind == 3 ? GR_CMP_ALWAYS : GR_CMP_LESS);
            grColorMask(FXTRUE, kind == 2 ? FXFALSE : FXTRUE);
            for (int i = 0; i < 60; ++i) {
                // Small cells, long slivers and a few big triangles, some past the edges.
                const float span = i % 10 == 0 ? float(w) : i % 3 == 0 ? 60.0f : 9.0f;
                const float x = float(next(w + 80) - 40), y = float(next(h + 80) - 40);
                Vertex v[3];
                for (int k = 0; k < 3; ++k) {
                    const float q = 0.2f + float(next(100)) / 60.0f;
                    v[k] = vtx(x + float(next(int(span) + 1)) - span / 2, y + float(next(int(span) + 1)) - span / 2,
                               q, float(next(256)), float(next(256)), float(next(256)), float(next(512)),
                               float(next(512)));
                    v[k].x = float(int(v[k].x * 16.0f)) / 16.0f;
                    v[k].y = float(int(v[k].y * 16.0f)) / 16.0f;
                }
                grDrawTriangle(&v[0], &v[1], &v[2]);
                if (i % 7 == 0) grDrawPoint(&v[0]);
                // Culling and clipping changed between triangles drawn
                // at once and those drawn later.
                const GrCullMode_t culls[3] = {GR_CULL_DISABLE, GR_CULL_NEGATIVE, GR_CULL_POSITIVE};
                if (i == 20) grCullMode(culls[batch % 3]);
                if (i == 41) grClipWindow(FxU32(w / 3), FxU32(h / 4), FxU32(w - w / 4), FxU32(h - h / 3));
                if (i == 50) grClipWindow(0, 0, FxU32(w), FxU32(h));
                // A read half way through a batch: the triangles after it
                // sample the same texture with no state change.
                if (batch == 15 && frame == 0 && i == 30) read(GR_BUFFER_BACKBUFFER);
            }
            if (batch == 9) {
                // A clear of part of the frame between triangles.
                grClipWindow(FxU32(w / 5), FxU32(h / 7), FxU32(w / 2), FxU32(h - h / 5));
                grBufferClear(0x00804020, 0x11, 0x100);
                grClipWindow(0, 0, FxU32(w), FxU32(h));
            }
        }
        grBufferSwap(0);
    }
    read(GR_BUFFER_FRONTBUFFER);
    read(GR_BUFFER_BACKBUFFER);
    grGlideShutdown();
    glideSetThreadCount(0);
    return out;
}

class ThreadsDrawAlike : public ::testing::TestWithParam<std::tuple<Workload, int>> {};

TEST_P(ThreadsDrawAlike, AsOneThreadDoes) {
    const Workload& size = std::get<0>(GetParam());
    const std::vector<uint32_t> one = drawFrames(size, 1);
    const std::vector<uint32_t> many = drawFrames(size, std::get<1>(GetParam()));
    ASSERT_EQ(one.size(), many.size());
    size_t differ = 0, first = one.size();
    for (size_t i = 0; i < one.size(); ++i) {
        if (one[i] != many[i]) {
            ++differ;
            if (first == one.size()) first = i;
        }
    }
    EXPECT_EQ(differ, 0u) << "first at pixel " << first;
    // The workload draws something in every band of the frame.
    const size_t pixels = size_t(size.width) * size_t(size.height);
    for (int y = 0; y < size.height; y += 32) {
        int drawn = 0;
        for (int x = 0; x < size.width; ++x) drawn += one[2 * pixels + size_t(y) * size_t(size.width) + size_t(x)] != 0x203040u;
        EXPECT_GT(drawn, 0) << "row " << y;
    }
}

INSTANTIATE_TEST_SUITE_P(Counts, ThreadsDrawAlike, ::testing::Combine(::testing::ValuesIn(kSizes), ::testing::Values(2, 3, 8)),
                         [](const ::testing::TestParamInfo<std::tuple<Workload, int>>& info) {
                             return std::string(std::get<0>(info.param).name) + "_" +
                                    std::to_string(std::get<1>(info.param)) + "threads";
                         });

// A 640 x 480 buffer's pixels, then the device closed.
std::vector<uint32_t> readAndClose(GrBuffer_t buffer) {
    std::vector<uint32_t> pixels(640 * 480);
    EXPECT_TRUE(grLfbReadRegion(buffer, 0, 0, 640, 480, 640 * 4, pixels.data()));
    grGlideShutdown();
    glideSetThreadCount(0);
    return pixels;
}

// The texture cache's eight entries refilled while queued triangles still
// sample them: a triangle queued after a flush, with no state change, keeps
// its texture until it is drawn. Each texture is one flat colour.
std::vector<uint32_t> drawCacheRefill(int threads) {
    glideSetThreadCount(threads);
    grGlideInit();
    EXPECT_NE(glideOpenOffscreen(GR_RESOLUTION_640x480), 0u);
    grVertexLayout(GR_PARAM_XY, 0, GR_PARAM_ENABLE);
    grVertexLayout(GR_PARAM_RGB, 16, GR_PARAM_ENABLE);
    grVertexLayout(GR_PARAM_Q, 12, GR_PARAM_ENABLE);
    grVertexLayout(GR_PARAM_ST0, 36, GR_PARAM_ENABLE);
    grColorCombine(3, 1, 0, 1, 0);
    uint32_t palette[256];
    for (int i = 0; i < 256; ++i) palette[i] = uint32_t(i) * 0x010101u ^ 0x00400000u;
    grTexDownloadTable(GR_TEXTABLE_PALETTE, palette);
    static uint8_t texels[9][128 * 128];
    auto use = [&](int k) {
        std::fill(std::begin(texels[k]), std::end(texels[k]), uint8_t(20 + 25 * k));
        GrTexInfo info = {GR_LOD_LOG2_128, GR_LOD_LOG2_128, GR_ASPECT_LOG2_1x1, GR_TEXFMT_P_8, texels[k]};
        grTexDownloadMipMap(GR_TMU0, FxU32(k) * 0x10000u, GR_MIPMAPLEVELMASK_BOTH, &info);
        grTexSource(GR_TMU0, FxU32(k) * 0x10000u, GR_MIPMAPLEVELMASK_BOTH, &info);
    };
    auto rect = [](float x0, float y0, float x1, float y1) {
        const Vertex a = vtx(x0, y0), b = vtx(x1, y0), c = vtx(x0, y1), d = vtx(x1, y1);
        grDrawTriangle(&a, &b, &c);
        grDrawTriangle(&b, &c, &d);
    };
    grBufferClear(0, 0, 0xFFFF);
    for (int k = 0; k < 8; ++k) {  // every entry filled
        use(k);
        rect(float(k * 70), 0, float(k * 70 + 60), 40);
    }
    uint32_t corner;
    EXPECT_TRUE(grLfbReadRegion(GR_BUFFER_BACKBUFFER, 0, 0, 1, 1, 4, &corner));  // a flush
    rect(0, 100, 640, 480);  // still texture 7: queued without a state change
    for (int k = 0; k < 7; ++k) {  // textures 0 to 6 again: 7's entry is the oldest
        GrTexInfo info = {GR_LOD_LOG2_128, GR_LOD_LOG2_128, GR_ASPECT_LOG2_1x1, GR_TEXFMT_P_8, texels[k]};
        grTexSource(GR_TMU0, FxU32(k) * 0x10000u, GR_MIPMAPLEVELMASK_BOTH, &info);
        rect(float(k * 70), 50, float(k * 70 + 60), 90);
    }
    use(8);  // a ninth texture takes the oldest entry
    rect(560, 50, 620, 90);
    return readAndClose(GR_BUFFER_BACKBUFFER);
}

TEST(TextureCache, RefilledEntriesKeepWhatQueuedTrianglesSample) {
    const std::vector<uint32_t> one = drawCacheRefill(1);
    EXPECT_EQ(one[300 * 640 + 320], 0xFF000000u | ((uint32_t(20 + 25 * 7) * 0x010101u) ^ 0x00400000u));
    for (int threads : {2, 4}) EXPECT_TRUE(drawCacheRefill(threads) == one) << threads << " threads";
}

// A frame that fills the queue's fixed arrays: more triangles, states and
// clears than it holds, so it is drawn in parts before the swap.
std::vector<uint32_t> drawLongFrame(int threads) {
    glideSetThreadCount(threads);
    grGlideInit();
    EXPECT_NE(glideOpenOffscreen(GR_RESOLUTION_640x480), 0u);
    grVertexLayout(GR_PARAM_XY, 0, GR_PARAM_ENABLE);
    grVertexLayout(GR_PARAM_RGB, 16, GR_PARAM_ENABLE);
    grAlphaBlendFunction(GR_BLEND_ONE, GR_BLEND_ONE, GR_BLEND_ONE, GR_BLEND_ZERO);
    grBufferClear(0, 0, 0xFFFF);
    for (int i = 0; i < 100000; ++i) {
        // A state change every 16 triangles: 6250 states.
        if (i % 16 == 0) grAlphaBlendFunction(GR_BLEND_ONE, i % 32 ? GR_BLEND_ONE : GR_BLEND_ZERO, GR_BLEND_ONE, GR_BLEND_ZERO);
        const float x = float((i * 37) % 630), y = float((i * 11) % 470);
        const Vertex a = vtx(x, y, 1, float(i % 7), float(i % 5), 3), b = vtx(x + 9, y + 1, 1, 1, 2, 3),
                     c = vtx(x + 2, y + 9, 1, 2, 1, 1);
        grDrawTriangle(&a, &b, &c);
        if (i % 300 == 0) {  // 334 clears
            grClipWindow(FxU32(x), FxU32(y), FxU32(x) + 8, FxU32(y) + 8);
            grBufferClear(uint32_t(i) * 0x9E3779B9u, 0, 0xFFFF);
            grClipWindow(0, 0, 640, 480);
        }
    }
    grBufferSwap(0);
    return readAndClose(GR_BUFFER_FRONTBUFFER);
}

TEST(Queue, AFrameLargerThanTheQueueDrawsAlike) {
    const std::vector<uint32_t> one = drawLongFrame(1);
    EXPECT_GT(std::count_if(one.begin(), one.end(), [](uint32_t p) { return (p & 0xFFFFFF) != 0; }), 200000);
    EXPECT_TRUE(drawLongFrame(3) == one);
}

// A triangle as setup.cpp queues it: vertices in 1/16 pixel, positive
// area, the box of the pixel centres inside, clipped to a 2880 x 2160 frame.
GlideTriangleInput queuedTriangle(uint32_t& seed, int spread) {
    auto next = [&](int range) {
        seed = seed * 1103515245u + 12345u;
        return int((seed >> 8) % uint32_t(range));
    };
    GlideTriangleInput in = {};
    for (;;) {
        const int x = next(2880 * 16), y = next(2160 * 16);
        for (int v = 0; v < 3; ++v) {
            in.x[v] = x + next(spread) - spread / 2;
            in.y[v] = y + next(spread) - spread / 2;
        }
        const int64_t area = int64_t(in.x[1] - in.x[0]) * (in.y[2] - in.y[0]) -
                             int64_t(in.x[2] - in.x[0]) * (in.y[1] - in.y[0]);
        if (area == 0) continue;
        if (area < 0) {
            std::swap(in.x[1], in.x[2]);
            std::swap(in.y[1], in.y[2]);
        }
        const int minX = *std::min_element(in.x, in.x + 3), maxX = *std::max_element(in.x, in.x + 3);
        const int minY = *std::min_element(in.y, in.y + 3), maxY = *std::max_element(in.y, in.y + 3);
        in.x0 = std::max(-((8 - minX) >> 4), 0);
        in.x1 = std::min((maxX - 8) >> 4, 2879);
        in.y0 = std::max(-((8 - minY) >> 4), 0);
        in.y1 = std::min((maxY - 8) >> 4, 2159);
        if (in.x0 > in.x1 || in.y0 > in.y1) continue;
        in.compact = maxX - minX <= 32 * 16 && maxY - minY <= 32 * 16;
        break;
    }
    for (int k = 0; k < 3 * kInputAttrs; ++k) {
        const int a = k % kInputAttrs;
        // q in (0, 1], s q and t q of a large texture, colours past both ends
        // now and then; some planes flat.
        const float v = a == 0 ? float(next(4096) + 1) / 4096.0f
                        : a < 3 ? float(next(1 << 20)) / 7.0f - 40000.0f
                                : float(next(300) - 20);
        in.attr[k] = k >= kInputAttrs && a == 4 ? in.attr[a] : v;
    }
    return in;
}

TEST(Setup, TrianglesSetUpTogetherGetTheValuesOfEachAlone) {
    __builtin_cpu_init();
    const bool avx512 = __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512vl") &&
                        __builtin_cpu_supports("avx512bw") && __builtin_cpu_supports("avx512dq");
    const struct {
        const char* name;
        bool present;
        const GlideWideLoops& loops;
    } builds[] = {{"AVX2", __builtin_cpu_supports("avx2") != 0, glideLoopsAvx2},
                  {"AVX-512", avx512, glideLoopsAvx512}};
    if (!builds[0].present) GTEST_SKIP() << "the processor has no AVX2";
    uint32_t seed = 7;
    std::vector<GlideTriangleInput> inputs;
    for (int i = 0; i < 400; ++i) inputs.push_back(queuedTriangle(seed, i % 5 == 0 ? 2000 : 520));
    GlideTriangleInput point = queuedTriangle(seed, 100);
    point.point = true;
    inputs[13] = point;
    int compact = 0;
    for (const GlideTriangleInput& in : inputs) compact += in.compact && !in.point;
    EXPECT_GT(compact, 200);
    EXPECT_LT(compact, 380);
    // Batches of every size, with a mix of compact and other triangles.
    for (const auto& build : builds) {
        if (!build.present) continue;
        SCOPED_TRACE(build.name);
        for (size_t first = 0, n = 1; first + n <= inputs.size(); first += n, n = n % 8 + 1) {
            const GlideTriangleInput* in[8];
            for (size_t k = 0; k < n; ++k) in[k] = &inputs[first + k];
            GlideTriangle together[8], alone;
            build.loops.setupInputs(in, int(n), together);
            for (size_t k = 0; k < n; ++k) {
                SCOPED_TRACE("triangle " + std::to_string(first + k));
                glideSetupInput(*in[k], &alone);
                const GlideTriangle& t = together[k];
                EXPECT_EQ(t.x0, alone.x0);
                EXPECT_EQ(t.x1, alone.x1);
                EXPECT_EQ(t.y0, alone.y0);
                EXPECT_EQ(t.y1, alone.y1);
                EXPECT_EQ(t.compact, alone.compact);
                for (int e = 0; e < 3; ++e) {
                    EXPECT_EQ(t.edge[e], alone.edge[e]);
                    EXPECT_EQ(t.edgeStepX[e], alone.edgeStepX[e]);
                    EXPECT_EQ(t.edgeStepY[e], alone.edgeStepY[e]);
                }
                // Bit for bit, signed zeros too.
                EXPECT_EQ(std::memcmp(t.attr, alone.attr, sizeof t.attr), 0);
                EXPECT_EQ(std::memcmp(t.attrDx, alone.attrDx, sizeof t.attrDx), 0);
                EXPECT_EQ(std::memcmp(t.attrDy, alone.attrDy, sizeof t.attrDy), 0);
            }
        }
    }
}

// The saver's layout, whose triangles drawn as they come are set up eight
// at a time, draws what the same vertices draw in another layout, set up
// one at a time: culling and clipping, vertices far off, not finite or
// collinear, colours and q out of range, tiny cells and large triangles.
struct LayoutCase {
    int threads;
    int windowW, windowH;  // 0: the mode's size
    const char* name;
};
void PrintTo(const LayoutCase& c, std::ostream* os) { *os << c.name; }

std::vector<uint32_t> drawInLayout(const LayoutCase& c, bool saverLayout) {
    struct Other {
        float x, y, unused0, q, r, g, b, a, unused1, unused2, s, t;
    };
    glideSetThreadCount(c.threads);
    glideSetOffscreenWindowSize(c.windowW, c.windowH);
    grGlideInit();
    EXPECT_NE(glideOpenOffscreen(GR_RESOLUTION_640x480), 0u);
    EXPECT_EQ(glideThreadCount(), c.threads);
    int w = 0, h = 0;
    glideRenderSize(&w, &h);
    grVertexLayout(GR_PARAM_XY, 0, GR_PARAM_ENABLE);
    grVertexLayout(GR_PARAM_RGB, 16, GR_PARAM_ENABLE);
    grVertexLayout(GR_PARAM_Q, 12, GR_PARAM_ENABLE);
    grVertexLayout(GR_PARAM_ST0, saverLayout ? 36 : 40, GR_PARAM_ENABLE);
    grDepthBufferMode(GR_DEPTHBUFFER_WBUFFER);
    grDepthMask(FXTRUE);
    static uint8_t texels[128 * 128];
    for (int i = 0; i < 128 * 128; ++i) texels[i] = uint8_t(i * 7 ^ i >> 7);
    uint32_t palette[256];
    for (int i = 0; i < 256; ++i) palette[i] = uint32_t(i) * 0x030507u & 0xFFFFFFu;
    grTexDownloadTable(GR_TEXTABLE_PALETTE, palette);
    GrTexInfo info = {GR_LOD_LOG2_128, GR_LOD_LOG2_128, GR_ASPECT_LOG2_1x1, GR_TEXFMT_P_8, texels};
    grTexDownloadMipMap(GR_TMU0, 0, GR_MIPMAPLEVELMASK_BOTH, &info);
    grTexSource(GR_TMU0, 0, GR_MIPMAPLEVELMASK_BOTH, &info);
    grClipWindow(0, 0, 640, 480);
    grBufferClear(0, 0, 0xFFFF);
    const float inf = std::numeric_limits<float>::infinity(), nan = std::numeric_limits<float>::quiet_NaN();
    uint32_t seed = 99;
    auto next = [&](int range) {
        seed = seed * 1103515245u + 12345u;
        return int((seed >> 8) % uint32_t(range));
    };
    const GrCullMode_t culls[3] = {GR_CULL_DISABLE, GR_CULL_NEGATIVE, GR_CULL_POSITIVE};
    for (int pass = 0; pass < 6; ++pass) {
        grCullMode(culls[pass % 3]);
        if (pass == 3) grClipWindow(50, 40, 500, 410);
        const int filter = pass % 2 ? GR_TEXTUREFILTER_BILINEAR : GR_TEXTUREFILTER_POINT_SAMPLED;
        grTexFilterMode(GR_TMU0, filter, filter);
        grColorCombine(pass == 2 ? 1 : 3, 1, 0, pass == 2 ? 2 : 1, 0);
        for (int i = 0; i < 500; ++i) {
            const float span = i % 50 == 0 ? 900.0f : i % 9 == 0 ? 120.0f : i % 4 == 0 ? 33.0f : 8.0f;
            const float x = float(next(720) - 40), y = float(next(560) - 40);
            Vertex v[3];
            Other o[3];
            for (int k = 0; k < 3; ++k) {
                const float q = 0.1f + float(next(1000)) / 500.0f;
                v[k] = vtx(x + float(next(int(span * 16) + 1)) / 16.0f - span / 2,
                           y + float(next(int(span * 16) + 1)) / 16.0f - span / 2, q, float(next(300) - 20),
                           float(next(256)), float(next(256)), float(next(1024)), float(next(1024)));
            }
            switch (i % 23) {
                case 3: v[1].r = nan; break;
                case 5: v[2].q = inf; break;
                case 7: v[0].s = nan; break;
                case 11: v[1].x = nan; break;
                case 13: v[2].y = 3e7f; break;
                case 17: v[2] = v[1]; break;  // no area
                case 19:  // collinear
                    v[2].x = 2 * v[1].x - v[0].x;
                    v[2].y = 2 * v[1].y - v[0].y;
                    break;
                default: break;
            }
            for (int k = 0; k < 3; ++k)
                o[k] = Other{v[k].x, v[k].y, 0, v[k].q, v[k].r, v[k].g, v[k].b, v[k].a, 0, 0, v[k].s, v[k].t};
            if (saverLayout)
                grDrawTriangle(&v[0], &v[1], &v[2]);
            else
                grDrawTriangle(&o[0], &o[1], &o[2]);
        }
    }
    std::vector<uint32_t> pixels(size_t(w) * size_t(h));
    EXPECT_TRUE(grLfbReadRegion(GR_BUFFER_BACKBUFFER, 0, 0, FxU32(w), FxU32(h), FxU32(w) * 4, pixels.data()));
    grGlideShutdown();
    glideSetThreadCount(0);
    glideSetOffscreenWindowSize(0, 0);
    return pixels;
}

class Layouts : public ::testing::TestWithParam<LayoutCase> {};

TEST_P(Layouts, TheSaversLayoutDrawsWhatAnyLayoutDraws) {
    const std::vector<uint32_t> saver = drawInLayout(GetParam(), true);
    const auto drawn = std::count_if(saver.begin(), saver.end(), [](uint32_t p) { return p != 0; });
    EXPECT_GT(drawn, int64_t(saver.size() / 3));
    EXPECT_TRUE(saver == drawInLayout(GetParam(), false));
}

// Drawn as they come, queued for one thread (a frame past the cache) and
// for worker threads, at the mode's size and mapped to larger ones.
const LayoutCase kLayoutCases[] = {
    {1, 0, 0, "one_thread"},
    {1, 1280, 800, "one_thread_mapped"},
    {1, 3840, 2160, "one_thread_queued"},
    {2, 0, 0, "two_threads"},
    {3, 1920, 1080, "three_threads_mapped"},
};
INSTANTIATE_TEST_SUITE_P(Cases, Layouts, ::testing::ValuesIn(kLayoutCases),
                         [](const ::testing::TestParamInfo<LayoutCase>& i) { return std::string(i.param.name); });

struct CountCase {
    const char* name;
    const char* env;  // VELTRANE_THREADS, or null
    int requested;    // glideSetThreadCount
    int expected;     // 0: the automatic count
    bool reported;
};

class ThreadCount : public ::testing::TestWithParam<CountCase> {};

TEST_P(ThreadCount, FollowsItsOverrides) {
    const CountCase& c = GetParam();
    debugTexts.clear();
    grErrorSetCallback(nullptr);
    if (c.env) setenv("VELTRANE_THREADS", c.env, 1);
    else unsetenv("VELTRANE_THREADS");
    glideSetThreadCount(c.requested);
    grGlideInit();
    ASSERT_NE(glideOpenOffscreen(GR_RESOLUTION_640x480), 0u);
    // A 640 x 480 frame is not worth handing to other threads.
    EXPECT_EQ(glideThreadCount(), c.expected ? c.expected : 1);
    grGlideShutdown();
    EXPECT_EQ(glideThreadCount(), 1);
    bool mentioned = false;
    for (const std::string& t : debugTexts) mentioned = mentioned || t.find("VELTRANE_THREADS") != std::string::npos;
    EXPECT_EQ(mentioned, c.reported);
    unsetenv("VELTRANE_THREADS");
    glideSetThreadCount(0);
}

const CountCase kCounts[] = {
    {"Automatic", nullptr, 0, 0, false},
    {"Environment", "5", 0, 5, false},
    {"EnvironmentAtMost64", "64", 0, 64, false},
    {"RequestBeatsEnvironment", "5", 3, 3, false},
    {"BadEnvironment", "many", 0, 0, true},
    {"ZeroEnvironment", "0", 0, 0, true},
    {"HugeEnvironment", "65", 0, 0, true},
    {"BadRequestIsAutomatic", nullptr, 99, 0, false},
};

void countRun(void* user) { static_cast<std::atomic<int>*>(user)->fetch_add(1); }

// Workers wake one another: one left unwoken would hang the wait, one woken
// twice would count twice.
TEST(WorkerPool, EveryWorkerRunsEveryJobOnce) {
    for (int workers : {1, 2, 3, 4, 6, 7, 8, 15}) {
        glideThreadsStart(workers);
        std::atomic<int> runs{0};
        for (int job = 1; job <= 20; ++job) {
            glideThreadsBegin(countRun, &runs);
            glideThreadsWait();
            EXPECT_EQ(runs.load(), workers * job) << workers << " workers";
        }
        glideThreadsStop();
    }
    // Started and stopped with no job, then started again.
    glideThreadsStart(5);
    glideThreadsStop();
    glideThreadsStart(2);
    std::atomic<int> runs{0};
    glideThreadsBegin(countRun, &runs);
    glideThreadsWait();
    glideThreadsStop();
    EXPECT_EQ(runs.load(), 2);
}

INSTANTIATE_TEST_SUITE_P(Sources, ThreadCount, ::testing::ValuesIn(kCounts),
                         [](const ::testing::TestParamInfo<CountCase>& info) { return std::string(info.param.name); });

}  // namespace
