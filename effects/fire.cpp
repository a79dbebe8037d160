#include "effects/fire.h"

#include "effects/effects_report.h"
#include "platform/crt.h"

namespace {

// A seed whose row passes this after a move respawns.
constexpr int32_t seedRowLimit = 120;

bool fireFieldUsable(const uint8_t* field, int32_t width, int32_t height, int32_t minHeight, EffectsReport kind,
                     const char* text) {
    if (field != nullptr && width >= 1 && height >= minHeight) return true;
    effectsReportOnce(kind, text);
    return false;
}

// Heat lands where the seed stood at the start of its step. The offset
// takes the low eight bits of each coordinate, so a seed a few columns
// past a side edge writes into the neighbouring row; one that has left
// the field altogether (above row 0, or far past the edges) would write
// outside it, and skips its write for that step. Its rand() is still
// drawn, so the sequence is the same whether or not the write happens.
template <typename Move>
void fireFeedWith(FireSeed* seeds, uint8_t* field, int32_t count, int32_t width, int32_t height, Move move) {
    if (seeds == nullptr || count <= 0) return;
    if (!fireFieldUsable(field, width, height, 1, EFFECTS_REPORT_FEED_FIELD,
                         "fireFeed: no field or an empty one; seeds not fed\n")) {
        return;
    }
    const uint64_t cells = static_cast<uint64_t>(width) * static_cast<uint64_t>(height);
    for (int32_t i = 0; i < count; ++i) {
        FireSeed& seed = seeds[i];
        const uint64_t offset = (static_cast<uint32_t>(seed.x) & 0xFFu) +
                                (static_cast<uint64_t>(static_cast<uint32_t>(seed.y) & 0xFFu) *
                                 static_cast<uint64_t>(width));
        move(seed);
        if (seed.y > seedRowLimit) fireSeedRespawn(seed, width, height - 8);
        const uint8_t heat = static_cast<uint8_t>(crtRand() % 20 - 26);  // 230 to 249
        if (offset < cells) field[offset] = heat;
        seed.age += 1;
        if (seed.age > seed.lifetime) fireSeedRespawn(seed, width, height - 8);
    }
}

inline uint8_t fireAverage(unsigned a, unsigned b, unsigned c, unsigned d) {
    return static_cast<uint8_t>((a + b + c + d) >> 2);
}

inline uint8_t fireCool(uint8_t n) { return n > 0 ? static_cast<uint8_t>(n - 1) : 0; }

}  // namespace

void fireSeedRespawn(FireSeed& seed, int32_t width, int32_t rows) {
    if (width < 1 || rows < 1) {
        // A modulus of zero or less; place the seed on the first column or
        // row instead (the rand() calls are made all the same).
        effectsReportOnce(EFFECTS_REPORT_SEED_SIZE, "fireSeedRespawn: width and rows must be positive; using 1\n");
        if (width < 1) width = 1;
        if (rows < 1) rows = 1;
    }
    seed.x = crtRand() % width;
    seed.y = crtRand() % rows + 5;
    seed.age = 0;
    seed.lifetime = crtRand() % 15 + 6;
}

void fireSeedsReset(FireSeed* seeds, int32_t count, int32_t width, int32_t rows) {
    if (seeds == nullptr) return;
    for (int32_t i = 0; i < count; ++i) fireSeedRespawn(seeds[i], width, rows);
}

void fireFeed(FireSeed* seeds, uint8_t* field, int32_t count, int32_t width, int32_t height) {
    fireFeedWith(seeds, field, count, width, height, [](FireSeed& seed) {
        seed.x += crtRand() % 5 - 2;
        seed.y += crtRand() % 5 - 2;
    });
}

void fireFeedStep(FireSeed* seeds, uint8_t* field, int32_t count, int32_t width, int32_t height, int32_t dx,
                  int32_t dy) {
    fireFeedWith(seeds, field, count, width, height, [dx, dy](FireSeed& seed) {
        seed.x += dx;
        seed.y += dy;
    });
}

void fireBurn(uint8_t* f, int32_t width, int32_t height) {
    if (!fireFieldUsable(f, width, height, 2, EFFECTS_REPORT_PASS_FIELD,
                         "fire pass: field needs at least one column and two rows; left unchanged\n")) {
        return;
    }
    const int32_t w = width;
    const int32_t last = (height - 1) * w;  // first cell of the last row

    // Row 0: the row above is the last row; column 0's cell before is the
    // end of its own row.
    f[0] = fireCool(fireAverage(f[last], f[w - 1], f[w], f[1]));
    for (int32_t c = 1; c < w; ++c) {
        f[c] = fireCool(fireAverage(f[last + c], f[w + c], f[c - 1], f[c + 1]));
    }
    // Inner rows, in memory order.
    for (int32_t k = w; k < last; ++k) {
        f[k] = fireCool(fireAverage(f[k - w], f[k + w], f[k - 1], f[k + 1]));
    }
    // The last row mirrors row 0: the row below is row 0 (already new) and
    // the cell after its last cell is its own first cell, so the wrap-around
    // closes and nothing outside the field is read.
    for (int32_t c = 0; c < w; ++c) {
        const int32_t k = last + c;
        const int32_t after = c + 1 < w ? k + 1 : last;
        f[k] = fireCool(fireAverage(f[k - w], f[c], f[k - 1], f[after]));
    }
}

void fireSmooth(uint8_t* f, int32_t width, int32_t height) {
    if (!fireFieldUsable(f, width, height, 1, EFFECTS_REPORT_PASS_FIELD,
                         "fire pass: field needs at least one column and two rows; left unchanged\n")) {
        return;
    }
    const int32_t w = width;
    const int32_t end = (height - 1) * w;
    for (int32_t k = w; k < end; ++k) f[k] = fireAverage(f[k - w], f[k + w], f[k - 1], f[k + 1]);
}

void fireRise(uint8_t* f, int32_t width, int32_t height) {
    if (!fireFieldUsable(f, width, height, 1, EFFECTS_REPORT_PASS_FIELD,
                         "fire pass: field needs at least one column and two rows; left unchanged\n")) {
        return;
    }
    const int32_t w = width;
    const int32_t end = (height - 1) * w;
    // Each write lands one row up, in a row already read: every value read
    // is still the one from before the pass.
    for (int32_t k = w; k < end; ++k) {
        int n = fireAverage(f[k], f[k + w], f[k - 1], f[k + 1]);
        if (n > 3) n -= 2;
        if (n > 0) n -= 1;
        f[k - w] = static_cast<uint8_t>(n);
    }
}
