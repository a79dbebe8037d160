// The virtual clock, read through the host layer's own time functions.
#include <gtest/gtest.h>

#include <cstdint>
#include <ctime>

#include "platform/crt.h"
#include "platform/host_clock.h"
#include "platform/win32.h"
#include "tools/record/record_clock.h"

namespace {

class RecordClock : public ::testing::Test {
protected:
    // Only the hooks are installed here. Each test calls recordClockInit itself, with its own
    // rate, seed and start time, before it reads the clock.
    void SetUp() override {
        HostClockHooks hooks = recordClockHooks();
        hostClockSetHooks(&hooks);
    }
    void TearDown() override { hostClockSetHooks(nullptr); }

    static int64_t counter() {
        LARGE_INTEGER value{};
        // EXPECT, because ASSERT needs a function that returns void.
        EXPECT_TRUE(QueryPerformanceCounter(&value));
        return value.QuadPart;
    }
    static void advance(int64_t frames) {
        for (int64_t i = 0; i < frames; ++i) recordClockAdvance();
    }
};

TEST_F(RecordClock, StartsAtZeroWithTheSeedAsTickCount) {
    recordClockInit(60, 1, 12345, 1000000);
    LARGE_INTEGER frequency{};
    ASSERT_TRUE(QueryPerformanceFrequency(&frequency));
    // At this frequency one count is one nanosecond, which lets the other tests compare counter()
    // with nanoseconds directly.
    EXPECT_EQ(frequency.QuadPart, 1000000000);
    EXPECT_EQ(counter(), 0);
    EXPECT_EQ(GetTickCount(), 12345u);
    EXPECT_EQ(crtTime(nullptr), (time_t)1000000);
}

// Adding a rounded step would drift: sixty times 16666667 is 1000000020, while the expected count
// after 60 frames at 60/1 is exactly 1000000000.
TEST_F(RecordClock, EachFrameIsTheRoundedShareOfTheWholeRunSoNothingDrifts) {
    // Nanoseconds at frame k are k * 1e9 * den / num, rounded to nearest.
    struct Case {
        int64_t num, den, frames, nanoseconds;
    } cases[] = {
        {60, 1, 1, 16666667},              // 16666666.67
        {60, 1, 2, 33333333},              // 33333333.33
        {60, 1, 60, 1000000000},           // one second exactly
        {60, 1, 216000, 3600000000000},    // an hour exactly
        {30000, 1001, 30000, 1001000000000},
        {2997, 100, 2997, 100000000000},
        {7, 1, 3, 428571429},              // 428571428.57
    };
    for (const Case& c : cases) {
        // Starts the clock again for each case, so the frame count checked below begins at 0.
        recordClockInit(c.num, c.den, 0, 0);
        advance(c.frames);
        EXPECT_EQ(recordClockFrame(), c.frames);
        EXPECT_EQ(counter(), c.nanoseconds) << c.num << "/" << c.den << " after " << c.frames;
    }
}

TEST_F(RecordClock, TickCountAddsWholeMillisecondsToTheSeedAndWraps) {
    recordClockInit(60, 1, 0xFFFFFFF0u, 0);
    advance(1);  // 16.67 ms
    // The 16.67 ms are cut to 16, not rounded to 17. The unsigned sum here already wraps to
    // exactly 0.
    EXPECT_EQ(GetTickCount(), 0xFFFFFFF0u + 16u);
    advance(59);  // 1 s: 16 ms before the wrap, 984 after it
    EXPECT_EQ(GetTickCount(), 984u);
}

// At 60 frames a second, frame 59 is at 0.983 s and still shows the start second; frame 60 shows
// the next one, and frame 180 is three seconds on.
TEST_F(RecordClock, WallClockMovesInWholeSeconds) {
    recordClockInit(60, 1, 1, 5000);
    advance(59);
    EXPECT_EQ(crtTime(nullptr), (time_t)5000);
    advance(1);
    EXPECT_EQ(crtTime(nullptr), (time_t)5001);
    time_t out = 0;
    advance(120);
    // A non-null pointer receives the same time that is returned, as with the C function time.
    EXPECT_EQ(crtTime(&out), (time_t)5003);
    EXPECT_EQ(out, (time_t)5003);
}

// Needs no fixture, since it works on real local time. The cases include both ends of the day,
// 00:00:00 and 23:59:59, where a slip would land on a neighbouring date; the day of the year
// catches that.
TEST(RecordClockTime, LocalTimeTodayShowsTheGivenTimeOfDay) {
    struct Case {
        int h, m, s;
    } cases[] = {{10, 9, 30}, {0, 0, 0}, {23, 59, 59}, {12, 0, 0}};
    time_t now = time(nullptr);
    struct tm today {};
    localtime_r(&now, &today);
    for (const Case& c : cases) {
        time_t t = recordLocalTimeToday(c.h, c.m, c.s);
        struct tm local {};
        localtime_r(&t, &local);
        EXPECT_EQ(local.tm_hour, c.h);
        EXPECT_EQ(local.tm_min, c.m);
        EXPECT_EQ(local.tm_sec, c.s);
        EXPECT_EQ(local.tm_yday, today.tm_yday);
    }
}

}  // namespace
