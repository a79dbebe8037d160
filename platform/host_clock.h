// Replaceable time sources behind QueryPerformanceCounter, GetTickCount and
// crtTime, for tests and for the recorder's virtual clock. With no hooks set
// (the default) the host's monotonic clock and wall clock are used.
//
// On Windows the performance counter and tick count are the real API and
// only the wall clock can be replaced.
#pragma once

#include <cstdint>
#include <ctime>

struct HostClockHooks {
    // Each may be null, which keeps the real source for that reading.
    // queryFrequency returning false makes QueryPerformanceFrequency fail.
    bool (*queryFrequency)(int64_t* frequency);
    bool (*queryCounter)(int64_t* count);
    uint32_t (*tickCount)();
    time_t (*wallTime)();
};

// hooks is copied; null restores the real sources.
void hostClockSetHooks(const HostClockHooks* hooks);
