// The lower library reaching up: the one include the scan must report.
#include "high/high.h"
#include "low/low.h"

int low(int n) { return n; }
