// The lower library reaching up: the one include the scan must report.
#include "low/low.h"

#include "high/high.h"

int low(int n) { return n; }
