/*
 * Steps ripple sources over a height field and compares the heights with the same formulas worked
 * out in double. A typical test seeds the generator, spawns a source, may overwrite its fields,
 * steps it, then recomputes the sampled cells with waveAt and compressed. Heights add up from step
 * to step until they are cleared, so the expected values rely on a field that starts at zero.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "effects/effects_report.h"
#include "effects/ripple.h"
#include "platform/crt.h"
#include "tests/effects/support.h"
#include "tests/param_names.h"

namespace {

// The wave and its compression, worked out in double from the formulas.
double waveAt(double amplitude, double spatial, double phase, int dx, int dy) {
    const int d2 = dx * dx + dy * dy;
    // The general formula would divide by zero at the centre, so the wave is undamped there.
    // Elsewhere it falls with the squared distance: at distance 2 the sine is scaled by amplitude
    // / 50.24.
    if (d2 == 0) return amplitude * std::sin(-phase);
    return std::sin(spatial * std::sqrt(static_cast<double>(d2)) - phase) * amplitude / (12.56 * d2);
}
// Taking the log of 1 + |w| keeps 0 at 0, and the sign is put back outside it: 3 gives 0.25 * ln
// 4, about 0.347, and -3 gives -0.347.
double compressed(float w) { return (w < 0.0f ? -0.25 : 0.25) * std::log(1.0 + std::fabs(static_cast<double>(w))); }

void expectClose(float actual, double expected, const std::string& where) {
    EXPECT_NEAR(actual, expected, 1e-5 * std::fabs(expected) + 1e-7) << where;
}

class Ripple : public ::testing::Test {
protected:
    void SetUp() override {
        debugTexts.clear();
        effectsReportsReset();
        // Set before any spawn, which copies the two frequencies into the source.
        pool.field.spatialFrequency = 0.9f;
        pool.field.frequency = 0.08f;
        pool.field.fallRate = -1000.0f;
        rippleConfigure(pool.field, 90, 90, 2);
        logo.field.spatialFrequency = 1.3f;
        logo.field.frequency = 0.05f;
        logo.field.fallRate = -100.0f;
        rippleConfigure(logo.field, 60, 50, 1);
    }
    // Only 90 of the 150 columns are in use, so row y starts at y * 150, not y * 90; logo fills
    // its store and has both equal.
    RippleWater<150, 150, 250> pool;
    RippleWater<60, 50, 1> logo;
};

TEST_F(Ripple, SpawnDrawsColumnRowCeilingInOrder) {
    crtSrand(31337);
    ExpectedRand r(31337);
    rippleSpawn(logo.field, 0);
    const RippleSource& s = logo.sources[0];
    // The modulus 52 is 60 - 8: columns 4 to 55 leave four free on either side. Rows use 50 - 8 =
    // 42 the same way.
    EXPECT_EQ(s.centreX, 4 + r.next() % 52);
    EXPECT_EQ(s.centreY, 4 + r.next() % 42);
    EXPECT_EQ(s.ceiling, static_cast<float>(40000 + r.next() % 10000));
    EXPECT_EQ(s.amplitude, 10.0f);
    EXPECT_EQ(s.rate, 200.0f);
    EXPECT_EQ(s.spatialFrequency, 1.3f);
    EXPECT_EQ(s.frequency, 0.05f);
    EXPECT_FLOAT_EQ(s.angularFrequency, 0.05f * 6.28f);
    EXPECT_EQ(s.step, 0);
}

TEST_F(Ripple, CentresStayInsideTheMargins) {
    crtSrand(5);
    for (int i = 0; i < 2000; ++i) {
        rippleSpawn(logo.field, 0);
        ASSERT_GE(logo.sources[0].centreX, 4);
        ASSERT_LE(logo.sources[0].centreX, 55);
        ASSERT_GE(logo.sources[0].centreY, 4);
        ASSERT_LE(logo.sources[0].centreY, 45);
        ASSERT_GE(logo.sources[0].ceiling, 40000.0f);
        ASSERT_LE(logo.sources[0].ceiling, 49999.0f);
    }
}

// The rate is added before the wave is computed, 10 + 200 = 210, but the phase uses the step count
// before it is raised, here 0.
TEST_F(Ripple, FirstStepWorksWithAmplitude210) {
    crtSrand(8);
    rippleSpawn(logo.field, 0);
    rippleStep(logo.field, 0);
    const RippleSource& s = logo.sources[0];
    EXPECT_EQ(s.amplitude, 210.0f);
    EXPECT_EQ(s.step, 1);
    for (int y = 0; y < 50; ++y) {
        for (int x = 0; x < 60; ++x) {
            // 1.3f rather than 1.3: the source holds a float, and the double formula must start
            // from the same rounded value.
            const float w = static_cast<float>(waveAt(210.0, 1.3f, 0.0, x - s.centreX, y - s.centreY));
            expectClose(logo.heights[y * 60 + x], compressed(w), std::to_string(x) + "," + std::to_string(y));
        }
    }
    EXPECT_EQ(logo.heights[s.centreY * 60 + s.centreX], 0.0f);
}

TEST_F(Ripple, PhaseAdvancesWithTheStep) {
    crtSrand(8);
    rippleSpawn(pool.field, 0);
    RippleSource& s = pool.sources[0];
    s.step = 17;
    s.amplitude = 3000.0f;
    rippleStep(pool.field, 0);
    // Step 17 gives a phase of 17 * 0.08 * 6.28, about 8.54; the amplitude has become 3000 + 200.
    const double phase = 17.0 * static_cast<double>(s.angularFrequency);
    for (int y = 0; y < 90; y += 7) {
        for (int x = 0; x < 90; x += 3) {
            const float w = static_cast<float>(waveAt(3200.0, 0.9f, phase, x - s.centreX, y - s.centreY));
            expectClose(pool.heights[y * 150 + x], compressed(w), std::to_string(x) + "," + std::to_string(y));
        }
    }
    EXPECT_EQ(s.step, 18);
}

// Centres the spawn never gives (an owner may write them) still follow the formula.
TEST_F(Ripple, CentreOutsideTheField) {
    crtSrand(8);
    rippleSpawn(logo.field, 0);
    RippleSource& s = logo.sources[0];
    s.centreX = -7;
    s.centreY = 70;
    s.amplitude = 20000.0f;
    rippleStep(logo.field, 0);
    for (int y = 0; y < 50; y += 4) {
        for (int x = 0; x < 60; x += 3) {
            const float w = static_cast<float>(waveAt(20200.0, 1.3f, 0.0, x + 7, y - 70));
            expectClose(logo.heights[y * 60 + x], compressed(w), std::to_string(x) + "," + std::to_string(y));
        }
    }
}

// 40800 + 200 reaches 41000 without exceeding it, so the rate holds. The next step gives 41200 and
// only then swaps in the fall rate, which first lowers the amplitude one step later, to 41100.
TEST_F(Ripple, CeilingIsComparedStrictly) {
    crtSrand(2);
    rippleSpawn(logo.field, 0);
    RippleSource& s = logo.sources[0];
    s.ceiling = 41000.0f;
    s.amplitude = 40800.0f;
    rippleStep(logo.field, 0);
    EXPECT_EQ(s.amplitude, 41000.0f);
    EXPECT_EQ(s.rate, 200.0f);
    rippleStep(logo.field, 0);
    EXPECT_EQ(s.amplitude, 41200.0f);
    EXPECT_EQ(s.rate, -100.0f);
    rippleStep(logo.field, 0);
    EXPECT_EQ(s.amplitude, 41100.0f);
    EXPECT_EQ(s.rate, -100.0f);
}

TEST_F(Ripple, SourceBelowZeroRespawnsInsideItsStep) {
    crtSrand(77);
    ExpectedRand r(77);
    // Skips the three draws taken by the explicit spawn below, so that r goes on with those of the
    // respawn.
    for (int i = 0; i < 3; ++i) r.next();
    rippleSpawn(pool.field, 1);
    RippleSource& s = pool.sources[1];
    s.amplitude = 500.0f;
    s.rate = -1000.0f;
    s.step = 321;
    // 500 - 1000 is negative, so the source is respawned and the same step goes on with the new
    // one, at phase 0 and with its amplitude not yet raised.
    rippleStep(pool.field, 1);
    const int cx = 4 + r.next() % 82;
    const int cy = 4 + r.next() % 82;
    EXPECT_EQ(s.centreX, cx);
    EXPECT_EQ(s.centreY, cy);
    EXPECT_EQ(s.ceiling, static_cast<float>(40000 + r.next() % 10000));
    EXPECT_EQ(s.amplitude, 10.0f);  // the new source's, not 10 + rate
    EXPECT_EQ(s.rate, 200.0f);
    EXPECT_EQ(s.step, 1);
    for (int y = 0; y < 90; y += 5) {
        for (int x = 0; x < 90; x += 5) {
            const float w = static_cast<float>(waveAt(10.0, 0.9f, 0.0, x - cx, y - cy));
            expectClose(pool.heights[y * 150 + x], compressed(w), std::to_string(x) + "," + std::to_string(y));
        }
    }
}

TEST_F(Ripple, AccumulateIsSignSymmetric) {
    for (float w : {0.5f, 3.0f, 1e-6f, 12345.0f}) {
        logo.heights[0] = 0.0f;
        logo.heights[1] = 0.0f;
        rippleAccumulate(logo.field, w, 0, 0);
        rippleAccumulate(logo.field, -w, 1, 0);
        EXPECT_EQ(logo.heights[0], -logo.heights[1]) << w;
        expectClose(logo.heights[0], 0.25 * std::log(1.0 + w), "w " + std::to_string(w));
    }
    logo.heights[61] = 1.5f;
    rippleAccumulate(logo.field, 0.0f, 1, 1);
    rippleAccumulate(logo.field, -0.0f, 1, 1);
    EXPECT_EQ(logo.heights[61], 1.5f);
}

TEST_F(Ripple, AccumulateUsesTheRowStride) {
    rippleAccumulate(pool.field, 2.0f, 3, 2);
    expectClose(pool.heights[2 * 150 + 3], 0.25 * std::log(3.0), "cell");
    // Column 90 is not in use but lies inside the 150-cell row, so a stray write would show up in
    // heights[90].
    rippleAccumulate(pool.field, 2.0f, 90, 0);   // outside the columns in use
    rippleAccumulate(pool.field, 2.0f, 0, -1);
    rippleAccumulate(pool.field, 2.0f, -1, 0);
    EXPECT_EQ(pool.heights[90], 0.0f);
}

TEST_F(Ripple, TwoSourcesAddTheirCompressedWaves) {
    crtSrand(1234);
    rippleSpawn(pool.field, 0);
    rippleSpawn(pool.field, 1);
    pool.sources[0].amplitude = 20000.0f;
    pool.sources[1].amplitude = 30000.0f;
    pool.sources[1].step = 40;
    rippleStep(pool.field, 0);
    rippleStep(pool.field, 1);
    const RippleSource& a = pool.sources[0];
    const RippleSource& b = pool.sources[1];
    int differs = 0;
    for (int y = 0; y < 90; y += 3) {
        for (int x = 0; x < 90; x += 3) {
            const float wa = static_cast<float>(waveAt(20200.0, 0.9f, 0.0, x - a.centreX, y - a.centreY));
            const float wb = static_cast<float>(
                waveAt(30200.0, 0.9f, 40.0 * static_cast<double>(b.angularFrequency), x - b.centreX, y - b.centreY));
            // Rounded to float because the cell holds the first source's height as a float before
            // the second is added.
            const float first = static_cast<float>(compressed(wa));
            expectClose(pool.heights[y * 150 + x], first + compressed(wb), std::to_string(x) + "," + std::to_string(y));
            // Two waves of 3 show the gap: compressed apart they add up to about 0.693, while
            // their sum of 6 compresses to about 0.486.
            if (std::fabs(compressed(wa + wb) - (first + compressed(wb))) > 1e-3) ++differs;
        }
    }
    EXPECT_GT(differs, 100);  // the case tells a sum of compressions from a compressed sum
}

TEST_F(Ripple, StepsWithoutZeroingAccumulate) {
    crtSrand(3);
    rippleSpawn(logo.field, 0);
    rippleStep(logo.field, 0);
    const float once = logo.heights[0];
    // Putting step and amplitude back makes the second step produce the same wave, so the cell
    // doubles only if stepping leaves old heights in place.
    logo.sources[0].step = 0;
    logo.sources[0].amplitude = 10.0f;
    rippleStep(logo.field, 0);
    EXPECT_FLOAT_EQ(logo.heights[0], 2.0f * once);
    rippleClearHeights(logo.field);
    for (float h : logo.heights) ASSERT_EQ(h, 0.0f);
}

TEST_F(Ripple, OnlyTheCellsInUseAreWritten) {
    rippleConfigure(pool.field, 9, 12, 1);
    crtSrand(9);
    rippleSpawn(pool.field, 0);
    pool.sources[0].amplitude = 40000.0f;
    rippleStep(pool.field, 0);
    // Walks the whole store, not just the 9 by 12 cells in use, so a write with the wrong stride
    // shows.
    for (int y = 0; y < 150; ++y) {
        for (int x = 0; x < 150; ++x) {
            if (x >= 9 || y >= 12) {
                ASSERT_EQ(pool.heights[y * 150 + x], 0.0f) << x << "," << y;
            }
        }
    }
    // Without this, a step that wrote nothing would pass.
    EXPECT_NE(pool.heights[0], 0.0f);
}

struct ConfigureCase {
    int32_t width, height, sources;
    int32_t usedWidth, usedHeight, usedSources;
    size_t messages;
};

class RippleConfigure : public Ripple, public ::testing::WithParamInterface<ConfigureCase> {};

// Sizes are kept between 9 and the store's, sources between 0 and the store's, with one message
// for each value changed. The floor of 9 keeps the spawn's modulus, size - 8, at 1 or more; a size
// of 8 would make it 0.
TEST_P(RippleConfigure, ClampsToTheStorage) {
    debugTexts.clear();
    const ConfigureCase& c = GetParam();
    rippleConfigure(pool.field, c.width, c.height, c.sources);
    EXPECT_EQ(pool.field.width, c.usedWidth);
    EXPECT_EQ(pool.field.height, c.usedHeight);
    EXPECT_EQ(pool.field.sourceCount, c.usedSources);
    EXPECT_EQ(debugTexts.size(), c.messages);
    // No height is compared here: the loops run each source in use at the clamped sizes, up to 250
    // of them over a full 150 by 150.
    crtSrand(1);
    for (int32_t i = 0; i < pool.field.sourceCount; ++i) rippleSpawn(pool.field, i);
    for (int32_t i = 0; i < pool.field.sourceCount; ++i) rippleStep(pool.field, i);
}

INSTANTIATE_TEST_SUITE_P(Sizes, RippleConfigure,
                         ::testing::Values(ConfigureCase{90, 90, 2, 90, 90, 2, 0},
                                           ConfigureCase{150, 150, 250, 150, 150, 250, 0},
                                           ConfigureCase{9, 9, 0, 9, 9, 0, 0},
                                           ConfigureCase{0, 0, 2, 9, 9, 2, 2},
                                           ConfigureCase{151, 400, 251, 150, 150, 250, 3},
                                           ConfigureCase{-5, 8, -1, 9, 9, 0, 3}),
                         [](const ::testing::TestParamInfo<ConfigureCase>& info) {
                             return "W" + paramNumber(info.param.width) + "H" + paramNumber(info.param.height) + "S" + paramNumber(info.param.sources);
                         });

TEST_F(Ripple, SizesWrittenPastTheStorageComputeNothing) {
    // Writing the fields directly bypasses rippleConfigure's clamping, so rippleStep has to check
    // them itself.
    logo.field.width = 61;  // wider than a row
    crtSrand(1);
    rippleSpawn(logo.field, 0);
    rippleStep(logo.field, 0);
    logo.field.width = 60;
    logo.field.height = 51;
    rippleStep(logo.field, 0);
    logo.field.height = 50;
    logo.field.sourceCount = 2;  // more than the storage holds
    rippleStep(logo.field, 1);
    logo.field.sourceCount = 1;
    rippleStep(logo.field, 1);   // index beyond those in use
    rippleStep(logo.field, -1);
    for (float h : logo.heights) ASSERT_EQ(h, 0.0f);
    EXPECT_EQ(debugTexts.size(), 2u);  // one line per kind of fault
    rippleStep(logo.field, 0);
    // A count of 1 shows that the refused steps did not advance the source and that stepping works
    // again once the sizes fit.
    EXPECT_EQ(logo.sources[0].step, 1);
}

}  // namespace
