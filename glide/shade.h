// Pixel arithmetic of the inner loops: packed-colour helpers that compile to
// a few instructions each.
#pragma once

#include <cstdint>

// GLIDE_PORTABLE builds the plain C++ loops on x86 too (to test them).
#if (defined(__SSE2__) || defined(_M_X64)) && !defined(GLIDE_PORTABLE)
#include <emmintrin.h>
#define GLIDE_SSE2 1
#else
#include <cmath>
#endif

#if defined(__GNUC__)
#define GLIDE_INLINE inline __attribute__((always_inline))
#define GLIDE_LAMBDA_INLINE __attribute__((always_inline))
#else
#define GLIDE_INLINE inline
#define GLIDE_LAMBDA_INLINE
#endif

// Nearest integer; anything that does not fit (or NaN) gives some int, which
// the callers mask, so no input is undefined.
inline int32_t glideRoundToInt(float v) {
#ifdef GLIDE_SSE2
    return _mm_cvtss_si32(_mm_set_ss(v));
#else
    v = v > -2.0e9f ? v : -2.0e9f;
    v = v < 2.0e9f ? v : 2.0e9f;
    return int32_t(std::floor(v + 0.5f));
#endif
}

// Per byte min(a + b, 255).
inline uint32_t glideAddSaturate(uint32_t a, uint32_t b) {
#ifdef GLIDE_SSE2
    return uint32_t(_mm_cvtsi128_si32(_mm_adds_epu8(_mm_cvtsi32_si128(int(a)), _mm_cvtsi32_si128(int(b)))));
#else
    const uint32_t low = (a & 0x7F7F7F7Fu) + (b & 0x7F7F7F7Fu);
    const uint32_t high = (a ^ b) & 0x80808080u;
    const uint32_t carry = ((a & b) | (high & low)) & 0x80808080u;
    return (low ^ high) | ((carry >> 7) * 0xFFu);
#endif
}

// a * b / 255, rounded, for bytes.
inline uint32_t glideMul255(uint32_t a, uint32_t b) {
    const uint32_t t = a * b + 128u;
    return (t + (t >> 8)) >> 8;
}

// Per channel a + (b - a) * f / 256, f from 0 to 255.
inline uint32_t glideLerp(uint32_t a, uint32_t b, uint32_t f) {
    const uint32_t g = 256u - f;
    const uint32_t rb = (((a & 0x00FF00FFu) * g + (b & 0x00FF00FFu) * f) >> 8) & 0x00FF00FFu;
    const uint32_t ag = (((a >> 8) & 0x00FF00FFu) * g + ((b >> 8) & 0x00FF00FFu) * f) & 0xFF00FF00u;
    return rb | ag;
}

#ifdef GLIDE_SSE2
// Bilinear sample at (u, v) in 1/256 texels (already shifted by half a
// texel), wrapping; the result in 16-bit lanes b, g, r, a. The weights are
// in 1/256 and sum to exactly 256, so a uniform texture comes back exact.
GLIDE_INLINE __m128i glideBilinear(const uint32_t* tex, int32_t u, int32_t v, uint32_t maskU, uint32_t maskV, int shiftW) {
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

// Per lane a * b / 255, rounded (lanes of bytes in 16 bits), packed back to
// 0xAARRGGBB.
GLIDE_INLINE uint32_t glideModulate(__m128i a, __m128i b) {
    __m128i t = _mm_add_epi16(_mm_mullo_epi16(a, b), _mm_set1_epi16(128));
    t = _mm_srli_epi16(_mm_add_epi16(t, _mm_srli_epi16(t, 8)), 8);
    return uint32_t(_mm_cvtsi128_si32(_mm_packus_epi16(t, t)));
}
#endif
