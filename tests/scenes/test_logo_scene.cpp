// The logo scene on the real graphics layer and data files: its water, the
// melting title and its hand-over to the clock, counted in frames.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "effects/fire.h"
#include "platform/crt.h"
#include "scenes/clock_scene.h"
#include "scenes/logo_scene.h"
#include "scenes/scene.h"
#include "tools/harness/scene_device.h"

namespace {

// The C runtime generator, worked out independently of crtRand.
struct Generator {
    uint32_t state;
    int next() {
        state = state * 214013u + 2531011u;
        return static_cast<int>((state >> 16) & 0x7FFF);
    }
};

uint8_t loadedTitle[256 * 128];

class LogoSceneTest : public ::testing::Test {
protected:
    void SetUp() override {
        static bool saved = false;
        ASSERT_TRUE(sceneDevice::open(0)) << "no headless window";
        if (!saved) {
            std::memcpy(loadedTitle, titlePixels, sizeof loadedTitle);
            saved = true;
        }
        std::memcpy(titlePixels, loadedTitle, sizeof loadedTitle);
        logoFrameCount = 0;
        currentScene = nullptr;
        pendingSceneId = 0;
        fadeState = FADE_NONE;
        fadeFrame = 0;
        crtSrand(7);
    }

    void runFrames(int count) {
        for (int i = 0; i < count; ++i) logoScene.frame();
    }
};

TEST_F(LogoSceneTest, StartSpawnsTheOneSourceAndSetsTheView) {
    Generator g{7};
    const int column = 4 + g.next() % 52;
    const int row = 4 + g.next() % 42;
    const float ceiling = 40000.0f + static_cast<float>(g.next() % 10000);

    logoScene.start();

    const RippleSource& source = logoScene.waterSources[0];
    EXPECT_EQ(source.centreX, column);
    EXPECT_EQ(source.centreY, row);
    EXPECT_EQ(source.ceiling, ceiling);
    EXPECT_EQ(source.amplitude, 10.0f);
    EXPECT_EQ(source.step, 0);
    EXPECT_EQ(logoScene.water.width, 60);
    EXPECT_EQ(logoScene.water.height, 50);
    EXPECT_EQ(logoScene.water.rowStride, 60);
    EXPECT_EQ(logoScene.water.sourceCount, 1);
    EXPECT_EQ(logoScene.water.spatialFrequency, 1.3f);
    EXPECT_EQ(logoScene.water.frequency, 0.05f);
    EXPECT_EQ(logoScene.water.fallRate, -100.0f);
    EXPECT_EQ(renderState.viewDistance, 48.0f);
}

TEST_F(LogoSceneTest, FirstFrameCarriesTheFirstWaveAroundAStillCentre) {
    logoScene.start();
    // Heights left from an earlier frame must not survive into this one.
    for (float& h : logoScene.waterHeights) h = 1000.0f;
    logoScene.frame();

    const RippleSource& source = logoScene.waterSources[0];
    EXPECT_EQ(source.amplitude, 210.0f);
    EXPECT_EQ(source.step, 1);
    const int cx = source.centreX, cy = source.centreY;
    const float* heights = logoScene.waterHeights;
    EXPECT_EQ(heights[cy * 60 + cx], 0.0f);
    int still = 0;
    for (int y = 0; y < 50; ++y) {
        for (int x = 0; x < 60; ++x) {
            if ((x != cx || y != cy) && heights[y * 60 + x] == 0.0f) ++still;
        }
    }
    EXPECT_EQ(still, 0);
    // The right neighbour, one cell from the centre: 0.25 ln(1 + |w|) with
    // w = sin(1.3) x 210 / 12.56.
    const double w = std::sin(1.3) * 210.0 / 12.56;
    EXPECT_NEAR(heights[cy * 60 + cx + 1], 0.25 * std::log1p(w), 1e-5);
}

TEST_F(LogoSceneTest, TitleMeltsFromFrame252OnePassPerFrame) {
    uint8_t once[sizeof loadedTitle], twice[sizeof loadedTitle];
    std::memcpy(once, loadedTitle, sizeof once);
    fireSmooth(once, 256, 128);
    std::memcpy(twice, once, sizeof twice);
    fireSmooth(twice, 256, 128);
    ASSERT_NE(std::memcmp(once, loadedTitle, sizeof once), 0) << "the title image did not load";

    logoScene.start();
    runFrames(251);
    EXPECT_EQ(std::memcmp(titlePixels, loadedTitle, sizeof loadedTitle), 0) << "melted before frame 252";
    runFrames(1);
    EXPECT_EQ(std::memcmp(titlePixels, once, sizeof once), 0) << "frame 252 is not one smoothing pass";
    runFrames(1);
    EXPECT_EQ(std::memcmp(titlePixels, twice, sizeof twice), 0) << "frame 253 is not a second pass";
    EXPECT_EQ(logoFrameCount, 253);
}

TEST_F(LogoSceneTest, AsksForTheClockFromFrame321AndLeavesAtTheEndOf381) {
    directorInit();
    sceneSelect(SCENE_LOGO);
    ASSERT_EQ(currentScene, &logoScene);
    for (int step = 1; step <= 381; ++step) {
        SCOPED_TRACE(step);
        sceneStep();
        if (step <= 320) {
            ASSERT_EQ(fadeState, FADE_NONE);
        } else if (step < 381) {
            ASSERT_EQ(fadeState, FADE_OUT);
            ASSERT_EQ(pendingSceneId, SCENE_CLOCK);
            ASSERT_EQ(fadeFrame, step - 320);  // repeated requests do not restart the fade
            ASSERT_EQ(currentScene, &logoScene);
        }
    }
    EXPECT_EQ(currentScene, &clockScene);
    EXPECT_EQ(fadeState, FADE_IN);
    EXPECT_EQ(logoFrameCount, 381);
}

// Entered again (the director never does so), the counter goes on from where
// it stopped: the clock is asked for after the first frame.
TEST_F(LogoSceneTest, ASecondVisitAsksForTheClockAtOnce) {
    logoFrameCount = 400;
    logoScene.start();
    logoScene.frame();
    EXPECT_EQ(fadeState, FADE_OUT);
    EXPECT_EQ(pendingSceneId, SCENE_CLOCK);
    EXPECT_EQ(logoFrameCount, 401);
}

}  // namespace
