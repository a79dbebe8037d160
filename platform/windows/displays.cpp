// The monitors of the virtual screen.
#include <windows.h>

#include "platform/displays.h"
#include "platform/windows/headless.h"

namespace {

bool headless = false;

// Carries the caller's array and the running count through the LPARAM of the enumeration.
struct DisplayList {
    DisplayRect* out;
    int max;
    int count;
    int primary;
};

BOOL CALLBACK displaysAddMonitor(HMONITOR monitor, HDC, LPRECT, LPARAM data) {
    DisplayList& list = *reinterpret_cast<DisplayList*>(data);
    // FALSE ends the enumeration once the array is full.
    if (list.count == list.max) return FALSE;
    MONITORINFO info{};
    info.cbSize = sizeof info;
    // A monitor that cannot be queried is skipped, and the enumeration goes on.
    if (!GetMonitorInfoA(monitor, &info)) return TRUE;
    const RECT& r = info.rcMonitor;
    // Taken before count advances, so it is this monitor's index in out.
    if (info.dwFlags & MONITORINFOF_PRIMARY) list.primary = list.count;
    list.out[list.count++] = DisplayRect{r.left, r.top, r.right - r.left, r.bottom - r.top};
    return TRUE;
}

}  // namespace

void platformSetHeadless(bool isHeadless) { headless = isHeadless; }

bool platformHeadless() { return headless; }

int platformDisplays(DisplayRect* out, int max, int* primary) {
    DisplayList list{out, max, 0, 0};
    // When headless or without room, both the count and the primary index stay 0.
    if (!headless && out != nullptr && max > 0)
        EnumDisplayMonitors(nullptr, nullptr, displaysAddMonitor, reinterpret_cast<LPARAM>(&list));
    if (primary != nullptr) *primary = list.primary;
    return list.count;
}
