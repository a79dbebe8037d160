// The saver reads the performance counter and the tick count straight from
// KERNEL32 on Windows. The recorder is linked with its imports of those
// wrapped (--wrap=__imp_...), so its calls land here and follow the virtual
// clock while a run is on; the real functions stay behind __real_.
#include "tools/record/record_windows.h"

#include <windows.h>

#include <cstdio>

#include "glide/offscreen.h"
#include "platform/windows/headless.h"

extern "C" {
extern void* __real___imp_QueryPerformanceCounter;
extern void* __real___imp_QueryPerformanceFrequency;
extern void* __real___imp_GetTickCount;
}

namespace {

using CounterFunction = BOOL(WINAPI*)(LARGE_INTEGER*);
using TickFunction = DWORD(WINAPI*)();

HostClockHooks virtualClock{};
bool running = false;
HKEY runKey = nullptr;
char runKeyPath[128];

BOOL WINAPI recordQueryPerformanceCounter(LARGE_INTEGER* count) {
    if (!running || virtualClock.queryCounter == nullptr)
        return reinterpret_cast<CounterFunction>(__real___imp_QueryPerformanceCounter)(count);
    int64_t value = 0;
    if (count == nullptr || !virtualClock.queryCounter(&value)) return FALSE;
    count->QuadPart = value;
    return TRUE;
}

BOOL WINAPI recordQueryPerformanceFrequency(LARGE_INTEGER* frequency) {
    if (!running || virtualClock.queryFrequency == nullptr)
        return reinterpret_cast<CounterFunction>(__real___imp_QueryPerformanceFrequency)(frequency);
    int64_t value = 0;
    if (frequency == nullptr || !virtualClock.queryFrequency(&value)) return FALSE;
    frequency->QuadPart = value;
    return TRUE;
}

DWORD WINAPI recordGetTickCount() {
    if (!running || virtualClock.tickCount == nullptr) return reinterpret_cast<TickFunction>(__real___imp_GetTickCount)();
    return virtualClock.tickCount();
}

}  // namespace

extern "C" {
void* __wrap___imp_QueryPerformanceCounter = reinterpret_cast<void*>(recordQueryPerformanceCounter);
void* __wrap___imp_QueryPerformanceFrequency = reinterpret_cast<void*>(recordQueryPerformanceFrequency);
void* __wrap___imp_GetTickCount = reinterpret_cast<void*>(recordGetTickCount);
}

bool recordWindowsBegin(const HostClockHooks& hooks, char* error, size_t errorSize) {
    // HKEY_CURRENT_USER points at a key of this run: the saver's first load
    // writes its defaults there and the overrides go there, never to the
    // user's settings.
    std::snprintf(runKeyPath, sizeof runKeyPath, "Software\\Kessorin\\Veltrane Recorder\\%lu",
                  static_cast<unsigned long>(GetCurrentProcessId()));
    DWORD disposition = 0;
    if (RegCreateKeyExA(HKEY_CURRENT_USER, runKeyPath, 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, nullptr,
                        &runKey, &disposition) != ERROR_SUCCESS ||
        RegOverridePredefKey(HKEY_CURRENT_USER, runKey) != ERROR_SUCCESS) {
        if (runKey != nullptr) RegCloseKey(runKey);
        runKey = nullptr;
        std::snprintf(error, errorSize, "cannot make a settings key for the run under HKEY_CURRENT_USER\\%s",
                      runKeyPath);
        return false;
    }
    platformSetHeadless(true);
    glideSetOffscreenWindows(true);
    virtualClock = hooks;
    running = true;
    return true;
}

void recordWindowsEnd() {
    running = false;
    glideSetOffscreenWindows(false);
    platformSetHeadless(false);
    if (runKey == nullptr) return;
    RegOverridePredefKey(HKEY_CURRENT_USER, nullptr);
    RegCloseKey(runKey);
    runKey = nullptr;
    RegDeleteTreeA(HKEY_CURRENT_USER, runKeyPath);
    RegDeleteKeyA(HKEY_CURRENT_USER, "Software\\Kessorin\\Veltrane Recorder");  // only once empty
}
