// Byte heat fields and the moving hot spots that feed them. A field is a
// plain array of width x height bytes, row after row; each byte is a heat
// and the palette index its texture shows. The scenes own the arrays (and
// the logo scene passes its 256 x 128 title image as a field), so the
// operations take a pointer and the size.
#pragma once

#include <cstdint>

// The scenes' 128 x 128 fields.
constexpr int32_t fireFieldSide = 128;
typedef uint8_t FireField[fireFieldSide * fireFieldSide];

struct FireSeed {
    int32_t x;         // column; may drift outside the field
    int32_t y;         // row; may drift outside the field
    int32_t age;       // steps since the last (re)spawn
    int32_t lifetime;  // respawns once age exceeds it; 6 to 20
};

// x 0 to width - 1, y 5 to rows + 4, age 0, lifetime 6 to 20; three rand()s.
void fireSeedRespawn(FireSeed& seed, int32_t width, int32_t rows);
void fireSeedsReset(FireSeed* seeds, int32_t count, int32_t width, int32_t rows);

// Every seed jitters by -2 to 2 on each axis, writes heat 230 to 249 where
// it stood, ages, and respawns past row 120 or its lifetime.
void fireFeed(FireSeed* seeds, uint8_t* field, int32_t count, int32_t width, int32_t height);
// The same with the fixed step (dx, dy) in place of the jitter.
void fireFeedStep(FireSeed* seeds, uint8_t* field, int32_t count, int32_t width, int32_t height, int32_t dx,
                  int32_t dy);

// Blur and cool by one, in place, wrapping from the first row to the last.
void fireBurn(uint8_t* field, int32_t width, int32_t height);
// Blur the inner rows in place without cooling.
void fireSmooth(uint8_t* field, int32_t width, int32_t height);
// Blur, cool by 3 (by 1 below 4) and move everything up one row.
void fireRise(uint8_t* field, int32_t width, int32_t height);
