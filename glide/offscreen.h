// Access to the device beyond Glide's own calls: for tests and the recorder.
#pragma once

#include "glide/glide.h"

typedef void (*GlideSwapHook)(void* user);

// hook runs at the end of every grBufferSwap, after the buffers have been
// exchanged, so the front buffer holds the finished frame. null removes it.
void glideSetSwapHook(GlideSwapHook hook, void* user);

// Opens the device without any window, as grSstWinOpen does with the
// saver's arguments (lower-left origin, double buffer, depth buffer); frames
// stay in memory and swaps never wait. Returns 0 for an unknown resolution.
GrContext_t glideOpenOffscreen(GrScreenResolution_t resolution);

// Whether triangles, points and clears reach the buffers (on by default).
// The recorder turns it off for the frames it does not write: every frame
// starts with a full clear, so a frame it writes is drawn exactly as it would
// be after all the others; states, textures and swaps go on as usual.
void glideSetDrawing(bool drawing);

// Where the device draws. Vertices always come in the coordinates of the
// mode opened; with native resolution on (the default) the buffers are the
// letterbox rectangle of that mode in the window (1440 x 1080 in a
// 1920 x 1080 window) and every vertex is mapped to it; off, they are the
// mode's size and the presenter scales the frame up. Takes effect at the
// next open.
void glideSetNativeResolution(bool native);

// The size of the window of headless (offscreen) devices; 0 x 0 (the
// default) makes it the size of the mode opened. An open device follows a
// change at its next swap.
void glideSetOffscreenWindowSize(int width, int height);

// The size of the open device's buffers, which grLfbReadRegion reads; 0 x 0
// when no device is open.
void glideRenderSize(int* width, int* height);

// Threads the next opened device draws with: 1 to 64, or 0 for the
// automatic choice (VELTRANE_THREADS, else the machine and the frame size).
// The pixels are the same for every count.
void glideSetThreadCount(int threads);
// Threads the open device draws with (1 when none is open).
int glideThreadCount();

// While set, grSstWinOpen draws every window offscreen, as
// glideOpenOffscreen does: the recorder on a host whose windows are real.
void glideSetOffscreenWindows(bool offscreen);
