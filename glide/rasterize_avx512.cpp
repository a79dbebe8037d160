// The AVX-512 build's table (F, VL, BW, DQ): the AVX2 loops and lanes' setup
// compiled again, to which the compiler gives 32 registers instead of 16,
// and mask registers for the compares and blends. Built without fused
// multiply-add, like the others, so the pixels are the same.
#include "glide/internal.h"

namespace {

GlideRasterFn rasterSelect(const GlideRasterParams& p) {
    switch (p.fetch) {
        case GlideFetch::Point: return glideRasterSelectAvx512Point(p);
        case GlideFetch::Bilinear: return glideRasterSelectAvx512Bilinear(p);
        default: return glideRasterSelectAvx512None(p);
    }
}

GlideGroupFn groupSelect(const GlideRasterParams& p) {
    switch (p.fetch) {
        case GlideFetch::Point: return glideGroupSelectAvx512Point(p);
        case GlideFetch::Bilinear: return glideGroupSelectAvx512Bilinear(p);
        default: return glideGroupSelectAvx512None(p);
    }
}

}  // namespace

const GlideWideLoops glideLoopsAvx512 = {rasterSelect, groupSelect, glideSetupInputsAvx512, glideDrawStagedAvx512};
