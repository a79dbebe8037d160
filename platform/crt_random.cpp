#include "platform/crt.h"

namespace {
unsigned int crtRandomState = 1;  // as the C runtime before any srand
}

int crtRand() {
    crtRandomState = crtRandomState * 214013u + 2531011u;
    return static_cast<int>((crtRandomState >> 16) & 0x7FFFu);
}

void crtSrand(unsigned int seed) { crtRandomState = seed; }
