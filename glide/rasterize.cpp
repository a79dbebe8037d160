// The inner loops. One function per combination of texel fetch, blend,
// alpha test and depth test, so that no pixel pays for a state it does not
// use; the rest of the state is constants in glideDevice.shade.
#include "glide/internal.h"
#include "glide/shade.h"

namespace {

// The shade constants a span uses, copied to locals: the pixel stores could
// alias them, which would reload them for every pixel.
struct SpanConsts {
    uint32_t alphaLo, alphaSpan, texAlphaMask, alphaConst, writeMask;
    bool alphaInvert, depthWrite, add, depthLess, depthEqual, depthGreater;
    explicit SpanConsts(const GlideShade& s)
        : alphaLo(s.alphaLo),
          alphaSpan(s.alphaSpan),
          texAlphaMask(s.texAlphaMask),
          alphaConst(s.alphaConst),
          writeMask(s.writeMask),
          alphaInvert(s.alphaInvert),
          depthWrite(s.depthWrite),
          add(s.add),
          depthLess(s.depthLess),
          depthEqual(s.depthEqual),
          depthGreater(s.depthGreater) {}
};

// Per-pixel tests and writes shared by both pixel pipelines; false when the
// pixel is dropped before shading.
template <GlideDepth D>
GLIDE_INLINE bool depthPasses(const SpanConsts& s, float w, float d) {
    if constexpr (D == GlideDepth::Less) {
        return w < d;
    } else if constexpr (D == GlideDepth::General) {
        return (s.depthLess & (w < d)) | (s.depthEqual & (w == d)) | (s.depthGreater & (w > d));
    } else {
        return true;
    }
}

template <GlideBlend B, bool AlphaTest>
GLIDE_INLINE void writePixel(const SpanConsts& s, uint32_t* cp, float* dp, float w, uint32_t rgb, uint32_t alpha) {
    if constexpr (AlphaTest) {
        if (((alpha - s.alphaLo) <= s.alphaSpan) == s.alphaInvert) return;
    }
    if (s.depthWrite) *dp = w;
    const uint32_t src = (alpha << 24) | rgb;
    if constexpr (B == GlideBlend::Replace) {
        *cp = src;
    } else if constexpr (B == GlideBlend::Add) {
        *cp = (glideAddSaturate(src, *cp) & 0x00FFFFFFu) | (src & 0xFF000000u);
    } else {
        const uint32_t old = *cp;
        const uint32_t v = s.add ? (glideAddSaturate(src, old) & 0x00FFFFFFu) | (src & 0xFF000000u) : src;
        *cp = (v & s.writeMask) | (old & ~s.writeMask);
    }
}

#ifdef GLIDE_SSE2

// Colour lanes (b, g, r, a) step in 16.16; the byte is taken clamped, so a
// colour plane that overshoots on a sliver cannot leave 0 to 255.
struct RowSetup {
    __m128 qst0, qstDx, qstDy;  // q, s q, t q
    __m128 col0, colDx, colDy;
    __m128i colStep;
};

inline RowSetup rowSetup(const GlideTriangle& t) {
    RowSetup r;
    r.qst0 = _mm_load_ps(t.attr);
    r.qstDx = _mm_load_ps(t.attrDx);
    r.qstDy = _mm_load_ps(t.attrDy);
    r.col0 = _mm_add_ps(_mm_load_ps(t.attr + kAttrB), _mm_set1_ps(0.5f));
    r.colDx = _mm_load_ps(t.attrDx + kAttrB);
    r.colDy = _mm_load_ps(t.attrDy + kAttrB);
    r.colStep = _mm_cvttps_epi32(_mm_mul_ps(r.colDx, _mm_set1_ps(65536.0f)));
    return r;
}

template <GlideFetch F, GlideBlend B, bool AlphaTest, GlideDepth D>
GLIDE_INLINE void shadeSpan(const GlideShade& shade, const GlideTriangle& t, const RowSetup& rs, int y, int l, int r) {
    const SpanConsts s(shade);
    const int n = r - l + 1;
    const __m128 fx = _mm_set1_ps(float(l - t.x0)), fy = _mm_set1_ps(float(y - t.y0));
    __m128 qst = _mm_add_ps(rs.qst0, _mm_add_ps(_mm_mul_ps(rs.qstDx, fx), _mm_mul_ps(rs.qstDy, fy)));
    const __m128 colF = _mm_add_ps(rs.col0, _mm_add_ps(_mm_mul_ps(rs.colDx, fx), _mm_mul_ps(rs.colDy, fy)));
    __m128i col = _mm_cvttps_epi32(_mm_mul_ps(colF, _mm_set1_ps(65536.0f)));
    const size_t row = size_t(y) * size_t(shade.stride) + size_t(l);
    uint32_t* cp = shade.color + row;
    float* dp = shade.depth + row;
    const bool needW = F != GlideFetch::None || D != GlideDepth::Off || s.depthWrite;
    const uint32_t* tex = shade.tex.texels;
    const uint32_t maskU = shade.tex.maskU, maskV = shade.tex.maskV;
    const int shiftW = shade.tex.shiftW;
    const __m128i zero = _mm_setzero_si128(), byteMax = _mm_set1_epi16(255);
    const __m128i rgbOr = shade.texRgbOr ? _mm_setr_epi16(255, 255, 255, 0, 0, 0, 0, 0) : zero;

    for (int i = 0; i < n; ++i, qst = _mm_add_ps(qst, rs.qstDx), col = _mm_add_epi32(col, rs.colStep)) {
        float w = 0.0f;
        if (needW) w = 1.0f / _mm_cvtss_f32(qst);
        if (!depthPasses<D>(s, w, dp[i])) continue;
        __m128i c16 = _mm_packs_epi32(_mm_srai_epi32(col, 16), zero);
        c16 = _mm_min_epi16(_mm_max_epi16(c16, zero), byteMax);
        uint32_t rgb, alpha;
        if constexpr (F == GlideFetch::None) {
            rgb = uint32_t(_mm_cvtsi128_si32(_mm_packus_epi16(c16, c16))) & 0x00FFFFFFu;
            alpha = s.alphaConst;
        } else {
            const __m128i uv = _mm_cvtps_epi32(_mm_mul_ps(qst, _mm_set1_ps(w)));
            const int32_t u = _mm_cvtsi128_si32(_mm_shuffle_epi32(uv, 0x55));
            const int32_t v = _mm_cvtsi128_si32(_mm_shuffle_epi32(uv, 0xAA));
            __m128i t16;
            if constexpr (F == GlideFetch::Point) {
                const uint32_t texel = tex[((uint32_t(v >> 8) & maskV) << shiftW) | (uint32_t(u >> 8) & maskU)];
                t16 = _mm_unpacklo_epi8(_mm_cvtsi32_si128(int(texel)), zero);
            } else {
                t16 = glideBilinear(tex, u, v, maskU, maskV, shiftW);
            }
            alpha = (uint32_t(_mm_extract_epi16(t16, 3)) & s.texAlphaMask) | s.alphaConst;
            rgb = glideModulate(_mm_or_si128(t16, rgbOr), c16) & 0x00FFFFFFu;
        }
        writePixel<B, AlphaTest>(s, cp + i, dp + i, w, rgb, alpha);
    }
}

#else  // portable

struct RowSetup {};

inline RowSetup rowSetup(const GlideTriangle&) { return RowSetup(); }

// Colour channels step in 16.16 with half a unit added, so that the
// truncation to a byte rounds. Start and end of a span are clamped, so every
// value between them is a byte.
inline int32_t colorFixed(float v) {
    v += 0.5f;
    v = v > 0.5f ? v : 0.5f;
    v = v < 255.5f ? v : 255.5f;
    return int32_t(v * 65536.0f);
}

template <GlideFetch F, GlideBlend B, bool AlphaTest, GlideDepth D>
GLIDE_INLINE void shadeSpan(const GlideShade& shade, const GlideTriangle& t, const RowSetup&, int y, int l, int r) {
    const SpanConsts s(shade);
    const int n = r - l + 1;
    const float fx = float(l - t.x0), fy = float(y - t.y0);
    auto at = [&](int k) { return t.attr[k] + t.attrDx[k] * fx + t.attrDy[k] * fy; };
    float q = at(kAttrQ), sq = at(kAttrSQ), tq = at(kAttrTQ);
    const float qdx = t.attrDx[kAttrQ], sqdx = t.attrDx[kAttrSQ], tqdx = t.attrDx[kAttrTQ];
    const float inv = n > 1 ? 1.0f / float(n - 1) : 0.0f;
    const float last = float(n - 1);
    int32_t c[3], dc[3];
    for (int k = 0; k < 3; ++k) {
        const float v0 = at(kAttrB + k);
        c[k] = colorFixed(v0);
        dc[k] = int32_t(float(colorFixed(v0 + t.attrDx[kAttrB + k] * last) - c[k]) * inv);
    }
    const size_t row = size_t(y) * size_t(shade.stride) + size_t(l);
    uint32_t* cp = shade.color + row;
    float* dp = shade.depth + row;
    const bool needW = F != GlideFetch::None || D != GlideDepth::Off || s.depthWrite;
    const uint32_t* tex = shade.tex.texels;
    const uint32_t maskU = shade.tex.maskU, maskV = shade.tex.maskV;
    const int shiftW = shade.tex.shiftW;

    for (int i = 0; i < n; ++i, q += qdx, sq += sqdx, tq += tqdx, c[0] += dc[0], c[1] += dc[1], c[2] += dc[2]) {
        float w = 0.0f;
        if (needW) w = 1.0f / q;
        if (!depthPasses<D>(s, w, dp[i])) continue;
        const uint32_t cb = uint32_t(c[0] >> 16), cg = uint32_t(c[1] >> 16), cr = uint32_t(c[2] >> 16);
        uint32_t rgb, alpha;
        if constexpr (F == GlideFetch::None) {
            rgb = (cr << 16) | (cg << 8) | cb;
            alpha = s.alphaConst;
        } else {
            const int32_t u = glideRoundToInt(sq * w), v = glideRoundToInt(tq * w);
            uint32_t texel;
            if constexpr (F == GlideFetch::Point) {
                texel = tex[((uint32_t(v >> 8) & maskV) << shiftW) | (uint32_t(u >> 8) & maskU)];
            } else {
                const uint32_t u0 = uint32_t(u >> 8) & maskU, u1 = (u0 + 1) & maskU;
                const uint32_t v0 = (uint32_t(v >> 8) & maskV) << shiftW;
                const uint32_t v1 = ((uint32_t(v >> 8) + 1) & maskV) << shiftW;
                const uint32_t fu = uint32_t(u) & 0xFFu, fv = uint32_t(v) & 0xFFu;
                const uint32_t top = glideLerp(tex[v0 | u0], tex[v0 | u1], fu);
                const uint32_t bottom = glideLerp(tex[v1 | u0], tex[v1 | u1], fu);
                texel = glideLerp(top, bottom, fv);
            }
            alpha = ((texel >> 24) & s.texAlphaMask) | s.alphaConst;
            texel |= shade.texRgbOr;
            rgb = (glideMul255((texel >> 16) & 0xFFu, cr) << 16) | (glideMul255((texel >> 8) & 0xFFu, cg) << 8) |
                  glideMul255(texel & 0xFFu, cb);
        }
        writePixel<B, AlphaTest>(s, cp + i, dp + i, w, rgb, alpha);
    }
}

#endif

// Walks the rows of the bounding box; on each row the pixels inside form
// one run, found by moving the previous row's ends.
template <GlideFetch F, GlideBlend B, bool AlphaTest, GlideDepth D>
void rasterTriangle(const GlideTriangle& t) {
    const GlideShade& s = glideDevice.shade;
    const RowSetup rs = rowSetup(t);
    int64_t e0 = t.edge[0], e1 = t.edge[1], e2 = t.edge[2];
    const int64_t a0 = t.edgeStepX[0], a1 = t.edgeStepX[1], a2 = t.edgeStepX[2];
    const int64_t b0 = t.edgeStepY[0], b1 = t.edgeStepY[1], b2 = t.edgeStepY[2];
    int prevL = 0, prevR = 0;
    bool have = false;
    for (int y = t.y0; y <= t.y1; ++y, e0 += b0, e1 += b1, e2 += b2) {
        auto inside = [&](int x) GLIDE_LAMBDA_INLINE {
            const int64_t k = x - t.x0;
            return ((e0 + a0 * k) | (e1 + a1 * k) | (e2 + a2 * k)) >= 0;
        };
        int l = t.x0;
        bool found = false;
        if (have) {
            l = prevL;
            if (inside(l)) {
                while (l > t.x0 && inside(l - 1)) --l;
                found = true;
            } else {
                int x = l + 1;
                while (x <= t.x1 && !inside(x)) ++x;
                if (x <= t.x1) {
                    l = x;
                    found = true;
                } else {
                    // The run may lie wholly left of the last one (a sliver).
                    for (x = t.x0; x < prevL && !inside(x); ++x) {
                    }
                    if (x < prevL) {
                        l = x;
                        found = true;
                    }
                }
            }
        } else {
            while (l <= t.x1 && !inside(l)) ++l;
            found = l <= t.x1;
        }
        if (!found) {
            have = false;
            continue;
        }
        int r = have && prevR > l ? prevR : l;
        if (inside(r)) {
            while (r < t.x1 && inside(r + 1)) ++r;
        } else {
            while (!inside(r)) --r;
        }
        prevL = l;
        prevR = r;
        have = true;
        shadeSpan<F, B, AlphaTest, D>(s, t, rs, y, l, r);
    }
}

template <GlideFetch F, GlideBlend B, bool A>
GlideRasterFn pickDepth(GlideDepth d) {
    switch (d) {
        case GlideDepth::Less: return &rasterTriangle<F, B, A, GlideDepth::Less>;
        case GlideDepth::General: return &rasterTriangle<F, B, A, GlideDepth::General>;
        default: return &rasterTriangle<F, B, A, GlideDepth::Off>;
    }
}

template <GlideFetch F, GlideBlend B>
GlideRasterFn pickAlpha(const GlideRasterParams& p) {
    return p.alphaTest ? pickDepth<F, B, true>(p.depth) : pickDepth<F, B, false>(p.depth);
}

template <GlideFetch F>
GlideRasterFn pickBlend(const GlideRasterParams& p) {
    switch (p.blend) {
        case GlideBlend::Add: return pickAlpha<F, GlideBlend::Add>(p);
        case GlideBlend::General: return pickAlpha<F, GlideBlend::General>(p);
        default: return pickAlpha<F, GlideBlend::Replace>(p);
    }
}

}  // namespace

GlideRasterFn glideRasterSelect(const GlideRasterParams& p) {
    switch (p.fetch) {
        case GlideFetch::Point: return pickBlend<GlideFetch::Point>(p);
        case GlideFetch::Bilinear: return pickBlend<GlideFetch::Bilinear>(p);
        default: return pickBlend<GlideFetch::None>(p);
    }
}
