// The bands' setup of up to eight compact triangles at once, one per lane
// (this file is compiled with -mavx2): the integers of setup.cpp, which fit
// 32 bits for vertices this close, and its single-precision operations in
// its order, so every value is the one glideSetupInput gives.
#include <immintrin.h>

#include "glide/internal.h"

namespace {

// Row i of r becomes column i.
GLIDE_INLINE void transpose8(__m256* r) {
    const __m256 t0 = _mm256_unpacklo_ps(r[0], r[1]), t1 = _mm256_unpackhi_ps(r[0], r[1]);
    const __m256 t2 = _mm256_unpacklo_ps(r[2], r[3]), t3 = _mm256_unpackhi_ps(r[2], r[3]);
    const __m256 t4 = _mm256_unpacklo_ps(r[4], r[5]), t5 = _mm256_unpackhi_ps(r[4], r[5]);
    const __m256 t6 = _mm256_unpacklo_ps(r[6], r[7]), t7 = _mm256_unpackhi_ps(r[6], r[7]);
    const __m256 s0 = _mm256_shuffle_ps(t0, t2, 0x44), s1 = _mm256_shuffle_ps(t0, t2, 0xEE);
    const __m256 s2 = _mm256_shuffle_ps(t1, t3, 0x44), s3 = _mm256_shuffle_ps(t1, t3, 0xEE);
    const __m256 s4 = _mm256_shuffle_ps(t4, t6, 0x44), s5 = _mm256_shuffle_ps(t4, t6, 0xEE);
    const __m256 s6 = _mm256_shuffle_ps(t5, t7, 0x44), s7 = _mm256_shuffle_ps(t5, t7, 0xEE);
    r[0] = _mm256_permute2f128_ps(s0, s4, 0x20);
    r[1] = _mm256_permute2f128_ps(s1, s5, 0x20);
    r[2] = _mm256_permute2f128_ps(s2, s6, 0x20);
    r[3] = _mm256_permute2f128_ps(s3, s7, 0x20);
    r[4] = _mm256_permute2f128_ps(s0, s4, 0x31);
    r[5] = _mm256_permute2f128_ps(s1, s5, 0x31);
    r[6] = _mm256_permute2f128_ps(s2, s6, 0x31);
    r[7] = _mm256_permute2f128_ps(s3, s7, 0x31);
}

GLIDE_INLINE __m256i asInt(__m256 v) { return _mm256_castps_si256(v); }

}  // namespace

void glideSetupInputsAvx2(const GlideTriangleInput* const* in, int n, GlideTriangle* tri) {
    // Few compact ones (the large cells of the logo's water at 2880 x
    // 2160) do not pay for the lanes.
    int compact = 0;
    for (int k = 0; k < n; ++k) compact += in[k]->compact && !in[k]->point;
    if (compact < 3) {
        for (int k = 0; k < n; ++k) glideSetupInput(*in[k], &tri[k]);
        return;
    }
    const GlideTriangleInput* lane[8];
    for (int k = 0; k < 8; ++k) lane[k] = in[k < n ? k : 0];

    // Per lane: the box's first column and row, then the vertices.
    __m256 pos[8];
    for (int k = 0; k < 8; ++k) pos[k] = _mm256_loadu_ps(reinterpret_cast<const float*>(&lane[k]->y0));
    transpose8(pos);  // y0, y1, ax, bx, cx, ay, by, cy
    const __m256i x0 = _mm256_setr_epi32(lane[0]->x0, lane[1]->x0, lane[2]->x0, lane[3]->x0, lane[4]->x0,
                                         lane[5]->x0, lane[6]->x0, lane[7]->x0);
    const __m256i ax = asInt(pos[2]), bx = asInt(pos[3]), cx = asInt(pos[4]);
    const __m256i ay = asInt(pos[5]), by = asInt(pos[6]), cy = asInt(pos[7]);
    const __m256i eight = _mm256_set1_epi32(8), zero = _mm256_setzero_si256(), one = _mm256_set1_epi32(1);
    const __m256i centreX = _mm256_add_epi32(_mm256_slli_epi32(x0, 4), eight);
    const __m256i centreY = _mm256_add_epi32(_mm256_slli_epi32(asInt(pos[0]), 4), eight);

    alignas(32) int32_t edges[9][8];  // edge, step x, step y of edges 0 to 2
    auto edge = [&](int i, __m256i fromX, __m256i fromY, __m256i toX, __m256i toY) GLIDE_LAMBDA_INLINE {
        const __m256i dx = _mm256_sub_epi32(toX, fromX), dy = _mm256_sub_epi32(toY, fromY);
        const __m256i flat = _mm256_and_si256(_mm256_cmpeq_epi32(dy, zero), _mm256_cmpgt_epi32(zero, dx));
        const __m256i owned = _mm256_or_si256(_mm256_cmpgt_epi32(zero, dy), flat);
        const __m256i e = _mm256_sub_epi32(_mm256_mullo_epi32(dx, _mm256_sub_epi32(centreY, fromY)),
                                           _mm256_mullo_epi32(dy, _mm256_sub_epi32(centreX, fromX)));
        _mm256_store_si256(reinterpret_cast<__m256i*>(edges[i]), _mm256_sub_epi32(e, _mm256_andnot_si256(owned, one)));
        _mm256_store_si256(reinterpret_cast<__m256i*>(edges[3 + i]), _mm256_slli_epi32(_mm256_sub_epi32(zero, dy), 4));
        _mm256_store_si256(reinterpret_cast<__m256i*>(edges[6 + i]), _mm256_slli_epi32(dx, 4));
    };
    edge(0, bx, by, cx, cy);
    edge(1, cx, cy, ax, ay);
    edge(2, ax, ay, bx, by);

    const __m256 sixteenth = _mm256_set1_ps(1.0f / 16.0f);
    auto pixels = [&](__m256i d) GLIDE_LAMBDA_INLINE { return _mm256_mul_ps(_mm256_cvtepi32_ps(d), sixteenth); };
    const __m256i dbx = _mm256_sub_epi32(bx, ax), dby = _mm256_sub_epi32(by, ay);
    const __m256i dcx = _mm256_sub_epi32(cx, ax), dcy = _mm256_sub_epi32(cy, ay);
    const __m256 ex1 = pixels(dbx), ey1 = pixels(dby), ex2 = pixels(dcx), ey2 = pixels(dcy);
    const __m256i area = _mm256_sub_epi32(_mm256_mullo_epi32(dbx, dcy), _mm256_mullo_epi32(dcx, dby));
    const __m256 invArea = _mm256_div_ps(_mm256_set1_ps(256.0f), _mm256_cvtepi32_ps(area));
    const __m256 fx = pixels(_mm256_sub_epi32(centreX, ax)), fy = pixels(_mm256_sub_epi32(centreY, ay));

    // Each vertex's attributes, one per register: the input's six loaded as
    // q, s q, t q, b and t q, b, g, r, then across the lanes.
    __m256 at[3][8];
    for (int v = 0; v < 3; ++v) {
        __m256 rows[8];
        for (int k = 0; k < 8; ++k) {
            const float* a = lane[k]->attr + v * kInputAttrs;
            rows[k] = _mm256_loadu2_m128(a + 2, a);
        }
        transpose8(rows);
        at[v][kAttrQ] = rows[0];
        at[v][kAttrSQ] = rows[1];
        at[v][kAttrTQ] = rows[2];
        at[v][kAttrUnused] = _mm256_setzero_ps();
        at[v][kAttrB] = rows[3];
        at[v][kAttrG] = rows[6];
        at[v][kAttrR] = rows[7];
        at[v][kAttrA] = _mm256_set1_ps(255.0f);
    }
    __m256 attr[8], dx[8], dy[8];
    for (int k = 0; k < kAttrCount; ++k) {
        const __m256 va = at[0][k];
        const __m256 d1 = _mm256_sub_ps(at[1][k], va), d2 = _mm256_sub_ps(at[2][k], va);
        dx[k] = _mm256_mul_ps(_mm256_sub_ps(_mm256_mul_ps(d1, ey2), _mm256_mul_ps(d2, ey1)), invArea);
        dy[k] = _mm256_mul_ps(_mm256_sub_ps(_mm256_mul_ps(d2, ex1), _mm256_mul_ps(d1, ex2)), invArea);
        attr[k] = _mm256_add_ps(_mm256_add_ps(va, _mm256_mul_ps(dx[k], fx)), _mm256_mul_ps(dy[k], fy));
    }
    transpose8(attr);
    transpose8(dx);
    transpose8(dy);

    for (int k = 0; k < n; ++k) {
        GlideTriangle& t = tri[k];
        const GlideTriangleInput& i = *in[k];
        if (!i.compact || i.point) {
            glideSetupInput(i, &t);
            continue;
        }
        t.x0 = i.x0;
        t.x1 = i.x1;
        t.y0 = i.y0;
        t.y1 = i.y1;
        t.compact = true;
        for (int e = 0; e < 3; ++e) {
            t.edge[e] = edges[e][k];
            t.edgeStepX[e] = edges[3 + e][k];
            t.edgeStepY[e] = edges[6 + e][k];
        }
        _mm256_storeu_ps(t.attr, attr[k]);
        _mm256_storeu_ps(t.attrDx, dx[k]);
        _mm256_storeu_ps(t.attrDy, dy[k]);
    }
}
