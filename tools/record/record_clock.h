// The recorder's virtual clock: the performance counter, tick count and wall
// clock the saver reads, advanced by exactly one frame per buffer swap.
#pragma once

#include <cstdint>
#include <ctime>

#include "platform/host_clock.h"

// The counter runs at 1 GHz; frame k starts at round(k * 1e9 * den / num)
// nanoseconds, computed from k each time so that no rounding accumulates.
enum : int64_t { RECORD_CLOCK_FREQUENCY = 1000000000 };

// fpsNum / fpsDen frames per second; the tick count reads seed at frame 0;
// the wall clock reads wallStart at frame 0.
void recordClockInit(int64_t fpsNum, int64_t fpsDen, uint32_t seed, time_t wallStart);
void recordClockAdvance();  // one frame on
int64_t recordClockFrame();  // frames advanced since init

// Hooks for hostClockSetHooks that read the clock above.
HostClockHooks recordClockHooks();

// Today's date at hour:minute:second local time.
time_t recordLocalTimeToday(int hour, int minute, int second);
