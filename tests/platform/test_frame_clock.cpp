// The frame clock over a counter and a tick count that the test moves.
#include <gtest/gtest.h>

#include <cmath>

#include "platform/frame_clock.h"
#include "platform/host_clock.h"

namespace {

// The fake machine's state, which the tests move by hand; SetUp puts it back before each test.
int64_t counterFrequency = 0;
int64_t counterNow = 0;
bool counterPresent = true;
uint32_t ticksNow = 0;

// Returning false plays a machine without a performance counter.
bool fakeFrequency(int64_t* frequency) {
    if (!counterPresent) return false;
    *frequency = counterFrequency;
    return true;
}
bool fakeCounter(int64_t* count) {
    *count = counterNow;
    return true;
}
uint32_t fakeTicks() {
    return ticksNow;
}

class FrameClockTest : public ::testing::Test {
protected:
    // The counter starts at an odd, nonzero value so that a clock which forgot to subtract its
    // start would show.
    void SetUp() override {
        counterFrequency = 10000000;
        counterNow = 123456789;
        counterPresent = true;
        ticksNow = 5000;
        const HostClockHooks hooks = {fakeFrequency, fakeCounter, fakeTicks, nullptr};
        hostClockSetHooks(&hooks);
    }
    void TearDown() override { hostClockSetHooks(nullptr); }
};

TEST_F(FrameClockTest, CountsSecondsOfThePerformanceCounterFromTheStart) {
    clockStart();
    EXPECT_EQ(frameClock.usePerformanceCounter, 1);
    EXPECT_EQ(clockSeconds(), 0.0);

    counterNow += 25000000;  // 2.5 s at 10 MHz
    // The step is a float, whose rounding error is at most about 6e-8 of its value. The tolerance
    // is therefore 1e-7 of the expected time, here and for the hour below.
    EXPECT_NEAR(clockSeconds(), 2.5, 2.5e-7);
    counterNow += 10000000LL * 3600;  // an hour later
    EXPECT_NEAR(clockSeconds(), 3602.5, 3602.5e-7);
}

TEST_F(FrameClockTest, RestartMovesTheOrigin) {
    clockStart();
    counterNow += 70000000;
    EXPECT_NEAR(clockSeconds(), 7.0, 1e-6);
    // The second start takes the present count as its origin, so the 7 seconds before it vanish
    // and 5,000,000 more counts give 0.5.
    clockStart();
    EXPECT_EQ(clockSeconds(), 0.0);
    counterNow += 5000000;
    EXPECT_NEAR(clockSeconds(), 0.5, 1e-7);
}

TEST_F(FrameClockTest, StepIsTheFrequencyReciprocalAsAFloat) {
    for (int64_t frequency : {int64_t{1000}, int64_t{3579545}, int64_t{1000000000}}) {
        counterFrequency = frequency;
        clockStart();
        // Compared exactly: the division is done in double and rounded to float once.
        EXPECT_EQ(frameClock.secondsPerTick, static_cast<float>(1.0 / static_cast<double>(frequency)));
        counterNow += frequency * 10;
        EXPECT_NEAR(clockSeconds(), 10.0, 1e-5) << frequency;
    }
}

TEST_F(FrameClockTest, WithoutACounterTheTickCountGivesMilliseconds) {
    counterPresent = false;
    clockStart();
    EXPECT_EQ(frameClock.usePerformanceCounter, 0);
    EXPECT_EQ(clockSeconds(), 0.0);

    // The float 0.001f is slightly more than 0.001, so the expected times are multiples of its
    // widened value and not of 0.001.
    const double tick = static_cast<double>(0.001f);
    ticksNow += 1;
    EXPECT_DOUBLE_EQ(clockSeconds(), tick);
    ticksNow += 1499;
    EXPECT_DOUBLE_EQ(clockSeconds(), 1500 * tick);
    counterNow += 999999999;  // the counter is not read
    EXPECT_DOUBLE_EQ(clockSeconds(), 1500 * tick);
}

TEST_F(FrameClockTest, TickCountWrappingPastItsMaximumStillGivesTheElapsedTime) {
    counterPresent = false;
    // The start lies 256 ticks before the wrap and the reading 256 after it; unsigned subtraction
    // gives 512.
    ticksNow = 0xFFFFFF00u;
    clockStart();
    ticksNow = 0x00000100u;  // 512 ticks later, after the wrap
    EXPECT_DOUBLE_EQ(clockSeconds(), 512 * static_cast<double>(0.001f));
}

TEST_F(FrameClockTest, EachStartChoosesTheSourceAnewAndKeepsTheOtherStartValue) {
    counterPresent = false;
    ticksNow = 777;
    clockStart();
    EXPECT_EQ(frameClock.startTicks, 777u);

    counterPresent = true;
    ticksNow = 900;
    clockStart();
    EXPECT_EQ(frameClock.usePerformanceCounter, 1);
    // A start on the counter leaves startTicks alone, so it still holds 777 and not 900. Only the
    // third start, back on the tick count, stores 900.
    EXPECT_EQ(frameClock.startTicks, 777u);
    counterNow += 20000000;
    EXPECT_NEAR(clockSeconds(), 2.0, 1e-6);

    counterPresent = false;
    clockStart();
    EXPECT_EQ(frameClock.usePerformanceCounter, 0);
    EXPECT_EQ(frameClock.startTicks, 900u);
}

TEST_F(FrameClockTest, CounterReportingNoFrequencyFallsBackToTheTickCount) {
    // The hook still reports success here, but a frequency of 0 has no finite reciprocal, so the
    // clock must treat it as no counter at all.
    counterFrequency = 0;
    clockStart();
    EXPECT_EQ(frameClock.usePerformanceCounter, 0);
    ticksNow += 250;
    const double seconds = clockSeconds();
    EXPECT_TRUE(std::isfinite(seconds));
    EXPECT_DOUBLE_EQ(seconds, 250 * static_cast<double>(0.001f));
}

}  // namespace
