// The clock scene on the real graphics layer and data files, with the wall
// clock and the performance counter replaced: hand angles, the hand-over,
// the geo placement, the flame bursts and the flame texels.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <ctime>
#include <string>

#include "platform/crt.h"
#include "platform/debug_output.h"
#include "platform/frame_clock.h"
#include "platform/host_clock.h"
#include "scenes/clock_scene.h"
#include "scenes/scene.h"
#include "tools/harness/scene_device.h"
#include "tests/param_names.h"

namespace {

// The C runtime generator, worked out independently of crtRand.
struct Generator {
    // Unsigned arithmetic wraps at 2^32, which the generator relies on. The result is bits 16 to
    // 30 of the new state, so a draw lies in 0 to 32767.
    uint32_t state;
    int next() {
        state = state * 214013u + 2531011u;
        return static_cast<int>((state >> 16) & 0x7FFF);
    }
};

// Both are shared by every test here through the hooks below. A test moves time by writing to
// them; neither advances on its own.
time_t wallClock = 0;
int64_t counter = 0;  // 1024 units a second, so that quarter seconds add up exactly

bool fakeFrequency(int64_t* frequency) {
    *frequency = 1024;
    return true;
}
bool fakeCounter(int64_t* count) {
    *count = counter;
    return true;
}
time_t fakeWallTime() { return wallClock; }

// Builds the time through mktime, in the machine's own time zone, so that breaking it down to
// local time gives back the same hour, minute and second wherever the tests run.
time_t localTime(int hour, int minute, int second) {
    struct tm t {};
    t.tm_year = 2026 - 1900;
    // Months count from 0, so this is June.
    t.tm_mon = 5;
    t.tm_mday = 15;
    t.tm_hour = hour;
    t.tm_min = minute;
    t.tm_sec = second;
    // A negative value leaves it to mktime to find out whether daylight saving applies on that
    // day.
    t.tm_isdst = -1;
    return mktime(&t);
}

class ClockSceneTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(sceneDevice::open(0)) << "no headless window";
        // The hooks and the zeroed counter must be in place before clockStart, so that it starts
        // from the replaced counter and not the real one.
        const HostClockHooks hooks = {fakeFrequency, fakeCounter, nullptr, fakeWallTime};
        hostClockSetHooks(&hooks);
        counter = 0;
        wallClock = localTime(10, 9, 30);
        clockStart();
        nextSceneId = SCENE_POOL;
        changeRequested = 0;
        // The two motion counters survive clockScene.start(), so without a reset here they would
        // carry over from one test to the next.
        heightCounter = 0;
        clockScene.swayCounter = 0;
        currentScene = nullptr;
        pendingSceneId = 0;
        fadeState = FADE_NONE;
        fadeFrame = 0;
        // Half of this is 17.5 s, or 70 of the quarter-second steps that frames() takes.
        saverSettings.delaySeconds = 35.0f;
        crtSrand(11);
    }
    // Hands the clocks back, so that later tests in this program do not run on the frozen time.
    void TearDown() override { hostClockSetHooks(nullptr); }

    // Time moves before each frame is drawn: 256 of 1024 units, a quarter second. Frame n after a
    // start at the current counter therefore sees exactly n/4 s, with no rounding in the sum.
    void frames(int count) {
        for (int i = 0; i < count; ++i) {
            counter += 256;
            clockScene.frame();
        }
    }
};

// Angles are in degrees, counter-clockwise from three o'clock, and are not brought back into one
// turn. At 10:09:30 the minute hand is at 90 - 6 x 9.5 = 33 and the hour hand at 90 - 30 x
// 10.158333 = -214.75.
struct HandCase {
    int hour, minute, second;
    float minuteAngle, hourAngle;
};

class ClockHands : public ClockSceneTest, public ::testing::WithParamInterface<HandCase> {};

TEST_P(ClockHands, FollowTheLocalTime) {
    const HandCase& c = GetParam();
    wallClock = localTime(c.hour, c.minute, c.second);
    clockScene.updateHandAngles();
    EXPECT_NEAR(clockScene.minuteAngle, c.minuteAngle, 1e-3f);
    EXPECT_NEAR(clockScene.hourAngle, c.hourAngle, 1e-3f);
}

// Minute angle 90 - 6 (m + s/60), hour angle 90 - 30 (h mod 12 + m/60 + s/3600).
INSTANTIATE_TEST_SUITE_P(Times, ClockHands,
                         ::testing::Values(HandCase{3, 30, 0, -90.0f, -15.0f}, HandCase{12, 0, 0, 90.0f, 90.0f},
                                           HandCase{0, 0, 0, 90.0f, 90.0f}, HandCase{15, 0, 0, 90.0f, 0.0f},
                                           HandCase{10, 9, 30, 33.0f, -214.75f},
                                           HandCase{23, 59, 59, 90.0f - 6.0f * (59.0f + 59.0f / 60.0f),
                                                    90.0f - 30.0f * (11.0f + 59.0f / 60.0f + 59.0f / 3600.0f)}),
                         [](const ::testing::TestParamInfo<HandCase>& info) {
                             char name[32];
                             std::snprintf(name, sizeof name, "At%02d%02d%02d", info.param.hour, info.param.minute,
                                           info.param.second);
                             return std::string(name);
                         });

TEST_F(ClockSceneTest, ATimeThatCannotBeBrokenDownShowsTwelve) {
    // Half past three first moves both hands away from twelve, so that the 90s checked below
    // cannot be left over from earlier.
    wallClock = localTime(3, 30, 0);
    clockScene.updateHandAngles();
    ASSERT_NEAR(clockScene.minuteAngle, -90.0f, 1e-3f);
    // Static, because a lambda without captures, which can serve as a plain function pointer, can
    // still reach it. It outlives the test, hence the clear.
    static std::string said;
    said.clear();
    debugOutputSetHook([](const char* text) { said += text; });
    // The year of such a time does not fit the int in struct tm, so the conversion to local time
    // fails.
    wallClock = static_cast<time_t>(INT64_MAX);
    clockScene.updateHandAngles();
    // The second failing call is there to show that the message is not repeated.
    clockScene.updateHandAngles();
    debugOutputSetHook(nullptr);
    EXPECT_EQ(clockScene.minuteAngle, 90.0f);
    EXPECT_EQ(clockScene.hourAngle, 90.0f);
    EXPECT_EQ(said, "ClockScene: the local time cannot be read; the hands show twelve o'clock\n");  // once
}

// Unlike the tests that call updateHandAngles themselves, this one goes through frame() and also
// checks that the angles reach the two hand meshes.
TEST_F(ClockSceneTest, FrameReadsTheWallClockForTheHands) {
    wallClock = localTime(3, 30, 0);
    clockScene.start();
    frames(1);
    EXPECT_NEAR(clockScene.minuteAngle, -90.0f, 1e-3f);
    EXPECT_NEAR(clockScene.hourAngle, -15.0f, 1e-3f);
    EXPECT_FLOAT_EQ(hourHand.angle, clockScene.hourAngle);
    EXPECT_FLOAT_EQ(minuteHand.angle, clockScene.minuteAngle);
}

// With a delay of 35 s the request goes out on the first frame past 17.5 s:
// frame 70 ends at exactly 17.5 s and must not ask, frame 71 does, once.
TEST_F(ClockSceneTest, AsksOncePerVisitPastHalfTheDelayForPoolAndSparksInTurn) {
    for (int expected : {SCENE_POOL, SCENE_SPARK, SCENE_POOL}) {
        SCOPED_TRACE(expected);
        fadeState = FADE_NONE;
        // Cleared so that the target checked below must come from this visit's request and not
        // from the last one.
        pendingSceneId = 0;
        clockScene.start();
        EXPECT_EQ(changeRequested, 0);
        int requestFrame = 0;
        // 120 frames are 30 s, far enough past frame 71 for a repeated request to show up.
        for (int frame = 1; frame <= 120; ++frame) {
            frames(1);
            if (fadeState != FADE_OUT) continue;
            if (requestFrame != 0) {
                ADD_FAILURE() << "asked again in frame " << frame;
                break;
            }
            requestFrame = frame;
            EXPECT_EQ(pendingSceneId, expected);
            EXPECT_EQ(changeRequested, 1);
            fadeState = FADE_NONE;  // so that a repeated request would show
        }
        // Still 0 if the scene never asked, so a missing request fails here too.
        EXPECT_EQ(requestFrame, 71);
    }
    EXPECT_EQ(nextSceneId, SCENE_SPARK);
}

struct GeoCase {
    int sway, height;
    float offsetXA, offsetY;
};

class GeoPlacement : public ClockSceneTest, public ::testing::WithParamInterface<GeoCase> {};

TEST_P(GeoPlacement, SwingsApartAndBobsTogether) {
    const GeoCase& c = GetParam();
    clockScene.start();
    // Set after start() and before the single frame. That frame places the geos with these values
    // and only then steps them: sway 90 gives 50 sin 90 = 50 and leaves 91 behind.
    clockScene.swayCounter = c.sway;
    heightCounter = c.height;
    frames(1);
    EXPECT_NEAR(geoInstanceA.offsetX, c.offsetXA, 1e-4f);
    EXPECT_NEAR(geoInstanceB.offsetX, -c.offsetXA, 1e-4f);
    EXPECT_NEAR(geoInstanceA.offsetY, c.offsetY, 1e-4f);
    EXPECT_NEAR(geoInstanceB.offsetY, c.offsetY, 1e-4f);
    for (const MeshInstance* geo : {&geoInstanceA, &geoInstanceB}) {
        EXPECT_EQ(geo->offsetZ, -80.0f);
        EXPECT_EQ(geo->angle, 180.0f);
        EXPECT_EQ(geo->scale, 0.2f);
    }
    // Sway steps by one degree a frame and height by two, both wrapping at 360: 359 and 358 each
    // go to 0.
    EXPECT_EQ(clockScene.swayCounter, (c.sway + 1) % 360);
    EXPECT_EQ(heightCounter, (c.height + 2) % 360);
}

// Offsets 50 sin(sway) and -50 sin(sway); height 60 - 30 sin(height).
INSTANTIATE_TEST_SUITE_P(Counters, GeoPlacement,
                         ::testing::Values(GeoCase{90, 270, 50.0f, 90.0f}, GeoCase{270, 90, -50.0f, 30.0f},
                                           GeoCase{0, 0, 0.0f, 60.0f}, GeoCase{359, 358, -0.8726203f, 61.046985f},
                                           GeoCase{30, 180, 25.0f, 60.0f}),
                         [](const ::testing::TestParamInfo<GeoCase>& info) {
                             return "Sway" + paramNumber(info.param.sway) + "Height" + paramNumber(info.param.height);
                         });

TEST_F(ClockSceneTest, StartClearsTheVisitButKeepsTheMotionAndTheTurn) {
    clockScene.start();
    // 40 frames are 10 s, short of the 17.5 s at which the scene would ask for a change, so the
    // values set next are the test's own.
    frames(40);
    changeRequested = 1;
    nextSceneId = SCENE_SPARK;
    const int sway = clockScene.swayCounter, height = heightCounter;
    ASSERT_EQ(sway, 40);
    clockScene.start();
    EXPECT_EQ(changeRequested, 0);
    EXPECT_EQ(clockScene.elapsed, 0.0f);
    EXPECT_EQ(clockScene.swayCounter, sway);
    EXPECT_EQ(heightCounter, height);
    EXPECT_EQ(nextSceneId, SCENE_SPARK);
    for (const uint8_t* field : {clockScene.geoFireA, clockScene.geoFireB, clockScene.flameFire})
        for (int i = 0; i < 128 * 128; ++i) ASSERT_EQ(field[i], 0) << i;
    for (const FireSeed& seed : clockScene.seeds) {
        EXPECT_GE(seed.y, 5);
        EXPECT_LE(seed.y, 124);
        EXPECT_EQ(seed.age, 0);
    }
    EXPECT_EQ(clkInstance.scale, 1.2f);
    EXPECT_EQ(minuteHand.scale, 0.8f);
    EXPECT_EQ(hourHand.scale, 0.5f);
    EXPECT_EQ(clockfInstance.scale, 0.7f);
    EXPECT_EQ(renderState.viewDistance, 170.0f);
    EXPECT_EQ(renderState.shiftY, 120.0f);
}

TEST_F(ClockSceneTest, FrameLeavesTheDrawingStateNeutral) {
    clockScene.start();
    frames(3);
    // start() set 170 here, and a shift of 120 below, so these values show that the frame itself
    // put the state back.
    EXPECT_EQ(renderState.viewDistance, 100.0f);
    EXPECT_EQ(renderState.shiftX, 0.0f);
    EXPECT_EQ(renderState.shiftY, 0.0f);
    EXPECT_EQ(renderState.rotationX, 0.0f);
    EXPECT_EQ(renderState.rotationY, 0.0f);
    EXPECT_EQ(renderState.rotationZ, 0.0f);
}

TEST_F(ClockSceneTest, FlameTexelsCarryEachHeatAsIndexAndAlpha) {
    clockScene.start();
    frames(30);
    int hot = 0;
    for (int i = 0; i < 128 * 128; ++i) {
        ASSERT_EQ(clockScene.flameTexels[2 * i], clockScene.flameFire[i]) << i;
        ASSERT_EQ(clockScene.flameTexels[2 * i + 1], clockScene.flameFire[i]) << i;
        // Counts the lit cells, since the comparisons above would also hold for a field that is
        // all zero.
        hot += clockScene.flameFire[i] != 0 ? 1 : 0;
    }
    EXPECT_GT(hot, 200) << "no flames rose";
}

// The burst as described: a first column, a bound drawn afresh after every
// cell, values (rand() % 30 - 31) mod 256.
void expectedBurst(Generator& g, uint8_t* row, int firstBase, int boundBase) {
    // The order of the draws matters: first column, first bound, then a value and a new bound for
    // each cell. Any other order would give a different run from the same seed.
    int c = g.next() % 20 + firstBase;
    int b = g.next() % 20 + boundBase;
    while (c < b) {
        // The difference runs from -31 to -2, which wraps to 225 to 254. A written cell is
        // therefore never 0, and the tests can take 0 to mean untouched.
        row[c] = static_cast<uint8_t>((g.next() % 30 - 31) & 0xFF);
        c += 1;
        b = g.next() % 20 + boundBase;
    }
}

struct BurstCase {
    int row, firstBase, boundBase;
};

class FlameBurst : public ::testing::TestWithParam<BurstCase> {};

TEST_P(FlameBurst, WritesOneRunIntoItsRowOnly) {
    const BurstCase& c = GetParam();
    static uint8_t field[128 * 128];
    for (uint32_t seed = 1; seed <= 400; ++seed) {
        SCOPED_TRACE(seed);
        std::memset(field, 0, sizeof field);
        uint8_t expected[128] = {};
        Generator g{seed};
        expectedBurst(g, expected, c.firstBase, c.boundBase);
        // Both generators start from the same seed, so the burst must match the expected row byte
        // for byte.
        crtSrand(seed);
        clockFlameBurst(field, c.row, c.firstBase, c.boundBase);
        ASSERT_EQ(std::memcmp(field + c.row * 128, expected, 128), 0);
        for (int i = 0; i < 128 * 128; ++i) {
            if (i / 128 != c.row) {
                ASSERT_EQ(field[i], 0) << i;
            }
        }
        for (int x = 0; x < 128; ++x) {
            if (expected[x] != 0) {
                ASSERT_GE(expected[x], 225);
                ASSERT_LE(expected[x], 254);
                ASSERT_GE(x, c.firstBase);
                // The largest bound is boundBase + 19 and the column stays below it: for row 123
                // the last possible column is 83 + 18 = 101.
                ASSERT_LE(x, c.boundBase + 18);
            }
        }
        // If the next draws agree, the burst took as many as expected; one more or less would
        // shift everything random that follows.
        EXPECT_EQ(crtRand(), g.next()) << "a different number of draws";
    }
}

INSTANTIATE_TEST_SUITE_P(Rows, FlameBurst, ::testing::Values(BurstCase{123, 45, 83}, BurstCase{124, 55, 73}),
                         [](const ::testing::TestParamInfo<BurstCase>& info) {
                             return "Row" + paramNumber(info.param.row);
                         });

TEST(FlameBurstRow124, IsEmptyWhenTheFirstColumnIsNotBelowTheFirstBound) {
    uint32_t seed = 1;
    // Searches for a seed whose first column is 73 or 74 and whose bound is no higher, such as 74
    // and 73. Only 3 of the 400 pairs qualify, so most seeds are passed over.
    for (;; ++seed) {
        Generator g{seed};
        const int first = g.next() % 20 + 55;
        const int bound = g.next() % 20 + 73;
        if (first >= 73 && bound <= first) break;
    }
    static uint8_t field[128 * 128];
    crtSrand(seed);
    clockFlameBurst(field, 124, 55, 73);
    for (int i = 0; i < 128 * 128; ++i) ASSERT_EQ(field[i], 0) << i;
    Generator g{seed};
    g.next();
    g.next();
    EXPECT_EQ(crtRand(), g.next()) << "an empty burst takes exactly two draws";
}

// The first column is at most 64 and a bound at least 83, so the run cannot stop before column 82
// is written. No bound exceeds 102, so it cannot pass column 101.
TEST(FlameBurstRow123, IsNeverEmptyAndEndsBetweenColumns82And101) {
    static uint8_t field[128 * 128];
    for (uint32_t seed = 1; seed <= 2000; ++seed) {
        std::memset(field, 0, sizeof field);
        crtSrand(seed);
        clockFlameBurst(field, 123, 45, 83);
        // An empty row would leave -1 in both, which the lower limits below reject.
        int first = -1, last = -1;
        for (int x = 0; x < 128; ++x) {
            if (field[123 * 128 + x] != 0) {
                if (first < 0) first = x;
                last = x;
            }
        }
        ASSERT_GE(first, 45) << seed;
        ASSERT_LE(first, 64) << seed;
        ASSERT_GE(last, 82) << seed;
        ASSERT_LE(last, 101) << seed;
    }
}

}  // namespace
