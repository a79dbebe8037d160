// SIGTERM and SIGINT (Linux): xscreensaver and the idle daemons end a saver
// with them. Caught, they only set a flag that the run loops look at on each
// pass, so that the saver stops in order and exits with 0.
#pragma once

// Catches both from now on and clears the flag; a signal the process
// already has a handler for keeps it.
void stopSignalsCatch();

// Whether one of them has arrived since stopSignalsCatch.
bool stopSignalled();
