#include "platform/linux/host_clock_state.h"
#include "platform/win32.h"

// Milliseconds of the monotonic clock, cut to 32 bits so that the count wraps
// after 49.7 days as the Windows one does.
DWORD GetTickCount(void) {
    const HostClockHooks& hooks = hostClockHooks();
    if (hooks.tickCount != nullptr) return hooks.tickCount();
    return static_cast<DWORD>(static_cast<uint64_t>(hostMonotonicNanoseconds() / 1000000));
}
