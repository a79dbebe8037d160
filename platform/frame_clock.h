// Seconds since the last clockStart, from the performance counter when the
// machine has one and from the millisecond tick count otherwise.
#pragma once

#include <cstdint>

struct FrameClock {
    int32_t usePerformanceCounter;
    int64_t frequency;
    int64_t startCount;
    uint32_t startTicks;
    float secondsPerTick;
};

extern FrameClock frameClock;

void clockStart();
double clockSeconds();
