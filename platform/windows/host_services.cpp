// The C runtime services and hooks of the host layer, on Windows: the
// performance counter, tick count and debug output are the real API, so only
// the wall clock can be replaced.
#include <ctime>

#include "platform/crt.h"
#include "platform/debug_output.h"
#include "platform/host_clock.h"

namespace {
time_t (*wallTimeHook)() = nullptr;
}

void hostClockSetHooks(const HostClockHooks* hooks) { wallTimeHook = hooks ? hooks->wallTime : nullptr; }

time_t crtTime(time_t* out) {
    const time_t now = wallTimeHook ? wallTimeHook() : time(nullptr);
    if (out) *out = now;
    return now;
}

void debugOutputSetHook(DebugOutputHook) {}
