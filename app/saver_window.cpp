// Alone in its file: the graphics layer reads it, and a test of that layer
// may bring its own.
#include "app/saver.h"

HWND saverWindow;
