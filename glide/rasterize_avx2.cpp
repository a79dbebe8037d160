// The AVX2 build's table: its loops (raster_fetch.cpp compiled with -mavx2,
// once per texel fetch; the same arithmetic as the baseline, in blocks of
// eight pixels) and its lanes' setup.
#include "glide/internal.h"

namespace {

GlideRasterFn rasterSelect(const GlideRasterParams& p) {
    switch (p.fetch) {
        case GlideFetch::Point: return glideRasterSelectAvx2Point(p);
        case GlideFetch::Bilinear: return glideRasterSelectAvx2Bilinear(p);
        default: return glideRasterSelectAvx2None(p);
    }
}

GlideGroupFn groupSelect(const GlideRasterParams& p) {
    switch (p.fetch) {
        case GlideFetch::Point: return glideGroupSelectAvx2Point(p);
        case GlideFetch::Bilinear: return glideGroupSelectAvx2Bilinear(p);
        default: return glideGroupSelectAvx2None(p);
    }
}

}  // namespace

const GlideWideLoops glideLoopsAvx2 = {rasterSelect, groupSelect, glideSetupInputsAvx2, glideDrawStagedAvx2};
