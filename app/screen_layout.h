// Which window covers which monitor while the saver runs: the picture on
// the primary monitor, a black window on every other one.
#pragma once

#include "platform/displays.h"

constexpr int screenMaxWindows = 16;

struct ScreenWindow {
    DisplayRect rect;
    bool draws;
};

// The saver's windows for these monitors, the drawing one first; returns
// how many (at most max). Monitors without area get none; a monitor that
// overlaps one already covered (a mirrored one) gets none, so that no black
// window hides the picture. A primary index that is out of range or names
// a monitor without area gives the picture to the first usable monitor.
// 0 when no monitor is usable: the caller then opens one window as before.
int screenLayout(const DisplayRect* displays, int count, int primary, ScreenWindow* out, int max);
