// The time sources: real clocks in the right units, and the hooks that
// tests and the recorder put in their place.
#include <gtest/gtest.h>

#include "platform/crt.h"
#include "platform/debug_output.h"
#include "platform/host_clock.h"
#include "platform/win32.h"
#include "tests/platform/support.h"

#include <ctime>
#include <unistd.h>

namespace {

// These values outlive a test, so a test that installs a hook first sets the values it reads.
uint32_t fakeTicks = 0;
int64_t fakeCount = 0;
bool frequencyAvailable = true;

uint32_t tickHook() { return fakeTicks; }
bool counterHook(int64_t* count) {
    *count = fakeCount;
    return true;
}
// The frequency is written even when the hook reports failure; the result alone says whether there
// is a counter.
bool frequencyHook(int64_t* frequency) {
    *frequency = 3579545;
    return frequencyAvailable;
}
time_t wallHook() { return 946684800; }  // 2000-01-01 00:00:00 UTC

class ClockTest : public ::testing::Test {
protected:
    // The hooks are global, and a failed ASSERT leaves the test early, so they are removed here as
    // well as in the tests.
    void TearDown() override { hostClockSetHooks(nullptr); }
};

TEST_F(ClockTest, PerformanceCounterCountsNanosecondsOfTheMonotonicClock) {
    LARGE_INTEGER frequency{};
    ASSERT_TRUE(QueryPerformanceFrequency(&frequency));
    EXPECT_EQ(frequency.QuadPart, 1000000000);
    LARGE_INTEGER first{}, second{};
    timespec before{}, after{};
    clock_gettime(CLOCK_MONOTONIC, &before);
    ASSERT_TRUE(QueryPerformanceCounter(&first));
    usleep(20000);
    ASSERT_TRUE(QueryPerformanceCounter(&second));
    clock_gettime(CLOCK_MONOTONIC, &after);
    // The two readings of CLOCK_MONOTONIC enclose both counter values, which shows that the
    // counter shares that clock's origin as well as its unit.
    int64_t beforeNs = before.tv_sec * 1000000000LL + before.tv_nsec;
    int64_t afterNs = after.tv_sec * 1000000000LL + after.tv_nsec;
    EXPECT_GE(first.QuadPart, beforeNs);
    EXPECT_LE(second.QuadPart, afterNs);
    // A sleep of 20000 microseconds is 20,000,000 counts of one nanosecond.
    EXPECT_GE(second.QuadPart - first.QuadPart, 20000000);
    EXPECT_FALSE(QueryPerformanceFrequency(nullptr));
    EXPECT_FALSE(QueryPerformanceCounter(nullptr));
}

TEST_F(ClockTest, TickCountIsMonotonicMillisecondsCutTo32Bits) {
    timespec before{}, after{};
    clock_gettime(CLOCK_MONOTONIC, &before);
    DWORD ticks = GetTickCount();
    clock_gettime(CLOCK_MONOTONIC, &after);
    // Both bounds are cut to whole milliseconds as the tick count is; with rounding instead, a
    // correct tick could fall outside them.
    uint64_t low = uint64_t(before.tv_sec) * 1000 + uint64_t(before.tv_nsec) / 1000000;
    uint64_t high = uint64_t(after.tv_sec) * 1000 + uint64_t(after.tv_nsec) / 1000000;
    // Compared modulo 2^32, so this holds on a machine up for 50 days too.
    EXPECT_LE(DWORD(ticks - DWORD(low)), DWORD(high - low));
}

TEST_F(ClockTest, HookedTickCountWrapsLikeTheWindowsOne) {
    // The members go by position: frequency, counter, tick count, wall time.
    const HostClockHooks hooks = {nullptr, nullptr, tickHook, nullptr};
    hostClockSetHooks(&hooks);
    // This is 16 below 2^32, so adding 0x30 (48) leaves 0x20 (32). The unsigned difference of the
    // two readings is still 48.
    fakeTicks = 0xFFFFFFF0u;
    DWORD start = GetTickCount();
    EXPECT_EQ(start, 0xFFFFFFF0u);
    fakeTicks += 0x30;  // wraps past zero
    DWORD now = GetTickCount();
    EXPECT_EQ(now, 0x20u);
    EXPECT_EQ(DWORD(now - start), 0x30u);
    hostClockSetHooks(nullptr);
    EXPECT_NE(GetTickCount(), 0x20u + 0);  // the real source is back
}

TEST_F(ClockTest, HookedCounterAndFrequencyReplaceTheRealOnes) {
    const HostClockHooks hooks = {frequencyHook, counterHook, nullptr, nullptr};
    hostClockSetHooks(&hooks);
    // A negative count shows that the hook's signed 64-bit value arrives unchanged.
    fakeCount = -5;
    frequencyAvailable = true;
    LARGE_INTEGER value{};
    ASSERT_TRUE(QueryPerformanceFrequency(&value));
    EXPECT_EQ(value.QuadPart, 3579545);
    ASSERT_TRUE(QueryPerformanceCounter(&value));
    EXPECT_EQ(value.QuadPart, -5);
    // A machine without a performance counter.
    frequencyAvailable = false;
    EXPECT_FALSE(QueryPerformanceFrequency(&value));
    hostClockSetHooks(nullptr);
    ASSERT_TRUE(QueryPerformanceFrequency(&value));
    EXPECT_EQ(value.QuadPart, 1000000000);
}

TEST_F(ClockTest, WallTimeComesFromTheHookOrTheSystem) {
    const HostClockHooks hooks = {nullptr, nullptr, nullptr, wallHook};
    hostClockSetHooks(&hooks);
    time_t stored = 0;
    // The time is both returned and stored through the pointer, and a null pointer only drops the
    // storing.
    EXPECT_EQ(crtTime(&stored), 946684800);
    EXPECT_EQ(stored, 946684800);
    EXPECT_EQ(crtTime(nullptr), 946684800);
    hostClockSetHooks(nullptr);
    // Time counts whole seconds, so the three readings are often equal; the bounds allow that.
    time_t before = time(nullptr);
    time_t now = crtTime(&stored);
    time_t after = time(nullptr);
    EXPECT_GE(now, before);
    EXPECT_LE(now, after);
    EXPECT_EQ(stored, now);
}

TEST(DebugOutputTest, GoesToStandardErrorOrToTheHook) {
    // No hook is set yet, so the texts go to descriptor 2. The null text between them adds
    // nothing, not even a line break.
    StderrCapture capture;
    OutputDebugStringA("first line\n");
    OutputDebugStringA(nullptr);
    OutputDebugStringA("second");
    EXPECT_EQ(capture.finish(), "first line\nsecond");

    DebugCapture debug;
    // With the hook in place the text must reach it alone, so this second capture has to stay
    // empty.
    StderrCapture quiet;
    OutputDebugStringA("hooked\n");
    EXPECT_EQ(quiet.finish(), "");
    EXPECT_EQ(debug.all(), "hooked\n");
}

}  // namespace
