// Alone in its file: the asset catalogue reads it, and a test of the
// catalogue may bring its own.
#include "app/saver.h"

char dataDirectory[MAX_PATH];
