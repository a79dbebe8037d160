// The inner loops built for AVX2 (this file is compiled with -mavx2): the
// same arithmetic as the baseline, in blocks of eight pixels.
#include <immintrin.h>

#include "glide/internal.h"
#include "glide/shade.h"

#define GLIDE_AVX2 1
#include "glide/raster_loops.h"

const GlideWideLoops glideLoopsAvx2 = {select, selectGroup, glideSetupInputsAvx2, glideDrawStagedAvx2};
