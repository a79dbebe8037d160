// veltrane-record's writers: the cost of one 640 x 480 frame on top of
// rendering it.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <unistd.h>
#include <vector>

#include "tools/record/record_writer.h"

namespace {

// Mostly black with a lit, textured band, like the saver's frames.
std::vector<uint32_t> sceneLikeFrame(int w, int h) {
    std::vector<uint32_t> pixels((size_t)w * h, 0xFF000000u);
    uint32_t state = 7;
    for (int y = h / 4; y < h / 2; ++y)
        for (int x = w / 8; x < w * 7 / 8; ++x) {
            state = state * 1664525u + 1013904223u;
            uint32_t noise = state >> 28;
            pixels[(size_t)y * w + x] = 0xFF000000u | (uint32_t)(x & 255) << 16 | (uint32_t)(y & 255) << 8 | (noise * 8);
        }
    return pixels;
}

void BM_RecordPngFrame(benchmark::State& state) {
    char error[512];
    if (!recordWriterInit(640, 480, error, sizeof error)) {
        state.SkipWithError(error);
        return;
    }
    std::vector<uint32_t> pixels = sceneLikeFrame(640, 480);
    std::string path = "/tmp/veltrane-bench-record-" + std::to_string(getpid()) + ".png";
    for (auto _ : state)
        if (!recordWritePng(path.c_str(), pixels.data(), error, sizeof error)) state.SkipWithError(error);
    remove(path.c_str());
    recordWriterFree();
}
BENCHMARK(BM_RecordPngFrame)->Unit(benchmark::kMillisecond);

void BM_RecordY4mFrame(benchmark::State& state) {
    char error[512];
    if (!recordWriterInit(640, 480, error, sizeof error) || !recordY4mOpen("/dev/null", 60, 1, error, sizeof error)) {
        state.SkipWithError(error);
        return;
    }
    std::vector<uint32_t> pixels = sceneLikeFrame(640, 480);
    for (auto _ : state)
        if (!recordY4mWriteFrame(pixels.data(), error, sizeof error)) state.SkipWithError(error);
    recordY4mClose(error, sizeof error);
    recordWriterFree();
}
BENCHMARK(BM_RecordY4mFrame)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
