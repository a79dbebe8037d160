// The lanes' setup built again for AVX-512 (see rasterize_avx512.cpp).
#include "glide/setup_lanes.h"

void glideSetupInputsAvx512(const GlideTriangleInput* const* in, int n, GlideTriangle* tri) {
    setupInputs(in, n, tri);
}
void glideDrawStagedAvx512(const GlideStagedTriangle* staged, int n, const GlideStageParams& params,
                           void (*general)(int k)) {
    drawStaged(staged, n, params, general);
}
