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

// Threads the next opened device draws with: 1 to 64, or 0 for the
// automatic choice (VELTRANE_THREADS, else the machine and the frame size).
// The pixels are the same for every count.
void glideSetThreadCount(int threads);
// Threads the open device draws with (1 when none is open).
int glideThreadCount();
