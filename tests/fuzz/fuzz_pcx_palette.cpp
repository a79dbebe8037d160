/*
 * Passes each input as a file to the PCX palette reader, with a 256-entry heap array.
 */
#include "assets/image.h"
#include "tests/fuzz/fuzz_input.h"

static FuzzInputCleanup cleanup;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static uint32_t* palette = new uint32_t[256];
    const char* path = fuzzWriteInput(data, size);
    pcxReadPalette(path, palette);
    return 0;
}
