// What the recorder changes on Windows, where the saver calls the real API.
#pragma once

#include <cstddef>

#include "platform/host_clock.h"

// For the run: the settings live in a key of their own that the user's
// settings never see, the saver's window stays hidden and draws offscreen,
// no monitor gets a cover, and the saver's reads of the performance counter
// and the tick count come from clock. False with a reason when the settings
// key cannot be made.
bool recordWindowsBegin(const HostClockHooks& clock, char* error, size_t errorSize);
// Removes the run's settings key and gives the real sources back.
void recordWindowsEnd();
