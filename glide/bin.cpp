// The frame's queued work and its bands. With one thread and a frame that
// fits the cache a triangle is drawn as it arrives. Otherwise each triangle
// is queued with the state it was drawn with (the state is captured once per
// change, not per triangle) and listed in every band of rows it touches. The
// worker threads draw the bands while the frame is still being built, and
// everyone finishes them at a flush. A band is drawn by one thread at a
// time, its list in submission order; a pixel lies in one band, so it sees
// the same work in the same order whatever the thread count: the pixels are
// identical for any count.
//
// The queue's arrays have a fixed capacity, allocated when the device opens
// (untouched pages cost no memory), so nothing moves while the workers read
// them and nothing is allocated per frame; a full queue forces a flush.
#include <atomic>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <thread>

#include <cpuid.h>
#include <x86intrin.h>

#include "glide/internal.h"

namespace {

GlideDevice& dev = glideDevice;

// Rows per band: small enough that eight threads find work in a 480-row
// frame, large enough that a triangle lands in few bands.
constexpr int kBandRows = 32;
// Work queued before a flush is forced, so no frame can queue without end.
constexpr uint32_t kMaxQueued = 65536;
constexpr uint32_t kMaxStates = 4096;
constexpr uint32_t kMaxClears = 256;
constexpr uint32_t kClearBit = 0x80000000u;
// New work is shown to the workers every this many commands: publishing
// per triangle would move the bands' cache lines between cores each time.
constexpr uint32_t kPublishEvery = 32;
// A worker without work looks again for about this many processor cycles
// (some 0.8 ms) before it sleeps. It only waits so within a frame being
// built, where more work comes soon, and each wake costs the building
// thread 10 to 20 microseconds (on a VM, waking a core goes through the
// host): the clock at 2880 x 2160 on 8 threads was built in 267 us with
// 30 us of looking, in 202 with this.
constexpr uint64_t kIdleCycles = 2000000;
// Pixels of frame per thread the automatic count asks for: a 640 x 480 or
// 800 x 600 frame draws faster on one thread than the hand-over costs.
constexpr int64_t kPixelsPerThread = 500000;
constexpr int kMaxAutoThreads = 8;
// One thread queues too when the buffers (8 bytes a pixel) outgrow a
// processor's last cache, some 32 MB: drawn band by band, the clear and the
// triangles of a band meet in the cache (sparks at 2880 x 2160: 12 -> 9 ms);
// smaller frames draw faster as the triangles come.
constexpr int64_t kQueueAlonePixels = 4000000;
constexpr int kMaxThreads = 64;
// From this many threads on, building takes the building thread most of
// the frame (the pool at 2880 x 2160 on 8 threads: 2.16 of 2.5 ms), so its
// bands would only begin at the flush: the workers own them all (the pool
// 8 % faster, the other scenes unchanged). With fewer, its share of the
// drawing pays (on 4 threads the pool and the sparks 4 to 5 % slower
// without).
constexpr int kOwnerlessThreads = 8;

struct Command {
    GlideTriangle tri;
    uint32_t ref;  // index in states, or kClearBit | index in clears
};

// With worker threads each band finishes the setup of what it draws: the
// building thread, which the workers wait for, does less, and queues 128
// bytes a triangle instead of 208 (which the other cores then read).
struct alignas(64) InputCommand {
    GlideTriangleInput in;
    uint32_t ref;
};
static_assert(sizeof(InputCommand) == 128, "an input command is two cache lines");

struct QueuedState {
    GlideShade shade;
    GlideRasterFn raster;
    int buffer;  // the colour buffer it draws into, in dev.buffers
};

// What of a band still holds its last clear, untouched since: a bit per
// tile of columns, per colour buffer and for the depth buffer. A clear with
// the same value skips those tiles: the black around a scene is not written
// again every frame (at 2880 x 2160 the clears write 50 MB a frame). Kept by
// whoever draws the band, one thread at a time; a draw takes its box's tiles
// off.
struct alignas(64) BandClean {
    uint64_t color[2] = {0, 0};
    uint64_t depth = 0;
    uint32_t colorValue[2] = {0, 0};
    uint32_t depthBits = 0;
};

// One band of rows: what the drawing threads share. The building thread
// stores published; whoever holds busy draws entries done to published.
struct alignas(64) Band {
    std::atomic<uint32_t> published{0};
    std::atomic<uint32_t> done{0};
    std::atomic<bool> busy{false};
};

// A band's list, written by the building thread only, in lines of its own
// so that the drawing threads' flags do not move with every triangle. The
// drawing threads find the entries through Bins::entries, never here: a
// line they read would have to come back for the next triangle's count
// (the pool at 2880 x 2160 on 8 threads spent 9 % of its building there).
struct BandList {
    std::unique_ptr<uint32_t[]> entries;
    uint32_t listed = 0;  // published in batches
};

// Band b belongs to thread b % (workerCount + 1), the building thread being
// thread 0 and worker w thread w + 1; from kOwnerlessThreads threads on the
// building thread owns none and band b is worker b % workerCount's. While
// the frame is built each worker draws its own bands only, so the workers
// never meet; the building thread's bands wait for the flush. There every
// thread finishes its own, then takes bands nobody has begun, then any: a
// band's clear and triangles stay on one core, whose cache holds the band,
// instead of one core clearing it and another fetching its lines back to
// draw on them. A worker with nothing to draw sleeps until its bands get
// work.
struct alignas(64) Worker {
    std::mutex lock;
    std::condition_variable wake;
    std::atomic<bool> asleep{false};
    bool news = false;  // guarded by lock
};

// Three cache lines: what changes only between frames, what the building
// thread changes with every triangle, and the flag the workers watch.
struct Bins {
    alignas(64) int threads = 1;
    bool queued = false;
    // Commands are inputs. The workers read this copy: glideBinDefers
    // shares its line with the slots, written for every triangle.
    bool defers = false;
    int height = 0;
    int bandCount = 0;
    int workerCount = 0;
    int ownerCount = 1;  // threads that own bands: the last ownerCount
    std::unique_ptr<Command[]> commands;
    std::unique_ptr<InputCommand[]> inputs;
    std::unique_ptr<QueuedState[]> states;
    std::unique_ptr<GlideClear[]> clears;
    std::unique_ptr<Band[]> bands;
    std::unique_ptr<BandList[]> lists;
    std::unique_ptr<const uint32_t*[]> entries;  // each band's list entries, for the drawing threads
    // Bands listed since the last publish, a bit each: publish visits only
    // those, not every band of the frame.
    std::unique_ptr<uint64_t[]> dirty;
    std::unique_ptr<BandClean[]> clean;
    int tileShift = 6;  // columns per tile: 64 or more, so that a row has at most 64 tiles
    std::unique_ptr<Worker[]> workers;
    alignas(64) int currentState = -1;
    uint32_t commandCount = 0, stateCount = 0, clearCount = 0;
    uint32_t sincePublish = 0;
    bool running = false;  // the workers are in this frame's job
    alignas(64) std::atomic<bool> closing{false};
};

Bins bins;
// Thread t's pending pixels: the building thread's is 0, worker w's w + 1.
GlidePending pendingOf[kMaxThreads];
int requestedThreads = 0;

}  // namespace

GlideTriangle* glideBinSlot = nullptr;
GlideTriangleInput* glideBinInputSlot = nullptr;
bool glideBinDefers = false;
bool glideBinDirect = true;

namespace {

// The ref of command i, in whichever array the queue uses.
uint32_t& commandRef(uint32_t i) { return bins.defers ? bins.inputs[i].ref : bins.commands[i].ref; }

// Inlined: GCC takes a function that only prefetches for one without
// effects and drops its calls.
[[gnu::always_inline]] inline void prefetchCommand(uint32_t i) {
    const char* p = bins.defers ? reinterpret_cast<const char*>(&bins.inputs[i])
                                : reinterpret_cast<const char*>(&bins.commands[i]);
    const size_t bytes = bins.defers ? sizeof(InputCommand) : sizeof(Command);
    // Every line the command spans: it need not start on one.
    const uintptr_t first = reinterpret_cast<uintptr_t>(p) & ~uintptr_t(63);
    for (uintptr_t a = first; a < reinterpret_cast<uintptr_t>(p) + bytes; a += 64)
        _mm_prefetch(reinterpret_cast<const char*>(a), _MM_HINT_T0);
}

// The building thread writes commands and list entries into lines that a
// worker read last frame, often on a core that shares no cache with it
// (measured on a 15-core VM: 230 ns a line, 50 within a cache): asking for
// those lines to write some commands ahead lets their transfers overlap
// instead of stalling the stores one by one. GCC emits prefetchw only where
// told the processor has it, hence the instruction written out; processors
// without it (by CPUID) skip it.
constexpr uint32_t kWriteAhead = 16;
constexpr uint32_t kEntriesPerLine = 64 / sizeof(uint32_t);
const bool canPrefetchWrite = [] {
    unsigned a, b, c, d;
    return __get_cpuid(0x80000001u, &a, &b, &c, &d) && (c & (1u << 8)) != 0;
}();

[[gnu::always_inline]] inline void prefetchWrite(const void* p) {
    asm volatile("prefetchw %0" : : "m"(*static_cast<const char*>(p)));
}

// The clear writes two whole buffers a frame: 32-byte stores where the
// processor has them (at 2880 x 2160 on 2 threads the clock takes 3 % less
// time, the logo and the sparks 1 %).
template <typename T, typename Wide, typename Narrow>
[[gnu::always_inline]] inline void fill(T* p, int n, T value, Wide wide, Narrow narrow) {
    int i = 0;
    if (glideWide()) i = wide(p, n, value);
    i += narrow(p + i, n - i, value);
    for (; i < n; ++i) p[i] = value;
}

[[gnu::target("avx2")]] int fillWords8(uint32_t* p, int n, uint32_t value) {
    int i = 0;
    const __m256i v = _mm256_set1_epi32(int(value));
    for (; i + 8 <= n; i += 8) _mm256_storeu_si256(reinterpret_cast<__m256i*>(p + i), v);
    return i;
}
int fillWords4(uint32_t* p, int n, uint32_t value) {
    int i = 0;
    const __m128i v = _mm_set1_epi32(int(value));
    for (; i + 4 <= n; i += 4) _mm_storeu_si128(reinterpret_cast<__m128i*>(p + i), v);
    return i;
}
[[gnu::target("avx2")]] int fillFloats8(float* p, int n, float value) {
    int i = 0;
    const __m256 v = _mm256_set1_ps(value);
    for (; i + 8 <= n; i += 8) _mm256_storeu_ps(p + i, v);
    return i;
}
int fillFloats4(float* p, int n, float value) {
    int i = 0;
    const __m128 v = _mm_set1_ps(value);
    for (; i + 4 <= n; i += 4) _mm_storeu_ps(p + i, v);
    return i;
}

void fillWords(uint32_t* p, int n, uint32_t value) { fill(p, n, value, fillWords8, fillWords4); }
void fillFloats(float* p, int n, float value) { fill(p, n, value, fillFloats8, fillFloats4); }

// The tiles holding columns x0 to x1 (inclusive).
uint64_t tilesOf(int x0, int x1) {
    const int t0 = x0 >> bins.tileShift, t1 = x1 >> bins.tileShift;
    return (~uint64_t(0) << t0) & (~uint64_t(0) >> (63 - t1));
}

// A draw in band b over the given tiles of a colour buffer.
void touchTiles(int b, int buffer, uint64_t tiles) {
    BandClean& clean = bins.clean[size_t(b)];
    clean.color[buffer] &= ~tiles;
    clean.depth &= ~tiles;
}

// The same over columns x0 to x1.
void touch(int b, int buffer, int x0, int x1) { touchTiles(b, buffer, tilesOf(x0, x1)); }

// A draw over a box (inclusive) of a colour buffer.
void touchBox(int x0, int x1, int y0, int y1, int buffer) {
    const uint64_t tiles = tilesOf(x0, x1);
    for (int b = y0 / kBandRows, last = y1 / kBandRows; b <= last; ++b) touchTiles(b, buffer, tiles);
}

// The end of band b's rows (exclusive).
int bandEnd(int b) { return (b + 1) * kBandRows < bins.height ? (b + 1) * kBandRows : bins.height; }

// Fills columns [x0, x1) of rows [y0, y1) except the tiles in skip.
template <typename T, typename Fill>
void fillExcept(T* base, int stride, int x0, int x1, int y0, int y1, uint64_t skip, Fill fill) {
    uint64_t write = tilesOf(x0, x1 - 1) & ~skip;
    while (write != 0) {
        const int t0 = __builtin_ctzll(write);
        const uint64_t above = ~(write >> t0);
        const int t1 = above == 0 ? 64 : t0 + __builtin_ctzll(above);
        write &= t1 == 64 ? 0 : ~uint64_t(0) << t1;
        const int from = x0 > t0 << bins.tileShift ? x0 : t0 << bins.tileShift;
        const int to = t1 == 64 || x1 < t1 << bins.tileShift ? x1 : t1 << bins.tileShift;
        for (int y = y0; y < y1; ++y) fill(base + size_t(y) * size_t(stride) + from, to - from);
    }
}

// Clear c's part of band b (rows [yBegin, yEnd)).
void runClear(const GlideClear& c, int b, int yBegin, int yEnd) {
    const int y0 = c.y0 > yBegin ? c.y0 : yBegin, y1 = c.y1 < yEnd ? c.y1 : yEnd;
    if (y0 >= y1) return;
    BandClean& clean = bins.clean[size_t(b)];
    const uint64_t touched = tilesOf(c.x0, c.x1 - 1);
    // Tiles the clear covers wholly, all of the band's rows.
    uint64_t whole = 0;
    if (y0 == yBegin && y1 == yEnd) {
        const int last = (c.x1 == c.stride ? c.x1 + (1 << bins.tileShift) - 1 : c.x1) >> bins.tileShift;
        const int first = (c.x0 + (1 << bins.tileShift) - 1) >> bins.tileShift;
        if (first < last) whole = touched & tilesOf(first << bins.tileShift, (last << bins.tileShift) - 1);
    }
    if (c.keep == 0) {
        const bool same = clean.colorValue[c.buffer] == c.value;
        const uint64_t skip = same ? clean.color[c.buffer] : 0;
        fillExcept(c.target, c.stride, c.x0, c.x1, y0, y1, skip,
                   [&](uint32_t* p, int n) { fillWords(p, n, c.value); });
        clean.color[c.buffer] = skip | whole;
        clean.colorValue[c.buffer] = c.value;
    } else if (c.keep != 0xFFFFFFFFu) {
        for (int y = y0; y < y1; ++y) {
            uint32_t* row = c.target + size_t(y) * size_t(c.stride);
            for (int x = c.x0; x < c.x1; ++x) row[x] = (row[x] & c.keep) | (c.value & ~c.keep);
        }
        clean.color[c.buffer] &= ~touched;
    }
    if (c.depthMask) {
        uint32_t bits;
        std::memcpy(&bits, &c.w, sizeof bits);
        const bool same = clean.depthBits == bits;
        const uint64_t skip = same ? clean.depth : 0;
        fillExcept(c.depth, c.stride, c.x0, c.x1, y0, y1, skip, [&](float* p, int n) { fillFloats(p, n, c.w); });
        clean.depth = skip | whole;
        clean.depthBits = bits;
    }
}

// While the frame is built a band's clears wait for its next triangle: run
// at once, every band would be cleared at the frame's start, and at 2880 x
// 2160 the 50 MB would leave the caches before the triangles came to them.
// The end of entries [from, to) of a list that may be drawn now.
uint32_t buildingEnd(const uint32_t* list, uint32_t from, uint32_t to) {
    while (to != from && (commandRef(list[to - 1]) & kClearBit)) --to;
    return to;
}

// Draws entries [from, to) of band b's list of set-up triangles and clears.
void drainCommands(int b, const uint32_t* list, uint32_t from, uint32_t to, GlidePending& pending) {
    const int y0 = b * kBandRows, y1 = bandEnd(b);
    for (uint32_t i = from; i < to; ++i) {
        if (i + 2 < to) prefetchCommand(list[i + 2]);
        const uint32_t ref = commandRef(list[i]);
        if (ref & kClearBit) {
            glidePendingFlush(pending);
            runClear(bins.clears[ref & ~kClearBit], b, y0, y1);
            continue;
        }
        const QueuedState& s = bins.states[ref];
        const GlideTriangle& tri = bins.commands[list[i]].tri;
        touch(b, s.buffer, tri.x0, tri.x1);
        s.raster(s.shade, tri, y0, y1, pending);
    }
}

// Draws entries [from, to) of band b's list of inputs: the triangles
// between two clears set up some at a time, then drawn in their order.
void drainInputs(int b, const uint32_t* list, uint32_t from, uint32_t to, GlidePending& pending) {
    constexpr uint32_t kBatch = 8;
    const int y0 = b * kBandRows, y1 = bandEnd(b);
    for (uint32_t i = from + 2; i < from + kBatch && i < to; ++i) prefetchCommand(list[i]);
    GlideTriangle tri[kBatch];
    const GlideTriangleInput* in[kBatch];
    uint32_t ref[kBatch];
    for (uint32_t i = from; i < to;) {
        const uint32_t first = commandRef(list[i]);
        if (first & kClearBit) {
            glidePendingFlush(pending);
            runClear(bins.clears[first & ~kClearBit], b, y0, y1);
            ++i;
            continue;
        }
        uint32_t n = 0;
        for (; n < kBatch && i + n < to; ++n) {
            ref[n] = commandRef(list[i + n]);
            if (ref[n] & kClearBit) break;
            in[n] = &bins.inputs[list[i + n]].in;
        }
        glideSetupInputs(in, int(n), tri);
        for (uint32_t k = 0; k < n; ++k) {
            // The next batch's commands come while this one is drawn.
            if (i + n + k < to) prefetchCommand(list[i + n + k]);
            const QueuedState& s = bins.states[ref[k]];
            touch(b, s.buffer, tri[k].x0, tri[k].x1);
            s.raster(s.shade, tri[k], y0, y1, pending);
        }
        i += n;
    }
}

// Draws band b's listed work that nobody else is drawing (while building,
// up to buildingEnd); false when the band had none or another thread holds
// it.
bool drainBand(int b, bool building, GlidePending& pending) {
    Band& band = bins.bands[size_t(b)];
    if (band.done.load(std::memory_order_relaxed) == band.published.load(std::memory_order_acquire)) return false;
    if (band.busy.exchange(true, std::memory_order_acquire)) return false;
    const uint32_t* list = bins.entries[size_t(b)];
    bool drew = false;
    for (;;) {
        const uint32_t from = band.done.load(std::memory_order_relaxed);
        uint32_t to = band.published.load(std::memory_order_acquire);
        if (building) to = buildingEnd(list, from, to);
        if (from == to) break;
        // The commands are fetched ahead of their drawing: a band meets its
        // commands scattered through the queue, and just written by the
        // building thread's core when the band keeps up with it. The first
        // two are asked for at once, so that their cache lines come
        // together.
        prefetchCommand(list[from]);
        if (from + 1 < to) prefetchCommand(list[from + 1]);
        if (bins.defers)
            drainInputs(b, list, from, to, pending);
        else
            drainCommands(b, list, from, to, pending);
        // Another thread may take the band on: all of it is in the buffers.
        glidePendingFlush(pending);
        band.done.store(to, std::memory_order_release);
        drew = true;
    }
    band.busy.store(false, std::memory_order_release);
    return drew;
}

// The first band thread t owns; the next are every ownerCount on.
int firstOwned(int t) {
    const int skipped = bins.workerCount + 1 - bins.ownerCount;
    return t < skipped ? bins.bandCount : t - skipped;
}

// Worker w's bands hold work nobody draws.
bool ownWork(int w) {
    for (int b = firstOwned(w + 1); b < bins.bandCount; b += bins.ownerCount) {
        const Band& band = bins.bands[size_t(b)];
        const uint32_t from = band.done.load(std::memory_order_acquire);
        const uint32_t to = band.published.load(std::memory_order_acquire);
        if (buildingEnd(bins.entries[size_t(b)], from, to) != from) return true;
    }
    return false;
}

// Draws every band that has work until all are drawn, the end of a frame:
// thread t's own, then those nobody has begun, then any nobody holds.
void finishFrame(int t) {
    GlidePending& pending = pendingOf[t];
    const int threads = bins.workerCount + 1;
    for (int b = firstOwned(t); b < bins.bandCount; b += bins.ownerCount) drainBand(b, false, pending);
    const int first = int(int64_t(t) * bins.bandCount / threads);
    for (int k = 0; k < bins.bandCount; ++k) {
        const int b = (first + k) % bins.bandCount;
        if (bins.bands[size_t(b)].done.load(std::memory_order_acquire) == 0) drainBand(b, false, pending);
    }
    for (;;) {
        bool left = false;
        for (int k = 0; k < bins.bandCount; ++k) {
            const int b = (first + k) % bins.bandCount;
            drainBand(b, false, pending);
            const Band& band = bins.bands[size_t(b)];
            left |= band.done.load(std::memory_order_acquire) != band.published.load(std::memory_order_acquire);
        }
        if (!left) return;
        _mm_pause();  // another thread is finishing a band
    }
}

// A worker's part of a frame: its own bands while the frame is built, then
// any band.
void runWorker(int w) {
    Worker& me = bins.workers[size_t(w)];
    uint64_t idleSince = __rdtsc();
    while (!bins.closing.load(std::memory_order_acquire)) {
        bool drew = false;
        for (int b = firstOwned(w + 1); b < bins.bandCount; b += bins.ownerCount)
            drew |= drainBand(b, true, pendingOf[w + 1]);
        if (drew) {
            idleSince = __rdtsc();
            continue;
        }
        if (__rdtsc() - idleSince < kIdleCycles) {
            std::this_thread::yield();
            continue;
        }
        std::unique_lock<std::mutex> hold(me.lock);
        me.news = false;
        me.asleep.store(true, std::memory_order_relaxed);
        std::atomic_thread_fence(std::memory_order_seq_cst);
        // Work published before asleep was seen is found here; any later is
        // announced by a wake.
        if (!ownWork(w)) me.wake.wait(hold, [&] { return me.news || bins.closing.load(std::memory_order_acquire); });
        me.asleep.store(false, std::memory_order_relaxed);
        idleSince = __rdtsc();
    }
    finishFrame(w + 1);
}

std::atomic<int> nextWorker{0};

void workerJob(void*) { runWorker(nextWorker.fetch_add(1, std::memory_order_relaxed)); }

void wakeWorker(int w) {
    Worker& worker = bins.workers[size_t(w)];
    {
        std::lock_guard<std::mutex> hold(worker.lock);
        worker.news = true;
    }
    worker.wake.notify_one();
}

// Shows the bands' new entries to their workers, and wakes those that sleep.
void publish() {
    for (int word = 0; word * 64 < bins.bandCount; ++word) {
        for (uint64_t bits = bins.dirty[size_t(word)]; bits != 0; bits &= bits - 1) {
            const int b = word * 64 + __builtin_ctzll(bits);
            bins.bands[size_t(b)].published.store(bins.lists[size_t(b)].listed, std::memory_order_release);
        }
        bins.dirty[size_t(word)] = 0;
    }
    bins.sincePublish = 0;
    // Pairs with the sleeper's flag: either it sees the new entries before
    // it sleeps, or this sees it asleep.
    std::atomic_thread_fence(std::memory_order_seq_cst);
    for (int w = 0; w < bins.workerCount; ++w) {
        if (bins.workers[size_t(w)].asleep.load(std::memory_order_relaxed) && ownWork(w)) wakeWorker(w);
    }
}

// The workers join the frame at its first command.
void startFrame() {
    if (bins.running) return;
    bins.running = true;
    bins.closing.store(false, std::memory_order_relaxed);
    nextWorker.store(0, std::memory_order_relaxed);
    glideThreadsBegin(workerJob, nullptr);
}

// Lists the newest command in the bands of rows [y0, y1].
void listRows(int y0, int y1) {
    const uint32_t index = bins.commandCount - 1;
    const int last = y1 / kBandRows < bins.bandCount ? y1 / kBandRows : bins.bandCount - 1;
    for (int b = y0 / kBandRows; b <= last; ++b) {
        BandList& list = bins.lists[size_t(b)];
        // A list's next line, as each line begins.
        if (bins.defers && canPrefetchWrite && list.listed % kEntriesPerLine == 0 &&
            list.listed + kEntriesPerLine < kMaxQueued)
            prefetchWrite(&list.entries[list.listed + kEntriesPerLine]);
        list.entries[list.listed++] = index;
        bins.dirty[size_t(b) / 64] |= uint64_t(1) << (b % 64);
    }
    if (++bins.sincePublish >= kPublishEvery) publish();
}

// Where a triangle drawn as it comes is set up.
GlideTriangle directTriangle;

// The next triangle's place: the direct one, the next command while the
// frame runs and the queue has room, else none (glideBinReserveRoom makes
// room and starts the frame).
void refreshSlot() {
    glideBinInputSlot = nullptr;
    glideBinDirect = !bins.queued;
    if (!bins.queued) {
        glideBinSlot = &directTriangle;
        return;
    }
    const bool room = bins.commandCount < kMaxQueued && bins.stateCount < kMaxStates && bins.clearCount < kMaxClears;
    const bool open = bins.running && room;
    glideBinSlot = open && !glideBinDefers ? &bins.commands[bins.commandCount].tri : nullptr;
    if (glideBinDefers) glideBinInputSlot = open ? &bins.inputs[bins.commandCount].in : nullptr;
}

// Room for one more command (and a state or clear): a full queue is drawn
// first.
void makeRoom() {
    if (bins.commandCount >= kMaxQueued || bins.stateCount >= kMaxStates || bins.clearCount >= kMaxClears)
        glideBinFlush();
    startFrame();
}

bool queues(int threads, int width, int height) {
    return threads > 1 || int64_t(width) * int64_t(height) >= kQueueAlonePixels;
}

// Nothing is known clean in buffers of a new size.
void allocateClean(int width) {
    bins.clean.reset(new BandClean[size_t(bins.bandCount)]);
    bins.tileShift = 6;
    while (((width + (1 << bins.tileShift) - 1) >> bins.tileShift) > 64) ++bins.tileShift;
}

void allocateBands() {
    bins.bands.reset(new Band[size_t(bins.bandCount)]);
    bins.lists.reset(new BandList[size_t(bins.bandCount)]);
    bins.entries.reset(new const uint32_t*[size_t(bins.bandCount)]);
    for (int b = 0; b < bins.bandCount; ++b) {
        bins.lists[size_t(b)].entries.reset(new uint32_t[kMaxQueued]);
        bins.entries[size_t(b)] = bins.lists[size_t(b)].entries.get();
    }
    bins.dirty.reset(new uint64_t[size_t((bins.bandCount + 63) / 64)]());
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
    allocateClean(width);
    bins.queued = queues(bins.threads, width, height);
    if (bins.queued) {
        bins.workerCount = bins.threads - 1;
        bins.ownerCount = bins.threads < kOwnerlessThreads ? bins.threads : bins.workerCount;
        bins.defers = glideBinDefers = bins.workerCount > 0;
        if (bins.defers)
            bins.inputs.reset(new InputCommand[kMaxQueued]);
        else
            bins.commands.reset(new Command[kMaxQueued]);
        bins.states.reset(new QueuedState[kMaxStates]);
        bins.clears.reset(new GlideClear[kMaxClears]);
        allocateBands();
        bins.workers.reset(new Worker[size_t(bins.workerCount)]);
        glideThreadsStart(bins.workerCount);
    }
    refreshSlot();
}

void glideBinResize(int width, int height) {
    glideBinFlush();
    // A window that grows or shrinks a lot may pay for another number of
    // threads; they are restarted only then, never per frame.
    const int threads = glideBinThreads(width, height);
    if (threads != bins.threads || queues(threads, width, height) != bins.queued) {
        glideBinOpen(width, height);
        return;
    }
    const int bandCount = (height + kBandRows - 1) / kBandRows;
    bins.height = height;
    if (bins.queued && bandCount != bins.bandCount) {
        bins.bandCount = bandCount;
        allocateBands();
    }
    bins.bandCount = bandCount;
    allocateClean(width);
}

void glideBinClose() {
    glideBinFlush();
    glideThreadsStop();
    bins.commands.reset();
    bins.inputs.reset();
    bins.defers = glideBinDefers = false;
    bins.states.reset();
    bins.clears.reset();
    bins.bands.reset();
    bins.lists.reset();
    bins.entries.reset();
    bins.dirty.reset();
    bins.clean.reset();
    bins.workers.reset();
    bins.workerCount = 0;
    bins.ownerCount = 1;
    bins.threads = 1;
    bins.queued = false;
    bins.bandCount = 0;
    bins.currentState = -1;
    refreshSlot();
}

void glideBinStateChanged() { bins.currentState = -1; }

void glideBinFlushPending() {
    glideSetupDrain();
    glidePendingFlush(pendingOf[0]);
}

GlideTriangle* glideBinReserveRoom() {
    if (!bins.queued) return &directTriangle;
    makeRoom();
    refreshSlot();
    return &bins.commands[bins.commandCount].tri;
}

GlideTriangleInput* glideBinReserveInputRoom() {
    makeRoom();
    refreshSlot();
    return &bins.inputs[bins.commandCount].in;
}

void glideBinDraw(const GlideTriangle& tri) {
    touchBox(tri.x0, tri.x1, tri.y0, tri.y1, dev.front ^ 1);
    dev.raster(dev.shade, tri, tri.y0, tri.y1 + 1, pendingOf[0]);
}

bool glideBinDrawLanes(const GlideTriangleLanes& lanes, unsigned drawn) {
    if (!dev.group || !dev.group(dev.shade, lanes, drawn, pendingOf[0], dev.raster)) return false;
    const int buffer = dev.front ^ 1;
    for (; drawn; drawn &= drawn - 1) {
        const int k = __builtin_ctz(drawn);
        touchBox(lanes.x0[k], lanes.x1[k], lanes.y0[k], lanes.y1[k], buffer);
    }
    return true;
}

void glideBinCommit() {
    if (!bins.queued) {
        glideBinDraw(directTriangle);
        return;
    }
    if (bins.currentState < 0) {
        bins.states[bins.stateCount] = QueuedState{dev.shade, dev.raster, dev.front ^ 1};
        glideTextureQueued(dev.shade.tex);
        bins.currentState = int(bins.stateCount++);
    }
    const uint32_t index = bins.commandCount++;
    commandRef(index) = uint32_t(bins.currentState);
    if (glideBinDefers && canPrefetchWrite && index + kWriteAhead < kMaxQueued) {
        const char* next = reinterpret_cast<const char*>(&bins.inputs[index + kWriteAhead]);
        for (size_t at = 0; at < sizeof(InputCommand); at += 64) prefetchWrite(next + at);
    }
    if (glideBinDefers)
        listRows(bins.inputs[index].in.y0, bins.inputs[index].in.y1);
    else
        listRows(bins.commands[index].tri.y0, bins.commands[index].tri.y1);
    refreshSlot();
}

void glideBinPoint(const GlideTriangle& tri) {
    if (!glideBinDefers) {
        *glideBinReserve() = tri;
        glideBinCommit();
        return;
    }
    GlideTriangleInput& in = *glideBinReserveInput();
    in.x0 = tri.x0;
    in.x1 = tri.x1;
    in.y0 = tri.y0;
    in.y1 = tri.y1;
    in.compact = tri.compact;
    in.point = true;
    glideInputAttrs(in.attr, tri.attr);
    glideBinCommit();
}

void glideBinClear(const GlideClear& clear) {
    if (clear.y0 >= clear.y1 || clear.x0 >= clear.x1) return;
    glideSetupDrain();
    if (!bins.queued) {
        glidePendingFlush(pendingOf[0]);
        for (int b = clear.y0 / kBandRows; b <= (clear.y1 - 1) / kBandRows; ++b) {
            runClear(clear, b, b * kBandRows, bandEnd(b));
        }
        return;
    }
    makeRoom();
    bins.clears[bins.clearCount] = clear;
    commandRef(bins.commandCount++) = kClearBit | bins.clearCount++;
    listRows(clear.y0, clear.y1 - 1);
    refreshSlot();
}

void glideBinFlush() {
    glideBinFlushPending();
    if (!bins.running) return;
    publish();
    bins.closing.store(true, std::memory_order_release);
    for (int w = 0; w < bins.workerCount; ++w) wakeWorker(w);
    finishFrame(0);
    glideThreadsWait();
    bins.running = false;
    for (int b = 0; b < bins.bandCount; ++b) {
        Band& band = bins.bands[size_t(b)];
        bins.lists[size_t(b)].listed = 0;
        band.published.store(0, std::memory_order_relaxed);
        band.done.store(0, std::memory_order_relaxed);
    }
    bins.commandCount = bins.stateCount = bins.clearCount = 0;
    bins.currentState = -1;
    refreshSlot();
    glideTextureFlushed();
}
