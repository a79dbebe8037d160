// The choice between the SSE2 baseline's loops (raster_fetch.cpp, once per
// texel fetch) and the wide builds of the same loops (rasterize_avx2.cpp,
// rasterize_avx512.cpp).
#include <cstdlib>
#include <cstring>

#include "glide/internal.h"

namespace {

GlideRasterFn baselineSelect(const GlideRasterParams& p) {
    switch (p.fetch) {
        case GlideFetch::Point: return glideRasterSelectSse2Point(p);
        case GlideFetch::Bilinear: return glideRasterSelectSse2Bilinear(p);
        default: return glideRasterSelectSse2None(p);
    }
}

const GlideWideLoops* wideChosen() {
    // VELTRANE_SIMD keeps to fewer, to test every build on one machine.
    const char* forced = std::getenv("VELTRANE_SIMD");
    const bool sse2 = forced && std::strcmp(forced, "sse2") == 0;
    const bool avx2 = forced && std::strcmp(forced, "avx2") == 0;
    __builtin_cpu_init();
    if (sse2 || !__builtin_cpu_supports("avx2")) return nullptr;
    const bool avx512 = __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512vl") &&
                        __builtin_cpu_supports("avx512bw") && __builtin_cpu_supports("avx512dq");
    return avx512 && !avx2 ? &glideLoopsAvx512 : &glideLoopsAvx2;
}

}  // namespace

const GlideWideLoops* glideWide() {
    static const GlideWideLoops* const wide = wideChosen();
    return wide;
}

GlideRasterFn glideRasterSelect(const GlideRasterParams& p) {
    const GlideWideLoops* wide = glideWide();
    return wide ? wide->rasterSelect(p) : baselineSelect(p);
}
