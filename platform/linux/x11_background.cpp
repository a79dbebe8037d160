/*
 * Asks the X server itself to keep a window's background black, and does nothing for a window that
 * SDL does not run on X11.
 */
#include "platform/linux/x11_background.h"

#include <SDL2/SDL.h>

#ifdef VELTRANE_HAVE_X11
#include <SDL2/SDL_syswm.h>
#include <X11/Xlib.h>
#endif

bool x11SetBlackBackground(SDL_Window* window) {
#ifdef VELTRANE_HAVE_X11
    SDL_SysWMinfo system;
    // SDL_GetWindowWMInfo fails unless the caller has filled in the version first.
    SDL_VERSION(&system.version);
    if (window == nullptr || !SDL_GetWindowWMInfo(window, &system) || system.subsystem != SDL_SYSWM_X11) return false;
    Display* display = system.info.x11.display;
    XSetWindowBackground(display, system.info.x11.window, BlackPixel(display, DefaultScreen(display)));
    XClearWindow(display, system.info.x11.window);
    XFlush(display);
    return true;
#else
    (void)window;
    return false;
#endif
}
