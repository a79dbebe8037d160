// veltrane-record's writers: the cost of one 640 x 480 frame on top of
// rendering it.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <unistd.h>
#include <vector>

#include "tools/record/record_video.h"
#include "tools/record/record_writer.h"

namespace {

// Mostly black with a lit, textured band, like the saver's frames.
std::vector<uint32_t> sceneLikeFrame(int w, int h, uint32_t seed = 7) {
    // Opaque black to start with; at 640 x 480 the band covers rows 120 to 239 and columns 80 to
    // 559, under a fifth of the pixels.
    std::vector<uint32_t> pixels((size_t)w * h, 0xFF000000u);
    uint32_t state = seed;
    for (int y = h / 4; y < h / 2; ++y)
        for (int x = w / 8; x < w * 7 / 8; ++x) {
            state = state * 1664525u + 1013904223u;
            // The top four bits, 0 to 15, times 8 give 0 to 120, so the noise stays inside the
            // blue byte; the low bits of such a generator repeat too soon.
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
    // The process id keeps runs side by side from writing the same file.
    std::string path = "/tmp/veltrane-bench-record-" + std::to_string(getpid()) + ".png";
    for (auto _ : state)
        if (!recordWritePng(path.c_str(), pixels.data(), error, sizeof error)) state.SkipWithError(error);
    remove(path.c_str());
    recordWriterFree();
}
BENCHMARK(BM_RecordPngFrame)->Unit(benchmark::kMillisecond);

void BM_RecordY4mFrame(benchmark::State& state) {
    char error[512];
    // Writing to /dev/null leaves the disk out of the figure. The || chain takes the three steps
    // in order and stops at the first that fails.
    if (!recordWriterInit(640, 480, error, sizeof error) || !recordY4mOpen("/dev/null", error, sizeof error) ||
        !recordY4mBegin(60, 1, error, sizeof error)) {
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

// Conversion, encoding and writing of one frame; the frames differ, as a
// moving scene's do, so the encoder cannot skip them.
void BM_RecordVideoFrame(benchmark::State& state) {
    RecordVideoFormat format = (RecordVideoFormat)state.range(0);
    state.SetLabel(format == RECORD_VIDEO_GIF ? "gif" : "mp4 h264");
    char error[512];
    std::string path = "/tmp/veltrane-bench-record-" + std::to_string(getpid()) +
                       (format == RECORD_VIDEO_GIF ? ".gif" : ".mp4");
    // Open comes before begin, and a failure of either still goes through the close before
    // returning.
    if (!recordVideoOpen(path.c_str(), format, error, sizeof error) ||
        !recordVideoBegin(640, 480, 60, 1, error, sizeof error)) {
        recordVideoClose(error, sizeof error);
        state.SkipWithError(error);
        return;
    }
    std::vector<std::vector<uint32_t>> frames;
    // Built before the loop, so making them is not timed; the seed changes only the blue noise in
    // the band.
    for (uint32_t seed = 1; seed <= 8; ++seed) frames.push_back(sceneLikeFrame(640, 480, seed));
    size_t next = 0;
    for (auto _ : state) {
        if (!recordVideoWriteFrame(frames[next].data(), error, sizeof error)) state.SkipWithError(error);
        // Runs 0 to 7 and back to 0, so neighbouring frames come from different seeds.
        next = (next + 1) % frames.size();
    }
    // The close lies outside the loop, so whatever work it does is not in the time per frame.
    if (!recordVideoClose(error, sizeof error)) state.SkipWithError(error);
    remove(path.c_str());
}
BENCHMARK(BM_RecordVideoFrame)->Arg(RECORD_VIDEO_MP4)->Arg(RECORD_VIDEO_GIF)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
