// The C runtime services whose behaviour must not depend on the host.
//
// crtRand/crtSrand are the classic Microsoft C runtime generator on every
// host, so one seed gives the same run on Linux and on Windows. Every
// rand() of the saver goes through them.
//
// crtTime is time(); the recorder can put a virtual wall clock in its place
// (platform/host_clock.h).
#pragma once

#include <ctime>

// state = state * 214013 + 2531011 (mod 2^32); returns (state >> 16) & 0x7FFF.
int crtRand();
void crtSrand(unsigned int seed);

#define CRT_RAND_MAX 32767

time_t crtTime(time_t* out);
