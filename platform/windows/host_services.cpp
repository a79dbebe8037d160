// The C runtime services and hooks of the host layer, on Windows: the
// performance counter, tick count and debug output are the real API, so only
// the wall clock can be replaced. Also the words for a failed window or
// registry save.
#include <cstdio>
#include <ctime>

#include "platform/crt.h"
#include "platform/debug_output.h"
#include "platform/host_clock.h"
#include "platform/host_window.h"
#include "platform/win32.h"
#include "platform/registry_location.h"

#include <string>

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

namespace {

// The system's words for an error code, without the line break and full stop
// it ends with (the callers end the sentence); false when it has none.
bool systemMessage(DWORD code, char* text, size_t size) {
    DWORD length = code == 0 ? 0
                             : FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code,
                                              0, text, static_cast<DWORD>(size), nullptr);
    while (length > 0 && (text[length - 1] == '\n' || text[length - 1] == '\r' || text[length - 1] == ' ' ||
                          text[length - 1] == '.'))
        text[--length] = '\0';
    return length > 0;
}

}  // namespace

const char* hostWindowFailure() {
    static char text[320];
    const DWORD code = GetLastError();
    char system[256] = "";
    if (!systemMessage(code, system, sizeof system)) std::snprintf(system, sizeof system, "no reason given");
    std::snprintf(text, sizeof text, "the desktop refused the window (error %lu: %s)", static_cast<unsigned long>(code),
                  system);
    return text;
}

std::string registryLocation() { return "the registry (HKEY_CURRENT_USER)"; }

unsigned registryFailureReports() { return 0; }

std::string registryFailureReason(LSTATUS status) {
    char text[512] = {};
    if (!systemMessage(static_cast<DWORD>(status), text, sizeof text)) return "error " + std::to_string(status);
    return text;
}
