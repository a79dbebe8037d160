// Kept apart from the operations so a test can supply its own.
#include "effects/spark.h"

float sparkFrameSeconds = 0.0f;
bool sparksFinished = false;
