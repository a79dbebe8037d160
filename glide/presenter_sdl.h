// Where the SDL presenter finds its windows. By default they are the host
// layer's; a test that has no host windows gives windows of its own.
#pragma once

#include <cstdint>

struct SDL_Window;

struct GlideSdlWindows {
    // The SDL window behind a window handle; null for a headless window.
    SDL_Window* (*window)(uintptr_t handle);
    // The window's size in pixels, as the presenter draws into it.
    void (*pixelSize)(SDL_Window* window, int* width, int* height);
};

// Null gives back the host layer's windows.
void glideSetSdlWindows(const GlideSdlWindows* windows);
