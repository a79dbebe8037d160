// The clock hooks in force, shared by the time sources of this folder.
#pragma once

#include "platform/host_clock.h"

// All fields null when no hooks are set.
const HostClockHooks& hostClockHooks();

// CLOCK_MONOTONIC in nanoseconds.
int64_t hostMonotonicNanoseconds();
