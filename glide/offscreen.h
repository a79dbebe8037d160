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

// While set, grSstWinOpen draws every window offscreen, as
// glideOpenOffscreen does: the recorder on a host whose windows are real.
void glideSetOffscreenWindows(bool offscreen);
