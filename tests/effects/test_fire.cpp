/*
 * Holds the fire's burn, smooth and rise passes and its heat seeds to independently computed
 * results. A pass and a reference written in rows and columns each transform a copy of the same
 * pseudo-random grid, and the two must match byte for byte. The seed tests start the C runtime
 * generator and an ExpectedRand from the same number, then draw from the latter in the order the
 * feed must use, so an extra, missing or reordered draw shows as a wrong value.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "effects/effects_report.h"
#include "effects/fire.h"
#include "platform/crt.h"
#include "tests/effects/support.h"
#include "tests/param_names.h"

namespace {

using Grid = std::vector<uint8_t>;

Grid randomGrid(int w, int h, uint32_t seed) {
    ExpectedRand r(seed);
    Grid g(static_cast<size_t>(w * h));
    for (uint8_t& v : g) v = static_cast<uint8_t>(r.next() & 0xFF);
    return g;
}

// Reference passes written from the cells' coordinates.
struct Ref {
    Grid& f;
    int w, h;
    uint8_t& at(int r, int c) { return f[static_cast<size_t>(r * w + c)]; }
};

// Works in place, so scan order is part of the rule: inside the grid the cells above and before
// are already cooled, while those below and after still hold old values. At the edges, row 0 takes
// the still old last row as above, and the last row takes the cooled row 0 as below. Needs h of at
// least 2, because row 0 reads row 1.
void referenceBurn(Grid& grid, int w, int h) {
    Ref f{grid, w, h};
    for (int r = 0; r < h; ++r) {
        for (int c = 0; c < w; ++c) {
            int above, below, before, after;
            if (r == 0) {
                above = f.at(h - 1, c);
                below = f.at(1, c);
                before = c == 0 ? f.at(0, w - 1) : f.at(0, c - 1);
                after = c == w - 1 ? f.at(1, 0) : f.at(0, c + 1);
            } else if (r < h - 1) {
                above = f.at(r - 1, c);
                below = f.at(r + 1, c);
                before = c == 0 ? f.at(r - 1, w - 1) : f.at(r, c - 1);
                after = c == w - 1 ? f.at(r + 1, 0) : f.at(r, c + 1);
            } else {  // the last row, mirrored from row 0
                above = f.at(r - 1, c);
                below = f.at(0, c);
                before = c == 0 ? f.at(r - 1, w - 1) : f.at(r, c - 1);
                after = c == w - 1 ? f.at(r, 0) : f.at(r, c + 1);
            }
            // The division drops the remainder. Stopping at 0 matters because 0 - 1 stored in a
            // byte would become 255.
            const int n = (above + below + before + after) / 4;
            f.at(r, c) = static_cast<uint8_t>(n > 0 ? n - 1 : 0);
        }
    }
}

void referenceSmooth(Grid& grid, int w, int h) {
    Ref f{grid, w, h};
    // Rows 0 and h - 1 are read as neighbours but not written, so no vertical wrap is needed.
    for (int r = 1; r < h - 1; ++r) {
        for (int c = 0; c < w; ++c) {
            const int before = c == 0 ? f.at(r - 1, w - 1) : f.at(r, c - 1);
            const int after = c == w - 1 ? f.at(r + 1, 0) : f.at(r, c + 1);
            f.at(r, c) = static_cast<uint8_t>((f.at(r - 1, c) + f.at(r + 1, c) + before + after) / 4);
        }
    }
}

// Every value read is the one from before the pass.
void referenceRise(Grid& grid, int w, int h) {
    Grid old = grid;
    Ref o{old, w, h};
    Ref f{grid, w, h};
    for (int r = 1; r < h - 1; ++r) {
        for (int c = 0; c < w; ++c) {
            const int before = c == 0 ? o.at(r - 1, w - 1) : o.at(r, c - 1);
            const int after = c == w - 1 ? o.at(r + 1, 0) : o.at(r, c + 1);
            int n = (o.at(r, c) + o.at(r + 1, c) + before + after) / 4;
            // Cooling is not monotonic: an average of 4 falls to 1 while 3 falls only to 2, and 0
            // stays 0.
            if (n >= 4) {
                n -= 3;
            } else if (n >= 1) {
                n -= 1;
            }
            // The result lands one row up and r stops at h - 2, so the bottom two rows keep their
            // values.
            f.at(r - 1, c) = static_cast<uint8_t>(n);
        }
    }
}

struct PassCase {
    const char* name;
    void (*pass)(uint8_t*, int32_t, int32_t);
    void (*reference)(Grid&, int, int);
    int w, h;
};

class FirePasses : public ::testing::TestWithParam<PassCase> {};

TEST_P(FirePasses, AllZeroStaysZero) {
    const PassCase& c = GetParam();
    Grid g(static_cast<size_t>(c.w * c.h), 0);
    c.pass(g.data(), c.w, c.h);
    EXPECT_TRUE(std::all_of(g.begin(), g.end(), [](uint8_t v) { return v == 0; }));
}

TEST_P(FirePasses, MatchesTheCellByCellRule) {
    const PassCase& c = GetParam();
    for (uint32_t seed : {1u, 77u, 2024u}) {
        Grid g = randomGrid(c.w, c.h, seed);
        Grid expected = g;
        c.reference(expected, c.w, c.h);
        c.pass(g.data(), c.w, c.h);
        EXPECT_EQ(g, expected) << "seed " << seed;
    }
}

// The small sizes press the edges: in 1x2 one column is both first and last, 3x3 leaves smoothing
// a single row to write, and 7x3 lets rise write row 0 alone.
INSTANTIATE_TEST_SUITE_P(
    Passes, FirePasses,
    ::testing::Values(PassCase{"Burn128", fireBurn, referenceBurn, 128, 128},
                      PassCase{"Burn5x4", fireBurn, referenceBurn, 5, 4},
                      PassCase{"Burn1x2", fireBurn, referenceBurn, 1, 2},
                      PassCase{"Smooth256x128", fireSmooth, referenceSmooth, 256, 128},
                      PassCase{"Smooth3x3", fireSmooth, referenceSmooth, 3, 3},
                      PassCase{"Rise128", fireRise, referenceRise, 128, 128},
                      PassCase{"Rise7x3", fireRise, referenceRise, 7, 3}),
    [](const ::testing::TestParamInfo<PassCase>& info) { return std::string(info.param.name); });

// Cell 0 averages four untouched 100s and gives 99. Cell 1 already sees that 99 before it: (100 +
// 100 + 99 + 100) / 4 truncates to 99, less 1 is 98. A pass reading from a copy of the old field
// would give 99 in both.
TEST(FireBurn, UniformFieldCoolsUnevenly) {
    FireField f;
    std::memset(f, 100, sizeof f);
    fireBurn(f, 128, 128);
    EXPECT_EQ(f[0], 99);
    EXPECT_EQ(f[1], 98);
}

TEST(FireSmooth, UniformFieldUnchangedAndOuterRowsKept) {
    FireField f;
    std::memset(f, 77, sizeof f);
    fireSmooth(f, 128, 128);
    EXPECT_TRUE(std::all_of(f, f + 16384, [](uint8_t v) { return v == 77; }));

    // A uniform field cannot show whether the outer rows were rewritten with the same value, so
    // random ones are compared with a copy.
    Grid g = randomGrid(256, 128, 5);
    const Grid before = g;
    fireSmooth(g.data(), 256, 128);
    EXPECT_TRUE(std::equal(g.begin(), g.begin() + 256, before.begin()));
    EXPECT_TRUE(std::equal(g.end() - 256, g.end(), before.end() - 256));
}

struct RiseCase {
    uint8_t value;
    uint8_t risen;
};

class FireRiseUniform : public ::testing::TestWithParam<RiseCase> {};

TEST_P(FireRiseUniform, CoolsAllButTheBottomTwoRows) {
    FireField f;
    std::memset(f, GetParam().value, sizeof f);
    fireRise(f, 128, 128);
    for (int r = 0; r < 128; ++r) {
        const uint8_t expected = r < 126 ? GetParam().risen : GetParam().value;
        for (int c = 0; c < 128; ++c) ASSERT_EQ(f[r * 128 + c], expected) << "row " << r << " column " << c;
    }
}

INSTANTIATE_TEST_SUITE_P(Values, FireRiseUniform,
                         ::testing::Values(RiseCase{40, 37}, RiseCase{4, 1}, RiseCase{3, 2}, RiseCase{2, 1},
                                           RiseCase{1, 0}, RiseCase{0, 0}, RiseCase{255, 252}),
                         [](const ::testing::TestParamInfo<RiseCase>& info) {
                             return "Value" + paramNumber(info.param.value);
                         });

// A single hot row warms two rows at once: row 122 gets it as the averaged row itself, row 121 as
// the row below.
TEST(FireRise, HeatClimbsOneRowPerPass) {
    FireField f = {};
    std::memset(f + 123 * 128, 200, 128);
    fireRise(f, 128, 128);
    EXPECT_EQ(f[122 * 128 + 64], 147);  // (200 + 0 + 200 + 200) / 4 - 3
    EXPECT_EQ(f[122 * 128 + 0], 97);    // its cell before is row 122's last: (200 + 0 + 0 + 200) / 4 - 3
    EXPECT_EQ(f[121 * 128 + 64], 47);   // (0 + 200 + 0 + 0) / 4 - 3
    EXPECT_EQ(f[123 * 128 + 64], 0);    // from the cold row 124
}

// Seeds ------------------------------------------------------------------

class FireSeeds : public ::testing::Test {
protected:
    // debugTexts is global and outlives a test, so lines from an earlier one would spoil the
    // counts.
    void SetUp() override {
        debugTexts.clear();
        effectsReportsReset();
    }
    FireField field = {};
};

TEST_F(FireSeeds, ResetScattersInRange) {
    crtSrand(12345);
    ExpectedRand r(12345);
    FireSeed seeds[250];
    fireSeedsReset(seeds, 250, 128, 120);
    for (const FireSeed& s : seeds) {
        // Draws come per seed in the order column, row, lifetime. Rows run from 5 to 124, so a
        // fresh seed may lie past row 120, the limit the feed step applies.
        const int x = r.next() % 128;
        const int y = r.next() % 120 + 5;
        const int lifetime = r.next() % 15 + 6;
        ASSERT_EQ(s.x, x);
        ASSERT_EQ(s.y, y);
        ASSERT_EQ(s.age, 0);
        ASSERT_EQ(s.lifetime, lifetime);
        ASSERT_GE(s.x, 0);
        ASSERT_LE(s.x, 127);
        ASSERT_GE(s.y, 5);
        ASSERT_LE(s.y, 124);
        ASSERT_GE(s.lifetime, 6);
        ASSERT_LE(s.lifetime, 20);
    }
}

// The age is compared after the write: with a lifetime of 6, ages 1 to 6 are allowed, and the
// seventh write takes it to 7 and brings the respawn.
TEST_F(FireSeeds, StandingSeedWritesItsCellLifetimePlusOneTimes) {
    crtSrand(99);
    ExpectedRand r(99);
    FireSeed seed = {10, 20, 0, 6};
    for (int step = 1; step <= 7; ++step) {
        std::memset(field, 0, sizeof field);
        fireFeedStep(&seed, field, 1, 128, 128, 0, 0);
        // A draw of 0 to 19 less 26 is -26 to -7, which as a byte is 230 to 249. Cell 2570 is 20 *
        // 128 + 10.
        const uint8_t heat = static_cast<uint8_t>(r.next() % 20 - 26);
        ASSERT_EQ(field[2570], heat) << "step " << step;
        ASSERT_GE(field[2570], 230);
        ASSERT_LE(field[2570], 249);
        for (int k = 0; k < 16384; ++k) {
            if (k != 2570) {
                ASSERT_EQ(field[k], 0) << "step " << step;
            }
        }
        if (step < 7) {
            ASSERT_EQ(seed.x, 10);
            ASSERT_EQ(seed.y, 20);
            ASSERT_EQ(seed.age, step);
        }
    }
    // The seventh write took it past its lifetime: respawned in 128 x 120.
    EXPECT_EQ(seed.x, r.next() % 128);
    EXPECT_EQ(seed.y, r.next() % 120 + 5);
    EXPECT_EQ(seed.lifetime, r.next() % 15 + 6);
    EXPECT_EQ(seed.age, 0);
}

// A move of 2 takes row 119 to 121, past the limit. This respawn comes before the heat is drawn
// and before ageing, the reverse of a respawn by age, so the draws run column, row, lifetime, heat
// and the age ends at 1.
TEST_F(FireSeeds, SeedMovedPastRow120RespawnsButHeatsItsOldRow) {
    crtSrand(4242);
    ExpectedRand r(4242);
    FireSeed seed = {33, 119, 0, 10};
    fireFeedStep(&seed, field, 1, 128, 128, 0, 2);
    const int x = r.next() % 128;
    const int y = r.next() % 120 + 5;
    const int lifetime = r.next() % 15 + 6;
    const uint8_t heat = static_cast<uint8_t>(r.next() % 20 - 26);
    EXPECT_EQ(field[119 * 128 + 33], heat);
    EXPECT_EQ(seed.x, x);
    EXPECT_EQ(seed.y, y);
    EXPECT_EQ(seed.lifetime, lifetime);
    EXPECT_EQ(seed.age, 1);  // aged in the step that respawned it
}

// 118 + 2 is exactly 120, which stays: a respawn needs a row above 120. No drawn value is checked,
// so the generator is not seeded.
TEST_F(FireSeeds, RowLimitIsStrict) {
    FireSeed seed = {5, 118, 0, 10};
    fireFeedStep(&seed, field, 1, 128, 128, 0, 2);
    EXPECT_EQ(seed.y, 120);
    EXPECT_EQ(seed.age, 1);
}

TEST_F(FireSeeds, FeedJittersThenWritesWhereTheSeedStood) {
    crtSrand(7);
    ExpectedRand r(7);
    FireSeed seeds[2] = {{50, 60, 0, 20}, {100, 30, 3, 20}};
    fireFeed(seeds, field, 2, 128, 128);
    // Declarators in one statement are initialised left to right, so dx0 takes the first draw and
    // dy0 the second. A draw modulo 5 less 2 gives -2 to 2.
    const int dx0 = r.next() % 5 - 2, dy0 = r.next() % 5 - 2;
    const uint8_t heat0 = static_cast<uint8_t>(r.next() % 20 - 26);
    const int dx1 = r.next() % 5 - 2, dy1 = r.next() % 5 - 2;
    const uint8_t heat1 = static_cast<uint8_t>(r.next() % 20 - 26);
    EXPECT_EQ(seeds[0].x, 50 + dx0);
    EXPECT_EQ(seeds[0].y, 60 + dy0);
    EXPECT_EQ(seeds[1].x, 100 + dx1);
    EXPECT_EQ(seeds[1].y, 30 + dy1);
    EXPECT_EQ(seeds[1].age, 4);
    EXPECT_EQ(field[60 * 128 + 50], heat0);
    EXPECT_EQ(field[30 * 128 + 100], heat1);
    EXPECT_EQ(crtRand(), r.next());  // exactly six draws were made
}

struct OffsetCase {
    int32_t x, y;
    int64_t offset;  // -1: outside the field, no write
};

class FireSeedOffsets : public FireSeeds, public ::testing::WithParamInterface<OffsetCase> {};

// Low eight bits of each coordinate; offsets outside the field are skipped
// (the heat's rand() is drawn all the same).
TEST_P(FireSeedOffsets, WriteLandsInsideOrNowhere) {
    crtSrand(1);
    ExpectedRand r(1);
    FireSeed seed = {GetParam().x, GetParam().y, 0, 20};
    // The 512 spare bytes catch a write just past the field: column -1 in row 127 works out to 255
    // + 127 * 128 = 16511, while the last cell is 16383.
    uint8_t guarded[16384 + 512] = {};
    fireFeedStep(&seed, guarded, 1, 128, 128, 0, 0);
    // The row test is signed, so rows -1 and -30 do not respawn although their low bytes, 255 and
    // 226, are over 120.
    if (GetParam().y > 120) {
        for (int i = 0; i < 3; ++i) r.next();  // respawned before the write
    }
    const uint8_t heat = static_cast<uint8_t>(r.next() % 20 - 26);
    for (int64_t k = 0; k < 16384 + 512; ++k) {
        ASSERT_EQ(guarded[k], k == GetParam().offset ? heat : 0) << "byte " << k;
    }
    EXPECT_EQ(crtRand(), r.next());
}

// Column -1 becomes 255 and runs on into the next row: 255 + 10 * 128 is row 11, column 127.
// Column 300 becomes 44. Row -1 becomes 255, and 255 * 128 = 32640 is outside.
INSTANTIATE_TEST_SUITE_P(Positions, FireSeedOffsets,
                         ::testing::Values(OffsetCase{10, 20, 2570}, OffsetCase{-1, 10, 255 + 10 * 128},
                                           OffsetCase{128, 5, 128 + 5 * 128}, OffsetCase{300, 2, 44 + 2 * 128},
                                           OffsetCase{0, -1, -1}, OffsetCase{10, -30, -1},
                                           OffsetCase{-1, 127, -1}, OffsetCase{127, 127, 16383},
                                           OffsetCase{-1, 120, 255 + 120 * 128}),
                         [](const ::testing::TestParamInfo<OffsetCase>& info) {
                             return "X" + paramNumber(info.param.x) + "Y" + paramNumber(info.param.y);
                         });

TEST_F(FireSeeds, BadSizesAreReportedNotDividedBy) {
    FireSeed seed = {};
    // A width of 0 cannot serve as a modulus, so the seed gets column 0 and row 5, the lowest row
    // a spawn gives.
    fireSeedRespawn(seed, 0, -4);
    EXPECT_EQ(seed.x, 0);
    EXPECT_EQ(seed.y, 5);
    EXPECT_EQ(debugTexts.size(), 1u);
    fireFeed(&seed, nullptr, 1, 128, 128);
    fireBurn(field, 128, 1);
    fireRise(nullptr, 128, 128);
    EXPECT_GE(debugTexts.size(), 3u);
}

}  // namespace
