// The inner loops. One function per combination of texel fetch, blend,
// alpha test and depth test, so that no pixel pays for a state it does not
// use; the rest of the state is the constants in GlideShade.
//
// Included once per instruction set (SSE2; AVX2, with GLIDE_AVX2; the AVX2
// loops for AVX-512) and texel fetch, by raster_fetch.cpp, inside a
// namespace of its own. Everything here has internal
// linkage, so no inline function compiled for AVX2 can be picked by the
// linker for the baseline. All builds compute the same integers and the
// same single-precision operations in the same order (no fused
// multiply-add), so they give the same pixels.
//
// Every function draws the rows of a triangle from yBegin to yEnd
// (exclusive) only: a band of the frame. Runs, blocks of four and the
// values of every pixel depend on the triangle and the row alone, never on
// where the band starts, so any split into bands gives the same pixels.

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

GLIDE_INLINE uint32_t addSaturate(uint32_t a, uint32_t b) {
    return uint32_t(_mm_cvtsi128_si32(_mm_adds_epu8(_mm_cvtsi32_si128(int(a)), _mm_cvtsi32_si128(int(b)))));
}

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

// Per-pixel alpha test and writes shared by both span loops.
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
        *cp = (addSaturate(src, *cp) & 0x00FFFFFFu) | (src & 0xFF000000u);
    } else {
        const uint32_t old = *cp;
        const uint32_t v = s.add ? (addSaturate(src, old) & 0x00FFFFFFu) | (src & 0xFF000000u) : src;
        *cp = (v & s.writeMask) | (old & ~s.writeMask);
    }
}

// Spans of this many pixels or more take the four-wide loop.
constexpr int kSpanWide = 4;

// Start-of-span values. q, s q and t q of pixel i of a span are its first
// pixel's values plus i steps; the colour lanes (b, g, r, a) step in 16.16
// and the byte is taken clamped, so a colour plane that overshoots on a
// sliver cannot leave 0 to 255.
struct RowSetup {
    __m128 qst0, qstDx, qstDy;  // q, s q, t q
    __m128 col0, colDx, colDy;
    __m128i colStep;
    // Every pixel's colour is white: modulating a texel by it gives the
    // texel, so the texturing loops skip it (the saver draws in white
    // except during its fades).
    bool white;
    // Blocks of four: set only for boxes at least kSpanWide pixels wide.
    __m128 qLanes, sLanes, tLanes;  // 0, 1, 2, 3 steps of each
    __m128 qStep4, sStep4, tStep4;
};

GLIDE_INLINE RowSetup rowSetup(const GlideTriangle& t) {
    RowSetup r;
    r.qst0 = _mm_load_ps(t.attr);
    r.qstDx = _mm_load_ps(t.attrDx);
    r.qstDy = _mm_load_ps(t.attrDy);
    r.col0 = _mm_add_ps(_mm_load_ps(t.attr + kAttrB), _mm_set1_ps(0.5f));
    r.colDx = _mm_load_ps(t.attrDx + kAttrB);
    r.colDy = _mm_load_ps(t.attrDy + kAttrB);
    r.colStep = _mm_cvttps_epi32(_mm_mul_ps(r.colDx, _mm_set1_ps(65536.0f)));
    // Flat planes at 255 or more: each pixel's colour is attr + 0.5
    // exactly, which takes the byte 255.
    const __m128 flat = _mm_and_ps(_mm_cmpeq_ps(r.colDx, _mm_setzero_ps()), _mm_cmpeq_ps(r.colDy, _mm_setzero_ps()));
    const __m128 full = _mm_and_ps(flat, _mm_cmpge_ps(_mm_load_ps(t.attr + kAttrB), _mm_set1_ps(255.0f)));
    r.white = (_mm_movemask_ps(full) & 7) == 7;  // b, g, r
    // Only a box wide enough for a block of four needs the blocks' steps.
    if (t.x1 - t.x0 + 1 < kSpanWide) return r;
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

// The lane operations of the sampler, for four pixels (128 bits) and, in
// the AVX2 build, eight (256 bits), so that one sampler serves both widths.
// AVX2 works within 128-bit halves: eight pixels are two sets of four.
GLIDE_INLINE __m128i vAnd(__m128i a, __m128i b) { return _mm_and_si128(a, b); }
GLIDE_INLINE __m128i vOr(__m128i a, __m128i b) { return _mm_or_si128(a, b); }
GLIDE_INLINE __m128i vXor(__m128i a, __m128i b) { return _mm_xor_si128(a, b); }
GLIDE_INLINE __m128i vAdd32(__m128i a, __m128i b) { return _mm_add_epi32(a, b); }
GLIDE_INLINE __m128i vSub32(__m128i a, __m128i b) { return _mm_sub_epi32(a, b); }
GLIDE_INLINE __m128i vAdd16(__m128i a, __m128i b) { return _mm_add_epi16(a, b); }
GLIDE_INLINE __m128i vMul16(__m128i a, __m128i b) { return _mm_mullo_epi16(a, b); }
GLIDE_INLINE __m128i vMadd16(__m128i a, __m128i b) { return _mm_madd_epi16(a, b); }
GLIDE_INLINE __m128i vShiftRight32(__m128i a, int n) { return _mm_srai_epi32(a, n); }
GLIDE_INLINE __m128i vShiftRightU32(__m128i a, int n) { return _mm_srli_epi32(a, n); }
GLIDE_INLINE __m128i vShiftLeft32(__m128i a, int n) { return _mm_slli_epi32(a, n); }
GLIDE_INLINE __m128i vShiftRightU16(__m128i a, int n) { return _mm_srli_epi16(a, n); }
GLIDE_INLINE __m128i vShiftLeft32(__m128i a, __m128i count) { return _mm_sll_epi32(a, count); }
GLIDE_INLINE __m128i vPack32(__m128i a, __m128i b) { return _mm_packs_epi32(a, b); }
GLIDE_INLINE __m128i vPackUs16(__m128i a, __m128i b) { return _mm_packus_epi16(a, b); }
GLIDE_INLINE __m128i vLow8(__m128i a, __m128i b) { return _mm_unpacklo_epi8(a, b); }
GLIDE_INLINE __m128i vHigh8(__m128i a, __m128i b) { return _mm_unpackhi_epi8(a, b); }
GLIDE_INLINE __m128i vLow16(__m128i a, __m128i b) { return _mm_unpacklo_epi16(a, b); }
GLIDE_INLINE __m128i vHigh16(__m128i a, __m128i b) { return _mm_unpackhi_epi16(a, b); }
GLIDE_INLINE __m128i vLow32(__m128i a, __m128i b) { return _mm_unpacklo_epi32(a, b); }
GLIDE_INLINE __m128i vHigh32(__m128i a, __m128i b) { return _mm_unpackhi_epi32(a, b); }
template <int Lane>
GLIDE_INLINE __m128i vSpread32(__m128i a) { return _mm_shuffle_epi32(a, Lane * 0x55); }
GLIDE_INLINE __m128i vRound(__m128 x) { return _mm_cvtps_epi32(x); }
// floor(x) per lane; out-of-range lanes (and NaN) give some int, which the
// callers mask.
GLIDE_INLINE __m128i floorToInt(__m128 x) {
    const __m128i t = _mm_cvttps_epi32(x);
    return _mm_add_epi32(t, _mm_castps_si128(_mm_cmpgt_ps(_mm_cvtepi32_ps(t), x)));
}
template <typename V> V vSplat32(int x);
template <typename V> V vSplat16(int16_t x);
template <> GLIDE_INLINE __m128i vSplat32<__m128i>(int x) { return _mm_set1_epi32(x); }
template <> GLIDE_INLINE __m128i vSplat16<__m128i>(int16_t x) { return _mm_set1_epi16(x); }
GLIDE_INLINE __m128i vWiden(__m128i a, __m128i) { return a; }
#ifdef GLIDE_AVX2
GLIDE_INLINE __m256i vAnd(__m256i a, __m256i b) { return _mm256_and_si256(a, b); }
GLIDE_INLINE __m256i vOr(__m256i a, __m256i b) { return _mm256_or_si256(a, b); }
GLIDE_INLINE __m256i vXor(__m256i a, __m256i b) { return _mm256_xor_si256(a, b); }
GLIDE_INLINE __m256i vAdd32(__m256i a, __m256i b) { return _mm256_add_epi32(a, b); }
GLIDE_INLINE __m256i vSub32(__m256i a, __m256i b) { return _mm256_sub_epi32(a, b); }
GLIDE_INLINE __m256i vAdd16(__m256i a, __m256i b) { return _mm256_add_epi16(a, b); }
GLIDE_INLINE __m256i vMul16(__m256i a, __m256i b) { return _mm256_mullo_epi16(a, b); }
GLIDE_INLINE __m256i vMadd16(__m256i a, __m256i b) { return _mm256_madd_epi16(a, b); }
GLIDE_INLINE __m256i vShiftRight32(__m256i a, int n) { return _mm256_srai_epi32(a, n); }
GLIDE_INLINE __m256i vShiftRightU32(__m256i a, int n) { return _mm256_srli_epi32(a, n); }
GLIDE_INLINE __m256i vShiftLeft32(__m256i a, int n) { return _mm256_slli_epi32(a, n); }
GLIDE_INLINE __m256i vShiftRightU16(__m256i a, int n) { return _mm256_srli_epi16(a, n); }
GLIDE_INLINE __m256i vShiftLeft32(__m256i a, __m128i count) { return _mm256_sll_epi32(a, count); }
GLIDE_INLINE __m256i vPack32(__m256i a, __m256i b) { return _mm256_packs_epi32(a, b); }
GLIDE_INLINE __m256i vPackUs16(__m256i a, __m256i b) { return _mm256_packus_epi16(a, b); }
GLIDE_INLINE __m256i vLow8(__m256i a, __m256i b) { return _mm256_unpacklo_epi8(a, b); }
GLIDE_INLINE __m256i vHigh8(__m256i a, __m256i b) { return _mm256_unpackhi_epi8(a, b); }
GLIDE_INLINE __m256i vLow16(__m256i a, __m256i b) { return _mm256_unpacklo_epi16(a, b); }
GLIDE_INLINE __m256i vHigh16(__m256i a, __m256i b) { return _mm256_unpackhi_epi16(a, b); }
GLIDE_INLINE __m256i vLow32(__m256i a, __m256i b) { return _mm256_unpacklo_epi32(a, b); }
GLIDE_INLINE __m256i vHigh32(__m256i a, __m256i b) { return _mm256_unpackhi_epi32(a, b); }
template <int Lane>
GLIDE_INLINE __m256i vSpread32(__m256i a) { return _mm256_shuffle_epi32(a, Lane * 0x55); }
GLIDE_INLINE __m256i vRound(__m256 x) { return _mm256_cvtps_epi32(x); }
GLIDE_INLINE __m256i floorToInt(__m256 x) {
    const __m256i t = _mm256_cvttps_epi32(x);
    return _mm256_add_epi32(t, _mm256_castps_si256(_mm256_cmp_ps(_mm256_cvtepi32_ps(t), x, _CMP_GT_OS)));
}
template <> GLIDE_INLINE __m256i vSplat32<__m256i>(int x) { return _mm256_set1_epi32(x); }
template <> GLIDE_INLINE __m256i vSplat16<__m256i>(int16_t x) { return _mm256_set1_epi16(x); }
GLIDE_INLINE __m256i vWiden(__m128i a, __m256i) { return _mm256_broadcastsi128_si256(a); }
#endif

// Lane i of x in all four 16-bit lanes of pixel i: weights of pixels 0 and 1
// (low) or 2 and 3 (high) of each set of four, for the 16-bit colour lanes.
template <typename I>
GLIDE_INLINE void spreadWeights(I x, I* lo, I* hi) {
    const I p = vPack32(x, x);
    const I d = vLow16(p, p);
    *lo = vLow32(d, d);
    *hi = vHigh32(d, d);
}

// Per lane a * b / 255, rounded, for bytes in 16-bit lanes.
template <typename I>
GLIDE_INLINE I modulate16(I a, I b) {
    const I t = vAdd16(vMul16(a, b), vSplat16<I>(128));
    return vShiftRightU16(vAdd16(t, vShiftRightU16(t, 8)), 8);
}

// The texture as the sampler needs it, set up once per triangle.
struct Sampler {
    const uint32_t* tex;
    const uint32_t* footprints;
    __m128i maskU, maskV, shiftW;
    explicit Sampler(const GlideTexView& v)
        : tex(v.texels),
          footprints(v.footprints),
          maskU(_mm_set1_epi32(int(v.maskU))),
          maskV(_mm_set1_epi32(int(v.maskV))),
          shiftW(_mm_cvtsi32_si128(v.shiftW)) {}
};

// Texels at the (masked, so in-range) indices of lanes 0 to N - 1.
template <int N>
GLIDE_INLINE __m128i gather(const uint32_t* tex, __m128i idx) {
    if constexpr (N == 1) {
        return _mm_cvtsi32_si128(int(tex[uint32_t(_mm_cvtsi128_si32(idx))]));
    } else {
#ifdef GLIDE_AVX2
        return _mm_i32gather_epi32(reinterpret_cast<const int*>(tex), idx, 4);
#else
        alignas(16) uint32_t i[4];
        _mm_store_si128(reinterpret_cast<__m128i*>(i), idx);
        return _mm_setr_epi32(int(tex[i[0]]), int(tex[i[1]]), int(tex[i[2]]), int(tex[i[3]]));
#endif
    }
}
#ifdef GLIDE_AVX2
template <int N>
GLIDE_INLINE __m256i gather(const uint32_t* tex, __m256i idx) {
    return _mm256_i32gather_epi32(reinterpret_cast<const int*>(tex), idx, 4);
}
#endif

// The four texels bilinear filtering blends for the lanes' top left texel
// indices: a (the top left), b (right of it), c (below) and d (below
// right), lane for lane: one 16-byte load per pixel and a transpose, in
// place of four gathers of one texel per lane (slower by far where measured).
template <int N>
GLIDE_INLINE void footprint(const uint32_t* footprints, __m128i idx, __m128i* a, __m128i* b, __m128i* c,
                            __m128i* d) {
    const char* base = reinterpret_cast<const char*>(footprints);
    if constexpr (N == 1) {
        // Lane 0 is the pixel; the other lanes are never used.
        const __m128i q =
            _mm_loadu_si128(reinterpret_cast<const __m128i*>(base + 16 * size_t(uint32_t(_mm_cvtsi128_si32(idx)))));
        *a = q;
        *b = _mm_srli_si128(q, 4);
        *c = _mm_srli_si128(q, 8);
        *d = _mm_srli_si128(q, 12);
    } else {
        alignas(16) uint32_t i[4];
        _mm_store_si128(reinterpret_cast<__m128i*>(i), _mm_slli_epi32(idx, 4));
        const __m128i p0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(base + i[0]));
        const __m128i p1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(base + i[1]));
        const __m128i p2 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(base + i[2]));
        const __m128i p3 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(base + i[3]));
        const __m128i ab01 = _mm_unpacklo_epi32(p0, p1), cd01 = _mm_unpackhi_epi32(p0, p1);
        const __m128i ab23 = _mm_unpacklo_epi32(p2, p3), cd23 = _mm_unpackhi_epi32(p2, p3);
        *a = _mm_unpacklo_epi64(ab01, ab23);
        *b = _mm_unpackhi_epi64(ab01, ab23);
        *c = _mm_unpacklo_epi64(cd01, cd23);
        *d = _mm_unpackhi_epi64(cd01, cd23);
    }
}
#ifdef GLIDE_AVX2
// Eight pixels: pixel k and k + 4 share a load, in the two halves.
template <int N>
GLIDE_INLINE void footprint(const uint32_t* footprints, __m256i idx, __m256i* a, __m256i* b, __m256i* c,
                            __m256i* d) {
    const char* base = reinterpret_cast<const char*>(footprints);
    alignas(32) uint32_t i[8];
    _mm256_store_si256(reinterpret_cast<__m256i*>(i), _mm256_slli_epi32(idx, 4));
    auto pair = [&](int k) GLIDE_LAMBDA_INLINE {
        const __m128i low = _mm_loadu_si128(reinterpret_cast<const __m128i*>(base + i[k]));
        return _mm256_inserti128_si256(_mm256_castsi128_si256(low),
                                       _mm_loadu_si128(reinterpret_cast<const __m128i*>(base + i[k + 4])), 1);
    };
    const __m256i p0 = pair(0), p1 = pair(1), p2 = pair(2), p3 = pair(3);
    const __m256i ab01 = _mm256_unpacklo_epi32(p0, p1), cd01 = _mm256_unpackhi_epi32(p0, p1);
    const __m256i ab23 = _mm256_unpacklo_epi32(p2, p3), cd23 = _mm256_unpackhi_epi32(p2, p3);
    *a = _mm256_unpacklo_epi64(ab01, ab23);
    *b = _mm256_unpackhi_epi64(ab01, ab23);
    *c = _mm256_unpacklo_epi64(cd01, cd23);
    *d = _mm256_unpackhi_epi64(cd01, cd23);
}
#endif

// Bilinear filtering in two steps: the four texels around the point and
// its weights, then their blend; between them an alpha test may find that
// no pixel can pass.
template <int N>
struct TapLanes {
    typedef __m128i type;
};
#ifdef GLIDE_AVX2
template <>
struct TapLanes<8> {
    typedef __m256i type;
};
#endif

template <int N>
struct Taps {
    typedef typename TapLanes<N>::type I;
    I a, b, c, d;  // the footprint's texels, lane for lane
    I fu, fv;      // the point's fraction across and down, in 1/256
};

template <int N, typename Fv, typename I = decltype(vRound(Fv()))>
GLIDE_INLINE Taps<N> taps(const Sampler& sp, Fv x, Fv y) {
    const I zero = vSplat32<I>(0);
    const I maskU = vWiden(sp.maskU, zero), maskV = vWiden(sp.maskV, zero);
    const I u = vRound(x), v = vRound(y);
    const I low8 = vSplat32<I>(0xFF);
    const I u0 = vAnd(vShiftRight32(u, 8), maskU);
    const I v0 = vShiftLeft32(vAnd(vShiftRight32(v, 8), maskV), sp.shiftW);
    Taps<N> t;
    t.fu = vAnd(u, low8);
    t.fv = vAnd(v, low8);
    footprint<N>(sp.footprints, vOr(v0, u0), &t.a, &t.b, &t.c, &t.d);
    return t;
}

template <int N, typename I>
GLIDE_INLINE void blend(const Taps<N>& t, I* lo, I* hi) {
    const I zero = vSplat32<I>(0), w256 = vSplat32<I>(256);
    const I fu = t.fu, fv = t.fv, a = t.a, b = t.b, c = t.c, d = t.d;
    I loR, hiR, loL, hiL;
    spreadWeights(fu, &loR, &hiR);
    spreadWeights(vSub32(w256, fu), &loL, &hiL);
    // Per pixel the pair (256 - fv, fv) for the rows' 16-bit lanes.
    const I down = vOr(vSub32(w256, fv), vShiftLeft32(fv, 16));
    // A row is at most 255 * 256: it fits 16 bits unsigned. It is taken
    // 32768 down to be signed for the multiply-add, which adds it back
    // times 256 (plus half of 65536 to round).
    const I sign = vSplat16<I>(int16_t(-32768)), back = vSplat32<I>(32768 * 256 + 32768);
    auto rows = [&](I top, I bottom, I dFirst, I dSecond) GLIDE_LAMBDA_INLINE {
        const I t = vXor(top, sign), bt = vXor(bottom, sign);
        const I p0 = vMadd16(vLow16(t, bt), dFirst);
        const I p1 = vMadd16(vHigh16(t, bt), dSecond);
        return vPack32(vShiftRightU32(vAdd32(p0, back), 16), vShiftRightU32(vAdd32(p1, back), 16));
    };
    const I topLo = vAdd16(vMul16(vLow8(a, zero), loL), vMul16(vLow8(b, zero), loR));
    const I bottomLo = vAdd16(vMul16(vLow8(c, zero), loL), vMul16(vLow8(d, zero), loR));
    *lo = rows(topLo, bottomLo, vSpread32<0>(down), vSpread32<1>(down));
    if constexpr (N > 1) {
        const I topHi = vAdd16(vMul16(vHigh8(a, zero), hiL), vMul16(vHigh8(b, zero), hiR));
        const I bottomHi = vAdd16(vMul16(vHigh8(c, zero), hiL), vMul16(vHigh8(d, zero), hiR));
        *hi = rows(topHi, bottomHi, vSpread32<2>(down), vSpread32<3>(down));
    }
}

// The one texture sampler of every loop, for N = 1, 4 or (AVX2) 8 pixels. x
// and y are s and t in 1/256 texels (bilinear: already shifted by half a
// texel), wrapping. The texels come back in 16-bit lanes b, g, r, a:
// pixels 0 and 1 of each set of four in lo, 2 and 3 in hi.
//
// Point sampling takes the texel that contains the point: floor(u).
// Bilinear takes the point to the nearest 1/256 texel and blends the four
// texels around it exactly: each row across in 1/256 (exact in 16 bits),
// then the two rows down, in 32 bits, rounded to the nearest byte.
template <GlideFetch F, int N, typename Fv, typename I>
GLIDE_INLINE void sample(const Sampler& sp, Fv x, Fv y, I* lo, I* hi) {
    if constexpr (F == GlideFetch::Point) {
        const I zero = vSplat32<I>(0);
        const I maskU = vWiden(sp.maskU, zero), maskV = vWiden(sp.maskV, zero);
        const I u = vAnd(vShiftRight32(floorToInt(x), 8), maskU);
        const I v = vShiftLeft32(vAnd(vShiftRight32(floorToInt(y), 8), maskV), sp.shiftW);
        const I texels = gather<N>(sp.tex, vOr(v, u));
        *lo = vLow8(texels, zero);
        if constexpr (N > 1) *hi = vHigh8(texels, zero);
    } else {
        blend<N>(taps<N>(sp, x, y), lo, hi);
    }
}

// The colour bytes of two sets of 16.16 lanes, clamped to 0 to 255, in the
// 16-bit lanes of one register (a's lanes first). An unsigned pack
// takes care of the low end where the processor has one.
GLIDE_INLINE __m128i colourBytes(__m128i a, __m128i b) {
#ifdef GLIDE_AVX2
    return _mm_min_epu16(_mm_packus_epi32(_mm_srai_epi32(a, 16), _mm_srai_epi32(b, 16)), _mm_set1_epi16(255));
#else
    const __m128i c = _mm_packs_epi32(_mm_srai_epi32(a, 16), _mm_srai_epi32(b, 16));
    return _mm_min_epi16(_mm_max_epi16(c, _mm_setzero_si128()), _mm_set1_epi16(255));
#endif
}
#ifdef GLIDE_AVX2
GLIDE_INLINE __m256i colourBytes(__m256i a, __m256i b) {
    return _mm256_min_epu16(_mm256_packus_epi32(_mm256_srai_epi32(a, 16), _mm256_srai_epi32(b, 16)),
                            _mm256_set1_epi16(255));
}
#endif

// The source pixels (0xAARRGGBB) of four pixels (eight in 256 bits, two
// sets of four): their colours (16.16, in b g r a lanes; pixel k's in
// c[k % 4], set k / 4) clamped to bytes and, when textured, modulating the
// texels as the sampler gives them.
template <typename V>
GLIDE_INLINE V colourSources(const V* c, V alphaConst) {
    const V lo = colourBytes(c[0], c[1]), hi = colourBytes(c[2], c[3]);
    return vOr(vAnd(vPackUs16(lo, hi), vSplat32<V>(0x00FFFFFF)), vShiftLeft32(alphaConst, 24));
}
template <typename V>
GLIDE_INLINE V texturedSources(V tLo, V tHi, const V* c, bool white, V rgbOr, V alphaMask, V alphaConst) {
    const V texels = vPackUs16(tLo, tHi);
    const V alpha = vOr(vAnd(vShiftRightU32(texels, 24), alphaMask), alphaConst);
    V rgb;
    if (white) {
        rgb = vPackUs16(vOr(tLo, rgbOr), vOr(tHi, rgbOr));
    } else {
        const V lo = colourBytes(c[0], c[1]), hi = colourBytes(c[2], c[3]);
        rgb = vPackUs16(modulate16(vOr(tLo, rgbOr), lo), modulate16(vOr(tHi, rgbOr), hi));
    }
    return vOr(vAnd(rgb, vSplat32<V>(0x00FFFFFF)), vShiftLeft32(alpha, 24));
}

// Four pixels' source pixels, the texture sampled at s q / q, t q / q.
template <GlideFetch F>
GLIDE_INLINE __m128i fourSources(const Sampler& sp, __m128 sq, __m128 tq, __m128 w, __m128i col0, __m128i col1,
                                 __m128i col2, __m128i col3, bool white, __m128i rgbOr, __m128i alphaMask,
                                 __m128i alphaConst) {
    const __m128i c[4] = {col0, col1, col2, col3};
    if constexpr (F == GlideFetch::None) {
        return colourSources(c, alphaConst);
    } else {
        __m128i t01, t23;
        sample<F, 4>(sp, _mm_mul_ps(sq, w), _mm_mul_ps(tq, w), &t01, &t23);
        return texturedSources(t01, t23, c, white, rgbOr, alphaMask, alphaConst);
    }
}

// One pixel at a time, for short spans (the small triangles of a mesh),
// where setting up the four-wide loop costs more than it saves. q, s q and
// t q step pixel by pixel here, so they may round a little differently.
template <GlideFetch F, GlideBlend B, bool AlphaTest, GlideDepth D>
GLIDE_INLINE void shadeSpan1(const GlideShade& shade, const Sampler& sp, const GlideTriangle& t, const RowSetup& rs,
                             int y, int l, int r) {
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
    const __m128i zero = _mm_setzero_si128();
    const __m128i rgbOr = shade.texRgbOr ? _mm_setr_epi16(255, 255, 255, 0, 0, 0, 0, 0) : zero;

    for (int i = 0; i < n; ++i, qst = _mm_add_ps(qst, rs.qstDx), col = _mm_add_epi32(col, rs.colStep)) {
        float w = 0.0f;
        if (needW) w = 1.0f / _mm_cvtss_f32(qst);
        if (!depthPasses<D>(s, w, dp[i])) continue;
        const __m128i c16 = colourBytes(col, zero);
        uint32_t rgb, alpha;
        if constexpr (F == GlideFetch::None) {
            rgb = uint32_t(_mm_cvtsi128_si32(_mm_packus_epi16(c16, c16))) & 0x00FFFFFFu;
            alpha = s.alphaConst;
        } else {
            const __m128 uv = _mm_mul_ps(qst, _mm_set1_ps(w));
            __m128i t16, unused;
            sample<F, 1>(sp, _mm_shuffle_ps(uv, uv, 0x55), _mm_shuffle_ps(uv, uv, 0xAA), &t16, &unused);
            alpha = (uint32_t(_mm_extract_epi16(t16, 3)) & s.texAlphaMask) | s.alphaConst;
            const __m128i lit = _mm_or_si128(t16, rgbOr);
            const __m128i m = rs.white ? lit : modulate16(lit, c16);
            rgb = uint32_t(_mm_cvtsi128_si32(_mm_packus_epi16(m, m))) & 0x00FFFFFFu;
        }
        writePixel<B, AlphaTest>(s, cp + i, dp + i, w, rgb, alpha);
    }
}

template <GlideFetch F, GlideBlend B, bool AlphaTest, GlideDepth D>
GLIDE_INLINE void shadeSpan4(const GlideShade& shade, const Sampler& sp, const GlideTriangle& t, const RowSetup& rs,
                             int y, int l, int r) {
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
    const __m128i zero = _mm_setzero_si128();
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
        const __m128i src =
            fourSources<F>(sp, sq, tq, w, col0, col1, col2, col3, rs.white, rgbOr, alphaMask, alphaConst);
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

#ifdef GLIDE_AVX2
// Eight pixels at a time, for runs of eight or more. Lanes 0 to 3 and 4 to
// 7 are two of the four-wide loop's blocks, with the same values: each
// block's q is the one before plus the four-pixel step, added one block at
// a time, so the pixels are those of shadeSpan4 exactly. In the 16-bit
// colour lanes, lo holds pixels 0, 1, 4, 5 and hi 2, 3, 6, 7 (AVX2 unpacks
// and packs work within 128-bit halves, and undo each other).

// False when no lane set in live can pass the alpha test: each one's four
// texels' alphas, between which its filtered alpha lies, all fall short of
// the passing range or beyond it (or, inverted, inside it). Such blocks of
// a spark's corners are neither blended nor written.
GLIDE_INLINE bool footprintMayPass(const Taps<8>& t, __m256 live, __m256i lo, __m256i hi, bool invert) {
    const __m256i most = _mm256_srli_epi32(_mm256_max_epu8(_mm256_max_epu8(t.a, t.b), _mm256_max_epu8(t.c, t.d)), 24),
                  least = _mm256_srli_epi32(_mm256_min_epu8(_mm256_min_epu8(t.a, t.b), _mm256_min_epu8(t.c, t.d)), 24);
    const __m256i fails = invert ? _mm256_andnot_si256(_mm256_or_si256(_mm256_cmpgt_epi32(lo, least),
                                                                       _mm256_cmpgt_epi32(most, hi)),
                                                       _mm256_set1_epi32(-1))
                                 : _mm256_or_si256(_mm256_cmpgt_epi32(lo, most), _mm256_cmpgt_epi32(least, hi));
    return (_mm256_movemask_ps(live) & ~_mm256_movemask_ps(_mm256_castsi256_ps(fails))) != 0;
}

// White (rs.white, textured only) is a parameter here: without the four
// registers of colours the loop spills less.
template <GlideFetch F, GlideBlend B, bool AlphaTest, GlideDepth D, bool White>
GLIDE_INLINE void shadeSpan8(const GlideShade& shade, const Sampler& sp, const GlideTriangle& t, const RowSetup& rs,
                             int y, int l, int r) {
    const SpanConsts s(shade);
    const int n = r - l + 1;
    const __m128 fx = _mm_set1_ps(float(l - t.x0)), fy = _mm_set1_ps(float(y - t.y0));
    const __m128 qst = _mm_add_ps(rs.qst0, _mm_add_ps(_mm_mul_ps(rs.qstDx, fx), _mm_mul_ps(rs.qstDy, fy)));
    // Blocks 0 and 1 as the four-wide loop has them.
    auto blocks = [](__m128 first, __m128 step) GLIDE_LAMBDA_INLINE {
        return _mm256_insertf128_ps(_mm256_castps128_ps256(first), _mm_add_ps(first, step), 1);
    };
    __m256 q = blocks(_mm_add_ps(_mm_shuffle_ps(qst, qst, 0x00), rs.qLanes), rs.qStep4);
    __m256 sq = blocks(_mm_add_ps(_mm_shuffle_ps(qst, qst, 0x55), rs.sLanes), rs.sStep4);
    __m256 tq = blocks(_mm_add_ps(_mm_shuffle_ps(qst, qst, 0xAA), rs.tLanes), rs.tStep4);
    const __m256 qStep = _mm256_broadcast_ps(&rs.qStep4), sStep = _mm256_broadcast_ps(&rs.sStep4);
    const __m256 tStep = _mm256_broadcast_ps(&rs.tStep4);
    const __m128 colF = _mm_add_ps(rs.col0, _mm_add_ps(_mm_mul_ps(rs.colDx, fx), _mm_mul_ps(rs.colDy, fy)));
    // Pixel k's colour in c[k % 4], half k / 4.
    __m128i col[8];
    col[0] = _mm_cvttps_epi32(_mm_mul_ps(colF, _mm_set1_ps(65536.0f)));
    for (int k = 1; k < 8; ++k) col[k] = _mm_add_epi32(col[k - 1], rs.colStep);
    __m256i c[4];
    for (int k = 0; k < 4; ++k) c[k] = _mm256_inserti128_si256(_mm256_castsi128_si256(col[k]), col[k + 4], 1);
    const __m256i colStep8 = _mm256_broadcastsi128_si256(_mm_slli_epi32(rs.colStep, 3));
    const size_t row = size_t(y) * size_t(shade.stride) + size_t(l);
    uint32_t* cp = shade.color + row;
    float* dp = shade.depth + row;
    const bool needW = F != GlideFetch::None || D != GlideDepth::Off || s.depthWrite;
    const __m256i zero = _mm256_setzero_si256();
    const __m256i rgbMask = _mm256_set1_epi32(0x00FFFFFF), alphaBits = _mm256_set1_epi32(int(0xFF000000u));
    const __m256i rgbOr = shade.texRgbOr ? _mm256_set1_epi64x(0x0000'00FF'00FF'00FFll) : zero;
    const __m256i alphaMask = _mm256_set1_epi32(int(s.texAlphaMask));
    const __m256i alphaConst = _mm256_set1_epi32(int(s.alphaConst));
    const __m256i alphaLo = _mm256_set1_epi32(int(s.alphaLo)), alphaSpan = _mm256_set1_epi32(int(s.alphaSpan));
    // The alpha tested is the texel's own: its footprint bounds it.
    const bool alphaCut = AlphaTest && s.texAlphaMask == 0xFFu && s.alphaConst == 0;
    const __m256i cutHi = _mm256_set1_epi32(int(s.alphaLo + s.alphaSpan));
    const __m256i alphaInvert = _mm256_set1_epi32(s.alphaInvert ? -1 : 0);
    const __m256i writeMask = _mm256_set1_epi32(int(s.writeMask));
    const __m256i laneIndex = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
    const __m256 one = _mm256_set1_ps(1.0f);
    const __m256 less = _mm256_castsi256_ps(_mm256_set1_epi32(s.depthLess ? -1 : 0));
    const __m256 equal = _mm256_castsi256_ps(_mm256_set1_epi32(s.depthEqual ? -1 : 0));
    const __m256 greater = _mm256_castsi256_ps(_mm256_set1_epi32(s.depthGreater ? -1 : 0));

    // Blocks the depth test hides whole step q, s q and t q only; the
    // colours catch up at the next block drawn (integers, so exactly).
    int hidden = 0;
    // A block that ends inside the row is written whole, its other lanes
    // with the values they hold: the row is this thread's alone while it
    // draws the band, and a masked store costs some nine cycles here
    // against one for a plain store.
    const int rowLeft = shade.stride - l;
    for (int i = 0; i < n; i += 8) {
        const bool whole = rowLeft - i >= 8;
        const __m256i inRun = _mm256_cmpgt_epi32(_mm256_set1_epi32(n - i), laneIndex);
        const __m256 w = needW ? _mm256_div_ps(one, q) : _mm256_setzero_ps();
        __m256 pass = _mm256_castsi256_ps(inRun);
        __m256 d = _mm256_setzero_ps();
        if constexpr (D != GlideDepth::Off) {
            d = whole ? _mm256_loadu_ps(dp + i) : _mm256_maskload_ps(dp + i, inRun);
            if constexpr (D == GlideDepth::Less) {
                pass = _mm256_and_ps(pass, _mm256_cmp_ps(w, d, _CMP_LT_OS));
            } else {
                const __m256 cmp = _mm256_or_ps(_mm256_or_ps(_mm256_and_ps(less, _mm256_cmp_ps(w, d, _CMP_LT_OS)),
                                                             _mm256_and_ps(equal, _mm256_cmp_ps(w, d, _CMP_EQ_OQ))),
                                                _mm256_and_ps(greater, _mm256_cmp_ps(w, d, _CMP_GT_OS)));
                pass = _mm256_and_ps(pass, cmp);
            }
        }
        bool drawn = _mm256_movemask_ps(pass) != 0;
        Taps<8> tap;
        if constexpr (F == GlideFetch::Bilinear) {
            if (drawn) {
                tap = taps<8>(sp, _mm256_mul_ps(sq, w), _mm256_mul_ps(tq, w));
                if constexpr (AlphaTest) {
                    if (alphaCut) drawn = footprintMayPass(tap, pass, alphaLo, cutHi, s.alphaInvert);
                }
            }
        }
        if (!drawn) {
            ++hidden;
        } else {
            if (!White && hidden != 0) {
                const __m256i skip = _mm256_mullo_epi32(colStep8, _mm256_set1_epi32(hidden));
                for (int k = 0; k < 4; ++k) c[k] = _mm256_add_epi32(c[k], skip);
            }
            hidden = 0;
            __m256i src;
            if constexpr (F == GlideFetch::None) {
                src = colourSources(c, alphaConst);
            } else {
                __m256i tLo, tHi;
                if constexpr (F == GlideFetch::Bilinear)
                    blend<8>(tap, &tLo, &tHi);
                else
                    sample<F, 8>(sp, _mm256_mul_ps(sq, w), _mm256_mul_ps(tq, w), &tLo, &tHi);
                src = texturedSources(tLo, tHi, c, White, rgbOr, alphaMask, alphaConst);
            }
            __m256i keep = _mm256_castps_si256(pass);
            if constexpr (AlphaTest) {
                // Passes when (a - lo) <= span, unsigned; the other way round when inverted.
                const __m256i a = _mm256_sub_epi32(_mm256_srli_epi32(src, 24), alphaLo);
                const __m256i within = _mm256_cmpeq_epi32(_mm256_min_epu32(a, alphaSpan), a);
                keep = _mm256_and_si256(keep, _mm256_xor_si256(within, alphaInvert));
            }
            __m256i out = src;
            __m256i old = _mm256_setzero_si256();
            if (whole) old = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(cp + i));
            if constexpr (B != GlideBlend::Replace) {
                if (!whole) old = _mm256_maskload_epi32(reinterpret_cast<const int*>(cp + i), keep);
                const __m256i added = _mm256_or_si256(_mm256_and_si256(_mm256_adds_epu8(src, old), rgbMask),
                                                      _mm256_and_si256(src, alphaBits));
                if constexpr (B == GlideBlend::Add) {
                    out = added;
                } else {
                    const __m256i v = s.add ? added : src;
                    out = _mm256_or_si256(_mm256_and_si256(v, writeMask), _mm256_andnot_si256(writeMask, old));
                }
            }
            if (whole) {
                _mm256_storeu_si256(reinterpret_cast<__m256i*>(cp + i), _mm256_blendv_epi8(old, out, keep));
                if (s.depthWrite) {
                    __m256 oldW;
                    if constexpr (D != GlideDepth::Off) {
                        oldW = d;
                    } else {
                        oldW = _mm256_loadu_ps(dp + i);
                    }
                    _mm256_storeu_ps(dp + i, _mm256_blendv_ps(oldW, w, _mm256_castsi256_ps(keep)));
                }
            } else {
                _mm256_maskstore_epi32(reinterpret_cast<int*>(cp + i), keep, out);
                if (s.depthWrite) _mm256_maskstore_ps(dp + i, keep, w);
            }
        }
        q = _mm256_add_ps(_mm256_add_ps(q, qStep), qStep);
        sq = _mm256_add_ps(_mm256_add_ps(sq, sStep), sStep);
        tq = _mm256_add_ps(_mm256_add_ps(tq, tStep), tStep);
        if (!White && hidden == 0)
            for (int k = 0; k < 4; ++k) c[k] = _mm256_add_epi32(c[k], colStep8);
    }
}
#endif

#ifdef GLIDE_AVX2
// Runs of this many pixels or more take the eight-wide loop, which gives
// the four-wide loop's pixels: from five on, its masked block costs less
// than a full block and a partial one.
constexpr int kSpanEight = 5;
#endif

template <GlideFetch F, GlideBlend B, bool AlphaTest, GlideDepth D>
GLIDE_INLINE void shadeSpan(const GlideShade& shade, const Sampler& sp, const GlideTriangle& t, const RowSetup& rs,
                            int y, int l, int r) {
    if (r - l + 1 < kSpanWide)
        shadeSpan1<F, B, AlphaTest, D>(shade, sp, t, rs, y, l, r);
#ifdef GLIDE_AVX2
    else if (r - l + 1 >= kSpanEight && F != GlideFetch::None && rs.white)
        shadeSpan8<F, B, AlphaTest, D, F != GlideFetch::None>(shade, sp, t, rs, y, l, r);
    else if (r - l + 1 >= kSpanEight)
        shadeSpan8<F, B, AlphaTest, D, false>(shade, sp, t, rs, y, l, r);
#endif
    else
        shadeSpan4<F, B, AlphaTest, D>(shade, sp, t, rs, y, l, r);
}

// The pixels of a small triangle's short runs, from all its rows, shaded
// four at a time: runs of one to three pixels would leave the four-wide
// loop's lanes mostly idle, and one pixel at a time pays a scalar divide
// and a branch per pixel. Each pixel carries the q, s q, t q and colour its
// run gives it (the row's start plus one step per pixel, added one at a
// time), so it gets the same value as when its run is shaded alone. The
// pixels of one triangle never overlap, so their order does not matter.
template <GlideFetch F, GlideBlend B, bool AlphaTest, GlideDepth D>
struct PixelBatch {
    const SpanConsts s;
    const Sampler& sp;
    uint32_t* const color;
    float* const depth;
    const __m128i rgbOr, alphaMask, alphaConst;
    const bool white;
    // Pending pixels: q, s q, t q (and a spare lane), colour in 16.16, index
    // in the buffers. Room for three pending and a run of three past them.
    __m128 qst[8];
    __m128i col[8];
    size_t at[8];
    int n = 0;

    PixelBatch(const GlideShade& shade, const Sampler& sampler, bool whiteColour)
        : s(shade),
          sp(sampler),
          color(shade.color),
          depth(shade.depth),
          rgbOr(shade.texRgbOr ? _mm_setr_epi16(255, 255, 255, 0, 255, 255, 255, 0) : _mm_setzero_si128()),
          alphaMask(_mm_set1_epi32(int(shade.texAlphaMask))),
          alphaConst(_mm_set1_epi32(int(shade.alphaConst))),
          white(whiteColour) {}

    // A run of m < 4 pixels from index first: three slots are written
    // whatever m is, which costs less than a branch.
    GLIDE_INLINE void addRun(__m128 q0, __m128 qDx, __m128i c0, __m128i cDx, size_t first, int m) {
        qst[n] = q0;
        col[n] = c0;
        at[n] = first;
        q0 = _mm_add_ps(q0, qDx);
        c0 = _mm_add_epi32(c0, cDx);
        qst[n + 1] = q0;
        col[n + 1] = c0;
        at[n + 1] = first + 1;
        qst[n + 2] = _mm_add_ps(q0, qDx);
        col[n + 2] = _mm_add_epi32(c0, cDx);
        at[n + 2] = first + 2;
        n += m;
        if (n >= 4) flush();
    }

    // Shades slots 0 to 3 and keeps the rest.
    GLIDE_INLINE void flush() {
        shade(4, 1, 2, 3);
        n -= 4;
        for (int k = 0; k < n; ++k) {
            qst[k] = qst[k + 4];
            col[k] = col[k + 4];
            at[k] = at[k + 4];
        }
    }

    // The last pixels. One alone costs less on its own than as a block.
    GLIDE_INLINE void finish() {
        if (n == 0) return;
        if (n == 1) {
            shadeOne(0);
            n = 0;
            return;
        }
        // At most three are left.
        shade(n, n > 1 ? 1 : 0, n > 2 ? 2 : 0, 0);
        n = 0;
    }

    // Slot k alone: shadeSpan1's arithmetic.
    GLIDE_INLINE void shadeOne(int k) {
        const bool needW = F != GlideFetch::None || D != GlideDepth::Off || s.depthWrite;
        float w = 0.0f;
        if (needW) w = 1.0f / _mm_cvtss_f32(qst[k]);
        float* dp = depth + at[k];
        if (!depthPasses<D>(s, w, *dp)) return;
        const __m128i zero = _mm_setzero_si128();
        const __m128i c16 = colourBytes(col[k], zero);
        uint32_t rgb, alpha;
        if constexpr (F == GlideFetch::None) {
            rgb = uint32_t(_mm_cvtsi128_si32(_mm_packus_epi16(c16, c16))) & 0x00FFFFFFu;
            alpha = s.alphaConst;
        } else {
            const __m128 uv = _mm_mul_ps(qst[k], _mm_set1_ps(w));
            __m128i t16, unused;
            sample<F, 1>(sp, _mm_shuffle_ps(uv, uv, 0x55), _mm_shuffle_ps(uv, uv, 0xAA), &t16, &unused);
            alpha = (uint32_t(_mm_extract_epi16(t16, 3)) & s.texAlphaMask) | s.alphaConst;
            const __m128i lit = _mm_or_si128(t16, rgbOr);
            const __m128i m = white ? lit : modulate16(lit, c16);
            rgb = uint32_t(_mm_cvtsi128_si32(_mm_packus_epi16(m, m))) & 0x00FFFFFFu;
        }
        writePixel<B, AlphaTest>(s, color + at[k], dp, w, rgb, alpha);
    }

    // Slots 0, i1, i2, i3 in lanes 0 to 3, of which the first m are pixels
    // (lane k < m takes slot k; the others repeat a pixel, so every lane
    // reads inside the buffers, without a branch on m): shadeSpan4's
    // arithmetic.
    GLIDE_INLINE void shade(int m, int i1, int i2, int i3) {
        const bool needW = F != GlideFetch::None || D != GlideDepth::Off || s.depthWrite;
        __m128 q = qst[0], sq = qst[i1], tq = qst[i2], spare = qst[i3];
        _MM_TRANSPOSE4_PS(q, sq, tq, spare);
        const __m128 w = needW ? _mm_div_ps(_mm_set1_ps(1.0f), q) : _mm_setzero_ps();
        __m128 pass = _mm_castsi128_ps(_mm_cmplt_epi32(_mm_setr_epi32(0, 1, 2, 3), _mm_set1_epi32(m)));
        if constexpr (D != GlideDepth::Off) {
            const __m128 d = _mm_setr_ps(depth[at[0]], depth[at[i1]], depth[at[i2]], depth[at[i3]]);
            if constexpr (D == GlideDepth::Less) {
                pass = _mm_and_ps(pass, _mm_cmplt_ps(w, d));
            } else {
                const __m128 less = _mm_castsi128_ps(_mm_set1_epi32(s.depthLess ? -1 : 0));
                const __m128 equal = _mm_castsi128_ps(_mm_set1_epi32(s.depthEqual ? -1 : 0));
                const __m128 greater = _mm_castsi128_ps(_mm_set1_epi32(s.depthGreater ? -1 : 0));
                const __m128 cmp = _mm_or_ps(_mm_or_ps(_mm_and_ps(less, _mm_cmplt_ps(w, d)),
                                                       _mm_and_ps(equal, _mm_cmpeq_ps(w, d))),
                                             _mm_and_ps(greater, _mm_cmpgt_ps(w, d)));
                pass = _mm_and_ps(pass, cmp);
            }
        }
        int bits = _mm_movemask_ps(pass);
        if (bits == 0) return;
        const __m128i src =
            fourSources<F>(sp, sq, tq, w, col[0], col[i1], col[i2], col[i3], white, rgbOr, alphaMask, alphaConst);
        alignas(16) uint32_t px[4];
        alignas(16) float pw[4];
        _mm_store_si128(reinterpret_cast<__m128i*>(px), src);
        _mm_store_ps(pw, w);
        for (; bits; bits &= bits - 1) {
            const int k = __builtin_ctz(unsigned(bits));
            writePixel<B, AlphaTest>(s, color + at[k], depth + at[k], pw[k], px[k] & 0x00FFFFFFu, px[k] >> 24);
        }
    }
};

#ifdef GLIDE_AVX2
// A thread's pending pixels (GlidePending) for one inner loop: each run
// keeps the values its row's own loop gives it, a run of four or more those
// of the spans (its start plus 0 to 3 steps, the next block four steps on),
// a shorter one those of the batch above (steps added one at a time), so a
// pixel does not depend on what it is shaded with.
template <GlideFetch F, GlideBlend B, bool AlphaTest, GlideDepth D>
struct Pending {
    static constexpr bool kNeedW = F != GlideFetch::None || D != GlideDepth::Off;

    // A run of m pixels from index first, whose first pixel has qst and c0.
    static GLIDE_INLINE void addRun(GlidePending& p, const RowSetup& rs, __m128 qst, __m128i c0, int32_t first,
                                    int m) {
        const __m256i lanes = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
        // A pending pixel in the run is shaded first, as it came first.
        const __m256i offset = _mm256_sub_epi32(_mm256_load_si256(reinterpret_cast<const __m256i*>(p.at)),
                                                _mm256_set1_epi32(first));
        const __m256i inRun = _mm256_cmpeq_epi32(_mm256_min_epu32(offset, _mm256_set1_epi32(m - 1)), offset);
        const __m256i live = _mm256_cmpgt_epi32(_mm256_set1_epi32(p.n), lanes);
        if (!_mm256_testz_si256(inRun, live)) flush(p);
        const int n = p.n;
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(p.at + n), _mm256_add_epi32(_mm256_set1_epi32(first), lanes));
        if (m >= kSpanWide) {
            auto spanLanes = [&](__m128 start, __m128 steps, __m128 step4) GLIDE_LAMBDA_INLINE {
                const __m128 first4 = _mm_add_ps(start, steps);
                return _mm256_insertf128_ps(_mm256_castps128_ps256(first4), _mm_add_ps(first4, step4), 1);
            };
            _mm256_storeu_ps(p.q + n, spanLanes(_mm_shuffle_ps(qst, qst, 0x00), rs.qLanes, rs.qStep4));
            _mm256_storeu_ps(p.sq + n, spanLanes(_mm_shuffle_ps(qst, qst, 0x55), rs.sLanes, rs.sStep4));
            _mm256_storeu_ps(p.tq + n, spanLanes(_mm_shuffle_ps(qst, qst, 0xAA), rs.tLanes, rs.tStep4));
            for (int k = 0; k < 8; ++k, c0 = _mm_add_epi32(c0, rs.colStep))
                _mm_store_si128(reinterpret_cast<__m128i*>(p.col[n + k]), c0);
        } else {
            // Three pixels whatever m is, which costs less than a branch.
            __m128 p0 = qst, p1 = _mm_add_ps(qst, rs.qstDx), p2 = _mm_add_ps(p1, rs.qstDx), p3 = p2;
            _MM_TRANSPOSE4_PS(p0, p1, p2, p3);
            _mm_storeu_ps(p.q + n, p0);
            _mm_storeu_ps(p.sq + n, p1);
            _mm_storeu_ps(p.tq + n, p2);
            const __m128i c1 = _mm_add_epi32(c0, rs.colStep);
            _mm_store_si128(reinterpret_cast<__m128i*>(p.col[n]), c0);
            _mm_store_si128(reinterpret_cast<__m128i*>(p.col[n + 1]), c1);
            _mm_store_si128(reinterpret_cast<__m128i*>(p.col[n + 2]), _mm_add_epi32(c1, rs.colStep));
        }
        p.n = n + m;
        if (p.n < 8) return;
        shade(p, 8);
        p.n -= 8;
        _mm256_store_ps(p.q, _mm256_load_ps(p.q + 8));
        _mm256_store_ps(p.sq, _mm256_load_ps(p.sq + 8));
        _mm256_store_ps(p.tq, _mm256_load_ps(p.tq + 8));
        _mm256_store_si256(reinterpret_cast<__m256i*>(p.at),
                           _mm256_load_si256(reinterpret_cast<const __m256i*>(p.at + 8)));
        for (int k = 0; k < p.n; ++k)
            _mm_store_si128(reinterpret_cast<__m128i*>(p.col[k]),
                            _mm_load_si128(reinterpret_cast<const __m128i*>(p.col[k + 8])));
    }

    // Every pending pixel; one alone costs less on its own.
    static void flush(GlidePending& p) {
        if (p.n == 1)
            shadeOne(p);
        else if (p.n > 1)
            shade(p, p.n);
        p.n = 0;
    }

    // Slot 0 alone: shadeSpan1's arithmetic.
    static GLIDE_INLINE void shadeOne(const GlidePending& p) {
        const GlideShade& shade = *p.shade;
        const SpanConsts s(shade);
        const bool needW = kNeedW || s.depthWrite;
        float w = 0.0f;
        if (needW) w = 1.0f / p.q[0];
        float* dp = shade.depth + p.at[0];
        if (!depthPasses<D>(s, w, *dp)) return;
        const __m128i zero = _mm_setzero_si128();
        const __m128i c16 = colourBytes(_mm_load_si128(reinterpret_cast<const __m128i*>(p.col[0])), zero);
        uint32_t rgb, alpha;
        if constexpr (F == GlideFetch::None) {
            rgb = uint32_t(_mm_cvtsi128_si32(_mm_packus_epi16(c16, c16))) & 0x00FFFFFFu;
            alpha = s.alphaConst;
        } else {
            const Sampler sp(shade.tex);
            __m128i t16, unused;
            sample<F, 1>(sp, _mm_set_ss(p.sq[0] * w), _mm_set_ss(p.tq[0] * w), &t16, &unused);
            alpha = (uint32_t(_mm_extract_epi16(t16, 3)) & s.texAlphaMask) | s.alphaConst;
            const __m128i rgbOr = shade.texRgbOr ? _mm_setr_epi16(255, 255, 255, 0, 0, 0, 0, 0) : zero;
            const __m128i lit = _mm_or_si128(t16, rgbOr);
            const __m128i m = p.white ? lit : modulate16(lit, c16);
            rgb = uint32_t(_mm_cvtsi128_si32(_mm_packus_epi16(m, m))) & 0x00FFFFFFu;
        }
        writePixel<B, AlphaTest>(s, shade.color + p.at[0], dp, w, rgb, alpha);
    }

    // Slots 0 to m - 1 (m >= 2): shadeSpan8's arithmetic, lane for lane.
    static GLIDE_INLINE void shade(const GlidePending& p, int m) {
        __m256i c[4];
        for (int k = 0; k < 4; ++k)
            c[k] = _mm256_loadu2_m128i(reinterpret_cast<const __m128i*>(p.col[k + 4]),
                                       reinterpret_cast<const __m128i*>(p.col[k]));
        shadeLanes(*p.shade, p.white, _mm256_load_ps(p.q), _mm256_load_ps(p.sq), _mm256_load_ps(p.tq),
                   _mm256_load_si256(reinterpret_cast<const __m256i*>(p.at)), p.at, c, m);
    }

    // The same from registers: q, s q, t q, the indices (also in at) and
    // the colours, pixel k's in c[k % 4], half k / 4.
    static GLIDE_INLINE void shadeLanes(const GlideShade& shade, bool white, __m256 q, __m256 sq, __m256 tq,
                                        __m256i idx, const int32_t* at, const __m256i* c, int m) {
        const SpanConsts s(shade);
        const bool needW = kNeedW || s.depthWrite;
        const __m256 w = needW ? _mm256_div_ps(_mm256_set1_ps(1.0f), q) : _mm256_setzero_ps();
        __m256 pass = _mm256_castsi256_ps(
            _mm256_cmpgt_epi32(_mm256_set1_epi32(m), _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7)));
        if constexpr (D != GlideDepth::Off) {
            const __m256 d = _mm256_mask_i32gather_ps(_mm256_setzero_ps(), shade.depth, idx, pass, 4);
            if constexpr (D == GlideDepth::Less) {
                pass = _mm256_and_ps(pass, _mm256_cmp_ps(w, d, _CMP_LT_OS));
            } else {
                const __m256 less = _mm256_castsi256_ps(_mm256_set1_epi32(s.depthLess ? -1 : 0));
                const __m256 equal = _mm256_castsi256_ps(_mm256_set1_epi32(s.depthEqual ? -1 : 0));
                const __m256 greater = _mm256_castsi256_ps(_mm256_set1_epi32(s.depthGreater ? -1 : 0));
                const __m256 cmp = _mm256_or_ps(_mm256_or_ps(_mm256_and_ps(less, _mm256_cmp_ps(w, d, _CMP_LT_OS)),
                                                             _mm256_and_ps(equal, _mm256_cmp_ps(w, d, _CMP_EQ_OQ))),
                                                _mm256_and_ps(greater, _mm256_cmp_ps(w, d, _CMP_GT_OS)));
                pass = _mm256_and_ps(pass, cmp);
            }
        }
        int bits = _mm256_movemask_ps(pass);
        if (bits == 0) return;
        const __m256i alphaConst = _mm256_set1_epi32(int(s.alphaConst));
        __m256i src;
        if constexpr (F == GlideFetch::None) {
            src = colourSources(c, alphaConst);
        } else {
            const Sampler sp(shade.tex);
            const __m256i rgbOr = shade.texRgbOr ? _mm256_set1_epi64x(0x0000'00FF'00FF'00FFll) : _mm256_setzero_si256();
            __m256i tLo, tHi;
            sample<F, 8>(sp, _mm256_mul_ps(sq, w), _mm256_mul_ps(tq, w), &tLo, &tHi);
            src = texturedSources(tLo, tHi, c, white, rgbOr, _mm256_set1_epi32(int(s.texAlphaMask)), alphaConst);
        }
        alignas(32) uint32_t px[8];
        alignas(32) float pw[8];
        _mm256_store_si256(reinterpret_cast<__m256i*>(px), src);
        _mm256_store_ps(pw, w);
        if constexpr (B == GlideBlend::Replace && !AlphaTest) {
            // A full batch writes all eight, the hidden ones their old values:
            // a loop as long as the passing lanes would be mispredicted at
            // its end nearly every time (the pool at 800 x 600 3 % faster).
            if (m == 8) {
                for (int k = 0; k < 8; ++k) {
                    const bool on = (bits >> k) & 1;
                    uint32_t* cp = shade.color + at[k];
                    const uint32_t oldC = *cp;
                    *cp = on ? px[k] : oldC;
                    if (s.depthWrite) {
                        float* dp = shade.depth + at[k];
                        const float oldD = *dp;
                        *dp = on ? pw[k] : oldD;
                    }
                }
                return;
            }
        }
        for (; bits; bits &= bits - 1) {
            const int k = __builtin_ctz(unsigned(bits));
            writePixel<B, AlphaTest>(s, shade.color + at[k], shade.depth + at[k], pw[k], px[k] & 0x00FFFFFFu,
                                     px[k] >> 24);
        }
    }
};
#endif

// The three edge functions at one pixel; a step along the row adds the
// x steps, so a search costs additions only.
struct Edges {
    int64_t e0, e1, e2;
    bool inside() const { return (e0 | e1 | e2) >= 0; }
};

// Widest box the coverage-mask path takes, eight chunks of lanes, and the
// rows it tests at a time. With AVX2 that takes the cells of the logo's
// water at 2880 x 2160, some 50 pixels across, whose sloping edges cost the
// row walk more (logo on 2 threads 4 % faster; the sparks' upright squares,
// found by the walk in a step, 2 % slower).
#ifdef GLIDE_AVX2
constexpr int kSmallBoxWidth = 64;
#else
constexpr int kSmallBoxWidth = 32;
#endif
constexpr int kMaskRows = 16;

// Edge values of a row across the box in 32-bit lanes: chunks of eight (AVX2)
// or four pixels, enough chunks for the box.
#ifdef GLIDE_AVX2
typedef __m256i CoverLanes;
constexpr int kCoverLanes = 8;
GLIDE_INLINE unsigned coverSigns(__m256i a) { return unsigned(_mm256_movemask_ps(_mm256_castsi256_ps(a))); }
GLIDE_INLINE __m256i coverRamp(int32_t a) {
    return _mm256_mullo_epi32(_mm256_set1_epi32(a), _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7));
}
#else
typedef __m128i CoverLanes;
constexpr int kCoverLanes = 4;
GLIDE_INLINE unsigned coverSigns(__m128i a) { return unsigned(_mm_movemask_ps(_mm_castsi128_ps(a))); }
// a * lane as additions: SSE2 has no 32-bit multiply.
GLIDE_INLINE __m128i coverRamp(int32_t a) {
    const __m128i lanes = _mm_setr_epi32(0, 1, 2, 3), v = _mm_set1_epi32(a);
    const __m128i a1 = _mm_and_si128(v, _mm_cmpgt_epi32(lanes, _mm_setzero_si128()));
    const __m128i a2 = _mm_and_si128(v, _mm_cmpgt_epi32(lanes, _mm_set1_epi32(1)));
    const __m128i a3 = _mm_and_si128(v, _mm_cmpgt_epi32(lanes, _mm_set1_epi32(2)));
    return _mm_add_epi32(a1, _mm_add_epi32(a2, a3));
}
#endif

#ifdef GLIDE_AVX2
// For each set of eight lanes, the indices of those in it in order, a byte
// each: the permutation that packs them to the front.
struct LanePacks {
    uint64_t pack[256];
    constexpr LanePacks() : pack() {
        for (int m = 0; m < 256; ++m) {
            int n = 0;
            for (int k = 0; k < 8; ++k) {
                if (m >> k & 1) pack[m] |= uint64_t(k) << (8 * n++);
            }
        }
    }
};
constexpr LanePacks kLanePacks;

GLIDE_INLINE int laneMax(__m256i v) {
    v = _mm256_max_epi32(v, _mm256_permute2x128_si256(v, v, 1));
    v = _mm256_max_epi32(v, _mm256_shuffle_epi32(v, 0x4E));
    v = _mm256_max_epi32(v, _mm256_shuffle_epi32(v, 0xB1));
    return _mm256_cvtsi256_si32(v);
}

// Eight small triangles at once, one per lane, into the pending pixels:
// the triangles of a mesh's smallest cells hold a few pixels each, and
// drawn one by one their rows cost more than their pixels. Each row's run
// starts as runStart has it and steps as addRun does, so every pixel gets
// the same values; pixels are shaded in other groupings, which changes
// nothing, as no two pixels of the group are the same pixel (checked first).
template <GlideFetch F, GlideBlend B, bool AlphaTest, GlideDepth D>
struct PendingGroup {
    typedef Pending<F, B, AlphaTest, D> P;
    // The largest box the group takes: a lane's pixels are 64 bits, a byte
    // a row.
    static constexpr int kColumns = 8, kRows = 8;

    // The group's pending pixels, kept in registers: stored and loaded
    // again for every eight, each load would wait for the several stores
    // it overlaps. Colours per channel, b, g, r, a.
    struct Held {
        __m256 q, sq, tq;
        __m256i at, col[4];
        int n;
    };

    // Per pixel (pixel k's colour in c[k % 4], half k / 4) to per channel,
    // and back: a 4 x 4 transpose in each half.
    static GLIDE_INLINE void transpose4(const __m256i* from, __m256i* to) {
        const __m256i t0 = _mm256_unpacklo_epi32(from[0], from[1]), t1 = _mm256_unpackhi_epi32(from[0], from[1]);
        const __m256i t2 = _mm256_unpacklo_epi32(from[2], from[3]), t3 = _mm256_unpackhi_epi32(from[2], from[3]);
        to[0] = _mm256_unpacklo_epi64(t0, t2);
        to[1] = _mm256_unpackhi_epi64(t0, t2);
        to[2] = _mm256_unpacklo_epi64(t1, t3);
        to[3] = _mm256_unpackhi_epi64(t1, t3);
    }

    static GLIDE_INLINE void hold(Held& h, const GlidePending& p) {
        h.n = p.n;
        if (h.n == 0) {
            h.q = h.sq = h.tq = _mm256_setzero_ps();
            h.at = h.col[0] = h.col[1] = h.col[2] = h.col[3] = _mm256_setzero_si256();
            return;
        }
        h.q = _mm256_load_ps(p.q);
        h.sq = _mm256_load_ps(p.sq);
        h.tq = _mm256_load_ps(p.tq);
        h.at = _mm256_load_si256(reinterpret_cast<const __m256i*>(p.at));
        __m256i c[4];
        for (int k = 0; k < 4; ++k)
            c[k] = _mm256_loadu2_m128i(reinterpret_cast<const __m128i*>(p.col[k + 4]),
                                       reinterpret_cast<const __m128i*>(p.col[k]));
        transpose4(c, h.col);
    }

    static GLIDE_INLINE void release(const Held& h, GlidePending& p) {
        p.n = h.n;
        if (h.n == 0) return;
        _mm256_store_ps(p.q, h.q);
        _mm256_store_ps(p.sq, h.sq);
        _mm256_store_ps(p.tq, h.tq);
        _mm256_store_si256(reinterpret_cast<__m256i*>(p.at), h.at);
        __m256i c[4];
        transpose4(h.col, c);
        for (int k = 0; k < 4; ++k) {
            _mm_store_si128(reinterpret_cast<__m128i*>(p.col[k]), _mm256_castsi256_si128(c[k]));
            _mm_store_si128(reinterpret_cast<__m128i*>(p.col[k + 4]), _mm256_extracti128_si256(c[k], 1));
        }
    }

    // Pixels of the lanes set in live, in lane order, after those held;
    // eight held are shaded.
    static GLIDE_INLINE void append(Held& h, const GlideShade& shade, bool white, const __m256* value, __m256i at,
                                    const __m256i* col, unsigned live) {
        const __m256i lanes = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
        const __m256i pack = _mm256_cvtepu8_epi32(_mm_cvtsi64_si128(int64_t(kLanePacks.pack[live])));
        // Lane j takes the pixel n lanes before it, the ones past eight
        // coming round to the front for the next eight.
        const __m256i from =
            _mm256_permutevar8x32_epi32(pack, _mm256_and_si256(_mm256_sub_epi32(lanes, _mm256_set1_epi32(h.n)),
                                                                _mm256_set1_epi32(7)));
        const __m256i take = _mm256_cmpgt_epi32(lanes, _mm256_set1_epi32(h.n - 1));
        const __m256 takeF = _mm256_castsi256_ps(take);
        const __m256 q = _mm256_permutevar8x32_ps(value[0], from), sq = _mm256_permutevar8x32_ps(value[1], from);
        const __m256 tq = _mm256_permutevar8x32_ps(value[2], from);
        const __m256i idx = _mm256_permutevar8x32_epi32(at, from);
        __m256i ch[4];
        for (int c = 0; c < 4; ++c) ch[c] = _mm256_permutevar8x32_epi32(col[c], from);
        h.n += __builtin_popcount(live);
        if (h.n < 8) {
            h.q = _mm256_blendv_ps(h.q, q, takeF);
            h.sq = _mm256_blendv_ps(h.sq, sq, takeF);
            h.tq = _mm256_blendv_ps(h.tq, tq, takeF);
            h.at = _mm256_blendv_epi8(h.at, idx, take);
            for (int c = 0; c < 4; ++c) h.col[c] = _mm256_blendv_epi8(h.col[c], ch[c], take);
            return;
        }
        __m256i full[4], c8[4];
        for (int c = 0; c < 4; ++c) full[c] = _mm256_blendv_epi8(h.col[c], ch[c], take);
        transpose4(full, c8);
        const __m256i at8 = _mm256_blendv_epi8(h.at, idx, take);
        alignas(32) int32_t index[8];
        _mm256_store_si256(reinterpret_cast<__m256i*>(index), at8);
        P::shadeLanes(shade, white, _mm256_blendv_ps(h.q, q, takeF), _mm256_blendv_ps(h.sq, sq, takeF),
                      _mm256_blendv_ps(h.tq, tq, takeF), at8, index, c8, 8);
        h.n -= 8;
        h.q = q;
        h.sq = sq;
        h.tq = tq;
        h.at = idx;
        for (int c = 0; c < 4; ++c) h.col[c] = ch[c];
    }

    static bool draw(const GlideShade& shade, const GlideTriangleLanes& l, unsigned drawn, GlidePending& p,
                     GlideRasterFn self) {
        const __m256i lanes = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
        const __m256i zero = _mm256_setzero_si256(), one = _mm256_set1_epi32(1);
        auto load = [](const int32_t* v) GLIDE_LAMBDA_INLINE {
            return _mm256_load_si256(reinterpret_cast<const __m256i*>(v));
        };
        const __m256i on =
            _mm256_cmpgt_epi32(_mm256_and_si256(_mm256_srlv_epi32(_mm256_set1_epi32(int(drawn)), lanes), one), zero);
        const __m256i x0 = load(l.x0), y0 = load(l.y0);
        const __m256i w = _mm256_add_epi32(_mm256_sub_epi32(load(l.x1), x0), one);
        const __m256i h = _mm256_add_epi32(_mm256_sub_epi32(load(l.y1), y0), one);
        const __m256i tooBig = _mm256_or_si256(_mm256_cmpgt_epi32(w, _mm256_set1_epi32(kColumns)),
                                               _mm256_cmpgt_epi32(h, _mm256_set1_epi32(kRows)));
        if (!_mm256_testz_si256(tooBig, on)) return false;
        const int maxW = laneMax(_mm256_and_si256(w, on)), maxH = laneMax(_mm256_and_si256(h, on));

        // Which pixels are inside, as coverRows finds them: bit 8 r + c of
        // a lane for the pixel c columns and r rows into its box.
        __m256i rows[kRows];
        {
            __m256i e[3], a[3], b[3];
            for (int i = 0; i < 3; ++i) {
                e[i] = load(l.edge[i]);
                a[i] = load(l.edgeStepX[i]);
                b[i] = load(l.edgeStepY[i]);
            }
            const __m256i inBox = _mm256_and_si256(_mm256_sub_epi32(_mm256_sllv_epi32(one, w), one), on);
            for (int r = 0; r < kRows; ++r) {
                __m256i bits = zero;
                if (r < maxH) {
                    __m256i e0 = e[0], e1 = e[1], e2 = e[2];
                    for (int c = 0; c < maxW; ++c) {
                        const __m256i out = _mm256_srai_epi32(_mm256_or_si256(_mm256_or_si256(e0, e1), e2), 31);
                        bits = _mm256_or_si256(bits, _mm256_andnot_si256(out, _mm256_set1_epi32(1 << c)));
                        e0 = _mm256_add_epi32(e0, a[0]);
                        e1 = _mm256_add_epi32(e1, a[1]);
                        e2 = _mm256_add_epi32(e2, a[2]);
                    }
                    bits = _mm256_and_si256(bits, _mm256_and_si256(inBox, _mm256_cmpgt_epi32(h, _mm256_set1_epi32(r))));
                    for (int i = 0; i < 3; ++i) e[i] = _mm256_add_epi32(e[i], b[i]);
                }
                rows[r] = bits;
            }
        }

        // No pixel in two of them: lane i against lane i + d (mod 8), its
        // pixels moved into i's box. A lane's pixels are 64 bits, rows 0 to 3
        // in lo and 4 to 7 in hi; shifts of 32 or more (or below 0) give 0.
        {
            auto half = [&](int from) GLIDE_LAMBDA_INLINE {
                return _mm256_or_si256(
                    _mm256_or_si256(rows[from], _mm256_slli_epi32(rows[from + 1], 8)),
                    _mm256_or_si256(_mm256_slli_epi32(rows[from + 2], 16), _mm256_slli_epi32(rows[from + 3], 24)));
            };
            const __m256i lo = half(0), hi = half(4);
            const __m256i bytes = _mm256_set1_epi32(0x01010101), full = _mm256_set1_epi32(0xFF);
            const __m256i thirtyTwo = _mm256_set1_epi32(32);
            __m256i clash = zero;
            for (int d = 1; d <= 4; ++d) {
                const __m256i partner =
                    _mm256_and_si256(_mm256_add_epi32(lanes, _mm256_set1_epi32(d)), _mm256_set1_epi32(7));
                const __m256i dx = _mm256_sub_epi32(_mm256_permutevar8x32_epi32(x0, partner), x0);
                const __m256i dy = _mm256_sub_epi32(_mm256_permutevar8x32_epi32(y0, partner), y0);
                const __m256i ndx = _mm256_sub_epi32(zero, dx);
                const __m256i up = _mm256_slli_epi32(dy, 3), down = _mm256_sub_epi32(zero, up);
                const __m256i pLo = _mm256_permutevar8x32_epi32(lo, partner);
                const __m256i pHi = _mm256_permutevar8x32_epi32(hi, partner);
                // Rows moved down by dy (up by -dy), across the halves.
                __m256i mLo = _mm256_or_si256(
                    _mm256_or_si256(_mm256_sllv_epi32(pLo, up), _mm256_srlv_epi32(pLo, down)),
                    _mm256_or_si256(_mm256_sllv_epi32(pHi, _mm256_sub_epi32(thirtyTwo, down)),
                                    _mm256_srlv_epi32(pHi, _mm256_sub_epi32(down, thirtyTwo))));
                __m256i mHi = _mm256_or_si256(
                    _mm256_or_si256(_mm256_sllv_epi32(pHi, up), _mm256_srlv_epi32(pHi, down)),
                    _mm256_or_si256(_mm256_srlv_epi32(pLo, _mm256_sub_epi32(thirtyTwo, up)),
                                    _mm256_sllv_epi32(pLo, _mm256_sub_epi32(up, thirtyTwo))));
                // Columns moved by dx; bits moved past a row's eight are dropped.
                const __m256i keepLeft = _mm256_mullo_epi32(_mm256_and_si256(_mm256_sllv_epi32(full, dx), full), bytes);
                const __m256i keepRight = _mm256_mullo_epi32(_mm256_srlv_epi32(full, ndx), bytes);
                auto across = [&](__m256i m) GLIDE_LAMBDA_INLINE {
                    return _mm256_or_si256(_mm256_and_si256(_mm256_sllv_epi32(m, dx), keepLeft),
                                           _mm256_and_si256(_mm256_srlv_epi32(m, ndx), keepRight));
                };
                mLo = across(mLo);
                mHi = across(mHi);
                clash = _mm256_or_si256(clash, _mm256_or_si256(_mm256_and_si256(mLo, lo), _mm256_and_si256(mHi, hi)));
            }
            if (!_mm256_testz_si256(clash, clash)) return false;
        }

        // Each row's runs: their lengths and first pixels' columns.
        const __m256i nibbleCount = _mm256_setr_epi8(0, 1, 1, 2, 1, 2, 2, 3, 1, 2, 2, 3, 2, 3, 3, 4, 0, 1, 1, 2, 1, 2,
                                                     2, 3, 1, 2, 2, 3, 2, 3, 3, 4);
        __m256i counts[kRows], lefts[kRows];
        for (int r = 0; r < maxH; ++r) {
            const __m256i bits = rows[r];
            counts[r] =
                _mm256_add_epi32(_mm256_shuffle_epi8(nibbleCount, _mm256_and_si256(bits, _mm256_set1_epi32(15))),
                                 _mm256_shuffle_epi8(nibbleCount, _mm256_srli_epi32(bits, 4)));
            // The lowest pixel's column from the exponent of its bit as a float.
            const __m256i lowest = _mm256_and_si256(bits, _mm256_sub_epi32(zero, bits));
            lefts[r] = _mm256_sub_epi32(_mm256_srli_epi32(_mm256_castps_si256(_mm256_cvtepi32_ps(lowest)), 23),
                                        _mm256_set1_epi32(127));
        }

        const __m256i stride = _mm256_set1_epi32(shade.stride);
        const __m256i firstAt = _mm256_add_epi32(_mm256_mullo_epi32(y0, stride), x0);
        if (p.owner != self || p.shade != &shade) {
            glidePendingFlush(p);
            p.owner = self;
            p.shade = &shade;
            p.flush = &P::flush;
        } else if (p.n != 0) {
            // The pixels still pending stay so unless the group covers one:
            // the previous group's last few, most often, far from this one.
            __m256i apart = _mm256_set1_epi32(-1);
            __m256i rowAt = firstAt;
            for (int r = 0; r < maxH; ++r, rowAt = _mm256_add_epi32(rowAt, stride)) {
                const __m256i from = _mm256_add_epi32(rowAt, lefts[r]);
                for (int j = 0; j < p.n; ++j) {
                    const __m256i offset = _mm256_sub_epi32(_mm256_set1_epi32(p.at[j]), from);
                    apart = _mm256_and_si256(apart, _mm256_cmpeq_epi32(_mm256_max_epu32(offset, counts[r]), offset));
                }
            }
            if (!_mm256_testc_si256(apart, _mm256_set1_epi32(-1))) glidePendingFlush(p);
        }
        {
            __m256 white = _mm256_castsi256_ps(_mm256_set1_epi32(-1));
            const __m256 none = _mm256_setzero_ps(), full = _mm256_set1_ps(255.0f);
            for (int c = kAttrB; c <= kAttrR; ++c) {
                const __m256 flat = _mm256_and_ps(_mm256_cmp_ps(_mm256_load_ps(l.attrDx[c]), none, _CMP_EQ_OQ),
                                                  _mm256_cmp_ps(_mm256_load_ps(l.attrDy[c]), none, _CMP_EQ_OQ));
                const __m256 bright = _mm256_cmp_ps(_mm256_load_ps(l.attr[c]), full, _CMP_GE_OQ);
                white = _mm256_and_ps(white, _mm256_and_ps(flat, bright));
            }
            p.white = (p.n == 0 || p.white) && (unsigned(_mm256_movemask_ps(white)) & drawn) == drawn;
        }

        Held held;
        hold(held, p);
        __m256i rowAt = firstAt;
        const __m256 fixed = _mm256_set1_ps(65536.0f);
        __m256i colStep[4];
        for (int c = 0; c < 4; ++c)
            colStep[c] = _mm256_cvttps_epi32(_mm256_mul_ps(_mm256_load_ps(l.attrDx[kAttrB + c]), fixed));
        for (int r = 0; r < maxH; ++r, rowAt = _mm256_add_epi32(rowAt, stride)) {
            const __m256i count = counts[r], left = lefts[r];
            // Each run's first pixel as runStart works it out.
            const __m256 fx = _mm256_cvtepi32_ps(left), fy = _mm256_set1_ps(float(r));
            auto plane = [&](int i) GLIDE_LAMBDA_INLINE {
                return _mm256_add_ps(_mm256_mul_ps(_mm256_load_ps(l.attrDx[i]), fx),
                                     _mm256_mul_ps(_mm256_load_ps(l.attrDy[i]), fy));
            };
            __m256 start[3];
            for (int i = 0; i < 3; ++i) start[i] = _mm256_add_ps(_mm256_load_ps(l.attr[i]), plane(i));
            __m256i col[4];
            for (int c = 0; c < 4; ++c) {
                const __m256 c0 = _mm256_add_ps(_mm256_load_ps(l.attr[kAttrB + c]), _mm256_set1_ps(0.5f));
                col[c] = _mm256_cvttps_epi32(_mm256_mul_ps(_mm256_add_ps(c0, plane(kAttrB + c)), fixed));
            }
            __m256i at = _mm256_add_epi32(rowAt, left);
            // Runs of four or more take the spans' values: the start plus 0
            // to 3 steps, four steps more from the fifth pixel on.
            const __m256 isLong = _mm256_castsi256_ps(_mm256_cmpgt_epi32(count, _mm256_set1_epi32(kSpanWide - 1)));
            const bool anyLong = _mm256_movemask_ps(isLong) != 0;
            __m256 v[3] = {start[0], start[1], start[2]};
            for (int k = 0;; ++k) {
                const unsigned live =
                    unsigned(_mm256_movemask_ps(_mm256_castsi256_ps(_mm256_cmpgt_epi32(count, _mm256_set1_epi32(k)))));
                if (live == 0) break;
                if (k > 0) {
                    for (int i = 0; i < 3; ++i) v[i] = _mm256_add_ps(v[i], _mm256_load_ps(l.attrDx[i]));
                    for (int c = 0; c < 4; ++c) col[c] = _mm256_add_epi32(col[c], colStep[c]);
                    at = _mm256_add_epi32(at, one);
                }
                __m256 value[3] = {v[0], v[1], v[2]};
                if (anyLong) {
                    const __m256 steps = _mm256_set1_ps(float(k & 3));
                    for (int i = 0; i < 3; ++i) {
                        const __m256 dx = _mm256_load_ps(l.attrDx[i]);
                        __m256 span = _mm256_add_ps(start[i], _mm256_mul_ps(dx, steps));
                        if (k >= 4) span = _mm256_add_ps(span, _mm256_mul_ps(dx, _mm256_set1_ps(4.0f)));
                        value[i] = _mm256_blendv_ps(value[i], span, isLong);
                    }
                }
                append(held, shade, p.white, value, at, col, live);
            }
        }
        release(held, p);
        return true;
    }
};

template <GlideFetch F>
GlideGroupFn pickGroup(const GlideRasterParams& p) {
    if (p.blend != GlideBlend::Replace || p.alphaTest) return nullptr;
    switch (p.depth) {
        case GlideDepth::Less: return &PendingGroup<F, GlideBlend::Replace, false, GlideDepth::Less>::draw;
        case GlideDepth::General: return &PendingGroup<F, GlideBlend::Replace, false, GlideDepth::General>::draw;
        default: return &PendingGroup<F, GlideBlend::Replace, false, GlideDepth::Off>::draw;
    }
}

#endif

// Calls draw(y, inside) for each row of the box from yFirst to yLast that
// holds pixels, inside its pixels (bit i: column x0 + i): the three edge
// functions tested at all of the row's pixels at once, Chunks chunks of
// them, with the same integers as the row walk: no search and no branch on
// the edges' slopes.
template <int Chunks, typename Draw>
GLIDE_INLINE void coverRows(const GlideTriangle& t, int yFirst, int yLast, Draw draw) {
    const int w = t.x1 - t.x0 + 1;
    CoverLanes e[3][Chunks], step[3];
    for (int i = 0; i < 3; ++i) {
        const int32_t a = int32_t(t.edgeStepX[i]);
        const int32_t first = int32_t(t.edge[i] + t.edgeStepY[i] * (yFirst - t.y0));
        const CoverLanes start = vAdd32(vSplat32<CoverLanes>(first), coverRamp(a));
        const CoverLanes chunk = vSplat32<CoverLanes>(int32_t(uint32_t(a) * uint32_t(kCoverLanes)));
        e[i][0] = start;
        for (int c = 1; c < Chunks; ++c) e[i][c] = vAdd32(e[i][c - 1], chunk);
        step[i] = vSplat32<CoverLanes>(int32_t(t.edgeStepY[i]));
    }
    const uint64_t inBox = w >= 64 ? ~uint64_t(0) : (uint64_t(1) << w) - 1u;
    // Sign bits set where a pixel of the next row is outside.
    auto rowMask = [&]() GLIDE_LAMBDA_INLINE {
        uint64_t out = 0;
        for (int c = 0; c < Chunks; ++c) {
            out |= uint64_t(coverSigns(vOr(vOr(e[0][c], e[1][c]), e[2][c]))) << (c * kCoverLanes);
            for (int i = 0; i < 3; ++i) e[i][c] = vAdd32(e[i][c], step[i]);
        }
        return ~out & inBox;
    };
    // Up to kMaskRows rows are tested first, then their runs drawn: apart,
    // the edge values stay in registers while the rows are tested.
    uint64_t masks[kMaskRows];
    for (int y0 = yFirst; y0 <= yLast; y0 += kMaskRows) {
        const int rows = yLast - y0 + 1 < kMaskRows ? yLast - y0 + 1 : kMaskRows;
        for (int k = 0; k < rows; ++k) masks[k] = rowMask();
        for (int k = 0; k < rows; ++k) {
            if (masks[k] != 0) draw(y0 + k, masks[k]);
        }
    }
}

// A row of a convex triangle holds one run: its ends, and its first pixel's
// q, s q, t q and colour exactly as shadeSpan1 works them out.
struct RunStart {
    int l, r;
    __m128 qst;
    __m128i col;
};
GLIDE_INLINE RunStart runStart(const GlideTriangle& t, const RowSetup& rs, int y, uint64_t inside) {
    RunStart run;
    run.l = t.x0 + __builtin_ctzll(inside);
    run.r = t.x0 + 63 - __builtin_clzll(inside);
    const __m128 fx = _mm_set1_ps(float(run.l - t.x0)), fy = _mm_set1_ps(float(y - t.y0));
    run.qst = _mm_add_ps(rs.qst0, _mm_add_ps(_mm_mul_ps(rs.qstDx, fx), _mm_mul_ps(rs.qstDy, fy)));
    const __m128 colF = _mm_add_ps(rs.col0, _mm_add_ps(_mm_mul_ps(rs.colDx, fx), _mm_mul_ps(rs.colDy, fy)));
    run.col = _mm_cvttps_epi32(_mm_mul_ps(colF, _mm_set1_ps(65536.0f)));
    return run;
}

// Runs of one to three pixels are shaded in batches, longer ones as spans.
template <GlideFetch F, GlideBlend B, bool AlphaTest, GlideDepth D, int Chunks>
GLIDE_INLINE void rasterMasked(const GlideShade& s, const Sampler& sp, const GlideTriangle& t, const RowSetup& rs,
                               int yFirst, int yLast) {
    PixelBatch<F, B, AlphaTest, D> batch(s, sp, rs.white);
    coverRows<Chunks>(t, yFirst, yLast, [&](int y, uint64_t inside) GLIDE_LAMBDA_INLINE {
        const int l = t.x0 + __builtin_ctzll(inside), r = t.x0 + 63 - __builtin_clzll(inside);
        // Runs of four or more are contiguous stores: cheaper as a span.
        if (r - l + 1 >= kSpanWide) {
            shadeSpan<F, B, AlphaTest, D>(s, sp, t, rs, y, l, r);
            return;
        }
        const RunStart run = runStart(t, rs, y, inside);
        batch.addRun(run.qst, rs.qstDx, run.col, rs.colStep, size_t(y) * size_t(s.stride) + size_t(l), r - l + 1);
    });
    batch.finish();
}

#ifdef GLIDE_AVX2
// A box at most one chunk wide: its runs join the thread's pending pixels.
template <GlideFetch F, GlideBlend B, bool AlphaTest, GlideDepth D>
GLIDE_INLINE void rasterPending(const GlideShade& shade, const GlideTriangle& t, int yFirst, int yLast,
                                GlidePending& p, GlideRasterFn self) {
    if (p.owner != self || p.shade != &shade) {
        glidePendingFlush(p);
        p.owner = self;
        p.shade = &shade;
        p.flush = &Pending<F, B, AlphaTest, D>::flush;
    }
    const RowSetup rs = rowSetup(t);
    p.white = (p.n == 0 || p.white) && rs.white;
    const size_t stride = size_t(shade.stride);
    coverRows<1>(t, yFirst, yLast, [&](int y, uint64_t inside) GLIDE_LAMBDA_INLINE {
        const RunStart run = runStart(t, rs, y, inside);
        Pending<F, B, AlphaTest, D>::addRun(p, rs, run.qst, run.col, int32_t(size_t(y) * stride + size_t(run.l)),
                                            run.r - run.l + 1);
    });
}
#endif

// The edge values over the box, the lanes past it and one row past its
// last row fit 32 bits.
GLIDE_INLINE bool edgesFit32(const GlideTriangle& t) {
    if (t.compact) return true;  // set up from vertices close together: no need to look
    const int64_t rows = int64_t(t.y1) - t.y0 + 2;  // one step past the last row too
    constexpr int64_t kLimit = int64_t(1) << 31;
    for (int i = 0; i < 3; ++i) {
        const int64_t e = t.edge[i], a = t.edgeStepX[i], b = t.edgeStepY[i];
        if ((e < 0 ? -e : e) + (a < 0 ? -a : a) * kSmallBoxWidth + (b < 0 ? -b : b) * rows >= kLimit) return false;
    }
    return true;
}

// Triangles whose box is at most kSmallBoxWidth pixels wide and whose edge
// values fit 32 bits (a mesh's cells) take the coverage mask. False when
// the triangle does not qualify (a property of the triangle alone, so every
// band takes the same path).
template <GlideFetch F, GlideBlend B, bool AlphaTest, GlideDepth D>
GLIDE_INLINE bool rasterSmall(const GlideShade& s, const Sampler& sp, const GlideTriangle& t, const RowSetup& rs,
                              int yFirst, int yLast) {
    const int w = t.x1 - t.x0 + 1;
    if (w > kSmallBoxWidth || !edgesFit32(t)) return false;
    if (w <= kCoverLanes)
        rasterMasked<F, B, AlphaTest, D, 1>(s, sp, t, rs, yFirst, yLast);
    else if (w <= 2 * kCoverLanes)
        rasterMasked<F, B, AlphaTest, D, 2>(s, sp, t, rs, yFirst, yLast);
    else if (w <= 3 * kCoverLanes)
        rasterMasked<F, B, AlphaTest, D, 3>(s, sp, t, rs, yFirst, yLast);
    else if (w <= 4 * kCoverLanes)
        rasterMasked<F, B, AlphaTest, D, 4>(s, sp, t, rs, yFirst, yLast);
    else
        rasterMasked<F, B, AlphaTest, D, kSmallBoxWidth / kCoverLanes>(s, sp, t, rs, yFirst, yLast);
    return true;
}

// Walks the rows of the bounding box inside the band; on each row the
// pixels inside form one run, found by moving the previous row's ends.
template <GlideFetch F, GlideBlend B, bool AlphaTest, GlideDepth D>
void rasterTriangle(const GlideShade& shade, const GlideTriangle& t, int yBegin, int yEnd, GlidePending& pending) {
    const int yFirst = t.y0 > yBegin ? t.y0 : yBegin;
    const int yLast = t.y1 < yEnd - 1 ? t.y1 : yEnd - 1;
    if (yFirst > yLast) return;
#ifdef GLIDE_AVX2
    // Opaque drawing only: blended and alpha-tested pixels cost less in the
    // spans' blocks (sparks at 800 x 600 4 % slower pending, the logo at
    // 2880 x 2160 2 %). Decided at compile time, so that the other loops
    // do not carry the pending code.
    if constexpr (B == GlideBlend::Replace && !AlphaTest) {
        if (t.x1 - t.x0 + 1 <= kCoverLanes && edgesFit32(t)) {
            rasterPending<F, B, AlphaTest, D>(shade, t, yFirst, yLast, pending, &rasterTriangle<F, B, AlphaTest, D>);
            return;
        }
    }
#endif
    // Drawn straight into the buffers: what is pending comes first.
    glidePendingFlush(pending);
    // A copy: the pixel stores cannot alias it, so its fields stay in registers.
    const GlideShade s = shade;
    const Sampler sp(s.tex);
    const RowSetup rs = rowSetup(t);
    if (rasterSmall<F, B, AlphaTest, D>(s, sp, t, rs, yFirst, yLast)) return;
    const int64_t a0 = t.edgeStepX[0], a1 = t.edgeStepX[1], a2 = t.edgeStepX[2];
    const int64_t b0 = t.edgeStepY[0], b1 = t.edgeStepY[1], b2 = t.edgeStepY[2];
    const int64_t skip = yFirst - t.y0;
    int64_t e0 = t.edge[0] + b0 * skip, e1 = t.edge[1] + b1 * skip, e2 = t.edge[2] + b2 * skip;
    auto right = [&](Edges e) GLIDE_LAMBDA_INLINE { return Edges{e.e0 + a0, e.e1 + a1, e.e2 + a2}; };
    auto left = [&](Edges e) GLIDE_LAMBDA_INLINE { return Edges{e.e0 - a0, e.e1 - a1, e.e2 - a2}; };
    int prevL = 0, prevR = 0;
    bool have = false;
    for (int y = yFirst; y <= yLast; ++y, e0 += b0, e1 += b1, e2 += b2) {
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
        shadeSpan<F, B, AlphaTest, D>(s, sp, t, rs, y, l, r);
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
