// Setup of up to eight compact triangles at once, one per lane: the staged
// triangles of the saver's layout from their vertices, and the bands'
// inputs. Included once per wide instruction set (setup_avx2.cpp,
// setup_avx512.cpp); everything here has internal linkage. The integers of
// setup.cpp fit 32 bits for vertices this close, and its single-precision
// operations come in its order, so every value is the one setup.cpp gives.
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

// The edge functions and planes of eight triangles, one per lane, whose
// box starts at column x0, row y0, from vertices in 1/16 pixel (positive
// area, compact) and their attributes at[vertex][attribute].
GLIDE_INLINE void setupLanes(__m256i x0, __m256i y0, __m256i x1, __m256i y1, __m256i ax, __m256i ay, __m256i bx,
                             __m256i by, __m256i cx, __m256i cy, const __m256 (*at)[8], GlideTriangleLanes* l) {
    const __m256i eight = _mm256_set1_epi32(8), zero = _mm256_setzero_si256(), one = _mm256_set1_epi32(1);
    const __m256i centreX = _mm256_add_epi32(_mm256_slli_epi32(x0, 4), eight);
    const __m256i centreY = _mm256_add_epi32(_mm256_slli_epi32(y0, 4), eight);

    auto store = [](int32_t* to, __m256i v) GLIDE_LAMBDA_INLINE {
        _mm256_store_si256(reinterpret_cast<__m256i*>(to), v);
    };
    auto edge = [&](int i, __m256i fromX, __m256i fromY, __m256i toX, __m256i toY) GLIDE_LAMBDA_INLINE {
        const __m256i dx = _mm256_sub_epi32(toX, fromX), dy = _mm256_sub_epi32(toY, fromY);
        const __m256i flat = _mm256_and_si256(_mm256_cmpeq_epi32(dy, zero), _mm256_cmpgt_epi32(zero, dx));
        const __m256i owned = _mm256_or_si256(_mm256_cmpgt_epi32(zero, dy), flat);
        const __m256i e = _mm256_sub_epi32(_mm256_mullo_epi32(dx, _mm256_sub_epi32(centreY, fromY)),
                                           _mm256_mullo_epi32(dy, _mm256_sub_epi32(centreX, fromX)));
        store(l->edge[i], _mm256_sub_epi32(e, _mm256_andnot_si256(owned, one)));
        store(l->edgeStepX[i], _mm256_slli_epi32(_mm256_sub_epi32(zero, dy), 4));
        store(l->edgeStepY[i], _mm256_slli_epi32(dx, 4));
    };
    edge(0, bx, by, cx, cy);
    edge(1, cx, cy, ax, ay);
    edge(2, ax, ay, bx, by);
    store(l->x0, x0);
    store(l->x1, x1);
    store(l->y0, y0);
    store(l->y1, y1);

    const __m256 sixteenth = _mm256_set1_ps(1.0f / 16.0f);
    auto pixels = [&](__m256i d) GLIDE_LAMBDA_INLINE { return _mm256_mul_ps(_mm256_cvtepi32_ps(d), sixteenth); };
    const __m256i dbx = _mm256_sub_epi32(bx, ax), dby = _mm256_sub_epi32(by, ay);
    const __m256i dcx = _mm256_sub_epi32(cx, ax), dcy = _mm256_sub_epi32(cy, ay);
    const __m256 ex1 = pixels(dbx), ey1 = pixels(dby), ex2 = pixels(dcx), ey2 = pixels(dcy);
    const __m256i area = _mm256_sub_epi32(_mm256_mullo_epi32(dbx, dcy), _mm256_mullo_epi32(dcx, dby));
    const __m256 invArea = _mm256_div_ps(_mm256_set1_ps(256.0f), _mm256_cvtepi32_ps(area));
    const __m256 fx = pixels(_mm256_sub_epi32(centreX, ax)), fy = pixels(_mm256_sub_epi32(centreY, ay));

    __m256 attr[8], dx[8], dy[8];
    for (int k = 0; k < kAttrCount; ++k) {
        const __m256 va = at[0][k];
        const __m256 d1 = _mm256_sub_ps(at[1][k], va), d2 = _mm256_sub_ps(at[2][k], va);
        dx[k] = _mm256_mul_ps(_mm256_sub_ps(_mm256_mul_ps(d1, ey2), _mm256_mul_ps(d2, ey1)), invArea);
        dy[k] = _mm256_mul_ps(_mm256_sub_ps(_mm256_mul_ps(d2, ex1), _mm256_mul_ps(d1, ex2)), invArea);
        attr[k] = _mm256_add_ps(_mm256_add_ps(va, _mm256_mul_ps(dx[k], fx)), _mm256_mul_ps(dy[k], fy));
    }
    for (int k = 0; k < kAttrCount; ++k) {
        _mm256_store_ps(l->attr[k], attr[k]);
        _mm256_store_ps(l->attrDx[k], dx[k]);
        _mm256_store_ps(l->attrDy[k], dy[k]);
    }
}

// tri[k] for the lanes set in write, box and all.
GLIDE_INLINE void laneTriangles(const GlideTriangleLanes* l, unsigned write, GlideTriangle* tri) {
    __m256 attr[8], dx[8], dy[8];
    for (int k = 0; k < kAttrCount; ++k) {
        attr[k] = _mm256_load_ps(l->attr[k]);
        dx[k] = _mm256_load_ps(l->attrDx[k]);
        dy[k] = _mm256_load_ps(l->attrDy[k]);
    }
    transpose8(attr);
    transpose8(dx);
    transpose8(dy);

    for (; write; write &= write - 1) {
        const int k = __builtin_ctz(write);
        GlideTriangle& t = tri[k];
        t.x0 = l->x0[k];
        t.x1 = l->x1[k];
        t.y0 = l->y0[k];
        t.y1 = l->y1[k];
        t.compact = true;
        for (int e = 0; e < 3; ++e) {
            t.edge[e] = l->edge[e][k];
            t.edgeStepX[e] = l->edgeStepX[e][k];
            t.edgeStepY[e] = l->edgeStepY[e][k];
        }
        _mm256_storeu_ps(t.attr, attr[k]);
        _mm256_storeu_ps(t.attrDx, dx[k]);
        _mm256_storeu_ps(t.attrDy, dy[k]);
    }
}

// glideSetupInputs's work.
void setupInputs(const GlideTriangleInput* const* in, int n, GlideTriangle* tri) {
    // Few compact ones (the large cells of the logo's water at 2880 x
    // 2160) do not pay for the lanes.
    unsigned lanes = 0;
    for (int k = 0; k < n; ++k) lanes |= unsigned(in[k]->compact && !in[k]->point) << k;
    if (__builtin_popcount(lanes) < 3) {
        for (int k = 0; k < n; ++k) glideSetupInput(*in[k], &tri[k]);
        return;
    }
    const GlideTriangleInput* lane[8];
    for (int k = 0; k < 8; ++k) lane[k] = in[k < n ? k : 0];

    // Per lane the box, then the vertices.
    __m256 box[8], pos[8];
    for (int k = 0; k < 8; ++k) {
        box[k] = _mm256_loadu_ps(reinterpret_cast<const float*>(&lane[k]->x0));
        pos[k] = _mm256_loadu_ps(reinterpret_cast<const float*>(&lane[k]->y0));
    }
    transpose8(box);  // x0, x1, y0, y1, ...
    transpose8(pos);  // y0, y1, ax, bx, cx, ay, by, cy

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
    GlideTriangleLanes l;
    setupLanes(asInt(box[0]), asInt(box[2]), asInt(box[1]), asInt(box[3]), asInt(pos[2]), asInt(pos[5]),
               asInt(pos[3]), asInt(pos[6]), asInt(pos[4]), asInt(pos[7]), at, &l);
    laneTriangles(&l, lanes, tri);
    for (int k = 0; k < n; ++k) {
        if (!(lanes >> k & 1)) glideSetupInput(*in[k], &tri[k]);
    }
}

// Eight rows of eight 32-bit lanes across.
GLIDE_INLINE void transpose8(__m256i* r) {
    __m256 f[8];
    for (int k = 0; k < 8; ++k) f[k] = _mm256_castsi256_ps(r[k]);
    transpose8(f);
    for (int k = 0; k < 8; ++k) r[k] = _mm256_castps_si256(f[k]);
}

// x (or y) of eight vertices mapped to the render size and rounded to its
// 1/16 pixels as setup.cpp's mapToFixed does; ok loses the lanes past its
// range (or not finite).
GLIDE_INLINE __m256i mapLanes(__m256 c, double scale, __m256* ok) {
    const __m256d s = _mm256_set1_pd(scale), sixteen = _mm256_set1_pd(16.0), limit = _mm256_set1_pd(16777216.0);
    const __m256d sign = _mm256_set1_pd(-0.0);
    const __m256d lo = _mm256_mul_pd(_mm256_mul_pd(_mm256_cvtps_pd(_mm256_castps256_ps128(c)), s), sixteen);
    const __m256d hi = _mm256_mul_pd(_mm256_mul_pd(_mm256_cvtps_pd(_mm256_extractf128_ps(c, 1)), s), sixteen);
    const __m256d inLo = _mm256_cmp_pd(_mm256_andnot_pd(sign, lo), limit, _CMP_LT_OQ);
    const __m256d inHi = _mm256_cmp_pd(_mm256_andnot_pd(sign, hi), limit, _CMP_LT_OQ);
    // Each 64-bit result narrowed to the 32-bit lane of its vertex.
    const __m256i pick = _mm256_setr_epi32(0, 2, 4, 6, 1, 3, 5, 7);
    const __m128i inLo32 = _mm256_castsi256_si128(_mm256_permutevar8x32_epi32(_mm256_castpd_si256(inLo), pick));
    const __m128i inHi32 = _mm256_castsi256_si128(_mm256_permutevar8x32_epi32(_mm256_castpd_si256(inHi), pick));
    *ok = _mm256_and_ps(*ok, _mm256_castsi256_ps(_mm256_set_m128i(inHi32, inLo32)));
    return _mm256_insertf128_si256(_mm256_castsi128_si256(_mm256_cvtpd_epi32(lo)), _mm256_cvtpd_epi32(hi), 1);
}

// Each triangle's way through setup.cpp's rasterize, taken by the lanes that
// it suits: positions accepted as they are (mapped, when the render size is
// not the mode's), vertices at most 32 pixels apart. The others are drawn
// the general way, in their turn.
void drawStaged(const GlideStagedTriangle* staged, int n, const GlideStageParams& params, void (*general)(int k)) {
    // Per vertex x, y, s, q, r, g, b, t across the lanes; lanes past n
    // repeat the first triangle.
    __m256 v[3][8];
    for (int i = 0; i < 3; ++i) {
        for (int k = 0; k < 8; ++k) {
            const float* p = staged[k < n ? k : 0].v[i];
            v[i][k] = _mm256_loadu2_m128(p + 4, p);
        }
        transpose8(v[i]);
    }
    __m256 accepted = _mm256_castsi256_ps(_mm256_set1_epi32(-1));
    __m256i fx[3], fy[3];
    if (params.mapped) {
        for (int i = 0; i < 3; ++i) {
            fx[i] = mapLanes(v[i][0], params.mapX, &accepted);
            fy[i] = mapLanes(v[i][1], params.mapY, &accepted);
        }
    } else {
        const __m256 magnitude = _mm256_castsi256_ps(_mm256_set1_epi32(0x7FFFFFFF));
        const __m256 accept = _mm256_set1_ps(16777216.0f), sixteen = _mm256_set1_ps(16.0f);
        for (int i = 0; i < 3; ++i) {
            // NaN fails the compare.
            accepted = _mm256_and_ps(accepted, _mm256_cmp_ps(_mm256_and_ps(v[i][0], magnitude), accept, _CMP_LE_OQ));
            accepted = _mm256_and_ps(accepted, _mm256_cmp_ps(_mm256_and_ps(v[i][1], magnitude), accept, _CMP_LE_OQ));
            fx[i] = _mm256_cvtps_epi32(_mm256_mul_ps(v[i][0], sixteen));
            fy[i] = _mm256_cvtps_epi32(_mm256_mul_ps(v[i][1], sixteen));
        }
    }
    const __m256i minX = _mm256_min_epi32(fx[0], _mm256_min_epi32(fx[1], fx[2]));
    const __m256i maxX = _mm256_max_epi32(fx[0], _mm256_max_epi32(fx[1], fx[2]));
    const __m256i minY = _mm256_min_epi32(fy[0], _mm256_min_epi32(fy[1], fy[2]));
    const __m256i maxY = _mm256_max_epi32(fy[0], _mm256_max_epi32(fy[1], fy[2]));
    const __m256i span = _mm256_set1_epi32(32 * 16 + 1);
    const __m256i compact = _mm256_and_si256(_mm256_cmpgt_epi32(span, _mm256_sub_epi32(maxX, minX)),
                                             _mm256_cmpgt_epi32(span, _mm256_sub_epi32(maxY, minY)));
    const unsigned mine = unsigned(_mm256_movemask_ps(_mm256_and_ps(accepted, _mm256_castsi256_ps(compact))));

    // Differences of compact triangles' positions are small: 32 bits hold
    // every product.
    const __m256i zero = _mm256_setzero_si256();
    const __m256i area = _mm256_sub_epi32(_mm256_mullo_epi32(_mm256_sub_epi32(fx[1], fx[0]), _mm256_sub_epi32(fy[2], fy[0])),
                                          _mm256_mullo_epi32(_mm256_sub_epi32(fx[2], fx[0]), _mm256_sub_epi32(fy[1], fy[0])));
    const __m256i negative = _mm256_cmpgt_epi32(zero, area);
    __m256i dropped = _mm256_cmpeq_epi32(area, zero);
    if (params.cull == GR_CULL_NEGATIVE) dropped = _mm256_or_si256(dropped, negative);
    if (params.cull == GR_CULL_POSITIVE) dropped = _mm256_or_si256(dropped, _mm256_cmpgt_epi32(area, zero));

    // Pixels whose centres lie in the bounding box, clipped.
    const __m256i eight = _mm256_set1_epi32(8);
    const __m256i x0 = _mm256_max_epi32(_mm256_sub_epi32(zero, _mm256_srai_epi32(_mm256_sub_epi32(eight, minX), 4)),
                                        _mm256_set1_epi32(params.clipMinX));
    const __m256i x1 = _mm256_min_epi32(_mm256_srai_epi32(_mm256_sub_epi32(maxX, eight), 4),
                                        _mm256_set1_epi32(params.clipMaxX - 1));
    const __m256i y0 = _mm256_max_epi32(_mm256_sub_epi32(zero, _mm256_srai_epi32(_mm256_sub_epi32(eight, minY), 4)),
                                        _mm256_set1_epi32(params.clipMinY));
    const __m256i y1 = _mm256_min_epi32(_mm256_srai_epi32(_mm256_sub_epi32(maxY, eight), 4),
                                        _mm256_set1_epi32(params.clipMaxY - 1));
    dropped = _mm256_or_si256(dropped, _mm256_or_si256(_mm256_cmpgt_epi32(x0, x1), _mm256_cmpgt_epi32(y0, y1)));
    const unsigned lanes = n >= 8 ? 0xFFu : (1u << n) - 1u;
    const unsigned drawn = mine & ~unsigned(_mm256_movemask_ps(_mm256_castsi256_ps(dropped))) & lanes;

    // The attributes as the vertices give them (q, s q, t q, 0, b, g, r,
    // 255), b and c exchanged where the area is negative.
    const __m256 scale = _mm256_set1_ps(params.scale), half = _mm256_set1_ps(params.half);
    const __m256 full = _mm256_set1_ps(255.0f), none = _mm256_setzero_ps();
    __m256 at[3][8];
    for (int i = 0; i < 3; ++i) {
        const __m256 q = v[i][3];
        at[i][kAttrQ] = q;
        at[i][kAttrSQ] = _mm256_sub_ps(_mm256_mul_ps(v[i][2], scale), _mm256_mul_ps(half, q));
        at[i][kAttrTQ] = _mm256_sub_ps(_mm256_mul_ps(v[i][7], scale), _mm256_mul_ps(half, q));
        at[i][kAttrUnused] = none;
        // max and min keep the bound where the colour is NaN or beyond.
        at[i][kAttrB] = _mm256_min_ps(_mm256_max_ps(v[i][6], none), full);
        at[i][kAttrG] = _mm256_min_ps(_mm256_max_ps(v[i][5], none), full);
        at[i][kAttrR] = _mm256_min_ps(_mm256_max_ps(v[i][4], none), full);
        at[i][kAttrA] = full;
    }
    const __m256 swap = _mm256_castsi256_ps(negative);
    for (int k = 0; k < kAttrCount; ++k) {
        const __m256 b = at[1][k], c = at[2][k];
        at[1][k] = _mm256_blendv_ps(b, c, swap);
        at[2][k] = _mm256_blendv_ps(c, b, swap);
    }
    const __m256i bx = _mm256_blendv_epi8(fx[1], fx[2], negative), cx = _mm256_blendv_epi8(fx[2], fx[1], negative);
    const __m256i by = _mm256_blendv_epi8(fy[1], fy[2], negative), cy = _mm256_blendv_epi8(fy[2], fy[1], negative);
    if (!glideBinDefers) {
        GlideTriangleLanes l;
        GlideTriangle tri[8];
        if (drawn) {
            setupLanes(x0, y0, x1, y1, fx[0], fy[0], bx, by, cx, cy, at, &l);
            // All of them compact and drawn straight away: at once, where they suit.
            if (glideBinDirect && (mine & lanes) == lanes && glideBinDrawLanes(l, drawn)) return;
            laneTriangles(&l, drawn, tri);
        }
        for (int k = 0; k < n; ++k) {
            if (!(mine >> k & 1)) {
                general(k);
            } else if (drawn >> k & 1) {
                if (glideBinDirect) {
                    glideBinDraw(tri[k]);
                } else {
                    *glideBinReserve() = tri[k];
                    glideBinCommit();
                }
            }
        }
        return;
    }
    // The queue's inputs, the bands' threads finishing their setup: per lane
    // the box and the vertices as GlideTriangleInput lays them out, and each
    // vertex's six attributes.
    __m256i box[8] = {x0, x1, y0, y1, fx[0], bx, cx, fy[0]};
    transpose8(box);
    alignas(32) int32_t tail[2][8];
    _mm256_store_si256(reinterpret_cast<__m256i*>(tail[0]), by);
    _mm256_store_si256(reinterpret_cast<__m256i*>(tail[1]), cy);
    __m256 six[3][8];
    for (int i = 0; i < 3; ++i) {
        const __m256* a = at[i];
        __m256* r = six[i];
        r[0] = a[kAttrQ], r[1] = a[kAttrSQ], r[2] = a[kAttrTQ], r[3] = a[kAttrB], r[4] = a[kAttrG];
        r[5] = a[kAttrR], r[6] = a[kAttrR], r[7] = a[kAttrR];
        transpose8(r);
    }
    for (int k = 0; k < n; ++k) {
        if (!(mine >> k & 1)) {
            general(k);
        } else if (drawn >> k & 1) {
            GlideTriangleInput& in = *glideBinReserveInput();
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(&in.x0), box[k]);
            in.y[1] = tail[0][k];
            in.y[2] = tail[1][k];
            in.compact = true;
            in.point = false;
            // Lanes 6 and 7 of each vertex's row are overwritten by the next.
            _mm256_storeu_ps(in.attr, six[0][k]);
            _mm256_storeu_ps(in.attr + kInputAttrs, six[1][k]);
            _mm_storeu_ps(in.attr + 2 * kInputAttrs, _mm256_castps256_ps128(six[2][k]));
            _mm_storel_pi(reinterpret_cast<__m64*>(in.attr + 2 * kInputAttrs + 4), _mm256_extractf128_ps(six[2][k], 1));
            glideBinCommit();
        }
    }
}

}  // namespace
