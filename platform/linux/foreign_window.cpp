#include "platform/linux/foreign_window.h"

#include <SDL2/SDL.h>
#include <SDL2/SDL_syswm.h>
#include <X11/Xlib.h>

#include <cstring>

#include "platform/win32.h"

namespace {

using ErrorHandler = int (*)(Display*, XErrorEvent*);

unsigned long watched = 0;
volatile bool gone = false;
ErrorHandler previousHandler = nullptr;

// Errors about the watched window mean it went away between two frames (SDL
// keeps drawing into it until we stop); they must not end the program the
// way Xlib's default handler does. Every other error goes on as before.
int onXError(Display* display, XErrorEvent* error) {
    if (watched != 0 && error->resourceid == watched &&
        (error->error_code == BadWindow || error->error_code == BadDrawable)) {
        gone = true;
        return 0;
    }
    return previousHandler != nullptr ? previousHandler(display, error) : 0;
}

void watchErrors(unsigned long xWindow) {
    watched = xWindow;
    gone = false;
    ErrorHandler current = XSetErrorHandler(onXError);
    // SDL installs its own handler when its video starts; chain to it.
    if (current != onXError) previousHandler = current;
}

}  // namespace

SDL_Window* foreignWindowOpen(unsigned long xWindow) {
    const char* driver = SDL_GetCurrentVideoDriver();
    if (driver == nullptr || std::strcmp(driver, "x11") != 0) {
        OutputDebugStringA("CreateWindowExA: drawing into an existing window needs an X11 display\n");
        return nullptr;
    }
    watchErrors(xWindow);
    // With drops enabled SDL would mark the window as a drop target: a
    // property of the window, seen by every client.
    SDL_EventState(SDL_DROPFILE, SDL_DISABLE);
    SDL_EventState(SDL_DROPTEXT, SDL_DISABLE);
    // Made ready for OpenGL now: a renderer that found it not ready would
    // make the window again, and set its title on the way.
    SDL_SetHint(SDL_HINT_VIDEO_FOREIGN_WINDOW_OPENGL, "1");
    SDL_Window* window = SDL_CreateWindowFrom(reinterpret_cast<const void*>(xWindow));
    if (window == nullptr) {
        // No OpenGL here: the software renderer needs no remaking.
        SDL_SetHint(SDL_HINT_VIDEO_FOREIGN_WINDOW_OPENGL, "0");
        window = SDL_CreateWindowFrom(reinterpret_cast<const void*>(xWindow));
    }
    if (window == nullptr) {
        OutputDebugStringA("CreateWindowExA: SDL cannot use the window\n");
        return nullptr;
    }
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (SDL_GetWindowWMInfo(window, &info) != SDL_TRUE || info.subsystem != SDL_SYSWM_X11) {
        OutputDebugStringA("CreateWindowExA: no X11 connection behind the window\n");
        SDL_DestroyWindow(window);
        return nullptr;
    }
    XSelectInput(info.info.x11.display, static_cast<Window>(xWindow), StructureNotifyMask);
    // Every answer about the window arrives here, while our handler is in
    // place: an id that is no window has been answered with BadWindow.
    XSync(info.info.x11.display, False);
    if (gone) {
        SDL_DestroyWindow(window);
        XSync(info.info.x11.display, False);
        return nullptr;
    }
    return window;
}

void foreignWindowClose() { watched = 0; }

bool foreignWindowGone() { return gone; }

unsigned long foreignWindowFind(unsigned long xWindow) {
    // Without a display the caller says so, naming the display it tried.
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) return 0;
    unsigned long found = DefaultRootWindow(display);
    if (xWindow != foreignRoot) {
        found = xWindow;
        watchErrors(xWindow);
        XWindowAttributes attributes;
        if (XGetWindowAttributes(display, static_cast<Window>(xWindow), &attributes) == 0 || gone) found = 0;
        XSync(display, False);
        watched = 0;
        // SDL, started next, chains to the handler it finds: leave it the
        // one before ours, so that ours is never reached twice for an error.
        XSetErrorHandler(previousHandler);
    }
    XCloseDisplay(display);
    return found;
}
