/*
 * Runs each input through the TGA pixel reader twice, into heap buffers of exactly the capacity it
 * is told, so ASan can catch writes past either.
 */
#include <vector>

#include "assets/image.h"
#include "tests/fuzz/fuzz_input.h"

static FuzzInputCleanup cleanup;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static std::vector<uint8_t> wide(256 * 128);
    static std::vector<uint8_t> square(128 * 128);
    const char* path = fuzzWriteInput(data, size);
    tgaReadPixels(path, wide.data(), static_cast<uint32_t>(wide.size()));
    tgaReadPixels(path, square.data(), static_cast<uint32_t>(square.size()));
    return 0;
}
