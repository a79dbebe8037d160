// The AVX2 loops built again for processors with AVX-512 (F, VL, BW, DQ):
// the same eight-lane intrinsics, to which the compiler gives 32 registers
// instead of 16, and mask registers for the compares and blends. Built
// without fused multiply-add, like the others, so the pixels are the same.
#include <immintrin.h>

#include "glide/internal.h"
#include "glide/shade.h"

#define GLIDE_AVX2 1
#include "glide/raster_loops.h"

const GlideWideLoops glideLoopsAvx512 = {select, selectGroup, glideSetupInputsAvx512, glideDrawStagedAvx512};
