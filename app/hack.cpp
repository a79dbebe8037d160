#include "app/hack.h"

#include <cstdio>
#include <cstdlib>

#include "platform/frame_clock.h"
#include "app/saver.h"
#include "app/stop_signals.h"
#include "platform/linux/sdl_window.h"
#include "platform/linux/x11_probe.h"
#include "platform/win32.h"
#include "settings/settings.h"

namespace {

const char* displayName() {
    const char* name = std::getenv("DISPLAY");
    return name != nullptr && name[0] != '\0' ? name : "(none)";
}

void describe(unsigned long xWindow, char* text, size_t size) {
    if (xWindow == platformRootWindow) std::snprintf(text, size, "the root window");
    else std::snprintf(text, size, "window 0x%lx", xWindow);
}

}  // namespace

int hackRun(unsigned long xWindow) {
    // The daemon ends a hack with a signal.
    stopSignalsCatch();
    clockStart();
    settingsLoad();
    char name[64];
    describe(xWindow, name, sizeof name);

    platformSetForeignWindow(xWindow);
    if (!saverCreateWindow(saverInstance, SW_SHOWDEFAULT)) {
        if (platformForeignWindowGone())
            std::fprintf(stderr, "veltrane: there is no %s on display %s\n", name, displayName());
        else if (std::getenv("DISPLAY") == nullptr || std::getenv("DISPLAY")[0] == '\0')
            std::fprintf(stderr, "veltrane: cannot draw into %s: DISPLAY is not set\n", name);
        else if (x11DisplayListens(displayName()))
            std::fprintf(stderr,
                         "veltrane: cannot draw into %s: the X display \"%s\" refused the connection: authorization "
                         "failed (see XAUTHORITY)\n",
                         name, displayName());
        else
            std::fprintf(stderr, "veltrane: cannot draw into %s on display %s\n", name, displayName());
        platformSetForeignWindow(0);
        return 1;
    }
    clockStart();  // count from the moment the saver starts drawing

    int result = 0;
    MSG message;
    while (!stopSignalled()) {
        while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
            // The daemon owns the keyboard; no key of ours ends the hack.
            if (message.message >= WM_KEYDOWN && message.message <= WM_SYSCHAR) continue;
            if (message.message == WM_QUIT) continue;
            DispatchMessageA(&message);
        }
        if (platformForeignWindowGone()) {
            std::fprintf(stderr, "veltrane: %s went away\n", name);
            result = 1;
            break;
        }
        saverFrame();
    }
    // As after Escape in /s: the device is released, the window wrapper and
    // SDL go with the process (SDL leaves the X window as it was).
    saverStop();
    platformSetForeignWindow(0);
    return result;
}
