// Speed of the software Glide device on fixed raster workloads, offscreen
// at 800 x 600 (the scenes' whole frames are in bench_frames.cpp):
// - pool: the pool raster workload, a water grid of 88 x 88 cells drawn
//   twice (surface and mirror), 30976 small textured Gouraud triangles with
//   a W-buffer, seen at a shallow angle; the clear, the texture and palette
//   downloads and the projection of every grid point (the graphics layer's
//   gfxProject) included. It stays as it is: it is the workload Mesa is
//   measured on. Argument: the device's threads;
// - mesa_pool: the same 30976 triangles drawn by Mesa's software OpenGL
//   (OSMesa, one thread unless LP_NUM_THREADS says otherwise), bilinear,
//   modulated, depth-tested, so the ratio is measured in the same run.
//   Argument: malloc's mmap threshold in KiB. Mesa allocates buffers every
//   frame; below the threshold they come from malloc's heap, above it each
//   is mapped and faulted in anew, which costs Mesa half again its time.
//   128 is the threshold of a fresh process, 32768 the one glibc moves to
//   once large blocks have been freed (as our device's are when a run
//   before this one closes it): each set here, so that the figure does not
//   depend on which runs came first;
// - fill: full-screen bilinear textured quads, each nearer than the last;
// - sparks: 2000 additive, alpha-tested A8 quads of 6 x 6 units at
//   distance ~200 (about 8 x 8 pixels).
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>

#include <GL/gl.h>
#include <GL/osmesa.h>
// Our host header defines the calling-convention word for itself.
#undef APIENTRY

#include <cstdlib>
#include <malloc.h>
#include <vector>

#include "bench/best_frame.h"
#include "gfx/gfx.h"
#include "glide/glide.h"
#include "glide/offscreen.h"

namespace {

using Vertex = ScreenVertex;

uint8_t fireTexels[128 * 128];
uint8_t flareTexels[128 * 128];
uint32_t palette[256];

// The graphics layer's projection, centred on 800 x 600, unturned.
void project(float x, float y, float z, float u, float v, float viewDistance, uint8_t shade, Vertex* out) {
    renderState = RenderState{shade, shade, shade, 255, viewDistance, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 400.0f, 300.0f};
    gfxProject(MeshVertex{u, v, x, y, z}, *out);
}

void openDevice(int threads = 1) {
    glideSetThreadCount(threads);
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

constexpr int kPoolSize = 90;  // grid points a side: 88 x 88 cells inside the border
constexpr float kPoolSpacing = 0.7f, kPoolViewDistance = 60.0f;
Vertex poolGrid[2][kPoolSize * kPoolSize];

// One frame's grid points, both surfaces, projected.
void projectPool(float angle) {
    static float heights[kPoolSize * kPoolSize];
    constexpr int size = kPoolSize;
    for (int i = 0; i < size * size; ++i) heights[i] = 1.5f * std::sin(float(i % size) * 0.3f + angle * 5.0f);
    const float c = std::cos(angle), s = std::sin(angle);
    const float du = 1.0f / (size - 1), dv = 1.0f / (size - 1);
    for (int mirror = 0; mirror < 2; ++mirror) {
        for (int row = 0; row < size; ++row) {
            for (int col = 0; col < size; ++col) {
                const float px = float(col - size / 2) * kPoolSpacing, pz = float(row - size / 2) * kPoolSpacing;
                const float height = heights[row * size + col];
                const float y = mirror ? 20.0f - height : height - 20.0f;
                project(px * c + pz * s, y, pz * c - px * s, float(col) * du, float(row) * dv, kPoolViewDistance,
                        uint8_t(180 + (col + row) % 64), &poolGrid[mirror][row * size + col]);
            }
        }
    }
}

// Calls draw(a, b, c) for the 30976 triangles, in the order they are drawn.
template <typename Draw>
void poolTriangles(Draw draw) {
    constexpr int size = kPoolSize;
    for (int h = 1; h < size - 1; ++h) {
        for (int l = 1; l < size - 1; ++l) {
            for (int mirror = 0; mirror < 2; ++mirror) {
                const int g = h * size + l;
                draw(mirror, g, g + 1, g + size);
                draw(mirror, g + 1, g + size, g + size + 1);
            }
        }
    }
}

void BM_Pool(benchmark::State& state) {
    openDevice(int(state.range(0)));
    opaque();
    GrTexInfo fire = squareTexture(GR_TEXFMT_P_8, fireTexels);
    FxI32 range[2];
    grGet(GR_WDEPTH_MIN_MAX, 8, range);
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
        projectPool(angle);
        poolTriangles([&](int mirror, int a, int b, int c) {
            grDrawTriangle(&poolGrid[mirror][a], &poolGrid[mirror][b], &poolGrid[mirror][c]);
            ++triangles;
        });
        // The frame is done when the threads have drawn it.
        uint32_t corner;
        grLfbReadRegion(GR_BUFFER_BACKBUFFER, 0, 0, 1, 1, 4, &corner);
        angle += 0.002f;
        best.stop();
    }
    best.report(state);
    state.counters["triangles/frame"] = benchmark::Counter(double(triangles) / double(state.iterations()));
    state.counters["threads"] = glideThreadCount();
    grGlideShutdown();
    glideSetThreadCount(0);
}
BENCHMARK(BM_Pool)->ArgName("threads")->Arg(1)->Arg(2)->Arg(4)->Arg(8)->Unit(benchmark::kMillisecond);

// The same frame through OSMesa: clear, the fire field uploaded, every grid
// point projected by the same code, then the 30976 triangles from vertex
// arrays (clip coordinates x/q, y/q with w = 1/q for perspective-correct
// texturing), and glFinish.
void BM_MesaPool(benchmark::State& state) {
    const int threshold = int(state.range(0)) * 1024;
    mallopt(M_MMAP_THRESHOLD, threshold);
    mallopt(M_TRIM_THRESHOLD, 2 * threshold);  // glibc's own rule when it moves the threshold
    constexpr int width = 800, height = 600;
    std::vector<uint32_t> pixels(size_t(width) * height);
    OSMesaContext context = OSMesaCreateContextExt(OSMESA_BGRA, 24, 0, 0, nullptr);
    if (!context || !OSMesaMakeCurrent(context, pixels.data(), GL_UNSIGNED_BYTE, width, height)) {
        state.SkipWithError("no OSMesa context");
        return;
    }
    glViewport(0, 0, width, height);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(0, width, 0, height, -1, 1);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LESS);
    glEnable(GL_TEXTURE_2D);
    GLuint texture = 0;
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
    std::vector<uint32_t> rgba(128 * 128);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 128, 128, 0, GL_BGRA, GL_UNSIGNED_BYTE, rgba.data());
    constexpr int points = kPoolSize * kPoolSize;
    std::vector<float> position(2 * points * 4), texcoord(2 * points * 2);
    std::vector<uint8_t> colour(2 * points * 4);
    std::vector<GLuint> indices;
    poolTriangles([&](int mirror, int a, int b, int c) {
        for (int i : {a, b, c}) indices.push_back(GLuint(mirror * points + i));
    });
    glEnableClientState(GL_VERTEX_ARRAY);
    glEnableClientState(GL_COLOR_ARRAY);
    glEnableClientState(GL_TEXTURE_COORD_ARRAY);
    glVertexPointer(4, GL_FLOAT, 0, position.data());
    glColorPointer(4, GL_UNSIGNED_BYTE, 0, colour.data());
    glTexCoordPointer(2, GL_FLOAT, 0, texcoord.data());
    float angle = 0.0f;
    BestFrame best;
    for (auto _ : state) {
        best.start();
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        fireTexels[angle > 0 ? 5 : 6] ^= 1;
        for (int i = 0; i < 128 * 128; ++i) rgba[size_t(i)] = 0xFF000000u | palette[fireTexels[i]];
        glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, 128, 128, GL_BGRA, GL_UNSIGNED_BYTE, rgba.data());
        projectPool(angle);
        for (int m = 0; m < 2; ++m) {
            for (int i = 0; i < points; ++i) {
                const Vertex& v = poolGrid[m][i];
                const size_t k = size_t(m * points + i);
                const float w = 1.0f / v.q;
                position[4 * k + 0] = v.x * w;
                position[4 * k + 1] = v.y * w;
                position[4 * k + 2] = (1.0f - 40.0f * v.q) * w;  // nearer is smaller
                position[4 * k + 3] = w;
                colour[4 * k + 0] = colour[4 * k + 1] = colour[4 * k + 2] = uint8_t(v.r);
                colour[4 * k + 3] = 255;
                texcoord[2 * k + 0] = v.s * w / 256.0f;
                texcoord[2 * k + 1] = v.t * w / 256.0f;
            }
        }
        glDrawElements(GL_TRIANGLES, GLsizei(indices.size()), GL_UNSIGNED_INT, indices.data());
        glFinish();
        angle += 0.002f;
        best.stop();
    }
    best.report(state);
    state.counters["triangles/frame"] = double(indices.size() / 3);
    glDeleteTextures(1, &texture);
    OSMesaDestroyContext(context);
}
BENCHMARK(BM_MesaPool)->ArgName("mmap_threshold_kib")->Arg(128)->Arg(32768)->Unit(benchmark::kMillisecond);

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

int main(int argc, char** argv) {
    // Mesa's rasterizer on one thread unless asked otherwise.
    setenv("LP_NUM_THREADS", "1", 0);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
