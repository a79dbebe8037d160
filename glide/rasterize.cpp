// The choice between the SSE2 baseline's loops (raster_fetch.cpp, once per
// texel fetch and blend) and the wide builds of the same loops (rasterize_avx2.cpp,
// rasterize_avx512.cpp).
#include <cstdlib>
#include <cstring>

#include "glide/internal.h"

namespace {

constexpr GlideRasterSelectFn baselineTable[3][3] = GLIDE_RASTER_SELECT_TABLE(Sse2);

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
    return wide ? wide->rasterSelect(p) : glideRasterSelectIn(baselineTable, p);
}
