// The monitors of this host, in desktop coordinates.
#pragma once

struct DisplayRect {
    int x, y, w, h;
};

// Writes up to max monitors to out and returns how many there are (at most
// max); *primary gets the index of the primary one. 0 when the host cannot
// tell: no display, or windows made without one (the recorder).
int platformDisplays(DisplayRect* out, int max, int* primary);
