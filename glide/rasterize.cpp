// The inner loops for the SSE2 baseline, and the choice between them and
// the AVX2 build of the same loops (rasterize_avx2.cpp).
#include <cstdlib>
#include <cstring>

#include "glide/internal.h"
#include "glide/shade.h"

#include "glide/raster_loops.h"

namespace {

bool avx2Chosen() {
    // VELTRANE_SIMD=sse2 keeps the baseline, to test it on any machine.
    const char* forced = std::getenv("VELTRANE_SIMD");
    if (forced && std::strcmp(forced, "sse2") == 0) return false;
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2");
}

}  // namespace

bool glideSimdAvx2() {
    static const bool avx2 = avx2Chosen();
    return avx2;
}

GlideRasterFn glideRasterSelect(const GlideRasterParams& p) {
    return glideSimdAvx2() ? glideRasterSelectAvx2(p) : select(p);
}
