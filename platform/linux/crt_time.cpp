/*
 * Reads the wall clock through a replaceable hook, or std::time when none is set.
 */
#include "platform/crt.h"
#include "platform/linux/host_clock_state.h"

time_t crtTime(time_t* out) {
    const HostClockHooks& hooks = hostClockHooks();
    time_t now = hooks.wallTime != nullptr ? hooks.wallTime() : std::time(nullptr);
    if (out != nullptr) *out = now;
    return now;
}
