// The spark scene on the real device: the emitters' paths and where each
// visit's sparks are born, the strict end of the shower, and the alpha test
// that stays in force for every scene drawn after it.
//
// The tests run in the order written: the first looks at the device before
// any shower has set its alpha test, the second at the first visit.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <vector>

#include "scenes/clock_scene.h"
#include "scenes/pool_scene.h"
#include "scenes/spark_scene.h"
#include "tools/harness/scene_support.h"

namespace {

using scene_test::advanceTicks;

constexpr int kWidth = 800, kHeight = 600;

std::vector<uint32_t> readBackBuffer() {
    std::vector<uint32_t> pixels(static_cast<size_t>(kWidth) * kHeight);
    EXPECT_TRUE(grLfbReadRegion(GR_BUFFER_BACKBUFFER, 0, 0, kWidth, kHeight, kWidth * 4, pixels.data()));
    return pixels;
}

int litPixels(const std::vector<uint32_t>& pixels) {
    int lit = 0;
    for (uint32_t p : pixels) lit += (p & 0xffffffu) != 0;
    return lit;
}

// A texel of the flare whose alpha and its neighbours' lie in [low, high]:
// sampled at its centre, the pixel alpha is in that range too.
bool findFlareTexel(int low, int high, float* u, float* v) {
    for (int y = 1; y < 127; ++y) {
        for (int x = 1; x < 127; ++x) {
            bool inRange = true;
            for (int dy = -1; dy <= 1; ++dy)
                for (int dx = -1; dx <= 1; ++dx) {
                    const int a = flarePixels[(y + dy) * 128 + x + dx];
                    inRange = inRange && a >= low && a <= high;
                }
            if (inRange) {
                *u = (static_cast<float>(x) + 0.5f) / 128.0f;
                *v = (static_cast<float>(y) + 0.5f) / 128.0f;
                return true;
            }
        }
    }
    return false;
}

// Draws a large quad in the middle of a cleared frame whose every pixel
// takes its alpha from one flare texel with alpha in [low, high], and
// counts the pixels written.
int probeAlpha(int low, int high) {
    float u = 0, v = 0;
    EXPECT_TRUE(findFlareTexel(low, high, &u, &v)) << "the flare has texels with alpha " << low << " to " << high;
    gfxClear();
    gfxSetViewDistance(100.0f);
    gfxSetTexturing(1);
    gfxUploadTexture(31, flarePixels);  // as the spark scene does, so it may run first
    gfxUseTexture(31);
    gfxSetAdditive(1);
    gfxSetColor(255, 255, 255, 255);
    gfxBegin(4);
    gfxVertex(-20, 20, 0, u, v);
    gfxVertex(20, 20, 0, u, v);
    gfxVertex(-20, -20, 0, u, v);
    gfxVertex(20, -20, 0, u, v);
    gfxEnd();
    return litPixels(readBackBuffer());
}

class SparkSceneTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { scene_test::openSaverDevice(1); }
    void SetUp() override {
        scene_test::useDefaultSettings(1);
        scene_test::resetDirector();
    }
    SparkSystem& system = sparkScene.system;
};

TEST_F(SparkSceneTest, PixelsOfLowAlphaAreDrawnBeforeTheFirstShower) {
    ASSERT_EQ(emitterPhaseA, 0) << "runs before any spark scene";
    EXPECT_GT(probeAlpha(1, 60), 1000);
}

TEST_F(SparkSceneTest, FirstVisitBirthsSparksAtTheStartingEmitters) {
    ASSERT_EQ(emitterPhaseA, 0) << "runs before any other spark scene";
    sparkScene.start();
    EXPECT_FALSE(sparksFinished);
    EXPECT_EQ(renderState.viewDistance, 200.0f);
    EXPECT_EQ(system.lifetimeBase, 30);
    EXPECT_EQ(system.lifetimeRange, 30);
    EXPECT_EQ(system.heatBase, 240);
    EXPECT_EQ(system.heatRange, 15);
    EXPECT_EQ(system.gravity, 3.0f);
    for (int32_t i = 0; i < sparkCount; ++i) {
        const Spark& s = system.sparks[i];
        const float y = i % 3 == 2 ? 0.0f : 60.0f;  // emitter 2 at the origin before its first frame
        ASSERT_EQ(s.posX, 0.0f) << i;
        ASSERT_EQ(s.posY, y) << i;
        ASSERT_EQ(s.posZ, 0.0f) << i;
        ASSERT_EQ(s.age, 0) << i;
    }
    advanceTicks(4);
    sparkScene.frame();
    // All three phases were 0: every emitter at the origin.
    for (int e = 0; e < 3; ++e) {
        EXPECT_EQ(system.emitterX[e], 0.0f);
        EXPECT_EQ(std::fabs(system.emitterY[e]), 0.0f);
        EXPECT_EQ(std::fabs(system.emitterZ[e]), 0.0f);
    }
    EXPECT_EQ(emitterPhaseA, 1);
    EXPECT_EQ(emitterPhaseB, 3);
    EXPECT_EQ(emitterPhaseC, 2);
    EXPECT_EQ(sparkFrameSeconds, 4.0f / 64.0f);
}

TEST_F(SparkSceneTest, EmittersFollowTheSinesOfTheWholePhases) {
    sparkScene.start();
    // sin 30 = 0.5, sin 90 = 1, sin 210 = -0.5, reached only past many turns.
    emitterPhaseA = 360 * 1000 + 30;
    emitterPhaseB = 360 * 7 + 90;
    emitterPhaseC = 360 * 5 + 210;
    advanceTicks(4);
    sparkScene.frame();
    const float a = 0.5f, b = 1.0f, c = -0.5f;
    const float expected[3][3] = {
        {80 * b, 60 * c, 80 * a},
        {-80 * a, -60 * b, -80 * c},
        {80 * c, -60 * b, -80 * a},
    };
    for (int e = 0; e < 3; ++e) {
        EXPECT_NEAR(system.emitterX[e], expected[e][0], 1e-3f) << "emitter " << e;
        EXPECT_NEAR(system.emitterY[e], expected[e][1], 1e-3f) << "emitter " << e;
        EXPECT_NEAR(system.emitterZ[e], expected[e][2], 1e-3f) << "emitter " << e;
    }
    EXPECT_EQ(emitterPhaseA, 360 * 1000 + 31);
    EXPECT_EQ(emitterPhaseB, 360 * 7 + 93);
    EXPECT_EQ(emitterPhaseC, 360 * 5 + 212);
}

TEST_F(SparkSceneTest, PhasesRollOverInsteadOfOverflowing) {
    sparkScene.start();
    emitterPhaseA = INT32_MAX;
    emitterPhaseB = INT32_MAX - 1;
    emitterPhaseC = INT32_MAX;
    advanceTicks(4);
    sparkScene.frame();
    EXPECT_EQ(emitterPhaseA, INT32_MIN);
    EXPECT_EQ(emitterPhaseB, INT32_MIN + 1);
    EXPECT_EQ(emitterPhaseC, INT32_MIN + 1);
    for (int e = 0; e < 3; ++e) EXPECT_TRUE(std::isfinite(system.emitterX[e]));
    emitterPhaseA = emitterPhaseB = emitterPhaseC = 0;
}

TEST_F(SparkSceneTest, EmitterTwoKeepsItsPlaceForTheNextVisit) {
    sparkScene.start();
    emitterPhaseA = 40, emitterPhaseB = 100, emitterPhaseC = 77;
    for (int i = 0; i < 50; ++i) {
        advanceTicks(1);
        sparkScene.frame();
    }
    const float x = system.emitterX[2], y = system.emitterY[2], z = system.emitterZ[2];
    ASSERT_GT(std::fabs(x) + std::fabs(y) + std::fabs(z), 10.0f) << "emitter 2 has left the origin";
    const int32_t a = emitterPhaseA, b = emitterPhaseB, c = emitterPhaseC;

    sparkScene.start();
    EXPECT_EQ(emitterPhaseA, a);
    EXPECT_EQ(emitterPhaseB, b);
    EXPECT_EQ(emitterPhaseC, c);
    for (int32_t i = 0; i < sparkCount; ++i) {
        const Spark& s = system.sparks[i];
        if (i % 3 == 2) {
            ASSERT_EQ(s.posX, x) << i;
            ASSERT_EQ(s.posY, y) << i;
            ASSERT_EQ(s.posZ, z) << i;
        } else {
            ASSERT_EQ(s.posX, 0.0f) << i;
            ASSERT_EQ(s.posY, 60.0f) << i;
            ASSERT_EQ(s.posZ, 0.0f) << i;
        }
    }
}

TEST_F(SparkSceneTest, ShowerEndsAtOnceInTheFirstFrameAfterTheDelay) {
    saverSettings.delaySeconds = 10.0f;
    sparkScene.start();
    // Quarter-second frames: the 40th sums to exactly 10 s and still showers.
    for (int frame = 1; frame <= 40; ++frame) {
        advanceTicks(16);
        gfxClear();
        sparkScene.frame();
        ASSERT_FALSE(sparksFinished) << "frame " << frame;
        ASSERT_EQ(fadeState, FADE_NONE) << "frame " << frame;
    }
    EXPECT_EQ(sparkElapsed, 10.0f);
    EXPECT_GT(litPixels(readBackBuffer()), 500) << "the shower is drawn";

    std::vector<int32_t> ages;
    for (const Spark& s : system.sparks) ages.push_back(s.age);
    advanceTicks(16);
    gfxClear();
    sparkScene.frame();
    EXPECT_TRUE(sparksFinished);
    EXPECT_EQ(fadeState, FADE_OUT);
    EXPECT_EQ(pendingSceneId, SCENE_CLOCK);
    EXPECT_EQ(sparkElapsed, -1000.0f);
    EXPECT_EQ(litPixels(readBackBuffer()), 0) << "nothing is drawn in the frame that ends the shower";
    for (int32_t i = 0; i < sparkCount; ++i) ASSERT_EQ(system.sparks[i].age, ages[i] + 1) << "still updated: " << i;

    // Asked once: the director's fade-out runs undisturbed.
    scene_test::resetDirector();
    for (int frame = 0; frame < 61; ++frame) {
        advanceTicks(16);
        gfxClear();
        sparkScene.frame();
    }
    EXPECT_EQ(fadeState, FADE_NONE);
    EXPECT_EQ(litPixels(readBackBuffer()), 0);

    // The next visit showers again from the start.
    sparkScene.start();
    EXPECT_FALSE(sparksFinished);
    EXPECT_EQ(sparkElapsed, 0.0f);
    for (const Spark& s : system.sparks) ASSERT_EQ(s.age, 0);
    advanceTicks(16);
    gfxClear();
    sparkScene.frame();
    EXPECT_GT(litPixels(readBackBuffer()), 100);
}

TEST_F(SparkSceneTest, AlphaTestStaysSetForTheScenesAfterIt) {
    sparkScene.start();
    for (int i = 0; i < 5; ++i) {
        advanceTicks(4);
        sparkScene.frame();
    }
    poolScene.start();
    clockScene.start();
    for (int i = 0; i < 5; ++i) {
        advanceTicks(4);
        poolScene.frame();
        clockScene.frame();
    }
    EXPECT_EQ(probeAlpha(1, 67), 0) << "alpha 67 and below are never written";
    EXPECT_GT(probeAlpha(68, 255), 1000) << "alpha above 67 is";
}

}  // namespace
