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

