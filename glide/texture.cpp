// Texture memory, the palette, and the expanded copies the inner loops
// sample.
//
// Downloads land in a 4 MiB byte memory as on the board. The inner loops
// read 32-bit colours only: a texture is expanded (palette looked up, alpha
// added) the first time it is drawn after its texels, its selection or -
// for palettized formats - the palette changed. A palette download equal
// to the current palette changes nothing, and one equal to a palette of the
// last few takes its version back, so the scenes' per-frame switches
// between the same palettes keep the expanded copies.
#include <cstdlib>
#include <cstring>
#include <new>

#include <emmintrin.h>

#include "glide/internal.h"

namespace {

// Stores downloaded textures as raw bytes and supplies the inner loops with 32-bit copies of the
// selected one. grTexSource only records the selection; glideTextureView resolves it at draw time,
// looking for a matching cache entry and expanding into the least recently used one when there is
// none. Downloads and palette changes drop dev.texResolved and set dev.stateDirty, so the next
// draw looks again. A shared clock, dev.cacheClock, stamps the use of entries, and comparing a
// stamp with dev.cacheFlushed tells whether queued triangles may still sample an entry.
GlideDevice& dev = glideDevice;

const uint32_t whiteTexel = 0xFFFFFFFFu;
const uint32_t whiteFootprint[4] = {0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu};

bool ours(GrChipID_t tmu) {
    if (tmu == GR_TMU0) return true;
    glideReportOnce(kNoteTmu, "Glide: this device has one texture unit, GR_TMU0; calls for others are ignored");
    return false;
}

// Returns 0 for a format it does not know, which validInfo takes as a rejection. More formats have
// a size here than sampled accepts: the others can be downloaded and selected but are drawn white.
int bytesPerTexel(GrTextureFormat_t format) {
    if (format >= 0 && format <= 7) return 1;
    if (format >= 8 && format <= 0xd) return 2;
    if (format == GR_TEXFMT_AP_88) return 2;
    return 0;
}

bool sampled(GrTextureFormat_t format) {
    return format == GR_TEXFMT_P_8 || format == GR_TEXFMT_AP_88 || format == GR_TEXFMT_ALPHA_8;
}

// Width and height of level lod (log2 of its longer side).
void levelSize(GrLOD_t lod, GrAspectRatio_t aspect, int* w, int* h) {
    // A positive aspect makes the width the longer side: lod 8 with aspect 3 is 256 x 32, and lod
    // 6 with aspect -2 is 16 x 64. Small levels can shift down to 0, so the shorter side is held
    // at 1: lod 1 with aspect 3 is 2 x 1.
    const int longer = 1 << lod;
    const int shorter = aspect >= 0 ? longer >> aspect : longer >> -aspect;
    *w = aspect >= 0 ? longer : (shorter > 0 ? shorter : 1);
    *h = aspect >= 0 ? (shorter > 0 ? shorter : 1) : longer;
}

// Accepts a null pointer and answers false. The lod limits matter beyond the sizes: a cache entry
// has room for a level of kGlideMaxLodLog2 and no more.
bool validInfo(const GrTexInfo* info) {
    return info && info->largeLodLog2 >= 0 && info->largeLodLog2 <= kGlideMaxLodLog2 && info->smallLodLog2 >= 0 &&
           info->smallLodLog2 <= info->largeLodLog2 && info->aspectRatioLog2 >= -3 && info->aspectRatioLog2 <= 3 &&
           bytesPerTexel(info->format) > 0;
}

// Added in 64 bits so that a start near the top of the 32-bit range cannot wrap round and pass. A
// texture ending exactly at the limit fits.
bool fitsMemory(FxU32 start, uint32_t bytes) { return uint64_t(start) + bytes <= kGlideTexMemBytes; }

void invalidateRange(uint32_t start, uint32_t bytes) {
    for (GlideTexCacheEntry& e : dev.cache) {
        // Both ranges exclude their end, so an entry that starts just where the download stops is
        // kept. Only the flag is cleared: the expanded texels stay in place for triangles already
        // queued, and lastUse stays so that a refill still knows to flush first.
        if (e.valid && e.address < start + bytes && start < e.address + e.bytes) e.valid = false;
    }
    if (dev.sourceValid) dev.texResolved = false;
    dev.stateDirty = true;
}

// Texel i of the expanded copy.
template <GrTextureFormat_t Format>
uint32_t expandedTexel(const uint8_t* src, int i) {
    if constexpr (Format == GR_TEXFMT_P_8) return 0xFF000000u | dev.palette[src[i]];
    // Low byte palette index, high byte alpha.
    if constexpr (Format == GR_TEXFMT_AP_88) return (uint32_t(src[2 * i + 1]) << 24) | dev.palette[src[2 * i]];
    return src[i] * 0x01010101u;  // GR_TEXFMT_ALPHA_8: the value in every channel
}

// A cache line of the copy that holds its texels already is not written:
// the drawing threads' copies of it stay valid (the fire fields change in
// parts only, and are expanded again every frame).
template <GrTextureFormat_t Format>
void expandAs(const uint8_t* src, uint32_t* out, int n) {
    constexpr int kLine = 16;
    int i = 0;
    for (; i + kLine <= n; i += kLine) {
        uint32_t line[kLine];
        for (int k = 0; k < kLine; ++k) line[k] = expandedTexel<Format>(src, i + k);
        if (std::memcmp(out + i, line, sizeof line) != 0) std::memcpy(out + i, line, sizeof line);
    }
    for (; i < n; ++i) out[i] = expandedTexel<Format>(src, i);
}

void expand(const GlideTexCacheEntry& e, int w, int h) {
    const uint8_t* src = dev.texMem.data() + e.address;
    const int n = w * h;
    switch (e.format) {
        case GR_TEXFMT_P_8: expandAs<GR_TEXFMT_P_8>(src, e.texels, n); break;
        case GR_TEXFMT_AP_88: expandAs<GR_TEXFMT_AP_88>(src, e.texels, n); break;
        default: expandAs<GR_TEXFMT_ALPHA_8>(src, e.texels, n); break;
    }
}

// Each texel's footprint from the expanded texels (w and h are powers of
// two): four texels at a time while their right neighbours lie in the row,
// then one by one, the last wrapping to the row's first.
void expandFootprints(const GlideTexCacheEntry& e, int w, int h) {
    for (int v = 0; v < h; ++v) {
        const uint32_t* top = e.texels + size_t(v) * size_t(w);
        const uint32_t* bottom = e.texels + size_t((v + 1) & (h - 1)) * size_t(w);
        uint32_t* out = e.footprints + size_t(v) * size_t(w) * 4;
        int u = 0;
        for (; u + 5 <= w; u += 4) {
            const __m128i t = _mm_loadu_si128(reinterpret_cast<const __m128i*>(top + u));
            const __m128i tr = _mm_loadu_si128(reinterpret_cast<const __m128i*>(top + u + 1));
            const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bottom + u));
            const __m128i br = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bottom + u + 1));
            const __m128i above01 = _mm_unpacklo_epi32(t, tr), above23 = _mm_unpackhi_epi32(t, tr);
            const __m128i below01 = _mm_unpacklo_epi32(b, br), below23 = _mm_unpackhi_epi32(b, br);
            __m128i* q = reinterpret_cast<__m128i*>(out + 4 * u);
            const __m128i f0 = _mm_unpacklo_epi64(above01, below01), f1 = _mm_unpackhi_epi64(above01, below01);
            const __m128i f2 = _mm_unpacklo_epi64(above23, below23), f3 = _mm_unpackhi_epi64(above23, below23);
            // A line that holds these already is left alone: the drawing
            // threads' copies of it stay valid.
            const __m128i same = _mm_and_si128(
                _mm_and_si128(_mm_cmpeq_epi32(_mm_loadu_si128(q + 0), f0), _mm_cmpeq_epi32(_mm_loadu_si128(q + 1), f1)),
                _mm_and_si128(_mm_cmpeq_epi32(_mm_loadu_si128(q + 2), f2), _mm_cmpeq_epi32(_mm_loadu_si128(q + 3), f3)));
            if (_mm_movemask_epi8(same) == 0xFFFF) continue;
            _mm_storeu_si128(q + 0, f0);
            _mm_storeu_si128(q + 1, f1);
            _mm_storeu_si128(q + 2, f2);
            _mm_storeu_si128(q + 3, f3);
        }
        for (; u < w; ++u) {
            const int right = (u + 1) & (w - 1);
            out[4 * u + 0] = top[u];
            out[4 * u + 1] = top[right];
            out[4 * u + 2] = bottom[u];
            out[4 * u + 3] = bottom[right];
        }
    }
}

uint32_t* lineStart(uint32_t* p) {
    return reinterpret_cast<uint32_t*>((reinterpret_cast<uintptr_t>(p) + 63) & ~uintptr_t(63));
}

void useWhite() {
    dev.texView.texels = &whiteTexel;
    dev.texView.footprints = whiteFootprint;
    dev.texView.shiftW = 0;
    dev.texView.maskU = 0;
    dev.texView.maskV = 0;
    dev.texView.scale = 0.0f;
}

}  // namespace

// Adds up the levels from small to large whose parity evenOdd selects. For an 8-bit square texture
// with lods 7 and 8 and both parities, that is 16384 + 65536 = 81920. The result is 0 for an
// invalid description and also when no level is selected, so callers treat both alike.
uint32_t glideTextureBytes(FxU32 evenOdd, const GrTexInfo* info) {
    if (!validInfo(info)) return 0;
    uint32_t bytes = 0;
    for (GrLOD_t lod = info->smallLodLog2; lod <= info->largeLodLog2; ++lod) {
        const FxU32 parity = (lod & 1) ? GR_MIPMAPLEVELMASK_ODD : GR_MIPMAPLEVELMASK_EVEN;
        if (!(evenOdd & parity)) continue;
        int w, h;
        levelSize(lod, info->aspectRatioLog2, &w, &h);
        bytes += uint32_t(w * h * bytesPerTexel(info->format));
    }
    return bytes;
}

void glideTextureReset() {
    dev.texMem.assign(kGlideTexMemBytes, 0);
    const size_t perEntry = size_t(1) << (2 * kGlideMaxLodLog2);
    // 16 words of room so that the entries start on cache lines.
    dev.cacheStore.assign(perEntry * kGlideTexCacheEntries + 16, 0u);
    if (!dev.footprintStore) {
        void* store = std::calloc(4 * perEntry * kGlideTexCacheEntries + 16, sizeof(uint32_t));
        if (!store) throw std::bad_alloc();
        dev.footprintStore.reset(static_cast<uint32_t*>(store));
    }
    uint32_t* const texels = lineStart(dev.cacheStore.data());
    uint32_t* const footprints = lineStart(dev.footprintStore.get());
    for (int i = 0; i < kGlideTexCacheEntries; ++i) {
        dev.cache[i] = GlideTexCacheEntry();
        dev.cache[i].texels = texels + perEntry * size_t(i);
        dev.cache[i].footprints = footprints + 4 * perEntry * size_t(i);
    }
    std::memset(dev.palette, 0, sizeof dev.palette);
    dev.paletteVersion = 1;
    std::memset(dev.recentVersions, 0, sizeof dev.recentVersions);
    dev.lastPaletteVersion = 1;
    dev.recentNext = 0;
    dev.sourceValid = false;
    dev.texResolved = false;
    dev.cacheClock = 0;
    dev.cacheFlushed = 0;
}

void glideTextureRelease() {
    std::vector<uint8_t>().swap(dev.texMem);
    std::vector<uint32_t>().swap(dev.cacheStore);
    dev.footprintStore.reset();
}

const GlideTexView& glideTextureView() {
    if (dev.texResolved) return dev.texView;
    dev.texResolved = true;
    if (!dev.sourceValid) {
        glideReportOnce(kNoteNoTexture, "Glide: drawing with a texture but none is selected; using white");
        useWhite();
        return dev.texView;
    }
    const GrTexInfo& info = dev.sourceInfo;
    if (!sampled(info.format)) {
        glideReportOnce(kNoteTexFormat,
                        "grTexSource: only GR_TEXFMT_P_8, GR_TEXFMT_AP_88 and GR_TEXFMT_ALPHA_8 are drawn; "
                        "using white");
        useWhite();
        return dev.texView;
    }
    const bool palettized = info.format != GR_TEXFMT_ALPHA_8;
    GlideTexCacheEntry* hit = nullptr;
    GlideTexCacheEntry* victim = &dev.cache[0];
    for (GlideTexCacheEntry& e : dev.cache) {
        if (e.valid && e.address == dev.sourceAddress && e.format == info.format && e.lod == info.largeLodLog2 &&
            e.aspect == info.aspectRatioLog2 && (!palettized || e.paletteVersion == dev.paletteVersion)) {
            hit = &e;
            break;
        }
        if (!e.valid || (victim->valid && e.lastUse < victim->lastUse)) victim = &e;
    }
    int w, h;
    levelSize(info.largeLodLog2, info.aspectRatioLog2, &w, &h);
    if (!hit) {
        // Queued triangles may still sample the entry about to be refilled;
        // one unused since the last flush is free at once.
        if (victim->lastUse > dev.cacheFlushed) glideBinFlush();
        hit = victim;
        hit->valid = true;
        hit->address = dev.sourceAddress;
        hit->bytes = uint32_t(w * h * bytesPerTexel(info.format));
        hit->format = info.format;
        hit->lod = info.largeLodLog2;
        hit->aspect = info.aspectRatioLog2;
        hit->paletteVersion = dev.paletteVersion;
        expand(*hit, w, h);
        expandFootprints(*hit, w, h);
    }
    hit->lastUse = ++dev.cacheClock;
    int shift = 0;
    while ((1 << shift) < w) ++shift;
    dev.texView.texels = hit->texels;
    dev.texView.footprints = hit->footprints;
    dev.texView.shiftW = shift;
    dev.texView.maskU = uint32_t(w - 1);
    dev.texView.maskV = uint32_t(h - 1);
    dev.texView.scale = float(w > h ? w : h);
    return dev.texView;
}

extern "C" {

void grTexCombine(GrChipID_t tmu, GrCombineFunction_t rgbFunction, GrCombineFactor_t rgbFactor,
                  GrCombineFunction_t alphaFunction, GrCombineFactor_t alphaFactor, FxBool rgbInvert,
                  FxBool alphaInvert) {
    if (!dev.open || !ours(tmu)) return;
    if (rgbFunction != GR_COMBINE_FUNCTION_LOCAL || rgbFactor != GR_COMBINE_FACTOR_NONE ||
        alphaFunction != GR_COMBINE_FUNCTION_LOCAL || alphaFactor != GR_COMBINE_FACTOR_NONE || rgbInvert ||
        alphaInvert)
        glideReportOnce(kNoteTexCombine, "grTexCombine: the texture unit always passes its texel on unchanged");
}

void grTexMipMapMode(GrChipID_t tmu, GrMipMapMode_t mode, FxBool lodBlend) {
    if (!dev.open || !ours(tmu)) return;
    if ((mode != GR_MIPMAP_DISABLE && mode != GR_MIPMAP_NEAREST) || lodBlend)
        glideReportOnce(kNoteMipMap, "grTexMipMapMode: textures are sampled from their largest level only");
}

// One filter serves both directions: bilinear when either asks for it.
void grTexFilterMode(GrChipID_t tmu, GrTextureFilterMode_t minFilterMode, GrTextureFilterMode_t magFilterMode) {
    // Unlike the mip-map and clamp calls around it, this one changes how textures are drawn, hence
    // the dirty flag.
    if (!dev.open || !ours(tmu)) return;
    if (minFilterMode != magFilterMode)
        glideReportOnce(kNoteFilter, "grTexFilterMode: different filters for minification and magnification; "
                                     "using bilinear for both");
    dev.bilinear = minFilterMode == GR_TEXTUREFILTER_BILINEAR || magFilterMode == GR_TEXTUREFILTER_BILINEAR;
    dev.stateDirty = true;
}

void grTexClampMode(GrChipID_t tmu, GrTextureClampMode_t sClampMode, GrTextureClampMode_t tClampMode) {
    if (!dev.open || !ours(tmu)) return;
    if (sClampMode != GR_TEXTURECLAMP_WRAP || tClampMode != GR_TEXTURECLAMP_WRAP)
        glideReportOnce(kNoteClamp, "grTexClampMode: textures always wrap in s and t");
}

FxU32 grTexMinAddress(GrChipID_t) { return 0; }

// The end of texture memory: a texture must end at or before it.
FxU32 grTexMaxAddress(GrChipID_t) { return kGlideTexMemBytes; }

// Answers without an open device, because the size depends on the description alone.
FxU32 grTexTextureMemRequired(FxU32 evenOdd, GrTexInfo* info) {
    const uint32_t bytes = glideTextureBytes(evenOdd, info);
    if (bytes == 0) glideReportOnce(kNoteTexInfo, "grTexTextureMemRequired: invalid texture description");
    return bytes;
}

void grTexDownloadMipMap(GrChipID_t tmu, FxU32 startAddress, FxU32 evenOdd, GrTexInfo* info) {
    if (!dev.open || !ours(tmu)) return;
    // Also covers a null info, for which the size is 0, so info can be read freely below.
    const uint32_t bytes = glideTextureBytes(evenOdd, info);
    if (bytes == 0) {
        glideReportOnce(kNoteTexInfo, "grTexDownloadMipMap: invalid texture description; nothing downloaded");
        return;
    }
    if (!info->data) {
        glideReportOnce(kNoteTexNull, "grTexDownloadMipMap: no texels given; nothing downloaded");
        return;
    }
    if (!fitsMemory(startAddress, bytes)) {
        glideReportOnce(kNoteTexRange, "grTexDownloadMipMap: the texture runs past the end of texture memory; "
                                       "nothing downloaded");
        return;
    }
    // Queued triangles sample the expanded copies and not this memory, so it can be overwritten
    // without a flush. The chosen levels are taken as one packed block.
    std::memcpy(dev.texMem.data() + startAddress, info->data, bytes);
    invalidateRange(startAddress, bytes);
}

void grTexSource(GrChipID_t tmu, FxU32 startAddress, FxU32 evenOdd, GrTexInfo* info) {
    if (!dev.open || !ours(tmu)) return;
    dev.texResolved = false;
    dev.stateDirty = true;
    // Cleared before the checks, so a refused call leaves no texture selected instead of the
    // previous one.
    dev.sourceValid = false;
    const uint32_t bytes = glideTextureBytes(evenOdd, info);
    if (bytes == 0) {
        glideReportOnce(kNoteTexInfo, "grTexSource: invalid texture description; no texture selected");
        return;
    }
    if (!fitsMemory(startAddress, bytes)) {
        glideReportOnce(kNoteTexRange, "grTexSource: the texture runs past the end of texture memory; "
                                       "no texture selected");
        return;
    }
    dev.sourceValid = true;
    dev.sourceAddress = startAddress;
    dev.sourceInfo = *info;
    // Texels are read from texture memory, so the caller's pointer is dropped and its data need
    // not outlive the call.
    dev.sourceInfo.data = nullptr;
}

// Entries are 0x00RRGGBB; the top byte is ignored.
void grTexDownloadTable(GrTexTable_t type, void* data) {
    if (!dev.open) return;
    if (type != GR_TEXTABLE_PALETTE || !data) {
        glideReportOnce(kNoteTable, "grTexDownloadTable: only a GR_TEXTABLE_PALETTE with data is taken");
        return;
    }
    uint32_t incoming[256];
    std::memcpy(incoming, data, sizeof incoming);
    for (uint32_t& entry : incoming) entry &= 0x00FFFFFFu;
    if (std::memcmp(incoming, dev.palette, sizeof incoming) == 0) return;
    std::memcpy(dev.palette, incoming, sizeof incoming);
    // A version names one palette's contents, never another's.
    dev.paletteVersion = 0;
    for (int i = 0; i < kGlideTexCacheEntries; ++i) {
        if (dev.recentVersions[i] != 0 && std::memcmp(dev.recentPalettes[i], incoming, sizeof incoming) == 0) {
            dev.paletteVersion = dev.recentVersions[i];
            break;
        }
    }
    if (dev.paletteVersion == 0) {
        dev.paletteVersion = ++dev.lastPaletteVersion;
        std::memcpy(dev.recentPalettes[dev.recentNext], incoming, sizeof incoming);
        dev.recentVersions[dev.recentNext] = dev.paletteVersion;
        dev.recentNext = (dev.recentNext + 1) % kGlideTexCacheEntries;
    }
    dev.texResolved = false;
    dev.stateDirty = true;
}

}  // extern "C"

// A resolved view can be drawn with many times, across flushes, without another lookup in
// glideTextureView. Stamping its entry for queued triangles keeps lastUse above cacheFlushed,
// which is what forces a flush before a refill. The white texel matches no entry.
void glideTextureQueued(const GlideTexView& view) {
    for (GlideTexCacheEntry& e : dev.cache) {
        if (e.texels == view.texels) e.lastUse = ++dev.cacheClock;
    }
}

// All stamps given so far are now at or below cacheFlushed, so those entries can be refilled
// without another flush.
void glideTextureFlushed() { dev.cacheFlushed = dev.cacheClock; }
