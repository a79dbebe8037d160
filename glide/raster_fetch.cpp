// The inner loops of one instruction set for one texel fetch and blend.
// This file is compiled once for each (GLIDE_LOOPS_ISA: Sse2, Avx2 or
// Avx512, with that build's flags; GLIDE_LOOPS_FETCH: None, Point or
// Bilinear; GLIDE_LOOPS_BLEND: Replace, Add or General), so that no one
// compile holds every instantiation of the loops and none needs gigabytes.
#ifdef GLIDE_AVX2
#include <immintrin.h>
#endif

#include "glide/internal.h"
#include "glide/shade.h"

#include "glide/raster_loops.h"

#define GLIDE_LOOPS_JOIN(what, isa, fetch, blend) what##isa##fetch##blend
#define GLIDE_LOOPS_NAME(what, isa, fetch, blend) GLIDE_LOOPS_JOIN(what, isa, fetch, blend)

GlideRasterFn GLIDE_LOOPS_NAME(glideRasterSelect, GLIDE_LOOPS_ISA, GLIDE_LOOPS_FETCH,
                               GLIDE_LOOPS_BLEND)(const GlideRasterParams& p) {
    return pickAlpha<GlideFetch::GLIDE_LOOPS_FETCH, GlideBlend::GLIDE_LOOPS_BLEND>(p);
}

#if defined(GLIDE_AVX2) && GLIDE_LOOPS_GROUPS
GlideGroupFn GLIDE_LOOPS_NAME(glideGroupSelect, GLIDE_LOOPS_ISA, GLIDE_LOOPS_FETCH, )(const GlideRasterParams& p) {
    return pickGroup<GlideFetch::GLIDE_LOOPS_FETCH>(p);
}
#endif
