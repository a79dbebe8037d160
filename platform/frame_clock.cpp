// Seconds since clockStart, from the performance counter or, on a machine
// without one, from the millisecond tick count.
#include "platform/frame_clock.h"

#include "platform/win32.h"

FrameClock frameClock;

void clockStart() {
    LARGE_INTEGER frequency;
    if (QueryPerformanceFrequency(&frequency) && frequency.QuadPart > 0) {
        LARGE_INTEGER count;
        QueryPerformanceCounter(&count);
        frameClock.frequency = frequency.QuadPart;
        frameClock.startCount = count.QuadPart;
        frameClock.usePerformanceCounter = 1;
        frameClock.secondsPerTick = static_cast<float>(1.0 / static_cast<double>(frequency.QuadPart));
    } else {
        frameClock.startTicks = GetTickCount();
        frameClock.secondsPerTick = 0.001f;
        frameClock.usePerformanceCounter = 0;
    }
}

double clockSeconds() {
    if (frameClock.usePerformanceCounter == 1) {
        LARGE_INTEGER count;
        QueryPerformanceCounter(&count);
        return static_cast<double>(count.QuadPart - frameClock.startCount) *
               static_cast<double>(frameClock.secondsPerTick);
    }
    // Unsigned 32-bit difference: one wrap of the tick count since the start
    // still gives the elapsed ticks.
    const uint32_t ticks = GetTickCount() - frameClock.startTicks;
    return static_cast<double>(ticks) * static_cast<double>(frameClock.secondsPerTick);
}
