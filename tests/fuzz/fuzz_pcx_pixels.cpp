#include <vector>

#include "assets/image.h"
#include "tests/fuzz/fuzz_input.h"

static FuzzInputCleanup cleanup;

// The catalogue's two PCX buffer sizes, each on the heap at exactly the
// capacity the reader is told, so ASan sees any write past it.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static std::vector<uint8_t> wide(256 * 128);
    static std::vector<uint8_t> square(128 * 128);
    const char* path = fuzzWriteInput(data, size);
    std::vector<uint8_t>& pixels = size > 0 && (data[0] & 1) ? square : wide;
    pcxReadPixels(path, pixels.data(), static_cast<uint32_t>(pixels.size()));
    return 0;
}
