// Triangle setup: vertices to fixed point, culling, the fill rule, the
// bounding box inside the clip window, and the attribute planes.
//
// Positions are taken in 1/16 pixel. Edge functions are exact 64-bit
// integers; a pixel centre exactly on an edge belongs to the triangle when
// the edge is a left edge or a top edge (y up), so triangles sharing an edge
// cover each pixel along it exactly once. Vertices farther than kGuard
// pixels from the origin are clipped to that square first; a vertex with a
// coordinate that is not finite drops its triangle.
#include <cmath>
#include <cstring>

#include "glide/internal.h"

namespace {

GlideDevice& dev = glideDevice;

// Largest |coordinate| taken as it is, and the square larger ones are
// clipped to. Within 2^24 pixels the edge products stay below 2^60.
constexpr double kAccept = 16777216.0;
constexpr double kGuard = 4194304.0;

struct Vtx {
    double x, y;
    float q, sq, tq, r, g, b;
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

// Reads a vertex in the declared layout; false when its position is not
// finite.
bool readVertex(const void* pointer, const GlideShade& shade, Vtx* v) {
    const uint8_t* base = static_cast<const uint8_t*>(pointer);
    const float x = readFloat(base, dev.offXY), y = readFloat(base, dev.offXY + 4);
    if (!std::isfinite(x) || !std::isfinite(y)) return false;
    v->x = x;
    v->y = y;
    v->q = dev.offQ >= 0 ? readFloat(base, dev.offQ) : 1.0f;
    const float scale = shade.tex.scale;
    v->sq = dev.offST0 >= 0 ? readFloat(base, dev.offST0) * scale : 0.0f;
    v->tq = dev.offST0 >= 0 ? readFloat(base, dev.offST0 + 4) * scale : 0.0f;
    switch (dev.colorSource) {
        case GlideColorSource::Iterated:
            if (dev.offRGB >= 0) {
                v->r = clampColor(readFloat(base, dev.offRGB));
                v->g = clampColor(readFloat(base, dev.offRGB + 4));
                v->b = clampColor(readFloat(base, dev.offRGB + 8));
            } else {
                v->r = v->g = v->b = 255.0f;  // no colour declared: white
            }
            break;
        case GlideColorSource::Constant:
            v->r = float((dev.constantColor >> 16) & 0xFF);
            v->g = float((dev.constantColor >> 8) & 0xFF);
            v->b = float(dev.constantColor & 0xFF);
            break;
        case GlideColorSource::White: v->r = v->g = v->b = 255.0f; break;
        case GlideColorSource::Zero: v->r = v->g = v->b = 0.0f; break;
    }
    return true;
}

bool accepted(const Vtx& v) { return std::fabs(v.x) <= kAccept && std::fabs(v.y) <= kAccept; }

// Nearest 1/16 pixel (positions arrive snapped, so this is exact for them).
int64_t toFixed(double c) { return int64_t(c * 16.0 + (c >= 0.0 ? 0.5 : -0.5)); }

// Plane of one attribute through the three vertices: value at (px, py) and
// the steps per pixel.
void plane(double invArea, double ex1, double ey1, double ex2, double ey2, double fx, double fy, float f0, float f1,
           float f2, float* value, float* dx, float* dy) {
    const double d1 = double(f1) - f0, d2 = double(f2) - f0;
    const double gx = (d1 * ey2 - d2 * ey1) * invArea;
    const double gy = (d2 * ex1 - d1 * ex2) * invArea;
    *dx = float(gx);
    *dy = float(gy);
    *value = float(f0 + gx * fx + gy * fy);
}

void rasterize(const Vtx& a, const Vtx& bIn, const Vtx& cIn) {
    const int64_t ax = toFixed(a.x), ay = toFixed(a.y);
    int64_t bx = toFixed(bIn.x), by = toFixed(bIn.y);
    int64_t cx = toFixed(cIn.x), cy = toFixed(cIn.y);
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

    GlideTriangle tri;
    tri.x0 = int(px0);
    tri.x1 = int(px1);
    tri.y0 = int(py0);
    tri.y1 = int(py1);
    const int64_t centreX = 16 * px0 + 8, centreY = 16 * py0 + 8;
    const int64_t xs[3] = {ax, bx, cx}, ys[3] = {ay, by, cy};
    for (int i = 0; i < 3; ++i) {
        const int from = (i + 1) % 3, to = (i + 2) % 3;  // edge opposite vertex i
        const int64_t dx = xs[to] - xs[from], dy = ys[to] - ys[from];
        const bool owned = dy < 0 || (dy == 0 && dx < 0);
        tri.edge[i] = dx * (centreY - ys[from]) - dy * (centreX - xs[from]) - (owned ? 0 : 1);
        tri.edgeStepX[i] = -dy * 16;
        tri.edgeStepY[i] = dx * 16;
    }

    const double x0 = double(ax) / 16.0, y0 = double(ay) / 16.0;
    const double ex1 = double(bx) / 16.0 - x0, ey1 = double(by) / 16.0 - y0;
    const double ex2 = double(cx) / 16.0 - x0, ey2 = double(cy) / 16.0 - y0;
    const double invArea = 256.0 / double(area);
    const double fx = double(px0) + 0.5 - x0, fy = double(py0) + 0.5 - y0;
    // Bilinear samples around texel centres: shift s and t by half a texel
    // (128/256) here, as s q - 128 q stays linear in screen space.
    const float half = dev.bilinear ? 128.0f : 0.0f;
    plane(invArea, ex1, ey1, ex2, ey2, fx, fy, a.q, b->q, c->q, &tri.q, &tri.qdx, &tri.qdy);
    plane(invArea, ex1, ey1, ex2, ey2, fx, fy, a.sq - half * a.q, b->sq - half * b->q, c->sq - half * c->q,
          &tri.sq, &tri.sqdx, &tri.sqdy);
    plane(invArea, ex1, ey1, ex2, ey2, fx, fy, a.tq - half * a.q, b->tq - half * b->q, c->tq - half * c->q,
          &tri.tq, &tri.tqdx, &tri.tqdy);
    plane(invArea, ex1, ey1, ex2, ey2, fx, fy, a.r, b->r, c->r, &tri.r, &tri.rdx, &tri.rdy);
    plane(invArea, ex1, ey1, ex2, ey2, fx, fy, a.g, b->g, c->g, &tri.g, &tri.gdx, &tri.gdy);
    plane(invArea, ex1, ey1, ex2, ey2, fx, fy, a.b, b->b, c->b, &tri.b, &tri.bdx, &tri.bdy);
    dev.raster(tri);
}

Vtx lerp(const Vtx& a, const Vtx& b, double t) {
    auto mix = [t](float p, float q) { return float(p + (double(q) - p) * t); };
    Vtx v;
    v.x = a.x + (b.x - a.x) * t;
    v.y = a.y + (b.y - a.y) * t;
    v.q = mix(a.q, b.q);
    v.sq = mix(a.sq, b.sq);
    v.tq = mix(a.tq, b.tq);
    v.r = mix(a.r, b.r);
    v.g = mix(a.g, b.g);
    v.b = mix(a.b, b.b);
    return v;
}

bool before(const Vtx& a, const Vtx& b) { return a.x < b.x || (a.x == b.x && a.y < b.y); }

// Clips a polygon to one side of the guard square (axis 0: x, 1: y; sign
// +1: keep coordinate <= kGuard, -1: keep >= -kGuard). The crossing of an
// edge is worked out from its endpoints in a fixed order, so triangles that
// share the edge get the same point.
int clipSide(const Vtx* in, int n, Vtx* out, int axis, double sign) {
    auto dist = [&](const Vtx& v) { return sign * (axis == 0 ? v.x : v.y) - kGuard; };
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

void prepare() {
    if (dev.stateDirty) glideUpdateShade();
}

}  // namespace

extern "C" {

void grDrawTriangle(const void* a, const void* b, const void* c) {
    if (!dev.open || !a || !b || !c) return;
    prepare();
    Vtx v[3];
    if (!readVertex(a, dev.shade, &v[0]) || !readVertex(b, dev.shade, &v[1]) || !readVertex(c, dev.shade, &v[2])) {
        glideReportOnce(kNoteHugeVertex, "grDrawTriangle: a vertex position is not finite; triangle dropped");
        return;
    }
    if (accepted(v[0]) && accepted(v[1]) && accepted(v[2])) {
        rasterize(v[0], v[1], v[2]);
    } else {
        clipAndRasterize(v[0], v[1], v[2]);
    }
}

// A point covers the pixel whose square contains it.
void grDrawPoint(const void* pt) {
    if (!dev.open || !pt) return;
    prepare();
    Vtx v;
    if (!readVertex(pt, dev.shade, &v)) return;
    const double px = std::floor(v.x), py = std::floor(v.y);
    if (px < dev.clipMinX || px >= dev.clipMaxX || py < dev.clipMinY || py >= dev.clipMaxY) return;
    GlideTriangle tri = {};
    tri.x0 = tri.x1 = int(px);
    tri.y0 = tri.y1 = int(py);
    const float half = dev.bilinear ? 128.0f : 0.0f;
    tri.q = v.q;
    tri.sq = v.sq - half * v.q;
    tri.tq = v.tq - half * v.q;
    tri.r = v.r;
    tri.g = v.g;
    tri.b = v.b;
    dev.raster(tri);
}

}  // extern "C"
