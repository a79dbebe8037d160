// Alone in its file: the shell fills it before assetsLoad, and a test of the
// catalogue sets it to its own folder.
#include "assets/assets.h"

char dataDirectory[MAX_PATH];
