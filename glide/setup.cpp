// Triangle setup: vertices to fixed point, culling, the fill rule, the
// bounding box inside the clip window, and the attribute planes.
//
// Positions are taken in 1/16 pixel. Edge functions are exact 64-bit
// integers; a pixel centre exactly on an edge belongs to the triangle when
// the edge is a left edge or a top edge (y up), so triangles sharing an edge
// cover each pixel along it exactly once. Vertices farther than kGuard
// pixels from the origin are clipped to that square first; a vertex with a
// coordinate that is not finite drops its triangle.
#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>

#include "glide/internal.h"

namespace {

GlideDevice& dev = glideDevice;

// Largest |coordinate| taken as it is, and the square larger ones are
// clipped to. Within 2^24 pixels the edge products stay below 2^60.
constexpr float kAccept = 16777216.0f;
constexpr float kGuard = 4194304.0f;
// Vertices at most this far apart (32 pixels, in 1/16) make a compact
// triangle: its edge values near its box stay far below 2^31.
constexpr int64_t kCompactSpan = 32 * 16;

struct Vtx {
    float x, y;
    alignas(16) float a[kAttrCount];
};

float readFloat(const uint8_t* base, int offset) {
    float v;
    std::memcpy(&v, base + offset, sizeof v);
    return v;
}

float clampColor(float c) {
    // NaN fails both tests and becomes 0.
    if (!(c > 0.0f)) return 0.0f;
    return c < 255.0f ? c : 255.0f;
}

// How to read vertices, copied from the device once per primitive: the
// stores into the vertices could otherwise alias the device's fields and
// reload them for every one.
struct VertexFormat {
    int xy, rgb, q, st;
    float scale, half;
    bool readColor;
    bool saver;     // the saver's own layout: fixed offsets
    bool stages;    // its triangles are set up eight at a time
    float flat[3];  // b, g, r when the colour does not come from the vertex
};

VertexFormat vertexFormat() {
    VertexFormat f;
    f.xy = dev.offXY;
    f.rgb = dev.offRGB;
    f.q = dev.offQ;
    f.st = dev.offST0;
    f.scale = dev.shade.tex.scale;
    // Bilinear samples around texel centres: half a texel (128/256) off s
    // and t, as s q - 128 q stays linear in screen space.
    f.half = dev.bilinear ? 128.0f : 0.0f;
    f.readColor = dev.colorSource == GlideColorSource::Iterated && dev.offRGB >= 0;
    uint32_t flat = 0xFFFFFFu;  // white, also when no colour is declared
    if (dev.colorSource == GlideColorSource::Constant) flat = dev.constantColor;
    if (dev.colorSource == GlideColorSource::Zero) flat = 0;
    f.flat[0] = float(flat & 0xFF);
    f.flat[1] = float((flat >> 8) & 0xFF);
    f.flat[2] = float((flat >> 16) & 0xFF);
    // The saver's own layout (x y at 0, q at 12, r g b at 16, s t at 36,
    // colour iterated) is read with fixed offsets; any other goes the
    // general way.
    f.saver = f.xy == 0 && f.q == 12 && f.rgb == 16 && f.st == 36 && f.readColor;
    f.stages = f.saver && glideWide() != nullptr;
    return f;
}

// The saver's layout, worked in vectors: the same products, differences
// and clamps as readVertex (max and min keep the bound where the colour is
// NaN or below, as clampColor does). Each field is loaded on its own: the
// vertex has just been stored field by field, and a wider load of several
// stores cannot be forwarded from them, so it would wait until every
// earlier store has reached the cache.
GLIDE_INLINE void saverVertex(const VertexFormat& f, float x, float y, float qGiven, float s, float t, float r,
                              float g, float b, Vtx* v) {
    v->x = x;
    v->y = y;
    const __m128 q = _mm_set1_ps(qGiven);
    const __m128 st = _mm_setr_ps(s, t, 0.0f, 0.0f);
    const __m128 stq = _mm_sub_ps(_mm_mul_ps(st, _mm_set1_ps(f.scale)), _mm_mul_ps(_mm_set1_ps(f.half), q));
    const __m128 sqtq = _mm_shuffle_ps(stq, st, _MM_SHUFFLE(3, 2, 1, 0));  // s q, t q, 0, 0
    _mm_store_ps(v->a + kAttrQ, _mm_move_ss(_mm_shuffle_ps(sqtq, sqtq, _MM_SHUFFLE(2, 1, 0, 0)), q));
    const __m128 full = _mm_set1_ps(255.0f);
    const __m128 given = _mm_setr_ps(r, g, b, 0.0f);
    const __m128 rgb = _mm_min_ps(_mm_max_ps(given, _mm_setzero_ps()), full);
    const __m128 rr255 = _mm_shuffle_ps(rgb, full, _MM_SHUFFLE(0, 0, 0, 0));
    _mm_store_ps(v->a + kAttrB, _mm_shuffle_ps(rgb, rr255, _MM_SHUFFLE(3, 0, 1, 2)));  // b, g, r, 255
}
GLIDE_INLINE void readSaverVertex(const VertexFormat& f, const uint8_t* base, Vtx* v) {
    saverVertex(f, readFloat(base, 0), readFloat(base, 4), readFloat(base, 12), readFloat(base, 36),
                readFloat(base, 40), readFloat(base, 16), readFloat(base, 20), readFloat(base, 24), v);
}
// A staged vertex (x, y, s, q, r, g, b, t) the same way.
GLIDE_INLINE void stagedVertex(const VertexFormat& f, const float* p, Vtx* v) {
    saverVertex(f, p[0], p[1], p[3], p[2], p[7], p[4], p[5], p[6], v);
}

// Reads a vertex in the declared layout.
void readVertex(const VertexFormat& f, const void* pointer, Vtx* v) {
    const uint8_t* base = static_cast<const uint8_t*>(pointer);
    v->x = readFloat(base, f.xy);
    v->y = readFloat(base, f.xy + 4);
    const float q = f.q >= 0 ? readFloat(base, f.q) : 1.0f;
    v->a[kAttrQ] = q;
    v->a[kAttrSQ] = f.st >= 0 ? readFloat(base, f.st) * f.scale - f.half * q : 0.0f;
    v->a[kAttrTQ] = f.st >= 0 ? readFloat(base, f.st + 4) * f.scale - f.half * q : 0.0f;
    v->a[kAttrUnused] = 0.0f;
    v->a[kAttrA] = 255.0f;
    if (f.readColor) {
        v->a[kAttrR] = clampColor(readFloat(base, f.rgb));
        v->a[kAttrG] = clampColor(readFloat(base, f.rgb + 4));
        v->a[kAttrB] = clampColor(readFloat(base, f.rgb + 8));
    } else {
        v->a[kAttrB] = f.flat[0];
        v->a[kAttrG] = f.flat[1];
        v->a[kAttrR] = f.flat[2];
    }
}

// Below 2^52, adding and taking away 2^52 rounds to the nearest integer,
// ties to even, as nearbyint does, without a library call per vertex.
constexpr double kRound = 4503599627370496.0;

// Native resolution: a position in the mode's coordinates to the render
// size's, snapped again to 1/16 of its pixels. Everything but x and y stays
// as the vertex gave it; huge and non-finite positions stay so and are
// dealt with as at the mode's size.
float mapCoordinate(float c, double scale) {
    const double p = double(c) * scale * 16.0;
    if (std::fabs(p) < kRound) return float(std::copysign((std::fabs(p) + kRound) - kRound, p) / 16.0);
    const double v = std::nearbyint(p) / 16.0;
    if (std::fabs(v) <= double(FLT_MAX) || !std::isfinite(c)) return float(v);
    return v > 0 ? FLT_MAX : -FLT_MAX;  // finite stays finite (and huge)
}

// mapCoordinate for x and y at once, in the same double operations (x / 16
// is exact, so it is a product here); positions beyond the shortcut's range
// or not finite take the scalar way.
GLIDE_INLINE void mapToRender(Vtx* v, __m128d scale) {
    const __m128d sign = _mm_set1_pd(-0.0), round = _mm_set1_pd(kRound);
    const __m128d p = _mm_mul_pd(_mm_mul_pd(_mm_cvtps_pd(_mm_setr_ps(v->x, v->y, 0.0f, 0.0f)), scale),
                                 _mm_set1_pd(16.0));
    const __m128d magnitude = _mm_andnot_pd(sign, p);
    if (_mm_movemask_pd(_mm_cmplt_pd(magnitude, round)) != 3) {  // NaN fails too
        v->x = mapCoordinate(v->x, dev.mapX);
        v->y = mapCoordinate(v->y, dev.mapY);
        return;
    }
    const __m128d nearest = _mm_or_pd(_mm_sub_pd(_mm_add_pd(magnitude, round), round), _mm_and_pd(p, sign));
    const __m128 mapped = _mm_cvtpd_ps(_mm_mul_pd(nearest, _mm_set1_pd(1.0 / 16.0)));
    v->x = _mm_cvtss_f32(mapped);
    v->y = _mm_cvtss_f32(_mm_shuffle_ps(mapped, mapped, 1));
}

// mapToRender and toFixed in one for the three vertices of a triangle: the
// mapped position rounded to its 1/16 pixel at once. Below 2^24 in 1/16
// pixel the float mapToRender keeps between them is exact, so the values
// are the same; false (nothing written) for any larger or not finite.
GLIDE_INLINE bool mapToFixed(const Vtx* v, __m128d scale, int64_t* fixed) {
    const __m128d sign = _mm_set1_pd(-0.0), limit = _mm_set1_pd(16777216.0), sixteen = _mm_set1_pd(16.0);
    __m128d p[3];
    int in = 3;
    for (int i = 0; i < 3; ++i) {
        p[i] = _mm_mul_pd(_mm_mul_pd(_mm_cvtps_pd(_mm_setr_ps(v[i].x, v[i].y, 0.0f, 0.0f)), scale), sixteen);
        in &= _mm_movemask_pd(_mm_cmplt_pd(_mm_andnot_pd(sign, p[i]), limit));  // NaN fails too
    }
    if (in != 3) return false;
    for (int i = 0; i < 3; ++i) {
        const __m128i xy = _mm_cvtpd_epi32(p[i]);
        fixed[2 * i] = _mm_cvtsi128_si32(xy);
        fixed[2 * i + 1] = _mm_cvtsi128_si32(_mm_shuffle_epi32(xy, 1));
    }
    return true;
}

bool finite(const Vtx& v) { return std::isfinite(v.x) && std::isfinite(v.y); }

// NaN fails too.
bool accepted(const Vtx& v) { return v.x >= -kAccept && v.x <= kAccept && v.y >= -kAccept && v.y <= kAccept; }

// accepted() for the three vertices of a triangle in one compare.
bool allAccepted(const Vtx* v) {
    // Each coordinate loaded as it was stored: a 64-bit load of two 32-bit
    // stores cannot be forwarded and waits for them to reach the cache.
    const __m128 v01 = _mm_setr_ps(v[0].x, v[0].y, v[1].x, v[1].y);
    const __m128 v2 = _mm_setr_ps(v[2].x, v[2].y, 0.0f, 0.0f);
    const __m128 magnitude = _mm_castsi128_ps(_mm_set1_epi32(0x7FFFFFFF)), limit = _mm_set1_ps(kAccept);
    // NaN fails the compare.
    const __m128 in01 = _mm_cmple_ps(_mm_and_ps(v01, magnitude), limit);
    const __m128 in2 = _mm_cmple_ps(_mm_and_ps(v2, magnitude), limit);
    return (_mm_movemask_ps(in01) & (_mm_movemask_ps(in2) | 0xC)) == 0xF;
}

// Nearest 1/16 pixel (positions arrive snapped, so this is exact for them).
int64_t toFixed(float c) { return glideRoundToInt(c * 16.0f); }

// The edge functions and attribute planes of a triangle whose box is in
// tri, from its vertices in 1/16 pixel (area > 0) and their attributes.
GLIDE_INLINE void setupPlanes(GlideTriangle& tri, int64_t ax, int64_t ay, int64_t bx, int64_t by, int64_t cx,
                              int64_t cy, int64_t area, const float* aa, const float* ba, const float* ca) {
    const int64_t centreX = 16 * int64_t(tri.x0) + 8, centreY = 16 * int64_t(tri.y0) + 8;
    auto edge = [&](int i, int64_t fromX, int64_t fromY, int64_t toX, int64_t toY) {
        const int64_t dx = toX - fromX, dy = toY - fromY;
        const bool owned = dy < 0 || (dy == 0 && dx < 0);
        tri.edge[i] = dx * (centreY - fromY) - dy * (centreX - fromX) - (owned ? 0 : 1);
        tri.edgeStepX[i] = -dy * 16;
        tri.edgeStepY[i] = dx * 16;
    };
    edge(0, bx, by, cx, cy);  // each edge opposite its vertex
    edge(1, cx, cy, ax, ay);
    edge(2, ax, ay, bx, by);

    // Attribute planes through the three vertices, in pixels from a.
    // Differences of accepted positions fit 32 bits.
    const float ex1 = float(int32_t(bx - ax)) / 16.0f, ey1 = float(int32_t(by - ay)) / 16.0f;
    const float ex2 = float(int32_t(cx - ax)) / 16.0f, ey2 = float(int32_t(cy - ay)) / 16.0f;
    const float invArea = 256.0f / float(area);
    const float fx = float(int32_t(centreX - ax)) / 16.0f, fy = float(int32_t(centreY - ay)) / 16.0f;
    // Four attributes at a time.
    const __m128 vex1 = _mm_set1_ps(ex1), vey1 = _mm_set1_ps(ey1), vex2 = _mm_set1_ps(ex2), vey2 = _mm_set1_ps(ey2);
    const __m128 vinv = _mm_set1_ps(invArea), vfx = _mm_set1_ps(fx), vfy = _mm_set1_ps(fy);
    for (int k = 0; k < kAttrCount; k += 4) {
        const __m128 va = _mm_load_ps(aa + k);
        const __m128 d1 = _mm_sub_ps(_mm_load_ps(ba + k), va), d2 = _mm_sub_ps(_mm_load_ps(ca + k), va);
        const __m128 gx = _mm_mul_ps(_mm_sub_ps(_mm_mul_ps(d1, vey2), _mm_mul_ps(d2, vey1)), vinv);
        const __m128 gy = _mm_mul_ps(_mm_sub_ps(_mm_mul_ps(d2, vex1), _mm_mul_ps(d1, vex2)), vinv);
        _mm_store_ps(tri.attrDx + k, gx);
        _mm_store_ps(tri.attrDy + k, gy);
        _mm_store_ps(tri.attr + k, _mm_add_ps(_mm_add_ps(va, _mm_mul_ps(gx, vfx)), _mm_mul_ps(gy, vfy)));
    }
}

// A triangle from its vertices in 1/16 pixel (accepted positions) and
// their attributes.
GLIDE_INLINE void rasterizeFixed(int64_t ax, int64_t ay, int64_t bx, int64_t by, int64_t cx, int64_t cy,
                                 const Vtx& a, const Vtx& bIn, const Vtx& cIn) {
    int64_t area = (bx - ax) * (cy - ay) - (cx - ax) * (by - ay);
    if (area == 0) return;
    if ((dev.cullMode == GR_CULL_NEGATIVE && area < 0) || (dev.cullMode == GR_CULL_POSITIVE && area > 0)) return;
    const Vtx* b = &bIn;
    const Vtx* c = &cIn;
    if (area < 0) {
        std::swap(b, c);
        std::swap(bx, cx);
        std::swap(by, cy);
        area = -area;
    }

    // Pixels whose centres (16 px + 8) lie in the bounding box, clipped.
    const int64_t minX = std::min(ax, std::min(bx, cx)), maxX = std::max(ax, std::max(bx, cx));
    const int64_t minY = std::min(ay, std::min(by, cy)), maxY = std::max(ay, std::max(by, cy));
    const int64_t px0 = std::max<int64_t>(-((8 - minX) >> 4), dev.clipMinX);
    const int64_t px1 = std::min<int64_t>((maxX - 8) >> 4, dev.clipMaxX - 1);
    const int64_t py0 = std::max<int64_t>(-((8 - minY) >> 4), dev.clipMinY);
    const int64_t py1 = std::min<int64_t>((maxY - 8) >> 4, dev.clipMaxY - 1);
    if (px0 > px1 || py0 > py1) return;
    const bool compact = maxX - minX <= kCompactSpan && maxY - minY <= kCompactSpan;

    if (glideBinDefers) {
        // Accepted positions fit 32 bits in 1/16 pixel.
        GlideTriangleInput& in = *glideBinReserveInput();
        in.x0 = int(px0);
        in.x1 = int(px1);
        in.y0 = int(py0);
        in.y1 = int(py1);
        in.x[0] = int32_t(ax);
        in.y[0] = int32_t(ay);
        in.x[1] = int32_t(bx);
        in.y[1] = int32_t(by);
        in.x[2] = int32_t(cx);
        in.y[2] = int32_t(cy);
        in.compact = compact;
        in.point = false;
        glideInputAttrs(in.attr, a.a);
        glideInputAttrs(in.attr + kInputAttrs, b->a);
        glideInputAttrs(in.attr + 2 * kInputAttrs, c->a);
        glideBinCommit();
        return;
    }
    GlideTriangle& tri = *glideBinReserve();
    tri.x0 = int(px0);
    tri.x1 = int(px1);
    tri.y0 = int(py0);
    tri.y1 = int(py1);
    tri.compact = compact;
    setupPlanes(tri, ax, ay, bx, by, cx, cy, area, a.a, b->a, c->a);
    glideBinCommit();
}

void rasterize(const Vtx& a, const Vtx& b, const Vtx& c) {
    rasterizeFixed(toFixed(a.x), toFixed(a.y), toFixed(b.x), toFixed(b.y), toFixed(c.x), toFixed(c.y), a, b, c);
}

Vtx lerp(const Vtx& a, const Vtx& b, double t) {
    Vtx v;
    v.x = float(a.x + (double(b.x) - a.x) * t);
    v.y = float(a.y + (double(b.y) - a.y) * t);
    for (int k = 0; k < kAttrCount; ++k) v.a[k] = float(a.a[k] + (double(b.a[k]) - a.a[k]) * t);
    return v;
}

bool before(const Vtx& a, const Vtx& b) { return a.x < b.x || (a.x == b.x && a.y < b.y); }

// Clips a polygon to one side of the guard square (axis 0: x, 1: y; sign
// +1: keep coordinate <= kGuard, -1: keep >= -kGuard). The crossing of an
// edge is worked out from its endpoints in a fixed order, so triangles that
// share the edge get the same point.
int clipSide(const Vtx* in, int n, Vtx* out, int axis, double sign) {
    auto dist = [&](const Vtx& v) { return sign * double(axis == 0 ? v.x : v.y) - kGuard; };
    int m = 0;
    for (int i = 0; i < n; ++i) {
        const Vtx& p = in[i];
        const Vtx& q = in[(i + 1) % n];
        const double dp = dist(p), dq = dist(q);
        if (dp <= 0) out[m++] = p;
        if ((dp <= 0) != (dq <= 0)) {
            const Vtx& u = before(p, q) ? p : q;
            const Vtx& w = before(p, q) ? q : p;
            const double du = dist(u), dw = dist(w);
            out[m++] = lerp(u, w, du / (du - dw));
        }
    }
    return m;
}

void clipAndRasterize(const Vtx& a, const Vtx& b, const Vtx& c) {
    Vtx poly[2][9];
    poly[0][0] = a;
    poly[0][1] = b;
    poly[0][2] = c;
    int n = 3, cur = 0;
    const int axes[4] = {0, 0, 1, 1};
    const double signs[4] = {1.0, -1.0, 1.0, -1.0};
    for (int side = 0; side < 4 && n > 0; ++side) {
        n = clipSide(poly[cur], n, poly[cur ^ 1], axes[side], signs[side]);
        cur ^= 1;
    }
    // Coordinates so large that the crossings lose their precision may still
    // land outside; such pieces are dropped.
    for (int i = 0; i < n; ++i) {
        if (!accepted(poly[cur][i])) {
            glideReportOnce(kNoteHugeVertex, "grDrawTriangle: vertex coordinates too large to clip; triangle dropped");
            return;
        }
    }
    for (int i = 1; i + 1 < n; ++i) rasterize(poly[cur][0], poly[cur][i], poly[cur][i + 1]);
}

// The vertex layout, decoded once per state change.
VertexFormat format;

void prepare() {
    if (!dev.stateDirty) return;
    glideUpdateShade();
    format = vertexFormat();
}

GLIDE_INLINE void drawVertices(Vtx* v) {
    // The usual triangle, on the screen or near it, goes the one inlined way.
    int64_t f[6];
    const __m128d scale = _mm_setr_pd(dev.mapX, dev.mapY);
    if (dev.mapped ? mapToFixed(v, scale, f) : allAccepted(v)) {
        if (!dev.mapped) {
            for (int i = 0; i < 3; ++i) {
                f[2 * i] = toFixed(v[i].x);
                f[2 * i + 1] = toFixed(v[i].y);
            }
        }
        rasterizeFixed(f[0], f[1], f[2], f[3], f[4], f[5], v[0], v[1], v[2]);
        return;
    }
    if (dev.mapped) {
        mapToRender(&v[0], scale);
        mapToRender(&v[1], scale);
        mapToRender(&v[2], scale);
    }
    if (allAccepted(v)) {
        rasterize(v[0], v[1], v[2]);
    } else if (!finite(v[0]) || !finite(v[1]) || !finite(v[2])) {
        glideReportOnce(kNoteHugeVertex, "grDrawTriangle: a vertex position is not finite; triangle dropped");
    } else {
        clipAndRasterize(v[0], v[1], v[2]);
    }
}

// Triangles of the saver's layout drawn as they come (with AVX2) wait here,
// as they were given, to be set up eight at a time, one per lane: the
// setup of a mesh's small cells costs as much as drawing them.
constexpr int kStageBatch = 8;
GlideStagedTriangle staged[kStageBatch];
int stagedCount = 0;

// The fields the saver's layout uses: x y (0), q (12), r g b (16) and s t
// (36), read as three 16-byte loads and kept as x, y, s, q and r, g, b, t.
// Wider loads than readSaverVertex's: a mesh's vertices are stored a row
// before they are drawn, and the sparks, drawn as they are stored, measured
// no slower so.
GLIDE_INLINE void stageVertex(const uint8_t* base, float* to) {
    const __m128 xyq = _mm_loadu_ps(reinterpret_cast<const float*>(base));        // x y . q
    const __m128 rgb = _mm_loadu_ps(reinterpret_cast<const float*>(base + 16));   // r g b .
    const __m128 st = _mm_loadu_ps(reinterpret_cast<const float*>(base + 28));    // . . s t
    const __m128 ssqq = _mm_shuffle_ps(st, xyq, _MM_SHUFFLE(3, 3, 2, 2));
    const __m128 bbtt = _mm_shuffle_ps(rgb, st, _MM_SHUFFLE(3, 3, 2, 2));
    _mm_store_ps(to, _mm_shuffle_ps(xyq, ssqq, _MM_SHUFFLE(2, 0, 1, 0)));
    _mm_store_ps(to + 4, _mm_shuffle_ps(rgb, bbtt, _MM_SHUFFLE(2, 0, 1, 0)));
}

GLIDE_INLINE void stage(const uint8_t* a, const uint8_t* b, const uint8_t* c) {
    GlideStagedTriangle& t = staged[stagedCount];
    stageVertex(a, t.v[0]);
    stageVertex(b, t.v[1]);
    stageVertex(c, t.v[2]);
    if (++stagedCount == kStageBatch) glideSetupDrain();
}

// Apart, so that staging saves no registers for it.
[[gnu::noinline]] void drawTriangle(const void* a, const void* b, const void* c) {
    Vtx v[3];
    if (format.saver) {
        readSaverVertex(format, static_cast<const uint8_t*>(a), &v[0]);
        readSaverVertex(format, static_cast<const uint8_t*>(b), &v[1]);
        readSaverVertex(format, static_cast<const uint8_t*>(c), &v[2]);
    } else {
        readVertex(format, a, &v[0]);
        readVertex(format, b, &v[1]);
        readVertex(format, c, &v[2]);
    }
    drawVertices(v);
}

// Staged triangle k the general way.
void drawStaged(int k) {
    Vtx v[3];
    for (int i = 0; i < 3; ++i) stagedVertex(format, staged[k].v[i], &v[i]);
    drawVertices(v);
}

}  // namespace

extern "C" {

void grDrawTriangle(const void* a, const void* b, const void* c) {
    if (!dev.open || !glideDrawing || !a || !b || !c) return;
    prepare();
    if (format.stages) {
        stage(static_cast<const uint8_t*>(a), static_cast<const uint8_t*>(b), static_cast<const uint8_t*>(c));
        return;
    }
    drawTriangle(a, b, c);
}

// A point covers the pixel whose square contains it; at native resolution,
// the render pixels whose centres lie in that square once mapped.
void grDrawPoint(const void* pt) {
    if (!dev.open || !glideDrawing || !pt) return;
    prepare();
    glideSetupDrain();  // drawn after the triangles before it
    Vtx v;
    readVertex(format, pt, &v);
    if (!finite(v)) return;
    double x0 = std::floor(v.x), y0 = std::floor(v.y), x1 = x0, y1 = y0;
    if (dev.mapped) {
        x1 = std::ceil((x0 + 1.0) * dev.mapX - 0.5) - 1.0;
        y1 = std::ceil((y0 + 1.0) * dev.mapY - 0.5) - 1.0;
        x0 = std::ceil(x0 * dev.mapX - 0.5);
        y0 = std::ceil(y0 * dev.mapY - 0.5);
    }
    x0 = std::max<double>(x0, dev.clipMinX);
    y0 = std::max<double>(y0, dev.clipMinY);
    x1 = std::min<double>(x1, dev.clipMaxX - 1);
    y1 = std::min<double>(y1, dev.clipMaxY - 1);
    if (x0 > x1 || y0 > y1) return;
    GlideTriangle tri = {};
    tri.x0 = int(x0);
    tri.x1 = int(x1);
    tri.y0 = int(y0);
    tri.y1 = int(y1);
    for (int k = 0; k < kAttrCount; ++k) tri.attr[k] = v.a[k];
    glideBinPoint(tri);
}

}  // extern "C"

void glideSetupInput(const GlideTriangleInput& in, GlideTriangle* tri) {
    tri->x0 = in.x0;
    tri->x1 = in.x1;
    tri->y0 = in.y0;
    tri->y1 = in.y1;
    tri->compact = in.compact;
    if (in.point) {
        for (int i = 0; i < 3; ++i) tri->edge[i] = tri->edgeStepX[i] = tri->edgeStepY[i] = 0;
        glideInputVertex(in.attr, tri->attr);
        for (int k = 0; k < kAttrCount; ++k) tri->attrDx[k] = tri->attrDy[k] = 0.0f;
        return;
    }
    const int64_t ax = in.x[0], ay = in.y[0], bx = in.x[1], by = in.y[1], cx = in.x[2], cy = in.y[2];
    const int64_t area = (bx - ax) * (cy - ay) - (cx - ax) * (by - ay);
    alignas(16) float va[kAttrCount], vb[kAttrCount], vc[kAttrCount];
    glideInputVertex(in.attr, va);
    glideInputVertex(in.attr + kInputAttrs, vb);
    glideInputVertex(in.attr + 2 * kInputAttrs, vc);
    setupPlanes(*tri, ax, ay, bx, by, cx, cy, area, va, vb, vc);
}

void glideSetupInputs(const GlideTriangleInput* const* input, int n, GlideTriangle* tri) {
    if (const GlideWideLoops* wide = glideWide()) {
        wide->setupInputs(input, n, tri);
        return;
    }
    for (int k = 0; k < n; ++k) glideSetupInput(*input[k], &tri[k]);
}

void glideSetupDrain() {
    const int n = stagedCount;
    if (n == 0) return;
    stagedCount = 0;
    GlideStageParams params;
    params.scale = format.scale;
    params.half = format.half;
    params.cull = dev.cullMode;
    params.clipMinX = dev.clipMinX;
    params.clipMinY = dev.clipMinY;
    params.clipMaxX = dev.clipMaxX;
    params.clipMaxY = dev.clipMaxY;
    params.mapped = dev.mapped;
    params.mapX = dev.mapX;
    params.mapY = dev.mapY;
    glideWide()->drawStaged(staged, n, params, drawStaged);
}
