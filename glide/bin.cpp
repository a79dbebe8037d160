// The frame's queued work and its bands. With one thread a triangle is
// drawn as it arrives. With more, each triangle is queued with the state it
// was drawn with (the state is captured once per change, not per triangle)
// and listed in every band of rows it touches; a flush hands the bands to
// the threads, and each band runs its list in submission order. A pixel
// lies in one band, so it sees the same work in the same order whatever
// the thread count: the pixels are identical for any count.
//
// Lists keep their capacity between flushes, so after the first frames
// nothing is allocated.
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "glide/internal.h"

namespace {

GlideDevice& dev = glideDevice;

// Rows per band: small enough that eight threads find work in a 480-row
// frame, large enough that a triangle lands in few bands.
constexpr int kBandRows = 32;
// Work queued before a flush is forced, so no frame can queue without end.
constexpr size_t kMaxQueued = 65536;
constexpr uint32_t kClearBit = 0x80000000u;
// Pixels of frame per thread the automatic count asks for: a 640 x 480 or
// 800 x 600 frame draws faster on one thread than the hand-over costs.
constexpr int64_t kPixelsPerThread = 500000;
constexpr int kMaxAutoThreads = 8;
constexpr int kMaxThreads = 64;

struct Command {
    GlideTriangle tri;
    uint32_t ref;  // index in states, or kClearBit | index in clears
};

struct QueuedState {
    GlideShade shade;
    GlideRasterFn raster;
};

struct Bins {
    int threads = 1;
    int height = 0;
    int bandCount = 0;
    int currentState = -1;
    std::vector<Command> commands;
    std::vector<QueuedState> states;
    std::vector<GlideClear> clears;
    std::vector<std::vector<uint32_t>> bands;
    std::atomic<int> nextBand{0};
};

Bins bins;
int requestedThreads = 0;

// The clear writes two whole buffers a frame: 16-byte stores.
void fillWords(uint32_t* p, int n, uint32_t value) {
    int i = 0;
    const __m128i v = _mm_set1_epi32(int(value));
    for (; i + 4 <= n; i += 4) _mm_storeu_si128(reinterpret_cast<__m128i*>(p + i), v);
    for (; i < n; ++i) p[i] = value;
}

void fillFloats(float* p, int n, float value) {
    int i = 0;
    const __m128 v = _mm_set1_ps(value);
    for (; i + 4 <= n; i += 4) _mm_storeu_ps(p + i, v);
    for (; i < n; ++i) p[i] = value;
}

void runClear(const GlideClear& c, int yBegin, int yEnd) {
    const int y0 = c.y0 > yBegin ? c.y0 : yBegin, y1 = c.y1 < yEnd ? c.y1 : yEnd;
    for (int y = y0; y < y1; ++y) {
        uint32_t* row = c.target + size_t(y) * size_t(c.stride);
        if (c.keep == 0) {
            fillWords(row + c.x0, c.x1 - c.x0, c.value);
        } else if (c.keep != 0xFFFFFFFFu) {
            for (int x = c.x0; x < c.x1; ++x) row[x] = (row[x] & c.keep) | (c.value & ~c.keep);
        }
        if (c.depthMask) fillFloats(c.depth + size_t(y) * size_t(c.stride) + c.x0, c.x1 - c.x0, c.w);
    }
}

// Each thread takes the next band until none is left.
void drawBands(void*) {
    for (;;) {
        const int b = bins.nextBand.fetch_add(1, std::memory_order_relaxed);
        if (b >= bins.bandCount) return;
        const int y0 = b * kBandRows;
        const int y1 = y0 + kBandRows < bins.height ? y0 + kBandRows : bins.height;
        for (const uint32_t index : bins.bands[size_t(b)]) {
            const Command& c = bins.commands[index];
            if (c.ref & kClearBit) {
                runClear(bins.clears[c.ref & ~kClearBit], y0, y1);
            } else {
                const QueuedState& s = bins.states[c.ref];
                s.raster(s.shade, c.tri, y0, y1);
            }
        }
    }
}

// Lists the newest command in the bands of rows [y0, y1].
void listRows(int y0, int y1) {
    const uint32_t index = uint32_t(bins.commands.size() - 1);
    const int last = y1 / kBandRows < bins.bandCount ? y1 / kBandRows : bins.bandCount - 1;
    for (int b = y0 / kBandRows; b <= last; ++b) bins.bands[size_t(b)].push_back(index);
}

void makeRoom() {
    if (bins.commands.size() >= kMaxQueued) glideBinFlush();
}

int parseThreads(const char* text) {
    char* end = nullptr;
    const long n = std::strtol(text, &end, 10);
    if (end == text || *end != '\0' || n < 1 || n > kMaxThreads) return 0;
    return int(n);
}

}  // namespace

int glideBinThreads(int width, int height) {
    if (requestedThreads > 0) return requestedThreads;
    if (const char* env = std::getenv("VELTRANE_THREADS")) {
        if (const int n = parseThreads(env)) return n;
        glideReport("VELTRANE_THREADS must be a whole number from 1 to 64; choosing the number of threads instead");
    }
    int machine = int(std::thread::hardware_concurrency());
    if (machine < 1) machine = 1;
    if (machine > kMaxAutoThreads) machine = kMaxAutoThreads;
    const int64_t pays = int64_t(width) * int64_t(height) / kPixelsPerThread;
    return pays < 1 ? 1 : pays < machine ? int(pays) : machine;
}

void glideSetThreadCount(int threads) { requestedThreads = threads >= 1 && threads <= kMaxThreads ? threads : 0; }

int glideThreadCount() { return dev.open ? bins.threads : 1; }

void glideBinOpen(int width, int height) {
    glideBinClose();
    bins.threads = glideBinThreads(width, height);
    bins.height = height;
    bins.bandCount = (height + kBandRows - 1) / kBandRows;
    bins.currentState = -1;
    if (bins.threads > 1) {
        bins.commands.reserve(4096);
        bins.states.reserve(256);
        bins.clears.reserve(16);
        bins.bands.resize(size_t(bins.bandCount));
        for (std::vector<uint32_t>& band : bins.bands) band.reserve(1024);
        glideThreadsStart(bins.threads - 1);
    }
}

void glideBinResize(int width, int height) {
    (void)width;
    glideBinFlush();
    bins.height = height;
    bins.bandCount = (height + kBandRows - 1) / kBandRows;
    if (bins.threads > 1) {
        bins.bands.resize(size_t(bins.bandCount));
        for (std::vector<uint32_t>& band : bins.bands) band.reserve(1024);
    }
}

void glideBinClose() {
    glideThreadsStop();
    std::vector<Command>().swap(bins.commands);
    std::vector<QueuedState>().swap(bins.states);
    std::vector<GlideClear>().swap(bins.clears);
    std::vector<std::vector<uint32_t>>().swap(bins.bands);
    bins.threads = 1;
    bins.bandCount = 0;
    bins.currentState = -1;
}

void glideBinStateChanged() { bins.currentState = -1; }

void glideBinTriangle(const GlideTriangle& tri) {
    if (bins.threads <= 1) {
        dev.raster(dev.shade, tri, tri.y0, tri.y1 + 1);
        return;
    }
    makeRoom();
    if (bins.currentState < 0) {
        bins.states.push_back(QueuedState{dev.shade, dev.raster});
        bins.currentState = int(bins.states.size() - 1);
    }
    bins.commands.push_back(Command{tri, uint32_t(bins.currentState)});
    listRows(tri.y0, tri.y1);
}

void glideBinClear(const GlideClear& clear) {
    if (clear.y0 >= clear.y1 || clear.x0 >= clear.x1) return;
    if (bins.threads <= 1) {
        runClear(clear, clear.y0, clear.y1);
        return;
    }
    makeRoom();
    bins.clears.push_back(clear);
    bins.commands.push_back(Command{GlideTriangle{}, kClearBit | uint32_t(bins.clears.size() - 1)});
    listRows(clear.y0, clear.y1 - 1);
}

void glideBinFlush() {
    if (bins.commands.empty()) return;
    bins.nextBand.store(0, std::memory_order_relaxed);
    glideThreadsRun(drawBands, nullptr);
    bins.commands.clear();
    bins.states.clear();
    bins.clears.clear();
    for (std::vector<uint32_t>& band : bins.bands) band.clear();
    bins.currentState = -1;
}
