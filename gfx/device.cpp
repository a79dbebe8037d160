// Device, per-frame buffers and the render state the projection reads.
#include <cstdio>

#include "gfx/gfx.h"
#include "glide/offscreen.h"
#include "platform/win32.h"
#include "settings/settings.h"

// Holds zeroes until gfxInit's grGet fills it; gfxClear takes the far depth from the second entry,
// so no clear may come before that query.
FxI32 depthRange[2] = {0, 0};

namespace {

void gfxSetVertexColourOnly() {
    grColorCombine(GR_COMBINE_FUNCTION_LOCAL, GR_COMBINE_FACTOR_ZERO, GR_COMBINE_LOCAL_ITERATED,
                   GR_COMBINE_OTHER_CONSTANT, FXFALSE);
}

}  // namespace

bool gfxInit() {
    GrScreenResolution_t resolution = GR_RESOLUTION_640x480;
    // The centre is half the resolution in pixels. gfxDrawMesh doubles it to get the window's size
    // (2 x 320 = 640) for its budget, so both must change together.
    renderState.centerX = 320.0f;
    renderState.centerY = 240.0f;
    if (saverSettings.VideoMode == 1) {
        resolution = GR_RESOLUTION_800x600;
        renderState.centerX = 400.0f;
        renderState.centerY = 300.0f;
    } else if (saverSettings.VideoMode != 0) {
        // Only a hand-edited setting gets here; the safe mode every board has.
        char text[96];
        std::snprintf(text, sizeof text, "gfxInit: unknown video mode %d, using 640 x 480\n",
                      static_cast<int>(saverSettings.VideoMode));
        OutputDebugStringA(text);
    }

    grGlideInit();
    grSstSelect(0);
    glideSetNativeResolution(saverSettings.NativeResolution != 0);
    if (grSstWinOpen(reinterpret_cast<uintptr_t>(saverWindow), resolution, GR_REFRESH_60Hz,
                     GR_COLORFORMAT_RGBA, GR_ORIGIN_LOWER_LEFT, 2, 1) == 0) {
        OutputDebugStringA("gfxInit: grSstWinOpen failed\n");
    }
    grCoordinateSpace(GR_WINDOW_COORDS);
    // Offsets are bytes into ScreenVertex: x at 0, q at 12, r at 16, a at 28, s at 36. Moving a
    // field means changing these too; the static_assert in gfx.h notices only a change of total
    // size.
    grVertexLayout(GR_PARAM_XY, 0, GR_PARAM_ENABLE);
    grVertexLayout(GR_PARAM_RGB, 16, GR_PARAM_ENABLE);
    grVertexLayout(GR_PARAM_A, 28, GR_PARAM_ENABLE);
    grVertexLayout(GR_PARAM_Q, 12, GR_PARAM_ENABLE);
    grVertexLayout(GR_PARAM_ST0, 36, GR_PARAM_ENABLE);
    grCullMode(GR_CULL_DISABLE);
    grClipWindow(0, 0, 800, 600);
    gfxSetVertexColourOnly();
    grDepthBufferMode(GR_DEPTHBUFFER_WBUFFER);
    // With LESS, a pixel at exactly the stored depth is rejected, so of two coplanar surfaces the
    // first drawn stays.
    grDepthBufferFunction(GR_CMP_LESS);
    grDepthMask(FXTRUE);
    // The 8 is the size in bytes of the two FxI32 values. It has to precede the gfxClear below,
    // which reads them.
    grGet(GR_WDEPTH_MIN_MAX, 8, depthRange);
    gfxClear();
    grTexClampMode(GR_TMU0, GR_TEXTURECLAMP_WRAP, GR_TEXTURECLAMP_WRAP);

    gfxSetColor(255, 255, 255, 255);
    gfxSetViewDistance(100.0f);
    gfxSetShiftX(0.0f);
    gfxSetShiftY(0.0f);
    gfxSetTexturing(0);

    // Only pointers are kept, so after a new gfxInit each palette must be set again before use.
    for (const uint32_t*& palette : palettes) palette = nullptr;
    renderState.rotationX = 0.0f;
    renderState.rotationY = 0.0f;
    renderState.rotationZ = 0.0f;

    gfxResetTextureMemory();
    gfxMeshBudgetReset();
    grErrorSetCallback(gfxErrorHandler);
    return true;
}

// The device itself tolerates a close before open and a second close.
void gfxShutdown() { grGlideShutdown(); }

void gfxClear() { grBufferClear(0, 0, static_cast<FxU32>(depthRange[1])); }

void gfxSwap() {
    grBufferSwap(1);
    gfxMeshBudgetReset();
}

// Only exactly 1 turns texturing on; any other value, 2 included, gives plain vertex colours.
void gfxSetTexturing(uint8_t flag) {
    if (flag == 1) {
        grColorMask(FXTRUE, FXTRUE);
        // Multiplies the texel by the vertex colour: white shows the texture unchanged, half grey
        // halves its brightness.
        grColorCombine(GR_COMBINE_FUNCTION_SCALE_OTHER, GR_COMBINE_FACTOR_LOCAL, GR_COMBINE_LOCAL_ITERATED,
                       GR_COMBINE_OTHER_TEXTURE, FXFALSE);
        grTexCombine(GR_TMU0, GR_COMBINE_FUNCTION_LOCAL, GR_COMBINE_FACTOR_NONE, GR_COMBINE_FUNCTION_LOCAL,
                     GR_COMBINE_FACTOR_NONE, FXFALSE, FXFALSE);
        grTexMipMapMode(GR_TMU0, GR_MIPMAP_NEAREST, FXFALSE);
        grTexFilterMode(GR_TMU0, GR_TEXTUREFILTER_BILINEAR, GR_TEXTUREFILTER_BILINEAR);
    } else {
        gfxSetVertexColourOnly();
        grColorMask(FXTRUE, FXTRUE);
    }
}

// Unlike gfxSetTexturing, any nonzero flag switches this on.
void gfxSetAdditive(uint8_t flag) {
    if (flag == 0) {
        grAlphaCombine(GR_COMBINE_FUNCTION_SCALE_OTHER, GR_COMBINE_FACTOR_ONE, GR_COMBINE_LOCAL_CONSTANT,
                       GR_COMBINE_OTHER_CONSTANT, FXFALSE);
        grAlphaBlendFunction(GR_BLEND_ONE, GR_BLEND_ZERO, GR_BLEND_ONE, GR_BLEND_ZERO);
    } else {
        grAlphaCombine(GR_COMBINE_FUNCTION_SCALE_OTHER, GR_COMBINE_FACTOR_ONE, GR_COMBINE_LOCAL_CONSTANT,
                       GR_COMBINE_OTHER_TEXTURE, FXFALSE);
        // Source and destination colours are summed and saturate: 200 over 100 gives 255, while
        // black leaves the picture as it was.
        grAlphaBlendFunction(GR_BLEND_ONE, GR_BLEND_ONE, GR_BLEND_ONE, GR_BLEND_ZERO);
    }
}

// Glide's messages are only reported; the saver never stops for them.
void gfxErrorHandler(const char* message, FxBool /*fatal*/) {
    OutputDebugStringA(message != nullptr ? message : "");
    OutputDebugStringA("\n");
}
