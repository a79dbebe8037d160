// Pixel arithmetic of the inner loops: packed-colour helpers that compile to
// a few instructions each. The device is built for x86-64, where SSE2 is
// always there; wider instructions are chosen at run time (rasterize.cpp).
#pragma once

#include <cstdint>

#if !(defined(__SSE2__) || defined(_M_X64))
#error "the Glide device needs SSE2 (x86-64)"
#endif
#include <emmintrin.h>

#if defined(__GNUC__) && !defined(GLIDE_NO_FORCED_INLINE)
#define GLIDE_INLINE inline __attribute__((always_inline))
#define GLIDE_LAMBDA_INLINE __attribute__((always_inline))
#else
#define GLIDE_INLINE inline
#define GLIDE_LAMBDA_INLINE
#endif

// Nearest integer; anything that does not fit (or NaN) gives some int, which
// the callers mask, so no input is undefined.
static inline int32_t glideRoundToInt(float v) { return _mm_cvtss_si32(_mm_set_ss(v)); }

// Per byte min(a + b, 255).
static inline uint32_t glideAddSaturate(uint32_t a, uint32_t b) {
    return uint32_t(_mm_cvtsi128_si32(_mm_adds_epu8(_mm_cvtsi32_si128(int(a)), _mm_cvtsi32_si128(int(b)))));
}
