// The pool scene: sizes and waves from the settings, the grid it sends to
// the projection (surface, then mirror, cell by cell), its timer and the
// turn that carries over from visit to visit.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <vector>

#include "scenes/pool_scene.h"
#include "tools/harness/scene_support.h"

// Every vertex projected and every quad's corners are recorded here instead
// of being drawn: this program's own gfxProject and gfxDrawQuad take the
// place of the graphics layer's (each alone in its file, so the linker
// leaves that one out). A projected vertex carries its index in s.
namespace {
std::vector<MeshVertex> projected;
std::vector<MeshVertex> corners;  // of the quads drawn, in order
}

void gfxProject(const MeshVertex& in, ScreenVertex& out) {
    out = ScreenVertex{};
    out.q = 1.0f;
    out.s = static_cast<float>(projected.size());
    projected.push_back(in);
}

void gfxDrawQuad(const ScreenVertex& a, const ScreenVertex& b, const ScreenVertex& c, const ScreenVertex& d) {
    for (const ScreenVertex* v : {&a, &b, &c, &d}) corners.push_back(projected.at(static_cast<size_t>(v->s)));
}

namespace {

using scene_test::advanceTicks;

class PoolSceneTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { scene_test::openSaverDevice(1); }
    void SetUp() override {
        scene_test::useDefaultSettings(1);
        scene_test::resetDirector();
        projected.clear();
        corners.clear();
        poolAngle = 0.0f;
    }

    // One visit's start and first frame, a quarter second later, unturned.
    void startAndDrawOnce() {
        poolScene.start();
        poolAngle = 0.0f;
        advanceTicks(16);
        projected.clear();
        corners.clear();
        poolScene.frame();
    }
};

struct SizeCase {
    int32_t position;
    int32_t cells;
    float spacing;
};

// Positions 0 to 8 are the saver's classic sizes; 9 and 10 have more cells
// than 8 in about the same 63 units across; stored positions outside 0 to 10 count
// as the nearest end.
const SizeCase sizeCases[] = {
    {0, 15, 1.5f},  {1, 20, 1.4f},  {2, 30, 1.3f},  {3, 40, 1.28f},  {4, 50, 1.25f},
    {5, 60, 1.0f},  {6, 70, 0.9f},  {7, 80, 0.8f},  {8, 90, 0.7f},   {9, 91, 0.7f},
    {10, 92, 0.69f}, {-1, 15, 1.5f}, {INT32_MIN, 15, 1.5f}, {11, 92, 0.69f}, {INT32_MAX, 92, 0.69f},
};

TEST_F(PoolSceneTest, PoolSizeGivesTheGridAndTheDrawnCells) {
    for (const SizeCase& c : sizeCases) {
        SCOPED_TRACE(testing::Message() << "PoolSize " << c.position);
        saverSettings.PoolSize = c.position;
        startAndDrawOnce();
        EXPECT_EQ(poolScene.water.width, c.cells);
        EXPECT_EQ(poolScene.water.height, c.cells);
        EXPECT_EQ(poolScene.water.rowStride, 150);
        EXPECT_EQ(poolScene.water.sourceCount, 2);
        EXPECT_EQ(poolSpacing, c.spacing);
        const int32_t drawn = c.cells - 2;
        ASSERT_EQ(corners.size(), static_cast<size_t>(drawn) * drawn * 8) << "two quads per drawn cell";
        EXPECT_EQ(projected.size(), static_cast<size_t>(c.cells - 1) * (c.cells - 1) * 2)
            << "each corner projected once, for the pool and once for its mirror";

        // The angle was 0 for this frame: x and z are the unturned grid.
        float minX = 1e9f, maxX = -1e9f, minZ = 1e9f, maxZ = -1e9f;
        for (const MeshVertex& v : corners) {
            minX = std::fmin(minX, v.x), maxX = std::fmax(maxX, v.x);
            minZ = std::fmin(minZ, v.z), maxZ = std::fmax(maxZ, v.z);
        }
        const int32_t half = c.cells / 2;
        EXPECT_FLOAT_EQ(minX, static_cast<float>(1 - half) * c.spacing);
        EXPECT_FLOAT_EQ(maxX, static_cast<float>(c.cells - 1 - half) * c.spacing);
        EXPECT_FLOAT_EQ(minZ, minX);
        EXPECT_FLOAT_EQ(maxZ, maxX);
    }
}

TEST_F(PoolSceneTest, DefaultSettingsGiveSixtyCellsOneApartAndTheDefaultWaves) {
    startAndDrawOnce();
    EXPECT_EQ(poolScene.water.width, 60);
    EXPECT_EQ(poolSpacing, 1.0f);
    EXPECT_EQ(poolScene.water.spatialFrequency, 1.5f);
    EXPECT_EQ(poolScene.water.frequency, 0.06f);
    EXPECT_EQ(poolScene.water.fallRate, -1000.0f);
    EXPECT_EQ(renderState.viewDistance, 60.0f);
    EXPECT_EQ(corners.size(), 58u * 58u * 8u);
    EXPECT_EQ(corners.front().x, -29.0f);
    EXPECT_EQ(corners.front().z, -29.0f);
    EXPECT_EQ(corners.back().x, 29.0f);
    EXPECT_EQ(corners.back().z, 29.0f);
    for (int32_t i = 0; i < 2; ++i) {
        const RippleSource& s = poolScene.water.sources[i];
        EXPECT_GE(s.centreX, 4);
        EXPECT_LE(s.centreX, 55);
        EXPECT_GE(s.centreY, 4);
        EXPECT_LE(s.centreY, 55);
        EXPECT_EQ(s.spatialFrequency, 1.5f);
    }
}

TEST_F(PoolSceneTest, SmallestPoolTurnsAboutAPointHalfACellOffItsMiddle) {
    saverSettings.PoolSize = 0;
    startAndDrawOnce();
    ASSERT_EQ(poolScene.water.width, 15);
    // Columns 1 to 14 are drawn around column 7: from -9 to 10.5.
    EXPECT_EQ(corners.front().x, -9.0f);
    EXPECT_EQ(corners.back().x, 10.5f);
    EXPECT_FLOAT_EQ((corners.front().x + corners.back().x) / 2, 0.75f);
    EXPECT_FLOAT_EQ((corners.front().z + corners.back().z) / 2, 0.75f);
}

struct WaveCase {
    int32_t position;
    float spatialFrequency;
    float frequency;
};

// 10 continues both trends one step; outside 0 to 10 the nearest end.
const WaveCase waveCases[] = {
    {0, 0.7f, 0.01f}, {3, 1.0f, 0.04f}, {8, 2.2f, 0.09f}, {9, 2.5f, 0.1f},
    {10, 2.8f, 0.11f}, {-7, 0.7f, 0.01f}, {12, 2.8f, 0.11f},
};

TEST_F(PoolSceneTest, WaveSettingsGiveTheWaves) {
    for (const WaveCase& c : waveCases) {
        SCOPED_TRACE(testing::Message() << "position " << c.position);
        saverSettings.WaveLength = c.position;
        saverSettings.WaveFrequency = c.position;
        startAndDrawOnce();
        EXPECT_EQ(poolScene.water.spatialFrequency, c.spatialFrequency);
        EXPECT_EQ(poolScene.water.frequency, c.frequency);
        for (int32_t i = 0; i < 2; ++i) {
            EXPECT_EQ(poolScene.water.sources[i].spatialFrequency, c.spatialFrequency);
            EXPECT_FLOAT_EQ(poolScene.water.sources[i].angularFrequency, c.frequency * 6.28f);
        }
    }
}

TEST_F(PoolSceneTest, EachCellIsASurfaceQuadThenItsMirror) {
    poolAngle = 0.5f;
    saverSettings.PoolSize = 1;  // 20 cells 1.4 apart
    poolScene.start();
    for (int i = 0; i < 10; ++i) {
        advanceTicks(4);
        projected.clear();
        corners.clear();
        poolScene.frame();
    }
    const float angle = poolAngle - 0.008726638f;  // the angle that frame drew with
    const float c = std::cos(angle), s = std::sin(angle);
    const int32_t n = 20, drawn = n - 2;
    ASSERT_EQ(corners.size(), static_cast<size_t>(drawn * drawn * 8));
    const float* heights = poolScene.water.heights;
    bool anyWave = false;
    size_t i = 0;
    for (int32_t h = 1; h <= n - 2; ++h) {
        for (int32_t l = 1; l <= n - 2; ++l) {
            const int32_t cols[4] = {l, l + 1, l, l + 1}, rows[4] = {h, h, h + 1, h + 1};
            for (int mirror = 0; mirror < 2; ++mirror) {
                for (int k = 0; k < 4; ++k, ++i) {
                    const MeshVertex& v = corners[i];
                    const float px = static_cast<float>(cols[k] - n / 2) * 1.4f;
                    const float pz = static_cast<float>(rows[k] - n / 2) * 1.4f;
                    const float level = heights[rows[k] * 150 + cols[k]];
                    anyWave = anyWave || level != 0.0f;
                    ASSERT_NEAR(v.x, px * c + pz * s, 1e-4f) << "cell " << l << "," << h;
                    ASSERT_NEAR(v.z, pz * c - px * s, 1e-4f) << "cell " << l << "," << h;
                    ASSERT_FLOAT_EQ(v.u, static_cast<float>(cols[k]) / n);
                    ASSERT_FLOAT_EQ(v.v, static_cast<float>(rows[k]) / n);
                    ASSERT_EQ(v.y, mirror ? 20.0f - level : level - 20.0f) << "cell " << l << "," << h;
                }
            }
        }
    }
    EXPECT_TRUE(anyWave) << "the sources have raised waves by the tenth frame";
}

TEST_F(PoolSceneTest, AsksForTheClockInTheFirstFrameAfterTheDelay) {
    // Quarter-second frames: the 140th sums to exactly 35 s and must not ask.
    poolScene.start();
    for (int frame = 1; frame <= 140; ++frame) {
        advanceTicks(16);
        poolScene.frame();
        ASSERT_EQ(fadeState, FADE_NONE) << "frame " << frame << ", elapsed " << poolScene.elapsed;
    }
    EXPECT_EQ(poolScene.elapsed, 35.0f);
    advanceTicks(16);
    poolScene.frame();
    EXPECT_EQ(fadeState, FADE_OUT);
    EXPECT_EQ(pendingSceneId, SCENE_CLOCK);
    // And again in every later frame, the timer running on.
    pendingSceneId = 0;
    advanceTicks(16);
    poolScene.frame();
    EXPECT_EQ(pendingSceneId, SCENE_CLOCK);
    EXPECT_EQ(poolScene.elapsed, 35.5f);
}

TEST_F(PoolSceneTest, FirstFrameCountsFromTheStartNotFromTheLastVisit) {
    poolScene.start();
    advanceTicks(16);
    poolScene.frame();
    advanceTicks(64 * 100);  // other scenes run for 100 s
    poolScene.start();
    EXPECT_EQ(poolScene.elapsed, 0.0f);
    advanceTicks(8);
    poolScene.frame();
    EXPECT_EQ(poolScene.elapsed, 0.125f);
    EXPECT_EQ(fadeState, FADE_NONE);
}

TEST_F(PoolSceneTest, TurnsHalfADegreeAFrameAndWrapsAboveAFullTurn) {
    poolScene.start();
    poolScene.frame();
    EXPECT_EQ(poolAngle, 0.008726638f);

    // Just below a full turn: the step passes 6.28318 and wraps to a small
    // positive angle.
    poolAngle = 6.28318f - 0.004f;
    poolScene.frame();
    EXPECT_GT(poolAngle, 0.0f);
    EXPECT_LT(poolAngle, 0.008726638f);
    volatile float stepped = 6.28318f - 0.004f;
    stepped = stepped + 0.008726638f;
    EXPECT_EQ(poolAngle, stepped - 6.28318f);

    // An angle whose step lands exactly on 6.28318 waits a frame to wrap.
    float before = 6.28318f - 0.008726638f;
    for (int i = 0; i < 64 && before + 0.008726638f != 6.28318f; ++i) before = std::nextafter(before, 0.0f);
    ASSERT_EQ(before + 0.008726638f, 6.28318f);
    poolAngle = before;
    poolScene.frame();
    EXPECT_EQ(poolAngle, 6.28318f);
    poolScene.frame();
    volatile float next = 6.28318f;
    next = next + 0.008726638f;
    EXPECT_EQ(poolAngle, next - 6.28318f);
}

TEST_F(PoolSceneTest, TheTurnCarriesOverToTheNextVisit) {
    poolScene.start();
    for (int i = 0; i < 5; ++i) poolScene.frame();
    const float angle = poolAngle;
    EXPECT_FLOAT_EQ(angle, 5 * 0.008726638f);
    poolScene.start();
    EXPECT_EQ(poolAngle, angle);
    projected.clear();
    poolScene.frame();
    // The first vertex of the new visit is turned by the angle the last left.
    const float px = -29.0f, pz = -29.0f;
    EXPECT_NEAR(projected.front().x, px * std::cos(angle) + pz * std::sin(angle), 1e-4f);
}

TEST_F(PoolSceneTest, StartClearsTheWaterAndTheFireOfTheLastVisit) {
    poolScene.start();
    for (int i = 0; i < 30; ++i) poolScene.frame();
    int lit = 0;
    for (uint8_t p : poolScene.poolFire) lit += p != 0;
    EXPECT_GT(lit, 0) << "the fire burns";
    poolScene.start();
    for (uint8_t p : poolScene.poolFire) ASSERT_EQ(p, 0);
    for (float h : poolScene.waterHeights) ASSERT_EQ(h, 0.0f);
    EXPECT_EQ(poolScene.waterSources[0].step, 0);
}

}  // namespace
