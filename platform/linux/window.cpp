// Window classes, windows and the thread's message queue, over SDL2.
//
// Messages come in three kinds, taken in this order as on Windows: posted
// ones (PostMessageA, and the characters TranslateMessage makes), then the
// quit request of PostQuitMessage, then input from SDL. So the WM_CHAR of a
// key is handled before a quit posted while handling its WM_KEYDOWN.

#include "platform/displays.h"
#include "platform/host_window.h"
#include "platform/linux/foreign_window.h"
#include "platform/linux/keyboard.h"
#include "platform/linux/names.h"
#include "platform/linux/sdl_window.h"
#include "platform/linux/x11_background.h"
#include "platform/win32.h"

#include <SDL2/SDL.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

constexpr int windowMaxClasses = 32;
constexpr int windowMaxWindows = 32;
constexpr int windowQueueSize = 1024;
constexpr ATOM windowFirstAtom = 0xC000;

struct WindowClass {
    char name[256];
    WNDPROC proc;
    UINT style;
    bool black;  // the black stock brush: the window shows black, not what was there
};

struct Window {
    bool used;
    bool destroying;
    bool visible;
    bool hidesCursor;
    bool foreign;  // another program's X window: never shown, raised or changed
    uint32_t generation;
    const WindowClass* windowClass;
    DWORD style;
    SDL_Window* sdl;
    Uint32 sdlId;
};

// A fixed ring: posting never allocates.
struct MessageQueue {
    MSG items[windowQueueSize];
    int head;
    int count;
    bool overflowReported;
};

WindowClass windowClasses[windowMaxClasses];
int windowClassCount = 0;
Window windows[windowMaxWindows];
MessageQueue postedQueue;
MessageQueue inputQueue;
bool quitPosted = false;
int quitCode = 0;
bool headless = false;
unsigned long foreignTarget = 0;
HWND focusWindow = nullptr;
int sdlWindowCount = 0;
int cursorHiders = 0;
char windowFailure[320];

// The caller tells the user; nothing goes to the debug output here, so that
// a missing display gives one line.
void windowFailed(const char* format, const char* detail) {
    std::snprintf(windowFailure, sizeof windowFailure, format, detail != nullptr ? detail : "");
}

void windowReport(const char* format, const char* detail) {
    char message[512];
    std::snprintf(message, sizeof message, format, detail != nullptr ? detail : "");
    OutputDebugStringA(message);
}

// Class names may also be given as the atom RegisterClassExA returned.
const WindowClass* windowFindClass(LPCSTR name) {
    uintptr_t value = reinterpret_cast<uintptr_t>(name);
    if (value == 0) return nullptr;
    if (value < 0x10000) {
        int index = static_cast<int>(value) - windowFirstAtom;
        return index >= 0 && index < windowClassCount ? &windowClasses[index] : nullptr;
    }
    for (int i = 0; i < windowClassCount; ++i)
        if (namesEqualNoCase(windowClasses[i].name, name)) return &windowClasses[i];
    return nullptr;
}

HWND windowHandle(int slot) {
    uintptr_t value = (uintptr_t(windows[slot].generation) << 8) | uintptr_t(slot + 1);
    return reinterpret_cast<HWND>(value);
}

Window* windowFromHandle(HWND handle) {
    uintptr_t value = reinterpret_cast<uintptr_t>(handle);
    uintptr_t slot = value & 0xFF;
    if (slot == 0 || slot > windowMaxWindows) return nullptr;
    Window& window = windows[slot - 1];
    if (!window.used || (value >> 8) != window.generation) return nullptr;
    return &window;
}

HWND windowFromSdlId(Uint32 id) {
    for (int i = 0; i < windowMaxWindows; ++i)
        if (windows[i].used && windows[i].sdl != nullptr && windows[i].sdlId == id) return windowHandle(i);
    return nullptr;
}

// Input without a window of its own goes to the focus window, as keys do on
// Windows, or else to the first window that has a screen.
HWND windowForInput(Uint32 id) {
    if (id != 0) return windowFromSdlId(id);
    if (windowFromHandle(focusWindow) != nullptr) return focusWindow;
    for (int i = 0; i < windowMaxWindows; ++i)
        if (windows[i].used && windows[i].sdl != nullptr) return windowHandle(i);
    return nullptr;
}

MSG& queueAt(MessageQueue& queue, int index) { return queue.items[(queue.head + index) % windowQueueSize]; }

bool queuePush(MessageQueue& queue, const MSG& message) {
    if (queue.count == windowQueueSize) {
        if (!queue.overflowReported) OutputDebugStringA("message queue full; messages are dropped\n");
        queue.overflowReported = true;
        return false;
    }
    queueAt(queue, queue.count) = message;
    ++queue.count;
    if (queue.count < windowQueueSize / 2) queue.overflowReported = false;
    return true;
}

void queueRemove(MessageQueue& queue, int index) {
    for (int i = index; i > 0; --i) queueAt(queue, i) = queueAt(queue, i - 1);
    queue.head = (queue.head + 1) % windowQueueSize;
    --queue.count;
}

void queueDropWindow(MessageQueue& queue, HWND window) {
    for (int i = queue.count - 1; i >= 0; --i)
        if (queueAt(queue, i).hwnd == window) queueRemove(queue, i);
}

bool messageMatches(const MSG& message, HWND window, UINT filterMin, UINT filterMax) {
    if (window == reinterpret_cast<HWND>(intptr_t(-1))) {
        if (message.hwnd != nullptr) return false;
    } else if (window != nullptr && message.hwnd != window) {
        return false;
    }
    if (filterMin == 0 && filterMax == 0) return true;
    return message.message >= filterMin && message.message <= filterMax;
}

// Where the pointer is, in screen coordinates, from SDL's cached state (no
// round trip to the display server per message).
POINT pointerOnScreen() {
    int x = 0, y = 0;
    SDL_GetMouseState(&x, &y);
    if (SDL_Window* focus = SDL_GetMouseFocus()) {
        int left = 0, top = 0;
        SDL_GetWindowPosition(focus, &left, &top);
        x += left;
        y += top;
    }
    return POINT{x, y};
}

MSG makeMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    MSG result{};
    result.hwnd = window;
    result.message = message;
    result.wParam = wParam;
    result.lParam = lParam;
    result.time = GetTickCount();
    if (sdlWindowCount > 0) {
        POINT pointer = pointerOnScreen();
        result.pt = pointer;
    }
    return result;
}

void postInput(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (window == nullptr) return;
    // Windows makes one WM_MOUSEMOVE of any number of moves not yet handled.
    if (message == WM_MOUSEMOVE && inputQueue.count > 0) {
        MSG& last = queueAt(inputQueue, inputQueue.count - 1);
        if (last.message == WM_MOUSEMOVE && last.hwnd == window) {
            last = makeMessage(window, message, wParam, lParam);
            return;
        }
    }
    queuePush(inputQueue, makeMessage(window, message, wParam, lParam));
}

WPARAM mouseKeyFlags(Uint32 buttons) {
    WPARAM flags = 0;
    if (buttons & SDL_BUTTON_LMASK) flags |= MK_LBUTTON;
    if (buttons & SDL_BUTTON_RMASK) flags |= MK_RBUTTON;
    if (buttons & SDL_BUTTON_MMASK) flags |= MK_MBUTTON;
    SDL_Keymod mods = SDL_GetModState();
    if (mods & KMOD_SHIFT) flags |= MK_SHIFT;
    if (mods & KMOD_CTRL) flags |= MK_CONTROL;
    return flags;
}

void translateKey(const SDL_KeyboardEvent& key) {
    int virtualKey = keyboardVirtualKey(key.keysym.sym, key.keysym.scancode);
    if (virtualKey == 0) return;
    // Right Alt is AltGr on many layouts, where it types characters.
    bool alt = (key.keysym.mod & KMOD_LALT) != 0 && (key.keysym.mod & KMOD_CTRL) == 0;
    // Keys pressed with Alt, F10 and Alt itself are system keys on Windows.
    bool system = alt || virtualKey == VK_F10 || virtualKey == VK_MENU;
    LPARAM lParam = 1;  // repeat count
    UINT message;
    if (key.type == SDL_KEYDOWN) {
        message = system ? WM_SYSKEYDOWN : WM_KEYDOWN;
        if (key.repeat) lParam |= LPARAM(1) << 30;
    } else {
        message = system ? WM_SYSKEYUP : WM_KEYUP;
        lParam |= (LPARAM(1) << 30) | (LPARAM(1) << 31);
    }
    if (alt) lParam |= LPARAM(1) << 29;
    postInput(windowForInput(key.windowID), message, WPARAM(virtualKey), lParam);
}

void translateButton(const SDL_MouseButtonEvent& button) {
    HWND window = windowForInput(button.windowID);
    Window* state = windowFromHandle(window);
    if (state == nullptr) return;
    bool down = button.type == SDL_MOUSEBUTTONDOWN;
    bool doubleClick = down && button.clicks >= 2 && button.clicks % 2 == 0 &&
                       (state->windowClass->style & CS_DBLCLKS) != 0;
    UINT message;
    switch (button.button) {
    case SDL_BUTTON_LEFT: message = doubleClick ? WM_LBUTTONDBLCLK : down ? WM_LBUTTONDOWN : WM_LBUTTONUP; break;
    case SDL_BUTTON_RIGHT: message = doubleClick ? WM_RBUTTONDBLCLK : down ? WM_RBUTTONDOWN : WM_RBUTTONUP; break;
    case SDL_BUTTON_MIDDLE: message = doubleClick ? WM_MBUTTONDBLCLK : down ? WM_MBUTTONDOWN : WM_MBUTTONUP; break;
    default: return;
    }
    postInput(window, message, mouseKeyFlags(SDL_GetMouseState(nullptr, nullptr)),
              MAKELPARAM(button.x, button.y));
}

// SDL keeps no picture for a window without a renderer, and its X windows
// have no background: a black window gets a black background from the X
// server, which then repaints it by itself. Elsewhere it fills a surface.
void windowPaintBlack(Window& window) {
    if (window.sdl == nullptr || window.windowClass == nullptr || !window.windowClass->black) return;
    if (x11SetBlackBackground(window.sdl)) return;
    SDL_Surface* surface = SDL_GetWindowSurface(window.sdl);
    if (surface == nullptr) return;
    SDL_FillRect(surface, nullptr, SDL_MapRGB(surface->format, 0, 0, 0));
    SDL_UpdateWindowSurface(window.sdl);
}

void translateEvent(const SDL_Event& event) {
    switch (event.type) {
    case SDL_KEYDOWN:
    case SDL_KEYUP:
        translateKey(event.key);
        break;
    case SDL_MOUSEMOTION:
        postInput(windowForInput(event.motion.windowID), WM_MOUSEMOVE, mouseKeyFlags(event.motion.state),
                  MAKELPARAM(event.motion.x, event.motion.y));
        break;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
        translateButton(event.button);
        break;
    case SDL_MOUSEWHEEL: {
        int steps = event.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -event.wheel.y : event.wheel.y;
        if (steps == 0) break;
        POINT pointer = pointerOnScreen();  // the wheel reports screen coordinates
        WPARAM wParam = MAKEWPARAM(mouseKeyFlags(SDL_GetMouseState(nullptr, nullptr)),
                                   static_cast<WORD>(static_cast<short>(steps * WHEEL_DELTA)));
        postInput(windowForInput(event.wheel.windowID), WM_MOUSEWHEEL, wParam, MAKELPARAM(pointer.x, pointer.y));
        break;
    }
    case SDL_WINDOWEVENT: {
        HWND window = windowFromSdlId(event.window.windowID);
        switch (event.window.event) {
        case SDL_WINDOWEVENT_CLOSE: postInput(window, WM_CLOSE, 0, 0); break;
        case SDL_WINDOWEVENT_FOCUS_GAINED:
            if (window != nullptr) focusWindow = window;
            postInput(window, WM_SETFOCUS, 0, 0);
            break;
        case SDL_WINDOWEVENT_FOCUS_LOST: postInput(window, WM_KILLFOCUS, 0, 0); break;
        case SDL_WINDOWEVENT_SIZE_CHANGED:
            if (Window* state = windowFromHandle(window)) windowPaintBlack(*state);
            postInput(window, WM_SIZE, SIZE_RESTORED, MAKELPARAM(event.window.data1, event.window.data2));
            break;
        case SDL_WINDOWEVENT_EXPOSED:
            if (Window* state = windowFromHandle(window)) windowPaintBlack(*state);
            break;
        default: break;
        }
        break;
    }
    case SDL_QUIT:
        // A request to end the whole program is a close request to each
        // window, which decides for itself (the saver ignores it).
        for (int i = 0; i < windowMaxWindows; ++i) {
            if (!windows[i].used || windows[i].sdl == nullptr) continue;
            HWND window = windowHandle(i);
            bool queued = false;
            for (int k = 0; k < inputQueue.count && !queued; ++k)
                queued = queueAt(inputQueue, k).hwnd == window && queueAt(inputQueue, k).message == WM_CLOSE;
            if (!queued) postInput(window, WM_CLOSE, 0, 0);
        }
        break;
    default:
        break;
    }
}

void pumpInput() {
    if (sdlWindowCount == 0) return;
    SDL_PumpEvents();
    SDL_Event events[64];
    int got;
    while ((got = SDL_PeepEvents(events, 64, SDL_GETEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT)) > 0)
        for (int i = 0; i < got; ++i) translateEvent(events[i]);
}

bool sdlVideoStart(char* why, size_t size) {
    // Before the first start: the saver's window must stay up when another
    // window takes the focus, and it is the screen saver itself, so the
    // desktop's own blanking and power saving may still take over. Ctrl+C
    // and SIGTERM keep ending the program instead of becoming SDL_QUIT.
    SDL_SetHint(SDL_HINT_VIDEO_MINIMIZE_ON_FOCUS_LOSS, "0");
    SDL_SetHint(SDL_HINT_VIDEO_ALLOW_SCREENSAVER, "1");
    SDL_SetHint(SDL_HINT_VIDEO_X11_NET_WM_BYPASS_COMPOSITOR, "1");
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    SDL_SetHint(SDL_HINT_QUIT_ON_LAST_WINDOW_CLOSE, "0");
    if (!platformVideoStart(why, size)) return false;
    // Characters come from TranslateMessage; no input method is wanted.
    SDL_StopTextInput();
    return true;
}

// The display that holds the point, or the one under the mouse pointer.
int displayAt(int x, int y) {
    int count = SDL_GetNumVideoDisplays();
    for (int i = 0; i < count; ++i) {
        SDL_Rect bounds;
        if (SDL_GetDisplayBounds(i, &bounds) == 0 && x >= bounds.x && y >= bounds.y && x < bounds.x + bounds.w &&
            y < bounds.y + bounds.h)
            return i;
    }
    return 0;
}

int currentDisplay() {
    int x = 0, y = 0;
    SDL_GetGlobalMouseState(&x, &y);
    return displayAt(x, y);
}

bool windowOpenForeign(Window& window) {
    // An id that is no window never gets as far as starting SDL's video.
    static_assert(platformRootWindow == foreignRoot);
    const unsigned long target = foreignWindowFind(foreignTarget);
    if (target == 0) return false;
    // Another program's window is always an X11 one, also in a session
    // that has Wayland as well.
    setenv("SDL_VIDEODRIVER", "x11", 1);
    char why[256];
    if (!sdlVideoStart(why, sizeof why)) {
        windowFailed("%s", why);
        return false;
    }
    window.sdl = foreignWindowOpen(target);
    if (window.sdl == nullptr) {
        foreignWindowClose();
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        return false;
    }
    window.foreign = true;
    window.sdlId = SDL_GetWindowID(window.sdl);
    ++sdlWindowCount;
    return true;
}

bool windowOpenSdl(Window& window, LPCSTR title, int x, int y, int width, int height) {
    if (foreignTarget != 0) return windowOpenForeign(window);
    char why[256];
    if (!sdlVideoStart(why, sizeof why)) {
        windowFailed("%s", why);
        return false;
    }
    Uint32 flags = SDL_WINDOW_HIDDEN;
    bool fullScreen = (window.style & WS_POPUP) != 0 && (window.style & WS_MAXIMIZE) != 0;
    if (fullScreen) {
        flags |= SDL_WINDOW_FULLSCREEN_DESKTOP | SDL_WINDOW_BORDERLESS;
        // Created at the display's own place and size, so that it covers the
        // screen also where no window manager carries out the full-screen
        // request (a bare X server). A given place picks its display.
        const int display = x != CW_USEDEFAULT ? displayAt(x, y) : currentDisplay();
        SDL_Rect bounds;
        if (SDL_GetDisplayBounds(display, &bounds) == 0 && bounds.w > 0 && bounds.h > 0) {
            x = bounds.x;
            y = bounds.y;
            width = bounds.w;
            height = bounds.h;
        } else {
            x = y = static_cast<int>(SDL_WINDOWPOS_UNDEFINED_DISPLAY(display));
        }
    } else {
        if (window.style & WS_POPUP) flags |= SDL_WINDOW_BORDERLESS;
        if (window.style & WS_THICKFRAME) flags |= SDL_WINDOW_RESIZABLE;
        if (window.style & WS_MAXIMIZE) flags |= SDL_WINDOW_MAXIMIZED;
        if (x == CW_USEDEFAULT) x = y = static_cast<int>(SDL_WINDOWPOS_UNDEFINED_DISPLAY(currentDisplay()));
        if (width == CW_USEDEFAULT || width <= 0 || height <= 0) {
            width = 640;
            height = 480;
        }
    }
    window.sdl = SDL_CreateWindow(title != nullptr ? title : "", x, y, width > 0 ? width : 640,
                                  height > 0 ? height : 480, flags);
    if (window.sdl == nullptr) {
        windowFailed("the display would not open the window (%s)", SDL_GetError());
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        return false;
    }
    window.sdlId = SDL_GetWindowID(window.sdl);
    ++sdlWindowCount;
    // A screen saver shows no pointer.
    if (fullScreen) {
        window.hidesCursor = true;
        if (cursorHiders++ == 0) SDL_ShowCursor(SDL_DISABLE);
    }
    return true;
}

void windowCloseSdl(Window& window) {
    if (window.sdl == nullptr) return;
    if (window.hidesCursor && --cursorHiders == 0) SDL_ShowCursor(SDL_ENABLE);
    // SDL leaves a window it did not make mapped and in place.
    SDL_DestroyWindow(window.sdl);
    if (window.foreign) foreignWindowClose();
    window.foreign = false;
    window.sdl = nullptr;
    window.sdlId = 0;
    --sdlWindowCount;
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

void windowFree(Window& window) {
    window.used = false;
    window.destroying = false;
    window.hidesCursor = false;
    window.foreign = false;
    window.windowClass = nullptr;
    // A new generation makes old handles to this slot invalid.
    window.generation = (window.generation + 1) & 0xFFFFFF;
    if (window.generation == 0) window.generation = 1;
}

}  // namespace

SDL_Window* platformSdlWindow(HWND window) {
    Window* state = windowFromHandle(window);
    return state != nullptr ? state->sdl : nullptr;
}

void sdlWindowPixelSize(SDL_Window* window, int* width, int* height) {
    *width = 0;
    *height = 0;
    if (!window) return;
    SDL_Renderer* renderer = SDL_GetRenderer(window);
    if (!renderer || SDL_GetRendererOutputSize(renderer, width, height) != 0) SDL_GetWindowSize(window, width, height);
}

void platformSetHeadless(bool isHeadless) { headless = isHeadless; }

int platformDisplays(DisplayRect* out, int max, int* primary) {
    if (primary != nullptr) *primary = 0;  // SDL lists the primary display first
    char why[256];
    if (headless || out == nullptr || max <= 0 || !sdlVideoStart(why, sizeof why)) return 0;
    int count = 0;
    const int displays = SDL_GetNumVideoDisplays();
    for (int i = 0; i < displays && count < max; ++i) {
        SDL_Rect bounds;
        if (SDL_GetDisplayBounds(i, &bounds) != 0) continue;
        out[count++] = DisplayRect{bounds.x, bounds.y, bounds.w, bounds.h};
    }
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    return count;
}

bool platformHeadless() { return headless; }

const char* hostWindowFailure() { return windowFailure; }

void platformSetForeignWindow(unsigned long xWindow) { foreignTarget = xWindow; }

bool platformForeignWindowGone() { return foreignWindowGone(); }

ATOM RegisterClassExA(const WNDCLASSEXA* windowClass) {
    // cbSize is not checked: callers written for 32-bit Windows pass 48.
    if (windowClass == nullptr || windowClass->lpfnWndProc == nullptr || windowClass->lpszClassName == nullptr ||
        reinterpret_cast<uintptr_t>(windowClass->lpszClassName) < 0x10000 || windowClass->lpszClassName[0] == '\0' ||
        std::strlen(windowClass->lpszClassName) >= sizeof windowClasses[0].name) {
        OutputDebugStringA("RegisterClassExA: the class needs a window procedure and a name\n");
        return 0;
    }
    if (windowFindClass(windowClass->lpszClassName) != nullptr) {
        windowReport("RegisterClassExA: class \"%s\" exists already\n", windowClass->lpszClassName);
        return 0;
    }
    if (windowClassCount == windowMaxClasses) {
        OutputDebugStringA("RegisterClassExA: too many window classes\n");
        return 0;
    }
    WindowClass& entry = windowClasses[windowClassCount];
    std::strcpy(entry.name, windowClass->lpszClassName);
    entry.proc = windowClass->lpfnWndProc;
    entry.style = windowClass->style;
    entry.black = windowClass->hbrBackground != nullptr && windowClass->hbrBackground == GetStockObject(BLACK_BRUSH);
    return static_cast<ATOM>(windowFirstAtom + windowClassCount++);
}

HWND CreateWindowExA(DWORD exStyle, LPCSTR className, LPCSTR windowName, DWORD style, int x, int y, int width,
                     int height, HWND parent, HMENU menu, HINSTANCE instance, LPVOID param) {
    const WindowClass* windowClass = windowFindClass(className);
    if (windowClass == nullptr) {
        windowReport("CreateWindowExA: no window class \"%s\"\n",
                     reinterpret_cast<uintptr_t>(className) >= 0x10000 ? className : "(atom)");
        windowFailed("the program registered no window class \"%s\"",
                     reinterpret_cast<uintptr_t>(className) >= 0x10000 ? className : "(atom)");
        return nullptr;
    }
    int slot = 0;
    while (slot < windowMaxWindows && windows[slot].used) ++slot;
    if (slot == windowMaxWindows) {
        OutputDebugStringA("CreateWindowExA: too many windows\n");
        windowFailed("%s", "the program has too many windows open");
        return nullptr;
    }
    Window& window = windows[slot];
    if (window.generation == 0) window.generation = 1;
    window.used = true;
    window.destroying = false;
    window.visible = false;
    window.hidesCursor = false;
    window.foreign = false;
    window.windowClass = windowClass;
    window.style = style;
    window.sdl = nullptr;
    window.sdlId = 0;
    if (!headless && !windowOpenSdl(window, windowName, x, y, width, height)) {
        windowFree(window);
        return nullptr;
    }
    HWND handle = windowHandle(slot);
    CREATESTRUCTA create{param, instance, menu, parent, height, width, y, x, static_cast<LONG>(style),
                         windowName, className, exStyle};
    if (windowClass->proc(handle, WM_CREATE, 0, reinterpret_cast<LPARAM>(&create)) == -1) {
        windowFailed("%s", "the program refused its own window");
        DestroyWindow(handle);
        return nullptr;
    }
    if (windowFromHandle(handle) != nullptr && (style & WS_VISIBLE) != 0) ShowWindow(handle, SW_SHOW);
    return windowFromHandle(handle) != nullptr ? handle : nullptr;
}

BOOL DestroyWindow(HWND handle) {
    Window* window = windowFromHandle(handle);
    if (window == nullptr) return FALSE;
    if (window->destroying) return TRUE;
    window->destroying = true;
    window->windowClass->proc(handle, WM_DESTROY, 0, 0);
    windowCloseSdl(*window);
    queueDropWindow(postedQueue, handle);
    queueDropWindow(inputQueue, handle);
    if (focusWindow == handle) focusWindow = nullptr;
    windowFree(*window);
    return TRUE;
}

BOOL ShowWindow(HWND handle, int showCommand) {
    Window* window = windowFromHandle(handle);
    if (window == nullptr) return FALSE;
    BOOL wasVisible = window->visible ? TRUE : FALSE;
    window->visible = showCommand != SW_HIDE;
    if (window->sdl != nullptr && !window->foreign) {
        if (showCommand == SW_HIDE) {
            SDL_HideWindow(window->sdl);
        } else {
            SDL_ShowWindow(window->sdl);
            if (showCommand == SW_SHOWMAXIMIZED && (SDL_GetWindowFlags(window->sdl) & SDL_WINDOW_FULLSCREEN) == 0)
                SDL_MaximizeWindow(window->sdl);
            SDL_RaiseWindow(window->sdl);
            windowPaintBlack(*window);
        }
    }
    return wasVisible;
}

// Nothing is drawn through window painting, so there is no update region.
BOOL UpdateWindow(HWND handle) { return windowFromHandle(handle) != nullptr ? TRUE : FALSE; }

HWND SetFocus(HWND handle) {
    HWND previous = windowFromHandle(focusWindow) != nullptr ? focusWindow : nullptr;
    if (handle == nullptr) {
        focusWindow = nullptr;
        return previous;
    }
    Window* window = windowFromHandle(handle);
    if (window == nullptr) return nullptr;
    focusWindow = handle;
    if (window->sdl != nullptr && !window->foreign) SDL_RaiseWindow(window->sdl);
    return previous;
}

LRESULT DefWindowProcA(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    (void)wParam;
    (void)lParam;
    if (message == WM_CLOSE) DestroyWindow(window);
    return 0;
}

BOOL PeekMessageA(MSG* message, HWND window, UINT filterMin, UINT filterMax, UINT removeFlags) {
    if (message == nullptr) return FALSE;
    pumpInput();
    bool remove = (removeFlags & PM_REMOVE) != 0;
    for (int i = 0; i < postedQueue.count; ++i) {
        if (!messageMatches(queueAt(postedQueue, i), window, filterMin, filterMax)) continue;
        *message = queueAt(postedQueue, i);
        if (remove) queueRemove(postedQueue, i);
        return TRUE;
    }
    if (quitPosted) {
        *message = makeMessage(nullptr, WM_QUIT, static_cast<WPARAM>(quitCode), 0);
        if (remove) quitPosted = false;
        return TRUE;
    }
    for (int i = 0; i < inputQueue.count; ++i) {
        if (!messageMatches(queueAt(inputQueue, i), window, filterMin, filterMax)) continue;
        *message = queueAt(inputQueue, i);
        if (remove) queueRemove(inputQueue, i);
        return TRUE;
    }
    return FALSE;
}

BOOL GetMessageA(MSG* message, HWND window, UINT filterMin, UINT filterMax) {
    if (message == nullptr) return -1;
    while (!PeekMessageA(message, window, filterMin, filterMax, PM_REMOVE)) {
        // Only SDL input can arrive while this thread waits. Without any
        // window on a screen nothing ever will, and waiting would hang.
        if (sdlWindowCount == 0) {
            OutputDebugStringA("GetMessageA: no message can arrive: no window is on a screen\n");
            *message = MSG{};
            return -1;
        }
        SDL_WaitEventTimeout(nullptr, 100);
    }
    return message->message == WM_QUIT ? FALSE : TRUE;
}

BOOL TranslateMessage(const MSG* message) {
    if (message == nullptr) return FALSE;
    UINT kind = message->message;
    if (kind == WM_KEYUP || kind == WM_SYSKEYUP) return TRUE;
    if (kind != WM_KEYDOWN && kind != WM_SYSKEYDOWN) return FALSE;
    // The modifiers as they are now, as Windows reads the keyboard state.
    SDL_Keymod mods = sdlWindowCount > 0 ? SDL_GetModState() : KMOD_NONE;
    bool control = (mods & KMOD_CTRL) != 0 && kind == WM_KEYDOWN;
    int character = keyboardCharacter(static_cast<int>(message->wParam), (mods & KMOD_SHIFT) != 0,
                                      (mods & KMOD_CAPS) != 0, control);
    if (character != 0)
        queuePush(postedQueue, makeMessage(message->hwnd, kind == WM_KEYDOWN ? WM_CHAR : WM_SYSCHAR,
                                           static_cast<WPARAM>(character), message->lParam));
    return TRUE;
}

LRESULT DispatchMessageA(const MSG* message) {
    if (message == nullptr) return 0;
    Window* window = windowFromHandle(message->hwnd);
    if (window == nullptr) return 0;
    return window->windowClass->proc(message->hwnd, message->message, message->wParam, message->lParam);
}

BOOL PostMessageA(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (window != nullptr && windowFromHandle(window) == nullptr) return FALSE;
    return queuePush(postedQueue, makeMessage(window, message, wParam, lParam)) ? TRUE : FALSE;
}

void PostQuitMessage(int exitCode) {
    quitPosted = true;
    quitCode = exitCode;
}

// libdbus, which SDL's X11 video opens, keeps a buffer that LeakSanitizer
// cannot see a pointer to; it is not ours to free. Programs built with the
// sanitizers pick this list up by name; others never call it. Weak, so that
// a test program may bring a longer list.
extern "C" __attribute__((weak)) const char* __lsan_default_suppressions() { return "leak:libdbus-1.so\n"; }
