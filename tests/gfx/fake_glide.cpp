/*
 * Implements the Glide functions the graphics layer calls, so that they land in fakeGlide.calls
 * instead of on a device. Each one goes through record, which appends an entry with the name and
 * integer arguments; the drawing and texture functions then add vertices, texture info or a data
 * pointer to that entry. Queries are recorded too, and take most of their answers from fakeGlide
 * fields that a test can set beforehand.
 */
#include "tests/gfx/fake_glide.h"

#include "glide/offscreen.h"

#include <cstdio>

FakeGlide fakeGlide;

std::vector<std::string> FakeGlide::texts() const {
    std::vector<std::string> out;
    for (const GlideCall& call : calls) out.push_back(call.text);
    return out;
}

// The pointers lead into calls, so they hold only until the next recorded call or reset. A prefix
// can match several functions: "grTexDownload" finds both the mipmap and the table calls.
std::vector<const GlideCall*> FakeGlide::named(const std::string& prefix) const {
    std::vector<const GlideCall*> out;
    for (const GlideCall& call : calls) {
        if (call.text.compare(0, prefix.size(), prefix) == 0) out.push_back(&call);
    }
    return out;
}

namespace {

// Builds the text that tests compare, for instance "grClipWindow(0,0,640,480)", with no spaces.
// The returned reference is good only until the next record, since growing the vector may move its
// entries; callers fill it in at once.
GlideCall& record(const char* name, std::initializer_list<long long> args) {
    std::string text = name;
    text += "(";
    bool first = true;
    for (long long a : args) {
        if (!first) text += ",";
        text += std::to_string(a);
        first = false;
    }
    text += ")";
    GlideCall call;
    call.text = text;
    fakeGlide.calls.push_back(call);
    return fakeGlide.calls.back();
}

// Counts the largest level only, not a mipmap chain. The sign of the aspect ratio tells which side
// is longer and does not change the size: largeLodLog2 8 with ratio 1 or -1 is 256 * 128 = 32768
// texels, and twice that in bytes for formats from 8 up.
FxU32 texelBytes(const GrTexInfo& info) {
    const FxU32 longSide = 1u << info.largeLodLog2;
    const FxU32 shortSide = longSide >> (info.aspectRatioLog2 < 0 ? -info.aspectRatioLog2 : info.aspectRatioLog2);
    const FxU32 perTexel = info.format >= 8 ? 2 : 1;
    return longSide * shortSide * perTexel;
}

}  // namespace

extern "C" {

void grGlideInit(void) { record("grGlideInit", {}); }
void grGlideShutdown(void) { record("grGlideShutdown", {}); }
void grSstSelect(int whichSst) { record("grSstSelect", {whichSst}); }
GrContext_t grSstWinOpen(uintptr_t hWnd, GrScreenResolution_t res, GrScreenRefresh_t refresh, GrColorFormat_t format,
                         GrOriginLocation_t origin, int nColBuffers, int nAuxBuffers) {
    // The cast is needed because a uintptr_t may not narrow to long long inside a braced list.
    record("grSstWinOpen", {static_cast<long long>(hWnd), res, refresh, format, origin, nColBuffers, nAuxBuffers});
    return fakeGlide.winOpenResult;
}
void grErrorSetCallback(GrErrorCallbackFnc_t fnc) {
    // The callback is left out of the text, as its address would differ between builds; it is kept
    // in fakeGlide so a test can call it.
    record("grErrorSetCallback", {});
    fakeGlide.errorCallback = fnc;
}
void grCoordinateSpace(GrCoordinateSpaceMode_t mode) { record("grCoordinateSpace", {mode}); }
void grVertexLayout(FxU32 param, FxI32 offset, FxU32 mode) { record("grVertexLayout", {param, offset, mode}); }
void grCullMode(GrCullMode_t mode) { record("grCullMode", {mode}); }
void grClipWindow(FxU32 minx, FxU32 miny, FxU32 maxx, FxU32 maxy) {
    record("grClipWindow", {minx, miny, maxx, maxy});
}
FxU32 grGet(FxU32 pname, FxU32 plength, FxI32* params) {
    record("grGet", {pname, plength});
    // Only the depth range is answered, and only for a length of 8 bytes, which is two FxI32. Any
    // other query returns 0 and leaves params untouched.
    if (pname == GR_WDEPTH_MIN_MAX && plength == 8) {
        params[0] = fakeGlide.depthMinMax[0];
        params[1] = fakeGlide.depthMinMax[1];
        return 8;
    }
    return 0;
}
void grDepthBufferMode(GrDepthBufferMode_t mode) { record("grDepthBufferMode", {mode}); }
void grDepthBufferFunction(GrCmpFnc_t function) { record("grDepthBufferFunction", {function}); }
void grDepthMask(FxBool mask) { record("grDepthMask", {mask}); }
void grBufferClear(GrColor_t color, GrAlpha_t alpha, FxU32 depth) { record("grBufferClear", {color, alpha, depth}); }
void grBufferSwap(FxU32 swapInterval) { record("grBufferSwap", {swapInterval}); }
void grColorCombine(GrCombineFunction_t f, GrCombineFactor_t k, GrCombineLocal_t l, GrCombineOther_t o, FxBool inv) {
    record("grColorCombine", {f, k, l, o, inv});
}
void grAlphaCombine(GrCombineFunction_t f, GrCombineFactor_t k, GrCombineLocal_t l, GrCombineOther_t o, FxBool inv) {
    record("grAlphaCombine", {f, k, l, o, inv});
}
void grColorMask(FxBool rgb, FxBool alpha) { record("grColorMask", {rgb, alpha}); }
void grAlphaBlendFunction(GrAlphaBlendFnc_t a, GrAlphaBlendFnc_t b, GrAlphaBlendFnc_t c, GrAlphaBlendFnc_t d) {
    record("grAlphaBlendFunction", {a, b, c, d});
}
void grAlphaTestFunction(GrCmpFnc_t function) { record("grAlphaTestFunction", {function}); }
void grAlphaTestReferenceValue(GrAlpha_t value) { record("grAlphaTestReferenceValue", {value}); }
void grTexCombine(GrChipID_t tmu, GrCombineFunction_t rf, GrCombineFactor_t rk, GrCombineFunction_t af,
                  GrCombineFactor_t ak, FxBool ri, FxBool ai) {
    record("grTexCombine", {tmu, rf, rk, af, ak, ri, ai});
}
void grTexMipMapMode(GrChipID_t tmu, GrMipMapMode_t mode, FxBool lodBlend) {
    record("grTexMipMapMode", {tmu, mode, lodBlend});
}
void grTexFilterMode(GrChipID_t tmu, GrTextureFilterMode_t minf, GrTextureFilterMode_t magf) {
    record("grTexFilterMode", {tmu, minf, magf});
}
void grTexClampMode(GrChipID_t tmu, GrTextureClampMode_t s, GrTextureClampMode_t t) {
    record("grTexClampMode", {tmu, s, t});
}
FxU32 grTexMinAddress(GrChipID_t tmu) {
    record("grTexMinAddress", {tmu});
    return fakeGlide.texMinAddress;
}
FxU32 grTexMaxAddress(GrChipID_t tmu) {
    record("grTexMaxAddress", {tmu});
    // Offers 4 MB above the lowest address: with the default 0x1000 the result is 0x401000.
    return fakeGlide.texMinAddress + (4u << 20);
}
FxU32 grTexTextureMemRequired(FxU32 evenOdd, GrTexInfo* info) {
    GlideCall& call = record("grTexTextureMemRequired", {evenOdd});
    call.info = *info;
    // Padding lets a test make the reported size differ from the plain texel count, so code that
    // places textures by its own sum can be told from code that asks.
    return texelBytes(*info) + fakeGlide.texMemPadding;
}
void grTexDownloadMipMap(GrChipID_t tmu, FxU32 startAddress, FxU32 evenOdd, GrTexInfo* info) {
    GlideCall& call = record("grTexDownloadMipMap", {tmu, startAddress, evenOdd});
    call.info = *info;
    // Only the pointer is kept, not the texels, so a test can tell which array was sent by
    // comparing addresses. The info is a copy and outlives the caller's struct.
    call.data = info->data;
}
void grTexSource(GrChipID_t tmu, FxU32 startAddress, FxU32 evenOdd, GrTexInfo* info) {
    GlideCall& call = record("grTexSource", {tmu, startAddress, evenOdd});
    call.info = *info;
    call.data = info->data;
}
void grTexDownloadTable(GrTexTable_t type, void* data) {
    GlideCall& call = record("grTexDownloadTable", {type});
    call.data = data;
}
void grDrawPoint(const void* pt) {
    GlideCall& call = record("grDrawPoint", {});
    // Copied at once, because the caller may reuse its vertex afterwards. The untyped pointer must
    // lead to a whole ScreenVertex, whatever layout was set with grVertexLayout.
    call.vertices.push_back(*static_cast<const ScreenVertex*>(pt));
}
void grDrawTriangle(const void* a, const void* b, const void* c) {
    GlideCall& call = record("grDrawTriangle", {});
    call.vertices.push_back(*static_cast<const ScreenVertex*>(a));
    call.vertices.push_back(*static_cast<const ScreenVertex*>(b));
    call.vertices.push_back(*static_cast<const ScreenVertex*>(c));
}
FxBool grLfbReadRegion(GrBuffer_t, FxU32, FxU32, FxU32, FxU32, FxU32, void*) {
    // Records the call without its arguments and reports failure; the destination buffer is not
    // written.
    record("grLfbReadRegion", {});
    return FXFALSE;
}

}  // extern "C"

// Goes into the same list as the Glide calls, so its place among them can be checked.
void glideSetNativeResolution(bool native) { record("glideSetNativeResolution", {native ? 1 : 0}); }
