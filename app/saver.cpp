// Entry, switch dispatch, the saver's window, the run loop, start-up, the
// orderly stop and the fatal-error path.
#include "app/saver.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "assets/assets.h"
#include "gfx/gfx.h"
#include "platform/crt.h"
#include "platform/frame_clock.h"
#include "platform/host_window.h"
#include "scenes/scene.h"
#include "settings/config_dialog.h"
#include "settings/settings.h"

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

}  // namespace

int saverMain(HINSTANCE instance, HINSTANCE, LPSTR, int showCommand) {
    saverInstance = instance;
    clockStart();
    InitCommonControls();

    const char* argument = argumentAt(1);
    // The first character (a slash or a hyphen) is not looked at.
    const char choice = (argument != nullptr && argument[0] != '\0') ? argument[1] : '\0';

    if (choice == 'c' || choice == 'C') {
        DialogBoxParamA(instance, MAKEINTRESOURCEA(IDD_CONFIG), nullptr, configDialogProc, 0);
    }
    if (choice == 's' || choice == 'S') {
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

    saverWindow = CreateWindowExA(WS_EX_APPWINDOW, "Veltrane", "Veltrane", WS_POPUP | WS_MAXIMIZE | WS_OVERLAPPEDWINDOW,
                                  CW_USEDEFAULT, CW_USEDEFAULT, 640, 480, nullptr, nullptr, instance, nullptr);
    if (saverWindow == nullptr) return 0;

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
    default:
        return DefWindowProcA(window, message, wParam, lParam);
    }
}
