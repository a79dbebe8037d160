// Texture slots in TMU 0's memory, handed out once in order of definition,
// and the palettes downloaded on selection.
#include <cstdio>

#include "gfx/gfx.h"
#include "platform/win32.h"

TextureSlot textureSlots[64] = {};
FxU32 textureNext = 0;
const uint32_t* palettes[64] = {};

namespace {

constexpr uint16_t slotCount = 64;

bool gfxSlotValid(uint16_t slot, const char* operation) {
    if (slot < slotCount) return true;
    char text[96];
    std::snprintf(text, sizeof text, "%s: slot %u refused, expected 0 to 63\n", operation,
                  static_cast<unsigned>(slot));
    OutputDebugStringA(text);
    return false;
}

// The Glide format for a kind, or -1 when the layout has none for it.
GrTextureFormat_t gfxKindFormat(uint8_t kind, bool wide) {
    switch (kind) {
        case GFX_TEX_P8:
        case GFX_TEX_P8B:
            return GR_TEXFMT_P_8;
        case GFX_TEX_A8:
            return GR_TEXFMT_ALPHA_8;
        case GFX_TEX_AP88:
            return wide ? -1 : GR_TEXFMT_AP_88;
        default:
            return -1;
    }
}

void gfxDefineTexture(uint16_t slot, uint8_t kind, const void* texels, bool wide, const char* operation) {
    if (!gfxSlotValid(slot, operation)) return;
    const GrTextureFormat_t format = gfxKindFormat(kind, wide);
    if (format < 0) {
        // No format is defined for it: leave the slot and the memory alone
        // rather than lay out a texture of unknown size.
        char text[96];
        std::snprintf(text, sizeof text, "%s: texture kind %u refused for slot %u\n", operation,
                      static_cast<unsigned>(kind), static_cast<unsigned>(slot));
        OutputDebugStringA(text);
        return;
    }
    TextureSlot& record = textureSlots[slot];
    const GrLOD_t lod = wide ? GR_LOD_LOG2_256 : GR_LOD_LOG2_128;
    record.info.smallLodLog2 = lod;
    record.info.largeLodLog2 = lod;
    record.info.aspectRatioLog2 = wide ? GR_ASPECT_LOG2_2x1 : GR_ASPECT_LOG2_1x1;
    record.info.data = const_cast<void*>(texels);
    record.info.format = format;
    const FxU32 size = grTexTextureMemRequired(GR_MIPMAPLEVELMASK_BOTH, &record.info);
    // Not compared with the top of memory: the device refuses and reports
    // a download that does not fit.
    record.startAddress = textureNext;
    textureNext += size;
    if (texels != nullptr) {
        grTexDownloadMipMap(GR_TMU0, record.startAddress, GR_MIPMAPLEVELMASK_BOTH, &record.info);
    }
}

}  // namespace

void gfxResetTextureMemory() { textureNext = grTexMinAddress(GR_TMU0); }

void gfxDefineSquareTexture(uint16_t slot, uint8_t kind, const void* texels) {
    gfxDefineTexture(slot, kind, texels, false, "gfxDefineSquareTexture");
}

void gfxDefineWideTexture(uint16_t slot, uint8_t kind, const void* texels) {
    gfxDefineTexture(slot, kind, texels, true, "gfxDefineWideTexture");
}

void gfxUploadTexture(uint16_t slot, const void* texels) {
    if (!gfxSlotValid(slot, "gfxUploadTexture")) return;
    if (texels == nullptr) {
        OutputDebugStringA("gfxUploadTexture: no texels given, nothing downloaded\n");
        return;
    }
    TextureSlot& record = textureSlots[slot];
    record.info.data = const_cast<void*>(texels);
    grTexDownloadMipMap(GR_TMU0, record.startAddress, GR_MIPMAPLEVELMASK_BOTH, &record.info);
}

void gfxUseTexture(uint16_t slot) {
    if (!gfxSlotValid(slot, "gfxUseTexture")) return;
    TextureSlot& record = textureSlots[slot];
    const GrCombineOther_t alphaFrom =
        record.info.format == GR_TEXFMT_ALPHA_8 ? GR_COMBINE_OTHER_TEXTURE : GR_COMBINE_OTHER_CONSTANT;
    grAlphaCombine(GR_COMBINE_FUNCTION_SCALE_OTHER, GR_COMBINE_FACTOR_ONE, GR_COMBINE_LOCAL_CONSTANT, alphaFrom,
                   FXFALSE);
    grTexSource(GR_TMU0, record.startAddress, GR_MIPMAPLEVELMASK_BOTH, &record.info);
}

void gfxSetPalette(uint16_t slot, const uint32_t* palette) {
    if (!gfxSlotValid(slot, "gfxSetPalette")) return;
    palettes[slot] = palette;
}

void gfxUsePalette(uint16_t slot) {
    if (!gfxSlotValid(slot, "gfxUsePalette")) return;
    if (palettes[slot] == nullptr) return;  // the board keeps the palette it had
    grTexDownloadTable(GR_TEXTABLE_PALETTE, const_cast<uint32_t*>(palettes[slot]));
}
