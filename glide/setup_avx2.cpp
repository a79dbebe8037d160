// The lanes' setup built for AVX2 (this file is compiled with -mavx2).
#include "glide/setup_lanes.h"

void glideSetupInputsAvx2(const GlideTriangleInput* const* in, int n, GlideTriangle* tri) { setupInputs(in, n, tri); }
void glideDrawStagedAvx2(const GlideStagedTriangle* staged, int n, const GlideStageParams& params,
                         void (*general)(int k)) {
    drawStaged(staged, n, params, general);
}
