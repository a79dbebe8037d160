// Speed of the software Glide device on the saver's heaviest workloads,
// on one core, offscreen at 800 x 600:
// - pool: the pool scene at its largest size, 88 x 88 cells drawn twice
//   (surface and mirror), 30976 small textured Gouraud triangles with a
//   W-buffer, seen at a shallow angle; the clear, the texture and palette
//   downloads and the projection of every grid point included;
// - fill: full-screen bilinear textured quads, each nearer than the last;
// - sparks: 2000 additive, alpha-tested A8 quads of 6 x 6 units at
//   distance ~200 (about 8 x 8 pixels).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdint>

#include "glide/glide.h"
#include "glide/offscreen.h"

namespace {

struct Vertex {
    float x, y, reserved0, q, r, g, b, a, reserved1, s, t, pad[4];
};

// The fastest frame of a run: on a shared machine the mean moves with the
// load of others, the best frame much less.
class BestFrame {
public:
    void start() { begin = std::chrono::steady_clock::now(); }
    void stop() {
        const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - begin).count();
        if (ms < best) best = ms;
    }
    void report(benchmark::State& state) { state.counters["best_ms"] = best; }

private:
    std::chrono::steady_clock::time_point begin;
    double best = 1e30;
};

uint8_t fireTexels[128 * 128];
uint8_t flareTexels[128 * 128];
uint32_t palette[256];

// The graphics layer's projection: focal length 256, 1/16-pixel snap.
void project(float x, float y, float z, float u, float v, float viewDistance, uint8_t shade, Vertex* out) {
    const float q = 1.0f / (viewDistance + z);
    float sx = x * 256.0f * q + 400.0f, sy = y * 256.0f * q + 300.0f;
    sx = (sx + 786432.0f) - 786432.0f;
    sy = (sy + 786432.0f) - 786432.0f;
    out->x = sx;
    out->y = sy;
    out->q = q;
    out->r = out->g = out->b = float(shade);
    out->a = 255.0f;
    out->s = u * 255.0f * q;
    out->t = v * 255.0f * q;
}

void openDevice() {
    grGlideInit();
    glideOpenOffscreen(GR_RESOLUTION_800x600);
    grCoordinateSpace(GR_WINDOW_COORDS);
    grVertexLayout(GR_PARAM_XY, 0, GR_PARAM_ENABLE);
    grVertexLayout(GR_PARAM_RGB, 16, GR_PARAM_ENABLE);
    grVertexLayout(GR_PARAM_A, 28, GR_PARAM_ENABLE);
    grVertexLayout(GR_PARAM_Q, 12, GR_PARAM_ENABLE);
    grVertexLayout(GR_PARAM_ST0, 36, GR_PARAM_ENABLE);
    grCullMode(GR_CULL_DISABLE);
    grClipWindow(0, 0, 800, 600);
    grDepthBufferMode(GR_DEPTHBUFFER_WBUFFER);
    grDepthBufferFunction(GR_CMP_LESS);
    grDepthMask(FXTRUE);
    grTexClampMode(GR_TMU0, GR_TEXTURECLAMP_WRAP, GR_TEXTURECLAMP_WRAP);
    // Texturing on, bilinear.
    grColorMask(FXTRUE, FXTRUE);
    grColorCombine(3, 1, 0, 1, 0);
    grTexCombine(GR_TMU0, 1, 0, 1, 0, 0, 0);
    grTexMipMapMode(GR_TMU0, GR_MIPMAP_NEAREST, FXFALSE);
    grTexFilterMode(GR_TMU0, GR_TEXTUREFILTER_BILINEAR, GR_TEXTUREFILTER_BILINEAR);
    for (int i = 0; i < 256; ++i) palette[i] = uint32_t(i) << 16 | uint32_t(i / 2) << 8 | uint32_t(255 - i);
    for (int i = 0; i < 128 * 128; ++i) fireTexels[i] = uint8_t((i * 7) ^ (i >> 7));
    for (int y = 0; y < 128; ++y) {
        for (int x = 0; x < 128; ++x) {
            const float d = std::sqrt(float((x - 64) * (x - 64) + (y - 64) * (y - 64))) / 64.0f;
            flareTexels[y * 128 + x] = uint8_t(d >= 1.0f ? 0.0f : 255.0f * (1.0f - d) * (1.0f - d));
        }
    }
}

GrTexInfo squareTexture(GrTextureFormat_t format, void* texels) {
    return GrTexInfo{GR_LOD_LOG2_128, GR_LOD_LOG2_128, GR_ASPECT_LOG2_1x1, format, texels};
}

void opaque() {
    grAlphaCombine(3, 8, 1, 2, 0);
    grAlphaBlendFunction(GR_BLEND_ONE, GR_BLEND_ZERO, GR_BLEND_ONE, GR_BLEND_ZERO);
}

void BM_Pool(benchmark::State& state) {
    openDevice();
    opaque();
    GrTexInfo fire = squareTexture(GR_TEXFMT_P_8, fireTexels);
    FxI32 range[2];
    grGet(GR_WDEPTH_MIN_MAX, 8, range);
    constexpr int size = 90;
    constexpr float spacing = 0.7f, viewDistance = 60.0f;
    static float heights[size * size];
    static Vertex grid[2][size * size];
    float angle = 0.0f;
    int64_t triangles = 0;
    BestFrame best;
    for (auto _ : state) {
        best.start();
        grBufferClear(0, 0, FxU32(range[1]));
        fireTexels[angle > 0 ? 5 : 6] ^= 1;  // a new fire field each frame
        grTexDownloadMipMap(GR_TMU0, 0, GR_MIPMAPLEVELMASK_BOTH, &fire);
        grTexSource(GR_TMU0, 0, GR_MIPMAPLEVELMASK_BOTH, &fire);
        grTexDownloadTable(GR_TEXTABLE_PALETTE, palette);
        for (int i = 0; i < size * size; ++i) heights[i] = 1.5f * std::sin(float(i % size) * 0.3f + angle * 5.0f);
        // Every grid point of both surfaces projected once this frame.
        const float c = std::cos(angle), s = std::sin(angle);
        const float du = 1.0f / (size - 1), dv = 1.0f / (size - 1);
        for (int mirror = 0; mirror < 2; ++mirror) {
            for (int row = 0; row < size; ++row) {
                for (int col = 0; col < size; ++col) {
                    const float px = float(col - size / 2) * spacing, pz = float(row - size / 2) * spacing;
                    const float height = heights[row * size + col];
                    const float y = mirror ? 20.0f - height : height - 20.0f;
                    project(px * c + pz * s, y, pz * c - px * s, float(col) * du, float(row) * dv, viewDistance,
                            uint8_t(180 + (col + row) % 64), &grid[mirror][row * size + col]);
                }
            }
        }
        for (int h = 1; h < size - 1; ++h) {
            for (int l = 1; l < size - 1; ++l) {
                for (int mirror = 0; mirror < 2; ++mirror) {
                    const Vertex* g = grid[mirror] + h * size + l;
                    grDrawTriangle(&g[0], &g[1], &g[size]);
                    grDrawTriangle(&g[1], &g[size], &g[size + 1]);
                    triangles += 2;
                }
            }
        }
        angle += 0.002f;
        best.stop();
    }
    best.report(state);
    state.counters["triangles/frame"] = benchmark::Counter(double(triangles) / double(state.iterations()));
    grGlideShutdown();
}
BENCHMARK(BM_Pool)->Unit(benchmark::kMillisecond);

void BM_FillRate(benchmark::State& state) {
    openDevice();
    opaque();
    GrTexInfo fire = squareTexture(GR_TEXFMT_P_8, fireTexels);
    grTexDownloadMipMap(GR_TMU0, 0, GR_MIPMAPLEVELMASK_BOTH, &fire);
    grTexSource(GR_TMU0, 0, GR_MIPMAPLEVELMASK_BOTH, &fire);
    grTexDownloadTable(GR_TEXTABLE_PALETTE, palette);
    constexpr int quads = 4;
    BestFrame best;
    for (auto _ : state) {
        best.start();
        grBufferClear(0, 0, 0xFFFF);
        for (int i = 0; i < quads; ++i) {
            // A slanted quad filling the screen, nearer each time.
            Vertex v[4];
            const float qn = 1.0f / (40.0f - 8.0f * i), qf = 1.0f / (60.0f - 8.0f * i);
            const float xs[4] = {0, 800, 0, 800}, ys[4] = {0, 0, 600, 600};
            for (int k = 0; k < 4; ++k) {
                const float q = k < 2 ? qn : qf;
                v[k] = Vertex{xs[k], ys[k], 0, q, 255, 255, 255, 255, 0, (k & 1) * 700.0f * q, (k >> 1) * 500.0f * q, {}};
            }
            grDrawTriangle(&v[0], &v[1], &v[2]);
            grDrawTriangle(&v[1], &v[2], &v[3]);
        }
        best.stop();
    }
    best.report(state);
    state.counters["pixels/s"] =
        benchmark::Counter(double(state.iterations()) * quads * 800 * 600, benchmark::Counter::kIsRate);
    grGlideShutdown();
}
BENCHMARK(BM_FillRate)->Unit(benchmark::kMillisecond);

void BM_Sparks(benchmark::State& state) {
    openDevice();
    GrTexInfo flare = squareTexture(GR_TEXFMT_ALPHA_8, flareTexels);
    grTexDownloadMipMap(GR_TMU0, 0, GR_MIPMAPLEVELMASK_BOTH, &flare);
    grTexSource(GR_TMU0, 0, GR_MIPMAPLEVELMASK_BOTH, &flare);
    grAlphaCombine(3, 8, 1, 1, 0);
    grAlphaBlendFunction(GR_BLEND_ONE, GR_BLEND_ONE, GR_BLEND_ONE, GR_BLEND_ZERO);
    grAlphaTestFunction(GR_CMP_GREATER);
    grAlphaTestReferenceValue(67);
    constexpr int sparks = 2000;
    static float positions[sparks][3];
    uint32_t seed = 1;
    for (auto& p : positions) {
        for (float& c : p) {
            seed = seed * 1103515245u + 12345u;
            c = float(int((seed >> 8) % 161u) - 80);
        }
    }
    float phase = 0.0f;
    BestFrame best;
    for (auto _ : state) {
        best.start();
        grBufferClear(0, 0, 0xFFFF);
        for (const auto& p : positions) {
            const float x = p[0] + 10.0f * std::sin(phase), y = p[1], z = p[2];
            Vertex v[4];
            project(x - 3, y + 3, z, 0, 0, 200.0f, 230, &v[0]);
            project(x + 3, y + 3, z, 1, 0, 200.0f, 230, &v[1]);
            project(x - 3, y - 3, z, 0, 1, 200.0f, 230, &v[2]);
            project(x + 3, y - 3, z, 1, 1, 200.0f, 230, &v[3]);
            grDrawTriangle(&v[0], &v[1], &v[2]);
            grDrawTriangle(&v[1], &v[2], &v[3]);
        }
        phase += 0.01f;
        best.stop();
    }
    best.report(state);
    grGlideShutdown();
}
BENCHMARK(BM_Sparks)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
