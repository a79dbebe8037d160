/*
 * Adds circular waves, compressed by a logarithm, into a grid of heights. A field is attached to
 * its storage, then configured, and only then can its sources be spawned and stepped. A step
 * changes the source's amplitude, respawns it once drained, and adds its wave on top of the
 * heights already there, so clearing between frames is left to the caller. Spawning, stepping and
 * accumulating check sizes and indices before they touch memory. Waves normally pass through one
 * static table, so two threads must not step at once.
 */
#include "effects/ripple.h"

#include <cmath>
#include <cstdio>

#include "effects/effects_report.h"
#include "platform/crt.h"
#include "platform/win32.h"

namespace {

// Whether the sizes fit the storage; the owner may have written them
// directly, so every step checks before touching memory.
bool rippleUsable(const RippleField& f) {
    // Rows count at full stride, multiplied in 64 bits so large sizes cannot wrap: 128 rows of
    // stride 128 need a capacity of 16384.
    const bool ok = f.heights != nullptr && f.sources != nullptr && f.rowStride >= 1 &&
                    f.width >= rippleMinimumSide && f.width <= f.rowStride && f.height >= rippleMinimumSide &&
                    static_cast<int64_t>(f.height) * f.rowStride <= f.heightCapacity && f.sourceCount >= 0 &&
                    f.sourceCount <= f.sourceCapacity;
    if (!ok) {
        effectsReportOnce(EFFECTS_REPORT_RIPPLE_FIELD,
                          "ripple: field sizes do not fit its storage (sides 9 to capacity); nothing computed\n");
    }
    return ok;
}

bool rippleIndexUsable(const RippleField& f, int32_t index) {
    if (index >= 0 && index < f.sourceCount) return true;
    effectsReportOnce(EFFECTS_REPORT_RIPPLE_INDEX, "ripple: source index outside the sources in use; ignored\n");
    return false;
}

int32_t rippleClamp(int32_t value, int32_t low, int32_t high, const char* what) {
    int32_t out = value;
    if (out < low) out = low;
    if (out > high) out = high;
    if (out != value) {
        char text[112];
        std::snprintf(text, sizeof text, "rippleConfigure: %s %d outside %d to %d, using %d\n", what,
                      static_cast<int>(value), static_cast<int>(low), static_cast<int>(high),
                      static_cast<int>(out));
        OutputDebugStringA(text);
    }
    return out;
}

// What a wave value w adds to a cell, before the sum is rounded to float.
inline double rippleCompressed(float w) {
    const double sign = w < 0.0f ? -1.0 : 1.0;
    // The logarithm keeps a strong centre from dwarfing the rest: w = 50000 adds about 2.7, and w
    // = -3 adds about -0.35.
    return 0.25 * sign * std::log(1.0 + std::fabs(static_cast<double>(w)));
}

inline float rippleAdd(float height, float w) { return static_cast<float>(height + rippleCompressed(w)); }

// The compressed wave of one source at a distance of (dx, dy) cells.
inline double rippleWaveAt(double amplitude, double spatial, double phase, int64_t d2) {
    float w;
    // The centre cell has distance 0, so it skips the division and takes the full amplitude.
    if (d2 == 0) {
        w = static_cast<float>(amplitude * std::sin(-phase));
    } else {
        const double d = static_cast<double>(d2);
        // Damping follows the squared distance: 10 cells out, an amplitude of 40000 is divided by
        // 1256, leaving at most about 32.
        w = static_cast<float>(std::sin(spatial * std::sqrt(d) - phase) * amplitude / (12.56 * d));
    }
    return rippleCompressed(w);
}

// A source's wave depends only on |dx| and |dy|, and is the same with the
// two swapped: each distinct pair is computed once per step into this
// table (row |dy|, column |dx|) and added to every cell it belongs to.
// Same arithmetic as cell by cell, so the heights are identical.
constexpr int32_t waveTableSide = 160;
// Scratch space, valid only within one rippleAddWave call; the next call overwrites the part it
// needs.
double waveTable[waveTableSide * waveTableSide];

// Slower path that computes each cell on its own, so the centre may lie outside the grid and the
// sides may exceed the table.
void rippleAddWaveDirect(RippleField& f, const RippleSource& s, double amplitude, double phase) {
    for (int32_t y = 0; y < f.height; ++y) {
        const int64_t dy = static_cast<int64_t>(y) - s.centreY;
        float* row = f.heights + static_cast<int64_t>(y) * f.rowStride;
        for (int32_t x = 0; x < f.width; ++x) {
            const int64_t dx = static_cast<int64_t>(x) - s.centreX;
            row[x] = static_cast<float>(row[x] + rippleWaveAt(amplitude, s.spatialFrequency, phase, dx * dx + dy * dy));
        }
    }
}

void rippleAddWave(RippleField& f, const RippleSource& s, double amplitude, double phase) {
    const int32_t cx = s.centreX;
    const int32_t cy = s.centreY;
    // Longest reach from the centre to either edge: width 128 with cx 30 gives 97, so table
    // columns 0 to 97 are filled.
    const int32_t halfW = cx > f.width - 1 - cx ? cx : f.width - 1 - cx;
    const int32_t halfH = cy > f.height - 1 - cy ? cy : f.height - 1 - cy;
    // The split loops below start or end at cx, so a centre outside the grid would make them write
    // outside the row; a reach of 160 or more would overrun the table.
    if (cx < 0 || cy < 0 || cx >= f.width || cy >= f.height || halfW >= waveTableSide || halfH >= waveTableSide) {
        rippleAddWaveDirect(f, s, amplitude, phase);
        return;
    }
    const double spatial = s.spatialFrequency;
    for (int32_t ady = 0; ady <= halfH; ++ady) {
        double* t = waveTable + ady * waveTableSide;
        for (int32_t adx = 0; adx <= halfW; ++adx) {
            // The mirrored entry exists only if row adx was filled as far as column ady. With
            // halfW 10 and halfH 20, row 15 column 3 must be computed, because row 3 stops at
            // column 10.
            if (adx < ady && ady <= halfW && adx <= halfH) {
                t[adx] = waveTable[adx * waveTableSide + ady];  // row adx is already filled
            } else {
                t[adx] = rippleWaveAt(amplitude, spatial, phase, adx * adx + ady * ady);
            }
        }
    }
    for (int32_t y = 0; y < f.height; ++y) {
        const int32_t ady = y > cy ? y - cy : cy - y;
        const double* t = waveTable + ady * waveTableSide;
        float* row = f.heights + static_cast<int64_t>(y) * f.rowStride;
        // Splitting at cx avoids an absolute value per cell; the centre column belongs to the
        // second loop alone, so it is added once.
        for (int32_t x = 0; x < cx; ++x) row[x] = static_cast<float>(row[x] + t[cx - x]);
        for (int32_t x = cx; x < f.width; ++x) row[x] = static_cast<float>(row[x] + t[x - cx]);
    }
}

}  // namespace

void rippleAttach(RippleField& field, float* heights, int32_t heightCapacity, int32_t rowStride,
                  RippleSource* sources, int32_t sourceCapacity) {
    field.heights = heights;
    // Null storage gets capacity 0, which keeps later loops and checks away from the pointer.
    field.heightCapacity = heights != nullptr && heightCapacity > 0 ? heightCapacity : 0;
    field.rowStride = rowStride > 0 ? rowStride : 1;
    field.sources = sources;
    field.sourceCapacity = sources != nullptr && sourceCapacity > 0 ? sourceCapacity : 0;
    field.width = 0;
    field.height = 0;
    field.sourceCount = 0;
}

// Needs rippleAttach first, which keeps rowStride at 1 or more for the division. Only whole rows
// count: capacity 1000 with stride 30 gives 33. Heights and sources keep their contents.
void rippleConfigure(RippleField& field, int32_t width, int32_t height, int32_t sourceCount) {
    const int32_t rows = field.heightCapacity / field.rowStride;
    // Refusing here also guarantees that the clamps below get a low limit no greater than the high
    // one. Zero sizes then make spawn, step and accumulate do nothing.
    if (field.rowStride < rippleMinimumSide || rows < rippleMinimumSide) {
        effectsReportOnce(EFFECTS_REPORT_RIPPLE_FIELD,
                          "ripple: field sizes do not fit its storage (sides 9 to capacity); nothing computed\n");
        field.width = 0;
        field.height = 0;
        field.sourceCount = 0;
        return;
    }
    field.width = rippleClamp(width, rippleMinimumSide, field.rowStride, "width");
    field.height = rippleClamp(height, rippleMinimumSide, rows, "height");
    field.sourceCount = rippleClamp(sourceCount, 0, field.sourceCapacity, "source count");
}

void rippleClearHeights(RippleField& field) {
    for (int32_t i = 0; i < field.heightCapacity; ++i) field.heights[i] = 0.0f;
}

void rippleSpawn(RippleField& field, int32_t index) {
    if (!rippleUsable(field) || !rippleIndexUsable(field, index)) return;
    RippleSource& s = field.sources[index];
    // The centre stays 4 cells from the edges: width 128 gives 4 to 123, and the minimum of 9
    // always gives 4.
    s.centreX = 4 + crtRand() % (field.width - 8);
    s.centreY = 4 + crtRand() % (field.height - 8);
    s.ceiling = static_cast<float>(40000 + crtRand() % 10000);
    // Growing by 200 per step from 10, the amplitude passes a ceiling of 40000 on step 200 and one
    // of 49999 on step 250.
    s.amplitude = 10.0f;
    s.rate = 200.0f;
    // Copied per source, so a change to the field's frequencies reaches a source only when it
    // respawns.
    s.spatialFrequency = field.spatialFrequency;
    s.frequency = field.frequency;
    s.angularFrequency = static_cast<float>(field.frequency * 6.28);  // 6.28, not 2 pi
    s.step = 0;
}

void rippleStep(RippleField& field, int32_t index) {
    if (!rippleUsable(field) || !rippleIndexUsable(field, index)) return;
    RippleSource* s = &field.sources[index];
    s->amplitude += s->rate;
    // fallRate must be negative for the source to drain and respawn. It is read from the field
    // here, not at the spawn.
    if (s->amplitude > s->ceiling) s->rate = field.fallRate;
    // The respawn reuses the same slot, so s stays valid and the wave below already has the new
    // centre, amplitude 10 and phase 0.
    if (s->amplitude < 0.0f) rippleSpawn(field, index);

    // The phase is subtracted from the distance term, so with positive frequencies the rings
    // travel outward as step grows.
    const double phase = static_cast<double>(s->step) * s->angularFrequency;
    rippleAddWave(field, *s, s->amplitude, phase);
    s->step += 1;
}

void rippleAccumulate(RippleField& field, float w, int32_t x, int32_t y) {
    // Cells outside are dropped silently. The stride test stops an x beyond the row from landing
    // in the next one if width was set directly.
    if (field.heights == nullptr || x < 0 || y < 0 || x >= field.width || y >= field.height ||
        x >= field.rowStride || static_cast<int64_t>(y) * field.rowStride + x >= field.heightCapacity) {
        return;
    }
    float& cell = field.heights[static_cast<int64_t>(y) * field.rowStride + x];
    cell = rippleAdd(cell, w);
}
