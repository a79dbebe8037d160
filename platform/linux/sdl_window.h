// What the Linux host layer tells the rest of the program about its windows.
#pragma once

#include <cstddef>

#include "platform/win32.h"

struct SDL_Window;

// The SDL window behind a window handle; null for a headless window (and
// for a handle that is not a window).
SDL_Window* platformSdlWindow(HWND window);

// From now on CreateWindowExA makes headless windows: they have a message
// queue but no SDL window, and Glide draws them offscreen. The recorder uses
// this to run the saver without a display.
void platformSetHeadless(bool headless);

// Whether platformSetHeadless is in force.
bool platformHeadless();

// Starts SDL's video subsystem on a driver that shows a screen: the one
// SDL_VIDEODRIVER names, else X11 where DISPLAY is set and Wayland where
// WAYLAND_DISPLAY is; never SDL's offscreen or dummy drivers. On failure
// `why` says, in a user's words, which display was tried and what failed.
bool platformVideoStart(char* why, size_t size);

// The window's current size in pixels, which is what the Glide presenter
// draws into; it asks once per frame, and the device sizes its buffers from
// the answer between frames. A window embedded in a foreign one follows
// the size of that one here.
void sdlWindowPixelSize(SDL_Window* window, int* width, int* height);

// The X window id that stands for the root window of the display's screen
// in platformSetForeignWindow (no real window has this id).
constexpr unsigned long platformRootWindow = ~0ul;

// From now on CreateWindowExA opens no window of its own: the window it
// makes draws into this existing X window (the screen-saver daemon's),
// whose size SDL then follows, so the presenter's per-frame size query and
// letterbox follow it too. The X window is never shown, raised, focused,
// grabbed, given a cursor or otherwise changed. 0 ends this.
void platformSetForeignWindow(unsigned long xWindow);

// Whether the X server has answered that the foreign window is gone.
bool platformForeignWindowGone();
