/*
 * Keeps a simulated clock that moves forward only when recordClockAdvance is called, and hands out
 * function pointers that read it. Counter, ticks and wall time all derive from the one nanosecond
 * value clockNs, so they agree within a frame. recordClockInit sets the rate, seed and start time
 * and returns to frame 0.
 */
#include "tools/record/record_clock.h"

namespace {

int64_t clockFpsNum = 60;
int64_t clockFpsDen = 1;
uint32_t clockSeed = 0;
time_t clockWallStart = 0;
int64_t clockFrame = 0;
int64_t clockNs = 0;

int64_t nanosecondsAt(int64_t frame) {
    // frame <= 1e7, den <= 1e9: the product needs more than 64 bits.
    __int128 numerator = (__int128)frame * RECORD_CLOCK_FREQUENCY * clockFpsDen;
    // Half the divisor is added so that the truncating division rounds to nearest: at 60/1, frame
    // 1 gives (1000000000 + 30) / 60 = 16666667.
    return (int64_t)((numerator + clockFpsNum / 2) / clockFpsNum);
}

bool virtualFrequency(int64_t* frequency) {
    *frequency = RECORD_CLOCK_FREQUENCY;
    return true;
}

bool virtualCounter(int64_t* count) {
    *count = clockNs;
    return true;
}

// The unsigned sum wraps past 2^32 for a large seed; at 60/1, frame 1 reads seed + 16.
uint32_t virtualTicks() { return clockSeed + (uint32_t)(uint64_t)(clockNs / 1000000); }

time_t virtualWallTime() { return clockWallStart + (time_t)(clockNs / 1000000000); }

}  // namespace

void recordClockInit(int64_t fpsNum, int64_t fpsDen, uint32_t seed, time_t wallStart) {
    // Keeps the divisor in nanosecondsAt above zero.
    clockFpsNum = fpsNum > 0 ? fpsNum : 60;
    clockFpsDen = fpsDen > 0 ? fpsDen : 1;
    clockSeed = seed;
    clockWallStart = wallStart;
    clockFrame = 0;
    clockNs = 0;
}

void recordClockAdvance() {
    ++clockFrame;
    clockNs = nanosecondsAt(clockFrame);
}

int64_t recordClockFrame() { return clockFrame; }

HostClockHooks recordClockHooks() {
    HostClockHooks hooks{};
    hooks.queryFrequency = virtualFrequency;
    hooks.queryCounter = virtualCounter;
    hooks.tickCount = virtualTicks;
    hooks.wallTime = virtualWallTime;
    return hooks;
}

time_t recordLocalTimeToday(int hour, int minute, int second) {
    time_t now = time(nullptr);
    struct tm day {};
#ifdef _WIN32
    localtime_s(&day, &now);
#else
    localtime_r(&now, &day);
#endif
    day.tm_hour = hour;
    day.tm_min = minute;
    day.tm_sec = second;
    day.tm_isdst = -1;  // let mktime decide, so the clock shows hour:minute on DST days too
    return mktime(&day);
}
