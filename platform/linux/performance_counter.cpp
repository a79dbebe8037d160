/*
 * Answers both counter calls from a hook when one is set, else from the monotonic clock. Each hook
 * is tested separately, so the two have to be set together to agree on the unit.
 */
#include "platform/linux/host_clock_state.h"
#include "platform/win32.h"

// The monotonic clock counts nanoseconds, so the counter does too.
BOOL QueryPerformanceFrequency(LARGE_INTEGER* frequency) {
    if (frequency == nullptr) return FALSE;
    const HostClockHooks& hooks = hostClockHooks();
    if (hooks.queryFrequency != nullptr) {
        int64_t value = 0;
        // A failing hook fails the call and leaves the caller's value untouched.
        if (!hooks.queryFrequency(&value)) return FALSE;
        frequency->QuadPart = value;
        return TRUE;
    }
    frequency->QuadPart = 1000000000;
    return TRUE;
}

BOOL QueryPerformanceCounter(LARGE_INTEGER* count) {
    if (count == nullptr) return FALSE;
    const HostClockHooks& hooks = hostClockHooks();
    if (hooks.queryCounter != nullptr) {
        int64_t value = 0;
        if (!hooks.queryCounter(&value)) return FALSE;
        count->QuadPart = value;
        return TRUE;
    }
    count->QuadPart = hostMonotonicNanoseconds();
    return TRUE;
}
