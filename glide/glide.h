// Our Glide 3 device: the functions, types and constants the saver calls,
// with Glide 3's C signatures. The window handle of grSstWinOpen is
// pointer-sized so that it holds an HWND on 64-bit hosts.
//
// What this device does where Glide leaves a choice:
// - Every call made while no device is open is ignored; grGet and the
//   texture-memory queries answer all the same. grGlideShutdown is harmless
//   at any time.
// - The depth buffer holds w = 1/q as a float. GR_WDEPTH_MIN_MAX reports
//   0 and 0xFFFF; clearing to 0xFFFF means farther than anything, a smaller
//   value is that w.
// - One texture unit with 4 MiB; grTexMaxAddress is the end of that memory.
//   Textures are sampled from their largest level and always wrap.
// - Arguments the saver never passes are reported once per opened device,
//   through the error callback (or the debugger output before one is set),
//   and replaced by the nearest supported setting.
#pragma once

#include <cstdint>

extern "C" {

typedef uint8_t FxU8;
typedef int32_t FxI32;
typedef uint32_t FxU32;
typedef int32_t FxBool;
typedef float FxFloat;

#define FXTRUE 1
#define FXFALSE 0

typedef uintptr_t GrContext_t;
typedef FxU32 GrColor_t;
typedef FxU8 GrAlpha_t;
typedef FxI32 GrChipID_t;
typedef FxI32 GrScreenResolution_t;
typedef FxI32 GrScreenRefresh_t;
typedef FxI32 GrColorFormat_t;
typedef FxI32 GrOriginLocation_t;
typedef FxU32 GrCoordinateSpaceMode_t;
typedef FxI32 GrCullMode_t;
typedef FxI32 GrCombineFunction_t;
typedef FxI32 GrCombineFactor_t;
typedef FxI32 GrCombineLocal_t;
typedef FxI32 GrCombineOther_t;
typedef FxI32 GrDepthBufferMode_t;
typedef FxI32 GrCmpFnc_t;
typedef FxI32 GrAlphaBlendFnc_t;
typedef FxI32 GrTextureClampMode_t;
typedef FxI32 GrMipMapMode_t;
typedef FxI32 GrTextureFilterMode_t;
typedef FxI32 GrLOD_t;
typedef FxI32 GrAspectRatio_t;
typedef FxI32 GrTextureFormat_t;
typedef FxU32 GrTexTable_t;
typedef FxI32 GrBuffer_t;

typedef struct {
    GrLOD_t smallLodLog2;
    GrLOD_t largeLodLog2;
    GrAspectRatio_t aspectRatioLog2;
    GrTextureFormat_t format;
    void* data;
} GrTexInfo;

typedef void (*GrErrorCallbackFnc_t)(const char* string, FxBool fatal);

// Resolutions and refresh.
#define GR_RESOLUTION_640x480 7
#define GR_RESOLUTION_800x600 8
#define GR_REFRESH_60Hz 0

#define GR_COLORFORMAT_ARGB 0
#define GR_COLORFORMAT_ABGR 1
#define GR_COLORFORMAT_RGBA 2
#define GR_COLORFORMAT_BGRA 3

#define GR_ORIGIN_UPPER_LEFT 0
#define GR_ORIGIN_LOWER_LEFT 1

#define GR_WINDOW_COORDS 0x00
#define GR_CLIP_COORDS 0x01

// Vertex layout.
#define GR_PARAM_XY 0x01
#define GR_PARAM_Z 0x02
#define GR_PARAM_W 0x03
#define GR_PARAM_Q 0x04
#define GR_PARAM_A 0x10
#define GR_PARAM_RGB 0x20
#define GR_PARAM_ST0 0x40
#define GR_PARAM_DISABLE 0x00
#define GR_PARAM_ENABLE 0x01

#define GR_CULL_DISABLE 0
#define GR_CULL_NEGATIVE 1
#define GR_CULL_POSITIVE 2

// Combine units.
#define GR_COMBINE_FUNCTION_ZERO 0x0
#define GR_COMBINE_FUNCTION_NONE GR_COMBINE_FUNCTION_ZERO
#define GR_COMBINE_FUNCTION_LOCAL 0x1
#define GR_COMBINE_FUNCTION_LOCAL_ALPHA 0x2
#define GR_COMBINE_FUNCTION_SCALE_OTHER 0x3
#define GR_COMBINE_FUNCTION_BLEND_OTHER GR_COMBINE_FUNCTION_SCALE_OTHER

#define GR_COMBINE_FACTOR_ZERO 0x0
#define GR_COMBINE_FACTOR_NONE GR_COMBINE_FACTOR_ZERO
#define GR_COMBINE_FACTOR_LOCAL 0x1
#define GR_COMBINE_FACTOR_OTHER_ALPHA 0x2
#define GR_COMBINE_FACTOR_LOCAL_ALPHA 0x3
#define GR_COMBINE_FACTOR_TEXTURE_ALPHA 0x4
#define GR_COMBINE_FACTOR_ONE 0x8

#define GR_COMBINE_LOCAL_ITERATED 0x0
#define GR_COMBINE_LOCAL_CONSTANT 0x1
#define GR_COMBINE_LOCAL_DEPTH 0x2

#define GR_COMBINE_OTHER_ITERATED 0x0
#define GR_COMBINE_OTHER_TEXTURE 0x1
#define GR_COMBINE_OTHER_CONSTANT 0x2

// Depth.
#define GR_DEPTHBUFFER_DISABLE 0x0
#define GR_DEPTHBUFFER_ZBUFFER 0x1
#define GR_DEPTHBUFFER_WBUFFER 0x2

#define GR_CMP_NEVER 0x0
#define GR_CMP_LESS 0x1
#define GR_CMP_EQUAL 0x2
#define GR_CMP_LEQUAL 0x3
#define GR_CMP_GREATER 0x4
#define GR_CMP_NOTEQUAL 0x5
#define GR_CMP_GEQUAL 0x6
#define GR_CMP_ALWAYS 0x7

// Blending.
#define GR_BLEND_ZERO 0x0
#define GR_BLEND_SRC_ALPHA 0x1
#define GR_BLEND_SRC_COLOR 0x2
#define GR_BLEND_DST_ALPHA 0x3
#define GR_BLEND_ONE 0x4

// grGet.
#define GR_WDEPTH_MIN_MAX 0x27

// Texturing.
#define GR_TMU0 0x0
#define GR_TEXTURECLAMP_WRAP 0x0
#define GR_TEXTURECLAMP_CLAMP 0x1
#define GR_MIPMAP_DISABLE 0x0
#define GR_MIPMAP_NEAREST 0x1
#define GR_TEXTUREFILTER_POINT_SAMPLED 0x0
#define GR_TEXTUREFILTER_BILINEAR 0x1
#define GR_MIPMAPLEVELMASK_EVEN 0x1
#define GR_MIPMAPLEVELMASK_ODD 0x2
#define GR_MIPMAPLEVELMASK_BOTH 0x3
#define GR_TEXTABLE_PALETTE 0x2
#define GR_TEXFMT_ALPHA_8 0x2
#define GR_TEXFMT_P_8 0x5
#define GR_TEXFMT_AP_88 0xe
#define GR_LOD_LOG2_128 0x7
#define GR_LOD_LOG2_256 0x8
#define GR_ASPECT_LOG2_1x1 0
#define GR_ASPECT_LOG2_2x1 1

// Buffers.
#define GR_BUFFER_FRONTBUFFER 0x0
#define GR_BUFFER_BACKBUFFER 0x1

void grGlideInit(void);
void grGlideShutdown(void);
void grSstSelect(int whichSst);
GrContext_t grSstWinOpen(uintptr_t hWnd, GrScreenResolution_t screenResolution,
                         GrScreenRefresh_t refreshRate, GrColorFormat_t colorFormat,
                         GrOriginLocation_t originLocation, int nColBuffers, int nAuxBuffers);
void grErrorSetCallback(GrErrorCallbackFnc_t fnc);

void grCoordinateSpace(GrCoordinateSpaceMode_t mode);
void grVertexLayout(FxU32 param, FxI32 offset, FxU32 mode);
void grCullMode(GrCullMode_t mode);
void grClipWindow(FxU32 minx, FxU32 miny, FxU32 maxx, FxU32 maxy);
FxU32 grGet(FxU32 pname, FxU32 plength, FxI32* params);

void grDepthBufferMode(GrDepthBufferMode_t mode);
void grDepthBufferFunction(GrCmpFnc_t function);
void grDepthMask(FxBool mask);

void grBufferClear(GrColor_t color, GrAlpha_t alpha, FxU32 depth);
void grBufferSwap(FxU32 swapInterval);

void grColorCombine(GrCombineFunction_t function, GrCombineFactor_t factor, GrCombineLocal_t local,
                    GrCombineOther_t other, FxBool invert);
void grAlphaCombine(GrCombineFunction_t function, GrCombineFactor_t factor, GrCombineLocal_t local,
                    GrCombineOther_t other, FxBool invert);
void grColorMask(FxBool rgb, FxBool alpha);
void grAlphaBlendFunction(GrAlphaBlendFnc_t rgbSf, GrAlphaBlendFnc_t rgbDf, GrAlphaBlendFnc_t alphaSf,
                          GrAlphaBlendFnc_t alphaDf);
void grAlphaTestFunction(GrCmpFnc_t function);
void grAlphaTestReferenceValue(GrAlpha_t value);

void grTexCombine(GrChipID_t tmu, GrCombineFunction_t rgbFunction, GrCombineFactor_t rgbFactor,
                  GrCombineFunction_t alphaFunction, GrCombineFactor_t alphaFactor, FxBool rgbInvert,
                  FxBool alphaInvert);
void grTexMipMapMode(GrChipID_t tmu, GrMipMapMode_t mode, FxBool lodBlend);
void grTexFilterMode(GrChipID_t tmu, GrTextureFilterMode_t minFilterMode,
                     GrTextureFilterMode_t magFilterMode);
void grTexClampMode(GrChipID_t tmu, GrTextureClampMode_t sClampMode, GrTextureClampMode_t tClampMode);
FxU32 grTexMinAddress(GrChipID_t tmu);
FxU32 grTexMaxAddress(GrChipID_t tmu);
FxU32 grTexTextureMemRequired(FxU32 evenOdd, GrTexInfo* info);
void grTexDownloadMipMap(GrChipID_t tmu, FxU32 startAddress, FxU32 evenOdd, GrTexInfo* info);
void grTexSource(GrChipID_t tmu, FxU32 startAddress, FxU32 evenOdd, GrTexInfo* info);
void grTexDownloadTable(GrTexTable_t type, void* data);

void grDrawPoint(const void* pt);
void grDrawTriangle(const void* a, const void* b, const void* c);

// Reads a rectangle of a colour buffer as 0xAARRGGBB pixels, rows from the
// bottom (origin lower left), dstStride bytes apart.
FxBool grLfbReadRegion(GrBuffer_t srcBuffer, FxU32 srcX, FxU32 srcY, FxU32 srcWidth, FxU32 srcHeight,
                       FxU32 dstStride, void* dstData);

}  // extern "C"
