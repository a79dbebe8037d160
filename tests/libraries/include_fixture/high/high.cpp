/*
 * Answers one more than low, whose declaration arrives through high.h.
 */
#include "high/high.h"

int high(int n) { return low(n) + 1; }
