// The inner loops. One function per combination of texel fetch, blend,
// alpha test and depth test, so that no pixel pays for a state it does not
// use; the rest of the state is constants in glideDevice.shade.
#include "glide/internal.h"
#include "glide/shade.h"

namespace {

// Colour channels step in 16.16 with half a unit added, so that the
// truncation to a byte rounds. Start and end of a span are clamped, so every
// value between them is a byte.
inline int32_t colorFixed(float v) {
    v += 0.5f;
    v = v > 0.5f ? v : 0.5f;
    v = v < 255.5f ? v : 255.5f;
    return int32_t(v * 65536.0f);
}

template <GlideFetch F, GlideBlend B, bool AlphaTest, GlideDepth D>
inline void shadeSpan(const GlideShade& s, const GlideTriangle& t, int y, int l, int r) {
    const int n = r - l + 1;
    const float fx = float(l - t.x0), fy = float(y - t.y0);
    float q = t.q + t.qdx * fx + t.qdy * fy;
    float sq = 0.0f, tq = 0.0f;
    if constexpr (F != GlideFetch::None) {
        sq = t.sq + t.sqdx * fx + t.sqdy * fy;
        tq = t.tq + t.tqdx * fx + t.tqdy * fy;
    }
    const float inv = n > 1 ? 1.0f / float(n - 1) : 0.0f;
    const float last = float(n - 1);
    int32_t cr, cg, cb, dr, dg, db;
    {
        const float r0 = t.r + t.rdx * fx + t.rdy * fy;
        const float g0 = t.g + t.gdx * fx + t.gdy * fy;
        const float b0 = t.b + t.bdx * fx + t.bdy * fy;
        cr = colorFixed(r0);
        cg = colorFixed(g0);
        cb = colorFixed(b0);
        dr = int32_t(float(colorFixed(r0 + t.rdx * last) - cr) * inv);
        dg = int32_t(float(colorFixed(g0 + t.gdx * last) - cg) * inv);
        db = int32_t(float(colorFixed(b0 + t.bdx * last) - cb) * inv);
    }
    const size_t row = size_t(y) * size_t(s.stride) + size_t(l);
    uint32_t* cp = s.color + row;
    float* dp = s.depth + row;
    const bool needW = F != GlideFetch::None || D != GlideDepth::Off || s.depthWrite;
    const uint32_t* tex = s.tex.texels;
    const uint32_t maskU = s.tex.maskU, maskV = s.tex.maskV;
    const int shiftW = s.tex.shiftW;
#ifdef GLIDE_SSE2
    const __m128i rgbOr = s.texRgbOr ? _mm_setr_epi16(255, 255, 255, 0, 0, 0, 0, 0) : _mm_setzero_si128();
#endif

    for (int i = 0; i < n; ++i, q += t.qdx, sq += t.sqdx, tq += t.tqdx, cr += dr, cg += dg, cb += db) {
        float w = 0.0f;
        if (needW) w = 1.0f / q;
        if constexpr (D == GlideDepth::Less) {
            if (!(w < dp[i])) continue;
        } else if constexpr (D == GlideDepth::General) {
            const float d = dp[i];
            if (!((s.depthLess & (w < d)) | (s.depthEqual & (w == d)) | (s.depthGreater & (w > d)))) continue;
        }
        uint32_t rgb, alpha;
        if constexpr (F == GlideFetch::None) {
            rgb = (uint32_t(cr >> 16) << 16) | (uint32_t(cg >> 16) << 8) | uint32_t(cb >> 16);
            alpha = s.alphaConst;
        } else {
            const int32_t u = glideRoundToInt(sq * w), v = glideRoundToInt(tq * w);
#ifdef GLIDE_SSE2
            // Texel in 16-bit lanes (b, g, r, a), times the iterated colour.
            __m128i t16;
            if constexpr (F == GlideFetch::Point) {
                const uint32_t texel = tex[((uint32_t(v >> 8) & maskV) << shiftW) | (uint32_t(u >> 8) & maskU)];
                t16 = _mm_unpacklo_epi8(_mm_cvtsi32_si128(int(texel)), _mm_setzero_si128());
            } else {
                t16 = glideBilinear(tex, u, v, maskU, maskV, shiftW);
            }
            alpha = (uint32_t(_mm_extract_epi16(t16, 3)) & s.texAlphaMask) | s.alphaConst;
            t16 = _mm_or_si128(t16, rgbOr);
            const __m128i c16 = _mm_setr_epi16(int16_t(cb >> 16), int16_t(cg >> 16), int16_t(cr >> 16), 255, 0, 0, 0, 0);
            rgb = glideModulate(t16, c16) & 0x00FFFFFFu;
#else
            uint32_t texel;
            if constexpr (F == GlideFetch::Point) {
                texel = tex[((uint32_t(v >> 8) & maskV) << shiftW) | (uint32_t(u >> 8) & maskU)];
            } else {
                const uint32_t u0 = uint32_t(u >> 8) & maskU, u1 = (u0 + 1) & maskU;
                const uint32_t v0 = (uint32_t(v >> 8) & maskV) << shiftW, v1 = ((uint32_t(v >> 8) + 1) & maskV) << shiftW;
                const uint32_t fu = uint32_t(u) & 0xFFu, fv = uint32_t(v) & 0xFFu;
                const uint32_t top = glideLerp(tex[v0 | u0], tex[v0 | u1], fu);
                const uint32_t bottom = glideLerp(tex[v1 | u0], tex[v1 | u1], fu);
                texel = glideLerp(top, bottom, fv);
            }
            alpha = ((texel >> 24) & s.texAlphaMask) | s.alphaConst;
            texel |= s.texRgbOr;
            rgb = (glideMul255((texel >> 16) & 0xFFu, uint32_t(cr >> 16)) << 16) |
                  (glideMul255((texel >> 8) & 0xFFu, uint32_t(cg >> 16)) << 8) |
                  glideMul255(texel & 0xFFu, uint32_t(cb >> 16));
#endif
        }
        if constexpr (AlphaTest) {
            if (((alpha - s.alphaLo) <= s.alphaSpan) == s.alphaInvert) continue;
        }
        if (s.depthWrite) dp[i] = w;
        const uint32_t src = (alpha << 24) | rgb;
        if constexpr (B == GlideBlend::Replace) {
            cp[i] = src;
        } else if constexpr (B == GlideBlend::Add) {
            cp[i] = (glideAddSaturate(src, cp[i]) & 0x00FFFFFFu) | (src & 0xFF000000u);
        } else {
            const uint32_t old = cp[i];
            const uint32_t v = s.add ? (glideAddSaturate(src, old) & 0x00FFFFFFu) | (src & 0xFF000000u) : src;
            cp[i] = (v & s.writeMask) | (old & ~s.writeMask);
        }
    }
}

// Walks the rows of the bounding box; on each row the pixels inside form
// one run, found by moving the previous row's ends.
template <GlideFetch F, GlideBlend B, bool AlphaTest, GlideDepth D>
void rasterTriangle(const GlideTriangle& t) {
    const GlideShade& s = glideDevice.shade;
    int64_t e0 = t.edge[0], e1 = t.edge[1], e2 = t.edge[2];
    const int64_t a0 = t.edgeStepX[0], a1 = t.edgeStepX[1], a2 = t.edgeStepX[2];
    const int64_t b0 = t.edgeStepY[0], b1 = t.edgeStepY[1], b2 = t.edgeStepY[2];
    int prevL = 0, prevR = 0;
    bool have = false;
    for (int y = t.y0; y <= t.y1; ++y, e0 += b0, e1 += b1, e2 += b2) {
        auto inside = [&](int x) {
            const int64_t k = x - t.x0;
            return ((e0 + a0 * k) | (e1 + a1 * k) | (e2 + a2 * k)) >= 0;
        };
        int l = t.x0;
        bool found = false;
        if (have) {
            l = prevL;
            if (inside(l)) {
                while (l > t.x0 && inside(l - 1)) --l;
                found = true;
            } else {
                int x = l + 1;
                while (x <= t.x1 && !inside(x)) ++x;
                if (x <= t.x1) {
                    l = x;
                    found = true;
                } else {
                    for (x = t.x0; x < prevL && !inside(x); ++x) {
                    }
                    if (x < prevL) {
                        l = x;
                        found = true;
                    }
                }
            }
        } else {
            while (l <= t.x1 && !inside(l)) ++l;
            found = l <= t.x1;
        }
        if (!found) {
            have = false;
            continue;
        }
        int r = have && prevR > l ? prevR : l;
        if (inside(r)) {
            while (r < t.x1 && inside(r + 1)) ++r;
        } else {
            while (!inside(r)) --r;
        }
        prevL = l;
        prevR = r;
        have = true;
        shadeSpan<F, B, AlphaTest, D>(s, t, y, l, r);
    }
}

template <GlideFetch F, GlideBlend B, bool A>
GlideRasterFn pickDepth(GlideDepth d) {
    switch (d) {
        case GlideDepth::Less: return &rasterTriangle<F, B, A, GlideDepth::Less>;
        case GlideDepth::General: return &rasterTriangle<F, B, A, GlideDepth::General>;
        default: return &rasterTriangle<F, B, A, GlideDepth::Off>;
    }
}

template <GlideFetch F, GlideBlend B>
GlideRasterFn pickAlpha(const GlideRasterParams& p) {
    return p.alphaTest ? pickDepth<F, B, true>(p.depth) : pickDepth<F, B, false>(p.depth);
}

template <GlideFetch F>
GlideRasterFn pickBlend(const GlideRasterParams& p) {
    switch (p.blend) {
        case GlideBlend::Add: return pickAlpha<F, GlideBlend::Add>(p);
        case GlideBlend::General: return pickAlpha<F, GlideBlend::General>(p);
        default: return pickAlpha<F, GlideBlend::Replace>(p);
    }
}

}  // namespace

GlideRasterFn glideRasterSelect(const GlideRasterParams& p) {
    switch (p.fetch) {
        case GlideFetch::Point: return pickBlend<GlideFetch::Point>(p);
        case GlideFetch::Bilinear: return pickBlend<GlideFetch::Bilinear>(p);
        default: return pickBlend<GlideFetch::None>(p);
    }
}
