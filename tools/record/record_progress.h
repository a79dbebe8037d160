// The progress bar on standard error: frames done, frames per second and
// time left, redrawn a few times a second. Quiet when standard error is not
// a terminal, so logs and pipes stay clean.
#pragma once

#include <cstdint>
#include <cstdio>

void recordProgressBegin(int64_t totalFrames, bool enabled);
void recordProgressUpdate(int64_t framesDone);
// Clears the bar so that a line of standard output can be printed.
void recordProgressInterrupt();
// Draws the final figures and ends the line.
void recordProgressEnd(int64_t framesDone);

// One bar line for the given figures, without the carriage return.
void recordProgressFormat(char* out, size_t size, int64_t done, int64_t total, double seconds);
