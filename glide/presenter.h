// How a finished frame reaches the screen. A presenter is a small table of
// functions; the device picks one per window when it opens. Presenters know
// nothing of the rasterizer, and this header knows nothing of SDL or GDI.
#pragma once

#include <cstdint>

struct GlidePresenter {
    // Prepares to show frames of width x height on the window; false when
    // the window cannot show them.
    bool (*open)(uintptr_t window, int width, int height);
    // Shows a frame of 0xAARRGGBB pixels, row 0 first; bottomUp says that
    // row 0 is the bottom row. Then waits so that frames come no faster
    // than refreshes / 60 s apart (0: no wait).
    // Frames may come at any size; a presenter shows a frame of its
    // letterbox rectangle's size 1:1 and scales any other.
    void (*present)(const uint32_t* pixels, int width, int height, bool bottomUp, int refreshes);
    void (*close)();
    // The window's pixel size as last seen (at open, then once per frame by
    // present): the device sizes its buffers from it between frames.
    void (*windowSize)(int* width, int* height);
};

// The presenter for a window handle of this host: the SDL presenter for a
// window with an SDL window behind it, the offscreen one for a headless
// window, null for a handle that is no window.
const GlidePresenter* glidePresenterForWindow(uintptr_t window);
// Keeps frames in memory only; never waits.
const GlidePresenter* glidePresenterOffscreen();

// Where a frame of frameW x frameH goes in a window of windowW x windowH:
// as large as fits with the frame's shape kept, centred (bars at the sides
// of a wide window, above and below on a tall one).
struct GlideRect {
    int x, y, w, h;
};
GlideRect glideLetterbox(int windowW, int windowH, int frameW, int frameH);

// Frame pacing: the number of seconds to wait at time now (seconds, any
// fixed origin) so that frames are at least period apart. *deadline holds
// the earliest time of the next frame between calls (start it at 0). A late
// frame does not earn the next one an early start.
double glidePaceDelay(double now, double period, double* deadline);
// Sleeps for the pacing delay of a steady clock; used by presenters.
void glidePace(double period, double* deadline);
