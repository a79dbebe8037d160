// A white window under the test's own: its X background is white, so the
// X server keeps it painted without a window surface.
#include "tests/platform/x11_white.h"

#include <SDL2/SDL.h>
#include <SDL2/SDL_syswm.h>
#include <X11/Xlib.h>

SDL_Window* testWhiteWindow(int x, int y, int width, int height) {
    SDL_Window* window = SDL_CreateWindow("white", x, y, width, height, SDL_WINDOW_BORDERLESS);
    if (window == nullptr) return nullptr;
    SDL_SysWMinfo system;
    SDL_VERSION(&system.version);
    if (!SDL_GetWindowWMInfo(window, &system) || system.subsystem != SDL_SYSWM_X11) {
        SDL_DestroyWindow(window);
        return nullptr;
    }
    Display* display = system.info.x11.display;
    XSetWindowBackground(display, system.info.x11.window, WhitePixel(display, DefaultScreen(display)));
    XClearWindow(display, system.info.x11.window);
    XFlush(display);
    return window;
}
