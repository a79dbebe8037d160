// The inner loops of one instruction set for one texel fetch. This file is
// compiled once for each pair (GLIDE_LOOPS_ISA: Sse2, Avx2 or Avx512, with
// that build's flags; GLIDE_LOOPS_FETCH: None, Point or Bilinear), so that
// no one compile holds every instantiation of the loops and none needs
// gigabytes.
#ifdef GLIDE_AVX2
#include <immintrin.h>
#endif

#include "glide/internal.h"
#include "glide/shade.h"

#include "glide/raster_loops.h"

#define GLIDE_LOOPS_JOIN(what, isa, fetch) what##isa##fetch
#define GLIDE_LOOPS_NAME(what, isa, fetch) GLIDE_LOOPS_JOIN(what, isa, fetch)

GlideRasterFn GLIDE_LOOPS_NAME(glideRasterSelect, GLIDE_LOOPS_ISA, GLIDE_LOOPS_FETCH)(const GlideRasterParams& p) {
    return pickBlend<GlideFetch::GLIDE_LOOPS_FETCH>(p);
}

#ifdef GLIDE_AVX2
GlideGroupFn GLIDE_LOOPS_NAME(glideGroupSelect, GLIDE_LOOPS_ISA, GLIDE_LOOPS_FETCH)(const GlideRasterParams& p) {
    return pickGroup<GlideFetch::GLIDE_LOOPS_FETCH>(p);
}
#endif
