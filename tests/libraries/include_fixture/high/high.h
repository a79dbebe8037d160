// The upper library of the include fixture.
#pragma once

#include "low/low.h"

int high(int n);
