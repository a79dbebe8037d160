// The saver as an X screen-saver hack (Linux): it draws into a window it is
// given, xscreensaver's, until SIGTERM or SIGINT.
#pragma once

// Runs the saver in the X window with this id (or platformRootWindow) with
// the stored settings (override them before). Returns the exit code: 0 when
// a signal ended it, 1 when the window cannot be drawn into or went away,
// each with one line on standard error.
int hackRun(unsigned long xWindow);
