// What the Linux host layer tells the rest of the program about its windows.
#pragma once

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
