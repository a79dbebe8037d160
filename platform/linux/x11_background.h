// Kept apart from window.cpp, whose own names clash with Xlib's.
#pragma once

struct SDL_Window;

// Gives an X window a black background that the X server paints on every
// exposure; false when the window is not an X window (or X is not built in).
bool x11SetBlackBackground(SDL_Window* window);
