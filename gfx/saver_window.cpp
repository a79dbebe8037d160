// Alone in its file: the shell sets it before gfxInit, and a test of the
// graphics layer may bring its own.
#include "gfx/gfx.h"

HWND saverWindow;
