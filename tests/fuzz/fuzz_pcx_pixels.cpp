#include <cstring>
#include <vector>

#include "assets/image.h"
#include "tests/fuzz/fuzz_input.h"

static FuzzInputCleanup cleanup;

// The catalogue's largest PCX buffer, exactly sized so ASan sees any write
// past it.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static std::vector<uint8_t> pixels(256 * 128);
    const char* path = fuzzWriteInput(data, size);
    uint32_t capacity = size > 0 && (data[0] & 1) ? 128 * 128 : 256 * 128;
    pcxReadPixels(path, pixels.data(), capacity);
    return 0;
}
