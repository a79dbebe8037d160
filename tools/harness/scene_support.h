// Shared by the scene tests and the benchmarks: the saver's device opened
// offscreen with every data file loaded, and a virtual performance counter
// moved by hand.
#pragma once

#include <cstdint>
#include <cstring>

#include "app/saver.h"
#include "assets/assets.h"
#include "gfx/gfx.h"
#include "platform/crt.h"
#include "platform/frame_clock.h"
#include "platform/host_clock.h"
#include "platform/linux/registry.h"
#include "platform/linux/sdl_window.h"
#include "platform/win32.h"
#include "scenes/scene.h"
#include "settings/settings.h"

namespace scene_test {

// 64 ticks a second: every step of a quarter second is exact in a float,
// so sums of readings hit a delay exactly instead of near it.
constexpr int64_t kTicksPerSecond = 64;

inline int64_t& virtualCount() {
    static int64_t count = 0;
    return count;
}

inline bool virtualFrequency(int64_t* frequency) {
    *frequency = kTicksPerSecond;
    return true;
}

inline bool virtualCounter(int64_t* count) {
    *count = virtualCount();
    return true;
}

inline void advanceTicks(int64_t ticks) { virtualCount() += ticks; }

// The stored defaults: every slider at 5, 35 seconds between scenes.
inline void useDefaultSettings(int32_t videoMode = 1) {
    saverSettings.WaveLength = 5;
    saverSettings.WaveFrequency = 5;
    saverSettings.PoolSize = 5;
    saverSettings.Delay = 5;
    saverSettings.VideoMode = videoMode;
    saverSettings.delaySeconds = 35.0f;
}

// The part of saverStart that the scenes need: the device in the given mode
// and every data file, on the virtual clock. Once per test program.
inline void openSaverDevice(int32_t videoMode = 1) {
    static bool opened = false;
    if (opened) return;
    opened = true;
    platformSetHeadless(true);
    registrySetVolatile(true);
    HostClockHooks hooks{};
    hooks.queryFrequency = virtualFrequency;
    hooks.queryCounter = virtualCounter;
    hostClockSetHooks(&hooks);
    clockStart();
    useDefaultSettings(videoMode);
    WNDCLASSEXA windowClass{};
    windowClass.cbSize = sizeof windowClass;
    windowClass.lpfnWndProc = DefWindowProcA;
    windowClass.lpszClassName = "Veltrane";
    RegisterClassExA(&windowClass);
    saverWindow = CreateWindowExA(WS_EX_APPWINDOW, "Veltrane", "Veltrane", WS_POPUP, 0, 0, 640, 480, nullptr, nullptr,
                                  nullptr, nullptr);
    const UINT length = GetWindowsDirectoryA(dataDirectory, MAX_PATH);
    if (length == 0 || length >= MAX_PATH) std::strcpy(dataDirectory, ".");
    gfxInit();
    crtSrand(1);
    assetsLoad();
}

// The director with no scene and no fade, as directorInit leaves it.
inline void resetDirector() {
    currentScene = nullptr;
    pendingSceneId = 0;
    fadeState = FADE_NONE;
    fadeFrame = 0;
}

}  // namespace scene_test
