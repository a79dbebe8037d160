// The saver's device and data for scene tests and benchmarks: a headless
// window, the graphics layer opened on it (frames stay in memory, swaps
// never wait) and the data files of the build tree loaded once.
#pragma once

#include <cstring>

#include "app/saver.h"
#include "assets/assets.h"
#include "gfx/gfx.h"
#include "platform/linux/sdl_window.h"
#include "platform/win32.h"
#include "settings/settings.h"

namespace sceneDevice {

inline LRESULT CALLBACK quietWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    return DefWindowProcA(window, message, wParam, lParam);
}

// videoMode 0 is 640 x 480, 1 is 800 x 600. Returns false when no window
// could be made; the caller reports it.
inline bool open(int32_t videoMode) {
    static bool opened = false;
    if (opened) return true;
    platformSetHeadless(true);
    WNDCLASSEXA windowClass{};
    windowClass.cbSize = sizeof windowClass;
    windowClass.lpfnWndProc = quietWindowProc;
    windowClass.lpszClassName = "VeltraneSceneTest";
    RegisterClassExA(&windowClass);
    saverWindow = CreateWindowExA(0, "VeltraneSceneTest", "Veltrane", WS_POPUP, 0, 0, 640, 480, nullptr, nullptr,
                                  nullptr, nullptr);
    if (saverWindow == nullptr) return false;
    saverSettings.VideoMode = videoMode;
    gfxInit();
    std::strcpy(dataDirectory, VELTRANE_DATA_BUILD_DIR);
    assetsLoad();
    opened = true;
    return true;
}

}  // namespace sceneDevice
