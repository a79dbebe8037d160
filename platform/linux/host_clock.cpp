/*
 * Keeps one shared copy of the clock hooks, where setting null clears them all, and reads the
 * monotonic clock used when none is set.
 */
#include "platform/linux/host_clock_state.h"

#include <ctime>

namespace {
HostClockHooks hostClockCurrent = {};
}

void hostClockSetHooks(const HostClockHooks* hooks) {
    hostClockCurrent = hooks != nullptr ? *hooks : HostClockHooks{};
}

const HostClockHooks& hostClockHooks() { return hostClockCurrent; }

int64_t hostMonotonicNanoseconds() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<int64_t>(now.tv_sec) * 1000000000 + now.tv_nsec;
}
