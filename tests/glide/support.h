// A small offscreen device in the saver's configuration, and vertices in
// its ScreenVertex layout.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "glide/glide.h"
#include "glide/offscreen.h"

struct SDL_Window;

// Stand-ins (stand_ins.cpp): debugger output is recorded; window handle
// testWindowHandle maps to testSdlWindow.
extern std::vector<std::string> debugTexts;
extern SDL_Window* testSdlWindow;
constexpr uintptr_t testWindowHandle = 0x5151;
constexpr uintptr_t testHeadlessHandle = 0x6161;

// The fifteen floats of ScreenVertex.
struct Vertex {
    float x, y, reserved0, q, r, g, b, a, reserved1, s, t, pad[4];
};
static_assert(sizeof(Vertex) == 60);

// s and t in texture units (256 per longer side), stored multiplied by q.
inline Vertex vtx(float x, float y, float q = 1.0f, float r = 255, float g = 255, float b = 255, float s = 0,
                  float t = 0) {
    Vertex v = {};
    v.x = x;
    v.y = y;
    v.q = q;
    v.r = r;
    v.g = g;
    v.b = b;
    v.a = 255;
    v.s = s * q;
    v.t = t * q;
    return v;
}

// Opens 640 x 480 offscreen with gfxInit's settings (opaque drawing,
// texturing off, W-buffer with GR_CMP_LESS) and clears to black.
class GlideFixture : public ::testing::Test {
protected:
    void SetUp() override {
        debugTexts.clear();
        grErrorSetCallback(nullptr);
        grGlideInit();
        ASSERT_NE(glideOpenOffscreen(GR_RESOLUTION_640x480), 0u);
        grCoordinateSpace(GR_WINDOW_COORDS);
        grVertexLayout(GR_PARAM_XY, 0, GR_PARAM_ENABLE);
        grVertexLayout(GR_PARAM_RGB, 16, GR_PARAM_ENABLE);
        grVertexLayout(GR_PARAM_A, 28, GR_PARAM_ENABLE);
        grVertexLayout(GR_PARAM_Q, 12, GR_PARAM_ENABLE);
        grVertexLayout(GR_PARAM_ST0, 36, GR_PARAM_ENABLE);
        grCullMode(GR_CULL_DISABLE);
        grClipWindow(0, 0, 800, 600);
        grColorCombine(1, 0, 0, 2, 0);
        grDepthBufferMode(GR_DEPTHBUFFER_WBUFFER);
        grDepthBufferFunction(GR_CMP_LESS);
        grDepthMask(FXTRUE);
        FxI32 range[2] = {0, 0};
        grGet(GR_WDEPTH_MIN_MAX, 8, range);
        farthest = FxU32(range[1]);
        grTexClampMode(GR_TMU0, GR_TEXTURECLAMP_WRAP, GR_TEXTURECLAMP_WRAP);
        opaque();
        clear();
    }
    void TearDown() override { grGlideShutdown(); }

    void clear(GrColor_t colour = 0, GrAlpha_t alpha = 0) { grBufferClear(colour, alpha, farthest); }
    // gfxSetAdditive(0) / (1).
    void opaque() {
        grAlphaCombine(3, 8, 1, 2, 0);
        grAlphaBlendFunction(GR_BLEND_ONE, GR_BLEND_ZERO, GR_BLEND_ONE, GR_BLEND_ZERO);
    }
    void additive() {
        grAlphaCombine(3, 8, 1, 1, 0);
        grAlphaBlendFunction(GR_BLEND_ONE, GR_BLEND_ONE, GR_BLEND_ONE, GR_BLEND_ZERO);
    }
    // gfxSetTexturing(1) with the filter asked for.
    void texturing(bool bilinear) {
        grColorMask(FXTRUE, FXTRUE);
        grColorCombine(3, 1, 0, 1, 0);
        grTexCombine(GR_TMU0, 1, 0, 1, 0, 0, 0);
        grTexMipMapMode(GR_TMU0, GR_MIPMAP_NEAREST, FXFALSE);
        const int f = bilinear ? GR_TEXTUREFILTER_BILINEAR : GR_TEXTUREFILTER_POINT_SAMPLED;
        grTexFilterMode(GR_TMU0, f, f);
    }
    // Downloads and selects a texture at address 0.
    void texture(GrLOD_t lod, GrAspectRatio_t aspect, GrTextureFormat_t format, void* texels) {
        info.smallLodLog2 = info.largeLodLog2 = lod;
        info.aspectRatioLog2 = aspect;
        info.format = format;
        info.data = texels;
        grTexDownloadMipMap(GR_TMU0, 0, GR_MIPMAPLEVELMASK_BOTH, &info);
        grTexSource(GR_TMU0, 0, GR_MIPMAPLEVELMASK_BOTH, &info);
    }
    void quad(const Vertex& a, const Vertex& b, const Vertex& c, const Vertex& d) {
        grDrawTriangle(&a, &b, &c);
        grDrawTriangle(&b, &c, &d);
    }
    // Axis-aligned rectangle of pixels [x0, x1) x [y0, y1), flat attributes.
    void rect(float x0, float y0, float x1, float y1, float q = 1.0f, float r = 255, float g = 255, float b = 255,
              float s = 0, float t = 0) {
        quad(vtx(x0, y0, q, r, g, b, s, t), vtx(x1, y0, q, r, g, b, s, t), vtx(x0, y1, q, r, g, b, s, t),
             vtx(x1, y1, q, r, g, b, s, t));
    }
    uint32_t pixel(int x, int y, GrBuffer_t buffer = GR_BUFFER_BACKBUFFER) {
        uint32_t p = 0xDEADBEEF;
        EXPECT_TRUE(grLfbReadRegion(buffer, FxU32(x), FxU32(y), 1, 1, 4, &p));
        return p;
    }
    std::vector<uint32_t> frame(GrBuffer_t buffer = GR_BUFFER_BACKBUFFER) {
        std::vector<uint32_t> pixels(640 * 480);
        EXPECT_TRUE(grLfbReadRegion(buffer, 0, 0, 640, 480, 640 * 4, pixels.data()));
        return pixels;
    }

    FxU32 farthest = 0;
    GrTexInfo info = {};
};
