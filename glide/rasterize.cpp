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

// Four pixels at a time. q, s q and t q of pixel i of a span are its first
// pixel's values plus i steps; the colour lanes (b, g, r, a) step in 16.16
// and the byte is taken clamped, so a colour plane that overshoots on a
// sliver cannot leave 0 to 255.
struct RowSetup {
    __m128 qst0, qstDx, qstDy;  // q, s q, t q
    __m128 col0, colDx, colDy;
    __m128i colStep;
    __m128 qLanes, sLanes, tLanes;  // 0, 1, 2, 3 steps of each
    __m128 qStep4, sStep4, tStep4;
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
    const __m128 lanes = _mm_setr_ps(0.0f, 1.0f, 2.0f, 3.0f), four = _mm_set1_ps(4.0f);
    const __m128 qd = _mm_set1_ps(t.attrDx[kAttrQ]), sd = _mm_set1_ps(t.attrDx[kAttrSQ]);
    const __m128 td = _mm_set1_ps(t.attrDx[kAttrTQ]);
    r.qLanes = _mm_mul_ps(qd, lanes);
    r.sLanes = _mm_mul_ps(sd, lanes);
    r.tLanes = _mm_mul_ps(td, lanes);
    r.qStep4 = _mm_mul_ps(qd, four);
    r.sStep4 = _mm_mul_ps(sd, four);
    r.tStep4 = _mm_mul_ps(td, four);
    return r;
}

// Spans of this many pixels or more take the four-wide loop.
constexpr int kSpanWide = 4;

// Lane i of x in all four 16-bit lanes of pixel i: weights of pixels 0 and 1
// (low) or 2 and 3 (high) for the 16-bit colour lanes.
GLIDE_INLINE void spreadWeights(__m128i x, __m128i* lo, __m128i* hi) {
    const __m128i p = _mm_packs_epi32(x, x);
    const __m128i d = _mm_unpacklo_epi16(p, p);
    *lo = _mm_unpacklo_epi32(d, d);
    *hi = _mm_unpackhi_epi32(d, d);
}

// Per lane a * b / 255, rounded, for bytes in 16-bit lanes.
GLIDE_INLINE __m128i modulate16(__m128i a, __m128i b) {
    __m128i t = _mm_add_epi16(_mm_mullo_epi16(a, b), _mm_set1_epi16(128));
    return _mm_srli_epi16(_mm_add_epi16(t, _mm_srli_epi16(t, 8)), 8);
}

GLIDE_INLINE __m128i gather4(const uint32_t* tex, const int32_t* idx) {
    return _mm_setr_epi32(int(tex[idx[0]]), int(tex[idx[1]]), int(tex[idx[2]]), int(tex[idx[3]]));
}

// Bilinear sample at (u, v) in 1/256 texels (already shifted by half a
// texel), wrapping; the result in 16-bit lanes b, g, r, a. The weights are
// in 1/256 and sum to exactly 256, so a uniform texture comes back exact.
GLIDE_INLINE __m128i bilinear1(const uint32_t* tex, int32_t u, int32_t v, uint32_t maskU, uint32_t maskV, int shiftW) {
    const uint32_t u0 = uint32_t(u >> 8) & maskU, u1 = (u0 + 1) & maskU;
    const uint32_t v0 = (uint32_t(v >> 8) & maskV) << shiftW, v1 = ((uint32_t(v >> 8) + 1) & maskV) << shiftW;
    const uint32_t fu = uint32_t(u) & 0xFFu, fv = uint32_t(v) & 0xFFu;
    const uint32_t w11 = (fu * fv) >> 8, w10 = (fu * (256u - fv)) >> 8, w01 = ((256u - fu) * fv) >> 8;
    const uint32_t w00 = 256u - w10 - w01 - w11;
    const __m128i zero = _mm_setzero_si128();
    const __m128i top = _mm_unpacklo_epi32(_mm_cvtsi32_si128(int(tex[v0 | u0])), _mm_cvtsi32_si128(int(tex[v0 | u1])));
    const __m128i bottom =
        _mm_unpacklo_epi32(_mm_cvtsi32_si128(int(tex[v1 | u0])), _mm_cvtsi32_si128(int(tex[v1 | u1])));
    const __m128i topW = _mm_cvtsi32_si128(int(w00 | (w10 << 16)));
    const __m128i bottomW = _mm_cvtsi32_si128(int(w01 | (w11 << 16)));
    const __m128i tw = _mm_unpacklo_epi32(_mm_unpacklo_epi16(topW, topW), _mm_unpacklo_epi16(topW, topW));
    const __m128i bw = _mm_unpacklo_epi32(_mm_unpacklo_epi16(bottomW, bottomW), _mm_unpacklo_epi16(bottomW, bottomW));
    // Each lane at most 255 * 256 in total: no 16-bit overflow.
    __m128i sum = _mm_add_epi16(_mm_mullo_epi16(_mm_unpacklo_epi8(top, zero), tw),
                                _mm_mullo_epi16(_mm_unpacklo_epi8(bottom, zero), bw));
    sum = _mm_add_epi16(sum, _mm_srli_si128(sum, 8));
    return _mm_srli_epi16(sum, 8);
}

// One pixel at a time, for short spans (the small triangles of a mesh),
// where setting up the four-wide loop costs more than it saves. q, s q and
// t q step pixel by pixel here, so they may round a little differently.
template <GlideFetch F, GlideBlend B, bool AlphaTest, GlideDepth D>
GLIDE_INLINE void shadeSpan1(const GlideShade& shade, const GlideTriangle& t, const RowSetup& rs, int y, int l, int r) {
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
                t16 = bilinear1(tex, u, v, maskU, maskV, shiftW);
            }
            alpha = (uint32_t(_mm_extract_epi16(t16, 3)) & s.texAlphaMask) | s.alphaConst;
            const __m128i m = modulate16(_mm_or_si128(t16, rgbOr), c16);
            rgb = uint32_t(_mm_cvtsi128_si32(_mm_packus_epi16(m, m))) & 0x00FFFFFFu;
        }
        writePixel<B, AlphaTest>(s, cp + i, dp + i, w, rgb, alpha);
    }
}

template <GlideFetch F, GlideBlend B, bool AlphaTest, GlideDepth D>
GLIDE_INLINE void shadeSpan4(const GlideShade& shade, const GlideTriangle& t, const RowSetup& rs, int y, int l, int r) {
    const SpanConsts s(shade);
    const int n = r - l + 1;
    const __m128 fx = _mm_set1_ps(float(l - t.x0)), fy = _mm_set1_ps(float(y - t.y0));
    const __m128 qst = _mm_add_ps(rs.qst0, _mm_add_ps(_mm_mul_ps(rs.qstDx, fx), _mm_mul_ps(rs.qstDy, fy)));
    __m128 q = _mm_add_ps(_mm_shuffle_ps(qst, qst, 0x00), rs.qLanes);
    __m128 sq = _mm_add_ps(_mm_shuffle_ps(qst, qst, 0x55), rs.sLanes);
    __m128 tq = _mm_add_ps(_mm_shuffle_ps(qst, qst, 0xAA), rs.tLanes);
    const __m128 colF = _mm_add_ps(rs.col0, _mm_add_ps(_mm_mul_ps(rs.colDx, fx), _mm_mul_ps(rs.colDy, fy)));
    // Colour of pixels 0 to 3 of the block, exactly as stepping one by one.
    __m128i col0 = _mm_cvttps_epi32(_mm_mul_ps(colF, _mm_set1_ps(65536.0f)));
    __m128i col1 = _mm_add_epi32(col0, rs.colStep);
    __m128i col2 = _mm_add_epi32(col1, rs.colStep);
    __m128i col3 = _mm_add_epi32(col2, rs.colStep);
    const __m128i colStep4 = _mm_slli_epi32(rs.colStep, 2);
    const size_t row = size_t(y) * size_t(shade.stride) + size_t(l);
    uint32_t* cp = shade.color + row;
    float* dp = shade.depth + row;
    const bool needW = F != GlideFetch::None || D != GlideDepth::Off || s.depthWrite;
    const uint32_t* tex = shade.tex.texels;
    const __m128i maskU = _mm_set1_epi32(int(shade.tex.maskU)), maskV = _mm_set1_epi32(int(shade.tex.maskV));
    const __m128i shiftW = _mm_cvtsi32_si128(shade.tex.shiftW);
    const __m128i zero = _mm_setzero_si128(), byteMax = _mm_set1_epi16(255);
    const __m128i one32 = _mm_set1_epi32(1), low8 = _mm_set1_epi32(0xFF), w256 = _mm_set1_epi32(256);
    const __m128i rgbMask = _mm_set1_epi32(0x00FFFFFF);
    const __m128i rgbOr = shade.texRgbOr ? _mm_setr_epi16(255, 255, 255, 0, 255, 255, 255, 0) : zero;
    const __m128i alphaMask = _mm_set1_epi32(int(s.texAlphaMask)), alphaConst = _mm_set1_epi32(int(s.alphaConst));
    const __m128i laneIndex = _mm_setr_epi32(0, 1, 2, 3);
    const __m128 one = _mm_set1_ps(1.0f);
    const __m128 less = _mm_castsi128_ps(_mm_set1_epi32(s.depthLess ? -1 : 0));
    const __m128 equal = _mm_castsi128_ps(_mm_set1_epi32(s.depthEqual ? -1 : 0));
    const __m128 greater = _mm_castsi128_ps(_mm_set1_epi32(s.depthGreater ? -1 : 0));

    for (int i = 0; i < n; i += 4, q = _mm_add_ps(q, rs.qStep4), sq = _mm_add_ps(sq, rs.sStep4),
             tq = _mm_add_ps(tq, rs.tStep4), col0 = _mm_add_epi32(col0, colStep4),
             col1 = _mm_add_epi32(col1, colStep4), col2 = _mm_add_epi32(col2, colStep4),
             col3 = _mm_add_epi32(col3, colStep4)) {
        const int m = n - i < 4 ? n - i : 4;
        const __m128 w = needW ? _mm_div_ps(one, q) : _mm_setzero_ps();
        __m128 pass = _mm_castsi128_ps(_mm_cmplt_epi32(laneIndex, _mm_set1_epi32(m)));
        if constexpr (D != GlideDepth::Off) {
            __m128 d;
            if (m == 4) {
                d = _mm_loadu_ps(dp + i);
            } else {
                alignas(16) float part[4] = {0.0f, 0.0f, 0.0f, 0.0f};
                for (int k = 0; k < m; ++k) part[k] = dp[i + k];
                d = _mm_load_ps(part);
            }
            if constexpr (D == GlideDepth::Less) {
                pass = _mm_and_ps(pass, _mm_cmplt_ps(w, d));
            } else {
                const __m128 cmp = _mm_or_ps(_mm_or_ps(_mm_and_ps(less, _mm_cmplt_ps(w, d)),
                                                       _mm_and_ps(equal, _mm_cmpeq_ps(w, d))),
                                             _mm_and_ps(greater, _mm_cmpgt_ps(w, d)));
                pass = _mm_and_ps(pass, cmp);
            }
            // Hidden blocks skip the texture.
            if (_mm_movemask_ps(pass) == 0) continue;
        }
        __m128i c01 = _mm_packs_epi32(_mm_srai_epi32(col0, 16), _mm_srai_epi32(col1, 16));
        __m128i c23 = _mm_packs_epi32(_mm_srai_epi32(col2, 16), _mm_srai_epi32(col3, 16));
        c01 = _mm_min_epi16(_mm_max_epi16(c01, zero), byteMax);
        c23 = _mm_min_epi16(_mm_max_epi16(c23, zero), byteMax);
        __m128i src;
        if constexpr (F == GlideFetch::None) {
            src = _mm_or_si128(_mm_and_si128(_mm_packus_epi16(c01, c23), rgbMask), _mm_slli_epi32(alphaConst, 24));
        } else {
            const __m128i u = _mm_cvtps_epi32(_mm_mul_ps(sq, w)), v = _mm_cvtps_epi32(_mm_mul_ps(tq, w));
            // Indices are masked, so any u and v (even from a NaN) stay inside.
            const __m128i u0 = _mm_and_si128(_mm_srai_epi32(u, 8), maskU);
            const __m128i vt = _mm_srai_epi32(v, 8);
            const __m128i v0 = _mm_sll_epi32(_mm_and_si128(vt, maskV), shiftW);
            __m128i t01, t23, texels;
            if constexpr (F == GlideFetch::Point) {
                alignas(16) int32_t idx[4];
                _mm_store_si128(reinterpret_cast<__m128i*>(idx), _mm_or_si128(v0, u0));
                texels = gather4(tex, idx);
                t01 = _mm_unpacklo_epi8(texels, zero);
                t23 = _mm_unpackhi_epi8(texels, zero);
            } else {
                // Weights in 1/256 that sum to exactly 256, so a uniform texture comes back exact.
                const __m128i u1 = _mm_and_si128(_mm_add_epi32(u0, one32), maskU);
                const __m128i v1 = _mm_sll_epi32(_mm_and_si128(_mm_add_epi32(vt, one32), maskV), shiftW);
                alignas(16) int32_t idx[4][4];
                _mm_store_si128(reinterpret_cast<__m128i*>(idx[0]), _mm_or_si128(v0, u0));
                _mm_store_si128(reinterpret_cast<__m128i*>(idx[1]), _mm_or_si128(v0, u1));
                _mm_store_si128(reinterpret_cast<__m128i*>(idx[2]), _mm_or_si128(v1, u0));
                _mm_store_si128(reinterpret_cast<__m128i*>(idx[3]), _mm_or_si128(v1, u1));
                const __m128i fu = _mm_and_si128(u, low8), fv = _mm_and_si128(v, low8);
                const __m128i gu = _mm_sub_epi32(w256, fu), gv = _mm_sub_epi32(w256, fv);
                // Products below 2^16 in the low 16 bits of each lane.
                const __m128i w11 = _mm_srli_epi32(_mm_mullo_epi16(fu, fv), 8);
                const __m128i w10 = _mm_srli_epi32(_mm_mullo_epi16(fu, gv), 8);
                const __m128i w01 = _mm_srli_epi32(_mm_mullo_epi16(gu, fv), 8);
                const __m128i w00 = _mm_sub_epi32(_mm_sub_epi32(_mm_sub_epi32(w256, w10), w01), w11);
                __m128i lo00, hi00, lo10, hi10, lo01, hi01, lo11, hi11;
                spreadWeights(w00, &lo00, &hi00);
                spreadWeights(w10, &lo10, &hi10);
                spreadWeights(w01, &lo01, &hi01);
                spreadWeights(w11, &lo11, &hi11);
                const __m128i a = gather4(tex, idx[0]), b = gather4(tex, idx[1]);
                const __m128i c = gather4(tex, idx[2]), d = gather4(tex, idx[3]);
                // Each lane at most 255 * 256 in total: no 16-bit overflow.
                __m128i lo = _mm_add_epi16(_mm_mullo_epi16(_mm_unpacklo_epi8(a, zero), lo00),
                                           _mm_mullo_epi16(_mm_unpacklo_epi8(b, zero), lo10));
                lo = _mm_add_epi16(lo, _mm_add_epi16(_mm_mullo_epi16(_mm_unpacklo_epi8(c, zero), lo01),
                                                     _mm_mullo_epi16(_mm_unpacklo_epi8(d, zero), lo11)));
                __m128i hi = _mm_add_epi16(_mm_mullo_epi16(_mm_unpackhi_epi8(a, zero), hi00),
                                           _mm_mullo_epi16(_mm_unpackhi_epi8(b, zero), hi10));
                hi = _mm_add_epi16(hi, _mm_add_epi16(_mm_mullo_epi16(_mm_unpackhi_epi8(c, zero), hi01),
                                                     _mm_mullo_epi16(_mm_unpackhi_epi8(d, zero), hi11)));
                t01 = _mm_srli_epi16(lo, 8);
                t23 = _mm_srli_epi16(hi, 8);
                texels = _mm_packus_epi16(t01, t23);
            }
            const __m128i alpha = _mm_or_si128(_mm_and_si128(_mm_srli_epi32(texels, 24), alphaMask), alphaConst);
            const __m128i rgb = _mm_packus_epi16(modulate16(_mm_or_si128(t01, rgbOr), c01),
                                                 modulate16(_mm_or_si128(t23, rgbOr), c23));
            src = _mm_or_si128(_mm_and_si128(rgb, rgbMask), _mm_slli_epi32(alpha, 24));
        }
        if constexpr (B == GlideBlend::Replace && !AlphaTest) {
            if (m == 4) {
                const __m128i keep = _mm_castps_si128(pass);
                const __m128i old = _mm_loadu_si128(reinterpret_cast<const __m128i*>(cp + i));
                _mm_storeu_si128(reinterpret_cast<__m128i*>(cp + i),
                                 _mm_or_si128(_mm_and_si128(keep, src), _mm_andnot_si128(keep, old)));
                if (s.depthWrite) {
                    const __m128 oldW = _mm_loadu_ps(dp + i);
                    _mm_storeu_ps(dp + i, _mm_or_ps(_mm_and_ps(pass, w), _mm_andnot_ps(pass, oldW)));
                }
                continue;
            }
        }
        alignas(16) uint32_t px[4];
        alignas(16) float pw[4];
        _mm_store_si128(reinterpret_cast<__m128i*>(px), src);
        _mm_store_ps(pw, w);
        const int bits = _mm_movemask_ps(pass);
        for (int k = 0; k < m; ++k) {
            if (bits & (1 << k)) writePixel<B, AlphaTest>(s, cp + i + k, dp + i + k, pw[k], px[k] & 0x00FFFFFFu, px[k] >> 24);
        }
    }
}

template <GlideFetch F, GlideBlend B, bool AlphaTest, GlideDepth D>
GLIDE_INLINE void shadeSpan(const GlideShade& shade, const GlideTriangle& t, const RowSetup& rs, int y, int l, int r) {
    if (r - l + 1 < kSpanWide)
        shadeSpan1<F, B, AlphaTest, D>(shade, t, rs, y, l, r);
    else
        shadeSpan4<F, B, AlphaTest, D>(shade, t, rs, y, l, r);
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

// The three edge functions at one pixel; a step along the row adds the
// x steps, so a search costs additions only.
struct Edges {
    int64_t e0, e1, e2;
    bool inside() const { return (e0 | e1 | e2) >= 0; }
};

#ifdef GLIDE_SSE2
// Widest box the small-triangle path takes.
constexpr int kSmallBoxWidth = 8;

// Small triangles (a mesh's cells): when the box is at most eight pixels
// wide and every edge value in it fits 32 bits, one row's run comes from
// testing the three edge functions at all its pixels at once, with the same
// integers as the row walk. False when the triangle does not qualify.
template <GlideFetch F, GlideBlend B, bool AlphaTest, GlideDepth D>
GLIDE_INLINE bool rasterSmall(const GlideShade& s, const GlideTriangle& t, const RowSetup& rs) {
    const int w = t.x1 - t.x0 + 1;
    if (w > kSmallBoxWidth) return false;
    const int64_t rows = int64_t(t.y1) - t.y0 + 2;  // one step past the last row too
    constexpr int64_t kLimit = int64_t(1) << 31;
    for (int i = 0; i < 3; ++i) {
        const int64_t e = t.edge[i], a = t.edgeStepX[i], b = t.edgeStepY[i];
        if ((e < 0 ? -e : e) + (a < 0 ? -a : a) * kSmallBoxWidth + (b < 0 ? -b : b) * rows >= kLimit) return false;
    }
    const __m128i lanes = _mm_setr_epi32(0, 1, 2, 3);
    __m128i lo[3], hi[3], step[3];
    for (int i = 0; i < 3; ++i) {
        const int32_t a = int32_t(t.edgeStepX[i]);
        // a * lane as additions: SSE2 has no 32-bit multiply.
        const __m128i a1 = _mm_and_si128(_mm_set1_epi32(a), _mm_cmpgt_epi32(lanes, _mm_setzero_si128()));
        const __m128i a2 = _mm_and_si128(_mm_set1_epi32(a), _mm_cmpgt_epi32(lanes, _mm_set1_epi32(1)));
        const __m128i a3 = _mm_and_si128(_mm_set1_epi32(a), _mm_cmpgt_epi32(lanes, _mm_set1_epi32(2)));
        lo[i] = _mm_add_epi32(_mm_set1_epi32(int32_t(t.edge[i])), _mm_add_epi32(a1, _mm_add_epi32(a2, a3)));
        hi[i] = _mm_add_epi32(lo[i], _mm_set1_epi32(int32_t(uint32_t(a) * 4u)));
        step[i] = _mm_set1_epi32(int32_t(t.edgeStepY[i]));
    }
    const unsigned inBox = (1u << w) - 1u;
    for (int y = t.y0; y <= t.y1; ++y) {
        // Sign bits set where a pixel is outside.
        const __m128i outLo = _mm_or_si128(_mm_or_si128(lo[0], lo[1]), lo[2]);
        const __m128i outHi = _mm_or_si128(_mm_or_si128(hi[0], hi[1]), hi[2]);
        const unsigned out = unsigned(_mm_movemask_ps(_mm_castsi128_ps(outLo))) |
                             (unsigned(_mm_movemask_ps(_mm_castsi128_ps(outHi))) << 4);
        const unsigned inside = ~out & inBox;
        for (int i = 0; i < 3; ++i) {
            lo[i] = _mm_add_epi32(lo[i], step[i]);
            hi[i] = _mm_add_epi32(hi[i], step[i]);
        }
        if (inside == 0) continue;
        // A row of a convex triangle holds one run.
        const int l = t.x0 + __builtin_ctz(inside), r = t.x0 + 31 - __builtin_clz(inside);
        shadeSpan<F, B, AlphaTest, D>(s, t, rs, y, l, r);
    }
    return true;
}
#endif

// Walks the rows of the bounding box; on each row the pixels inside form
// one run, found by moving the previous row's ends.
template <GlideFetch F, GlideBlend B, bool AlphaTest, GlideDepth D>
void rasterTriangle(const GlideTriangle& t) {
    // A copy: the pixel stores cannot alias it, so its fields stay in registers.
    const GlideShade s = glideDevice.shade;
    const RowSetup rs = rowSetup(t);
#ifdef GLIDE_SSE2
    if (rasterSmall<F, B, AlphaTest, D>(s, t, rs)) return;
#endif
    int64_t e0 = t.edge[0], e1 = t.edge[1], e2 = t.edge[2];
    const int64_t a0 = t.edgeStepX[0], a1 = t.edgeStepX[1], a2 = t.edgeStepX[2];
    const int64_t b0 = t.edgeStepY[0], b1 = t.edgeStepY[1], b2 = t.edgeStepY[2];
    auto right = [&](Edges e) GLIDE_LAMBDA_INLINE { return Edges{e.e0 + a0, e.e1 + a1, e.e2 + a2}; };
    auto left = [&](Edges e) GLIDE_LAMBDA_INLINE { return Edges{e.e0 - a0, e.e1 - a1, e.e2 - a2}; };
    int prevL = 0, prevR = 0;
    bool have = false;
    for (int y = t.y0; y <= t.y1; ++y, e0 += b0, e1 += b1, e2 += b2) {
        auto at = [&](int x) GLIDE_LAMBDA_INLINE {
            const int64_t k = x - t.x0;
            return Edges{e0 + a0 * k, e1 + a1 * k, e2 + a2 * k};
        };
        int l = t.x0;
        bool found = false;
        if (have) {
            l = prevL;
            Edges el = at(l);
            if (el.inside()) {
                for (el = left(el); l > t.x0 && el.inside(); el = left(el)) --l;
                found = true;
            } else {
                int x = l + 1;
                for (el = right(el); x <= t.x1 && !el.inside(); el = right(el)) ++x;
                if (x <= t.x1) {
                    l = x;
                    found = true;
                } else {
                    // The run may lie wholly left of the last one (a sliver).
                    for (x = t.x0, el = at(x); x < prevL && !el.inside(); el = right(el)) ++x;
                    if (x < prevL) {
                        l = x;
                        found = true;
                    }
                }
            }
        } else {
            for (Edges el = at(l); l <= t.x1 && !el.inside(); el = right(el)) ++l;
            found = l <= t.x1;
        }
        if (!found) {
            have = false;
            continue;
        }
        int r = have && prevR > l ? prevR : l;
        Edges er = at(r);
        if (er.inside()) {
            for (er = right(er); r < t.x1 && er.inside(); er = right(er)) ++r;
        } else {
            for (er = left(er); !er.inside(); er = left(er)) --r;
            --r;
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
