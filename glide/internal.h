// State shared by the files of the software Glide device. One device: its
// state is module state in glideDevice, touched by the calling thread only;
// the worker threads see the queued frame (bin.cpp) and nothing else.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

#include <emmintrin.h>

#include "glide/glide.h"
#include "glide/shade.h"
#include "glide/offscreen.h"
#include "glide/presenter.h"

// Texture memory of the one texture unit.
constexpr uint32_t kGlideTexMemBytes = 4u << 20;
// Largest texture side (GR_LOD_LOG2_256).
constexpr int kGlideMaxLodLog2 = 8;
// Expanded-texture cache: a few textures are live per frame (fire fields,
// pool, flare), so eight entries cover every scene without thrashing.
constexpr int kGlideTexCacheEntries = 8;

// Things reported once per opened device (the first time they happen).
enum GlideNote : int {
    kNoteBuffers,
    kNoteRefresh,
    kNoteOrigin,
    kNoteColorFormat,
    kNoteCoordSpace,
    kNoteVertexLayout,
    kNoteCullMode,
    kNoteColorCombine,
    kNoteAlphaCombine,
    kNoteTexCombine,
    kNoteBlend,
    kNoteDepthMode,
    kNoteDepthFunc,
    kNoteAlphaFunc,
    kNoteTmu,
    kNoteClamp,
    kNoteFilter,
    kNoteMipMap,
    kNoteTexFormat,
    kNoteTexInfo,
    kNoteTexRange,
    kNoteTexNull,
    kNoteNoTexture,
    kNoteTable,
    kNoteGet,
    kNoteHugeVertex,
    kNoteSwapInterval,
    kNoteCount
};

enum class GlideColorSource { Iterated, Constant, White, Zero };
enum class GlideFetch { None, Point, Bilinear };
enum class GlideBlend { Replace, Add, General };
enum class GlideDepth { Off, Less, General };

// The texture the rasterizer samples: 32-bit 0xAARRGGBB texels.
struct GlideTexView {
    const uint32_t* texels;
    // Per texel the four bilinear filtering blends: itself, the one to its
    // right, the one below and the one below right, wrapping. Four loads of
    // 16 bytes fetch four pixels' texels faster than four gathers.
    const uint32_t* footprints;
    int shiftW;       // log2 of the width
    uint32_t maskU;   // width - 1
    uint32_t maskV;   // height - 1
    float scale;      // texture units (256 per longer side) to 1/256 texels
};

struct GlideTexCacheEntry {
    bool valid;
    uint32_t address;
    uint32_t bytes;
    GrTextureFormat_t format;
    GrLOD_t lod;
    GrAspectRatio_t aspect;
    uint64_t paletteVersion;
    uint64_t lastUse;
    uint32_t* texels;
    uint32_t* footprints;
};

// Interpolated attributes. s and t are taken times q, in 1/256 texels; the
// colour lanes follow the bytes of an 0xAARRGGBB pixel in memory.
enum GlideAttr : int { kAttrQ, kAttrSQ, kAttrTQ, kAttrUnused, kAttrB, kAttrG, kAttrR, kAttrA, kAttrCount };

// Rasterizer input: one triangle (or point) after setup.
struct GlideTriangle {
    int x0, x1, y0, y1;  // pixel rows and columns to visit, inclusive, clipped
    // Edge functions at the centre of pixel (x0, y0), minus the fill-rule
    // threshold: a pixel is inside when all three are >= 0.
    int64_t edge[3];
    int64_t edgeStepX[3];
    int64_t edgeStepY[3];
    // Set up from vertices at most 32 pixels apart each way: the edge values
    // of the box and one pixel past it fit 32 bits.
    bool compact;
    // Attribute planes: values at the centre of pixel (x0, y0) and steps
    // per pixel, in the order of GlideAttr.
    alignas(16) float attr[8];
    alignas(16) float attrDx[8];
    alignas(16) float attrDy[8];
};

// A triangle as the building thread leaves it when worker threads draw:
// the band that draws it finishes the setup (glideSetupInput), so the
// building thread does less and queues fewer bytes. Its box as in
// GlideTriangle, its vertices in 1/16 pixel in the order setup keeps
// (positive area) and their attributes; or a point: a box of the
// attributes of vertex 0. Every vertex's kAttrUnused is 0 and its kAttrA
// 255, so each vertex keeps six: q, s q, t q, b, g, r (with the
// command's index, two cache lines instead of three).
constexpr int kInputAttrs = 6;
static_assert(kAttrUnused == 3 && kAttrA == 7 && kAttrCount == 8, "the input helpers drop lanes 3 and 7");
struct GlideTriangleInput {
    int x0, x1, y0, y1;
    int32_t x[3], y[3];
    bool compact;
    bool point;
    // One float more: the vertices are stored four lanes at a time.
    float attr[3 * kInputAttrs + 1];
};
// A vertex's six attributes in the input's order, from its eight.
GLIDE_INLINE void glideInputAttrs(float* to, const float* from) {
    _mm_storeu_ps(to, _mm_load_ps(from));          // q, s q, t q, (b next)
    _mm_storeu_ps(to + 3, _mm_load_ps(from + 4));  // b, g, r, (the next vertex's q)
}
// And back: the eight (to aligned to 16 bytes) from the input's six.
GLIDE_INLINE void glideInputVertex(const float* from, float* to) {
    const __m128 low = _mm_castsi128_ps(_mm_setr_epi32(-1, -1, -1, 0));
    _mm_store_ps(to, _mm_and_ps(_mm_loadu_ps(from), low));  // q, s q, t q, 0
    _mm_store_ps(to + 4, _mm_or_ps(_mm_and_ps(_mm_loadu_ps(from + 3), low), _mm_setr_ps(0.0f, 0.0f, 0.0f, 255.0f)));
}
// setup.cpp: the edge functions and planes of input, the same values as
// when the triangle is set up at once.
void glideSetupInput(const GlideTriangleInput& input, GlideTriangle* tri);
// The same for n (1 to 8) triangles, tri[k] from *input[k]: with the wide
// loops the compact ones at once, one per lane (setup_lanes.h), with the
// same values.
void glideSetupInputs(const GlideTriangleInput* const* input, int n, GlideTriangle* tri);
void glideSetupInputsAvx2(const GlideTriangleInput* const* input, int n, GlideTriangle* tri);
void glideSetupInputsAvx512(const GlideTriangleInput* const* input, int n, GlideTriangle* tri);
// A triangle of the saver's vertex layout as it was given, kept to be set up
// with others: per vertex x, y, s, q and r, g, b, t.
struct GlideStagedTriangle {
    alignas(16) float v[3][8];
};
// What setup takes from the state for them: the texture's scale and the
// bilinear half texel, the culling, the clip window and the mapping to the
// render size.
struct GlideStageParams {
    float scale, half;
    GrCullMode_t cull;
    int clipMinX, clipMinY, clipMaxX, clipMaxY;
    bool mapped;
    double mapX, mapY;
};
// setup_lanes.h: draws (or queues) n (1 to 8) staged triangles, set up at
// once, one per lane; general(k) draws those it leaves, in their turn.
void glideDrawStagedAvx2(const GlideStagedTriangle* staged, int n, const GlideStageParams& params,
                         void (*general)(int k));
void glideDrawStagedAvx512(const GlideStagedTriangle* staged, int n, const GlideStageParams& params,
                           void (*general)(int k));
// setup.cpp: draws the staged triangles. Whatever would change what they
// draw or read what they drew calls it first (glideBinFlushPending does).
void glideSetupDrain();

struct GlideShade;

// rasterize.cpp: the inner loops, one per combination of the state that
// changes them; chosen once per state change. Each draws the triangle's rows
// from yBegin to yEnd (exclusive).
struct GlideRasterParams {
    GlideFetch fetch;
    GlideBlend blend;
    bool alphaTest;
    GlideDepth depth;
};
struct GlidePending;
typedef void (*GlideRasterFn)(const GlideShade& shade, const GlideTriangle& tri, int yBegin, int yEnd,
                              GlidePending& pending);

// A thread's pixels of small triangles not yet shaded: the smallest cells
// of a mesh hold a few pixels each, and eight from several triangles shade
// at the price of one triangle's. They belong to one inner loop and one
// shade, and no two are the same pixel; a pixel of a later triangle that
// one of them covers first has them shaded. Whatever reads or writes the
// buffers or the texture cache otherwise, or changes the shade, calls
// glidePendingFlush first.
struct alignas(64) GlidePending {
    int n = 0;
    bool white = false;  // every pending pixel's colour is white
    GlideRasterFn owner = nullptr;
    const GlideShade* shade = nullptr;
    void (*flush)(GlidePending& pending) = nullptr;
    // q, s q, t q, index in the buffers and colour (16.16) per pixel; room
    // for seven and a run of eight past them. Each array on a cache line of
    // its own: eight lanes stored from any of the first eight never split
    // across two lines.
    alignas(64) float q[16];
    alignas(64) float sq[16];
    alignas(64) float tq[16];
    alignas(64) int32_t at[16];
    alignas(16) int32_t col[16][4];
};
inline void glidePendingFlush(GlidePending& pending) {
    if (pending.n != 0) pending.flush(pending);
}
GlideRasterFn glideRasterSelect(const GlideRasterParams& params);

// Up to eight compact triangles set up at once, one per lane, as
// setup_lanes.h works them out; the planes as [attribute][lane].
struct GlideTriangleLanes {
    alignas(32) int32_t edge[3][8];
    alignas(32) int32_t edgeStepX[3][8];
    alignas(32) int32_t edgeStepY[3][8];
    alignas(32) int32_t x0[8], x1[8], y0[8], y1[8];
    alignas(32) float attr[kAttrCount][8];
    alignas(32) float attrDx[kAttrCount][8];
    alignas(32) float attrDy[kAttrCount][8];
};
// Draws the lanes set in drawn (whole triangles, in their order) into the
// thread's pending pixels; or draws nothing and returns false when one of
// them does not suit. self is the state's GlideRasterFn.
typedef bool (*GlideGroupFn)(const GlideShade& shade, const GlideTriangleLanes& lanes, unsigned drawn,
                             GlidePending& pending, GlideRasterFn self);
// The loops of one wide instruction set; groupSelect gives null for the
// states whose pixels are not left pending.
struct GlideWideLoops {
    GlideRasterFn (*rasterSelect)(const GlideRasterParams& params);
    GlideGroupFn (*groupSelect)(const GlideRasterParams& params);
    void (*setupInputs)(const GlideTriangleInput* const* input, int n, GlideTriangle* tri);
    void (*drawStaged)(const GlideStagedTriangle* staged, int n, const GlideStageParams& params,
                       void (*general)(int k));
};
extern const GlideWideLoops glideLoopsAvx2, glideLoopsAvx512;

// Each build's loops for one texel fetch and blend (raster_fetch.cpp,
// compiled once for each); the Replace one also holds the fetch's group
// loops, which only the wide builds have.
#define GLIDE_LOOPS_OF(Isa, Fetch)                                                         \
    GlideRasterFn glideRasterSelect##Isa##Fetch##Replace(const GlideRasterParams& params); \
    GlideRasterFn glideRasterSelect##Isa##Fetch##Add(const GlideRasterParams& params);     \
    GlideRasterFn glideRasterSelect##Isa##Fetch##General(const GlideRasterParams& params); \
    GlideGroupFn glideGroupSelect##Isa##Fetch(const GlideRasterParams& params);
#define GLIDE_LOOPS_OF_ISA(Isa) GLIDE_LOOPS_OF(Isa, None) GLIDE_LOOPS_OF(Isa, Point) GLIDE_LOOPS_OF(Isa, Bilinear)
GLIDE_LOOPS_OF_ISA(Sse2)
GLIDE_LOOPS_OF_ISA(Avx2)
GLIDE_LOOPS_OF_ISA(Avx512)
#undef GLIDE_LOOPS_OF_ISA
#undef GLIDE_LOOPS_OF

typedef GlideRasterFn (*GlideRasterSelectFn)(const GlideRasterParams& params);
// A build's loop choices by texel fetch and blend, in the enums' order.
#define GLIDE_RASTER_SELECT_BY_FETCH(Isa, Fetch) \
    {glideRasterSelect##Isa##Fetch##Replace, glideRasterSelect##Isa##Fetch##Add, glideRasterSelect##Isa##Fetch##General}
#define GLIDE_RASTER_SELECT_TABLE(Isa)                                                           \
    {GLIDE_RASTER_SELECT_BY_FETCH(Isa, None), GLIDE_RASTER_SELECT_BY_FETCH(Isa, Point),         \
     GLIDE_RASTER_SELECT_BY_FETCH(Isa, Bilinear)}
inline GlideRasterFn glideRasterSelectIn(const GlideRasterSelectFn (&table)[3][3], const GlideRasterParams& p) {
    return table[int(p.fetch)][int(p.blend)](p);
}
// The loops in use: the widest the processor has, unless VELTRANE_SIMD asks
// for fewer (sse2: null, the baseline; avx2).
const GlideWideLoops* glideWide();

// Per-state constants of the inner loops, worked out when a triangle is
// drawn after a state change.
struct GlideShade {
    uint32_t* color;          // back buffer
    float* depth;
    int stride;               // pixels per row
    GlideTexView tex;
    uint32_t texAlphaMask;    // 0xFF when alpha comes from the texel
    uint32_t alphaConst;      // otherwise the constant alpha
    uint32_t texRgbOr;        // 0xFFFFFF when the colour ignores the texel
    uint32_t alphaLo;         // alpha test: pass when (a - lo) <= span ...
    uint32_t alphaSpan;
    bool alphaInvert;         // ... or when it is not, for GR_CMP_NOTEQUAL
    bool depthLess, depthEqual, depthGreater;  // general depth compare
    bool depthWrite;
    bool add;                 // general blend: saturating add
    uint32_t writeMask;       // general blend: bits written
};

struct GlideFree {
    void operator()(uint32_t* p) const { std::free(p); }
};

struct GlideDevice {
    bool open = false;
    bool stateDirty = true;
    GlideShade shade = {};
    GlideRasterFn raster = nullptr;
    GlideGroupFn group = nullptr;  // the triangles of a mesh's smallest cells, eight at once
    // The render size: the buffers' pixels. Vertices and the clip window
    // come in the coordinates of the mode opened, mapped by render / mode.
    int width = 0;
    int height = 0;
    int modeWidth = 0;
    int modeHeight = 0;
    bool native = true;   // the buffers follow the window's letterbox size
    bool mapped = false;  // the render size is not the mode's
    double mapX = 1.0, mapY = 1.0;
    FxU32 clipAsked[4] = {};  // as grClipWindow had it, clamped to the mode
    bool originLowerLeft = true;
    GrColorFormat_t colorFormat = GR_COLORFORMAT_ARGB;
    std::vector<uint32_t> colorStore;  // two buffers, back to back
    std::vector<float> depth;          // w = 1/q per pixel
    uint32_t* buffers[2] = {nullptr, nullptr};
    int front = 0;                     // index of the front buffer
    const GlidePresenter* presenter = nullptr;
    bool reported[kNoteCount] = {};

    // Clip window intersected with the buffer; max exclusive.
    int clipMinX = 0, clipMinY = 0, clipMaxX = 0, clipMaxY = 0;

    // Vertex layout: byte offsets, -1 when the parameter is off.
    int offXY = 0, offRGB = -1, offA = -1, offQ = -1, offST0 = -1;
    GrCullMode_t cullMode = GR_CULL_DISABLE;

    // Combine.
    GlideColorSource colorSource = GlideColorSource::Iterated;
    bool colorUsesTexture = false;
    bool alphaUsesTexture = false;
    uint32_t constantColor = 0xFFFFFFFFu;  // 0xAARRGGBB, opaque white

    // Fragment tests and writes.
    GrDepthBufferMode_t depthMode = GR_DEPTHBUFFER_DISABLE;
    GrCmpFnc_t depthFunc = GR_CMP_LESS;
    bool depthMask = false;
    bool rgbMask = true;
    bool alphaMask = true;
    bool additive = false;
    GrCmpFnc_t alphaFunc = GR_CMP_ALWAYS;
    uint8_t alphaRef = 0;

    // Texture unit.
    bool bilinear = false;
    std::vector<uint8_t> texMem;
    uint32_t palette[256] = {};
    uint64_t paletteVersion = 1;  // 64 bits: never wraps, so never names an old palette again
    // Palettes seen lately and their versions: scenes that switch between a
    // few palettes every frame get their expanded textures back.
    uint32_t recentPalettes[kGlideTexCacheEntries][256] = {};
    uint64_t recentVersions[kGlideTexCacheEntries] = {};
    uint64_t lastPaletteVersion = 1;
    int recentNext = 0;
    bool sourceValid = false;
    uint32_t sourceAddress = 0;
    GrTexInfo sourceInfo = {};
    bool texResolved = false;  // texView matches the source and palette
    GlideTexView texView = {};
    std::vector<uint32_t> cacheStore;
    // Four words per texel of cacheStore, from calloc: zero until written,
    // and pages of entries never used cost nothing.
    std::unique_ptr<uint32_t[], GlideFree> footprintStore;
    GlideTexCacheEntry cache[kGlideTexCacheEntries] = {};
    uint64_t cacheClock = 0;
    uint64_t cacheFlushed = 0;  // cacheClock at the last flush of the queue
};

extern GlideDevice glideDevice;
// glideSetDrawing's switch; it outlives any one device.
extern bool glideDrawing;

// bin.cpp: the frame's queued work. With one thread and a frame that fits
// the cache every triangle is drawn as it arrives; otherwise triangles and
// clears are queued with the state they were drawn with and sorted into
// bands of rows; the worker threads draw the bands as the frame is built
// and all threads finish them at the next flush, each band's work in
// submission order.
void glideBinOpen(int width, int height);
void glideBinClose();
// Draws what is queued and takes buffers of a new size (between frames);
// the threads are restarted only when the new size pays for another count.
void glideBinResize(int width, int height);
// Draws a point (a box of constant attributes, set up) with the current
// dev.shade and dev.raster.
void glideBinPoint(const GlideTriangle& tri);
// The same in two steps, for setup to write the triangle where it is kept
// (copying a triangle just written field by field stalls on the stores):
// glideBinReserve gives the place, glideBinCommit draws or queues it. No
// other device call may come between them.
// The place is known before it is asked for (when the queue has room), so
// that setup makes no call and keeps its values in registers.
extern GlideTriangle* glideBinSlot;
GlideTriangle* glideBinReserveRoom();
inline GlideTriangle* glideBinReserve() {
    GlideTriangle* slot = glideBinSlot;
    return slot ? slot : glideBinReserveRoom();
}
// When the bands finish the setup (worker threads draw): setup writes a
// GlideTriangleInput in place of a GlideTriangle, the same way.
extern bool glideBinDefers;
// Triangles are drawn as they come, on the calling thread (no queue).
extern bool glideBinDirect;
extern GlideTriangleInput* glideBinInputSlot;
GlideTriangleInput* glideBinReserveInputRoom();
inline GlideTriangleInput* glideBinReserveInput() {
    GlideTriangleInput* slot = glideBinInputSlot;
    return slot ? slot : glideBinReserveInputRoom();
}
void glideBinCommit();
// Draws a triangle set up elsewhere, when glideBinDirect.
void glideBinDraw(const GlideTriangle& tri);
// The same for the lanes set in drawn, at once where the state has a
// GlideGroupFn; false when they are to be drawn one by one.
bool glideBinDrawLanes(const GlideTriangleLanes& lanes, unsigned drawn);
// Clears rows [y0, y1), columns [x0, x1) of target (and of the depth
// buffer when depthMask): value where keep is 0, keeping the keep bits.
struct GlideClear {
    uint32_t* target;
    float* depth;
    int stride;
    int x0, x1, y0, y1;
    uint32_t value, keep;
    float w;
    bool depthMask;
    int buffer;  // index of target in dev.buffers
};
void glideBinClear(const GlideClear& clear);
// Draws everything queued; returns when the buffers hold it.
void glideBinFlush();
// The new state must be queued again before the next triangle.
void glideBinStateChanged();
// The building thread's pending pixels shaded (drawing as triangles come).
void glideBinFlushPending();
// Threads the device draws with: VELTRANE_THREADS or glideSetThreadCount,
// else as many as the machine has (at most 8) and the frame size pays for.
int glideBinThreads(int width, int height);

// threads.cpp: a fixed pool of worker threads. glideThreadsBegin starts job
// on every worker and returns; glideThreadsWait returns when all of them
// have returned from it. One job at a time.
void glideThreadsStart(int workers);
void glideThreadsStop();
void glideThreadsBegin(void (*job)(void* user), void* user);
void glideThreadsWait();

// Error callback, or the debugger output before one is set.
void glideReport(const char* text);
// Reports text the first time note happens on the open device.
void glideReportOnce(GlideNote note, const char* text);

// Works out dev.shade and dev.raster after a state change.
void glideUpdateShade();

// texture.cpp
void glideTextureReset();
void glideTextureRelease();
// The view of the current texture, expanding it if needed. Falls back to
// one opaque white texel when no usable texture is selected.
const GlideTexView& glideTextureView();
// Queued work samples view's texture: its entry is kept until a flush.
void glideTextureQueued(const GlideTexView& view);
// Nothing queued samples any texture any more.
void glideTextureFlushed();
// Bytes of the levels of info selected by evenOdd; 0 for a bad description.
uint32_t glideTextureBytes(FxU32 evenOdd, const GrTexInfo* info);

