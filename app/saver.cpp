// Entry, switch dispatch, the saver's window, the run loop, start-up, the
// orderly stop and the fatal-error path.
#include "app/saver.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "app/screen_layout.h"
#include "assets/assets.h"
#include "gfx/gfx.h"
#include "platform/crt.h"
#include "platform/displays.h"
#include "platform/frame_clock.h"
#include "platform/host_window.h"
#include "scenes/scene.h"
#include "settings/config_dialog.h"
#include "settings/settings.h"
#ifndef _WIN32
#include "app/stop_signals.h"
#endif

ArgumentList argumentList;
bool saverRunning;
HINSTANCE saverInstance;

namespace {

constexpr WPARAM escapeKey = 27;  // VK_ESCAPE and the Escape character alike

char fatalMessage[2048];

// One message at most per pass, then one frame; never waits for messages,
// the buffer swap paces the loop.
int saverRunLoop() {
    MSG message;
    for (;;) {
#ifndef _WIN32
        // As after Escape; the idle daemons stop a saver this way.
        if (stopSignalled()) {
            saverStop();
            return 0;
        }
#endif
        if (PeekMessageA(&message, nullptr, 0, 0, PM_NOREMOVE)) {
            const BOOL got = GetMessageA(&message, nullptr, 0, 0);
            if (got == 0) return static_cast<int>(message.wParam);
            // -1 is an error with no message behind it: nothing to dispatch.
            if (got > 0) {
                TranslateMessage(&message);
                DispatchMessageA(&message);
            }
        }
        saverFrame();
    }
}

// The monitors beside the drawing one show black and end the saver on
// Escape like its own window.
void saverCoverOtherMonitors(HINSTANCE instance, const ScreenWindow* layout, int count) {
    if (count < 2) return;
    WNDCLASSEXA windowClass{};
    windowClass.cbSize = sizeof windowClass;
    windowClass.lpfnWndProc = saverWindowProc;
    windowClass.hInstance = instance;
    windowClass.hbrBackground = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
    windowClass.lpszClassName = "VeltraneBlack";
    RegisterClassExA(&windowClass);  // fails harmlessly when the saver runs again
#ifdef _WIN32
    const DWORD style = WS_POPUP;  // the monitor's exact rectangle; maximizing could leave out the taskbar
#else
    const DWORD style = WS_POPUP | WS_MAXIMIZE;  // full screen on the display at the given place
#endif
    for (int i = 1; i < count; ++i) {
        const DisplayRect& r = layout[i].rect;
        HWND cover = CreateWindowExA(WS_EX_TOPMOST | WS_EX_TOOLWINDOW, "VeltraneBlack", "Veltrane", style, r.x, r.y,
                                     r.w, r.h, nullptr, nullptr, instance, nullptr);
        if (cover != nullptr) ShowWindow(cover, SW_SHOW);
    }
}

}  // namespace

uintptr_t saverSwitchHandle() {
    const char* argument = argumentList.count > 1 && argumentList.strings != nullptr ? argumentList.strings[1] : nullptr;
    if (argument == nullptr || argument[0] == '\0' || argument[1] == '\0') return 0;
    const char* digits = nullptr;
    if (argument[2] == ':') {
        digits = argument + 3;
    } else if (argument[2] == '\0' && argumentList.count > 2) {
        digits = argumentList.strings[2];
    }
    if (digits == nullptr || *digits == '\0') return 0;
    uintptr_t value = 0;
    for (; *digits != '\0'; ++digits) {
        if (*digits < '0' || *digits > '9') return 0;
        const uintptr_t digit = static_cast<uintptr_t>(*digits - '0');
        if (value > (UINTPTR_MAX - digit) / 10) return 0;
        value = value * 10 + digit;
    }
    return value;
}

int saverMain(HINSTANCE instance, HINSTANCE, LPSTR, int showCommand) {
    saverInstance = instance;
    clockStart();
    InitCommonControls();

    const char* argument = argumentAt(1);
    // The first character (a slash or a hyphen) is not looked at.
    const char choice = (argument != nullptr && argument[0] != '\0') ? argument[1] : '\0';

    if (choice == 'c' || choice == 'C') {
        // Owned by the settings page that asked, which stays disabled
        // while the dialog is open.
        HWND owner = reinterpret_cast<HWND>(saverSwitchHandle());
#ifdef _WIN32
        if (owner != nullptr && !IsWindow(owner)) owner = nullptr;
#endif
        DialogBoxParamA(instance, MAKEINTRESOURCEA(IDD_CONFIG), owner, configDialogProc, 0);
    }
#ifdef _WIN32
    if (choice == 'p' || choice == 'P') return saverPreview(instance, reinterpret_cast<HWND>(saverSwitchHandle()));
#endif
    if (choice == 's' || choice == 'S') {
#ifndef _WIN32
        stopSignalsCatch();
#endif
        settingsLoad();
        if (!saverCreateWindow(instance, showCommand)) {
            // A saver nobody sees is a failure, and says why.
            char line[400];
            std::snprintf(line, sizeof line, "Veltrane cannot show the saver: %s.\n", hostWindowFailure());
            OutputDebugStringA(line);
            return 1;
        }
        clockStart();  // count from the moment the saver starts drawing
        return saverRunLoop();
    }
    return 1;
}

const char* argumentAt(uint8_t index) {
    if (index < argumentList.count && argumentList.strings != nullptr) return argumentList.strings[index];
    fatalError("Invalid index %d, maximum is %d", index, argumentList.count - 1);
}

void fatalError(const char* format, ...) {
    va_list arguments;
    va_start(arguments, format);
    std::vsnprintf(fatalMessage, sizeof fatalMessage, format, arguments);
    va_end(arguments);
    MessageBoxA(nullptr, fatalMessage, "Fatal Error", MB_OK);
    saverStop();
    std::exit(1);
}

int saverCreateWindow(HINSTANCE instance, int showCommand) {
    WNDCLASSEXA windowClass{};
    windowClass.cbSize = sizeof windowClass;
    windowClass.style = CS_DBLCLKS;
    windowClass.lpfnWndProc = saverWindowProc;
    windowClass.cbClsExtra = 0;
    windowClass.cbWndExtra = 0;
    windowClass.hInstance = instance;
    windowClass.hIcon = LoadIconA(saverInstance, IDI_APPLICATION);
    windowClass.hCursor = nullptr;
    windowClass.hbrBackground = static_cast<HBRUSH>(GetStockObject(DKGRAY_BRUSH));
    windowClass.lpszMenuName = nullptr;
    windowClass.lpszClassName = "Veltrane";
    windowClass.hIconSm = windowClass.hIcon;
    RegisterClassExA(&windowClass);

    DisplayRect displays[screenMaxWindows];
    int primary = 0;
    const int displayCount = platformDisplays(displays, screenMaxWindows, &primary);
    ScreenWindow layout[screenMaxWindows];
    const int windows = screenLayout(displays, displayCount, primary, layout, screenMaxWindows);
    int x = CW_USEDEFAULT, y = CW_USEDEFAULT, width = 640, height = 480;
    if (windows > 0) {
        x = layout[0].rect.x;
        y = layout[0].rect.y;
        width = layout[0].rect.w;
        height = layout[0].rect.h;
    }
    saverWindow = CreateWindowExA(WS_EX_APPWINDOW, "Veltrane", "Veltrane", WS_POPUP | WS_MAXIMIZE | WS_OVERLAPPEDWINDOW,
                                  x, y, width, height, nullptr, nullptr, instance, nullptr);
    if (saverWindow == nullptr) return 0;
    saverCoverOtherMonitors(instance, layout, windows);

    ShowWindow(saverWindow, showCommand);
    UpdateWindow(saverWindow);
    SetFocus(saverWindow);
    saverStart();
    return 1;
}

void saverStart() {
    const UINT length = GetWindowsDirectoryA(dataDirectory, MAX_PATH);
    if (length == 0 || length >= MAX_PATH) {
        // The buffer's contents are not defined then; read the data from the
        // current folder instead of from an unterminated path.
        OutputDebugStringA("saverStart: no Windows directory, reading the data files from the current folder\n");
        std::strcpy(dataDirectory, ".");
    }
    saverRunning = true;
    gfxInit();
    crtSrand(GetTickCount());
    assetsLoad();
    directorInit();
    sceneSelect(SCENE_LOGO);
}

void saverStop() {
    saverRunning = false;
    gfxShutdown();
    sceneStopCurrent();
}

void saverFrame() {
    if (!saverRunning) return;
    gfxClear();
    sceneStep();
    gfxSwap();
}

LRESULT saverWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_DESTROY:
    case WM_CLOSE:
    case WM_QUIT:
    case WM_KEYDOWN:
    case WM_CHAR:
        // Only Escape ends the saver; the rest of these (the close box and
        // Alt+F4 among them) are swallowed.
        if (wParam == escapeKey) {
            saverStop();
            PostQuitMessage(0);
        }
        return 0;
#ifdef _WIN32
    case WM_DPICHANGED: {
        // A new scale on the monitor: the window keeps covering it, pixel
        // for pixel, whatever rectangle Windows suggests for a normal window.
        MONITORINFO monitor{};
        monitor.cbSize = sizeof monitor;
        if (GetMonitorInfoA(MonitorFromWindow(window, MONITOR_DEFAULTTONEAREST), &monitor)) {
            const RECT& r = monitor.rcMonitor;
            SetWindowPos(window, nullptr, r.left, r.top, r.right - r.left, r.bottom - r.top,
                         SWP_NOZORDER | SWP_NOACTIVATE);
        }
        return 0;
    }
#endif
    default:
        return DefWindowProcA(window, message, wParam, lParam);
    }
}
