// Where the current user's registry keeps the settings, and why a registry
// call failed, in a person's words: for reports of a failed save.
#pragma once

#include <string>

#include "platform/win32.h"

// Where the settings are kept; after a failed save, the file or folder that
// save failed on.
std::string registryLocation();
std::string registryFailureReason(LSTATUS status);
// How many failures the registry itself has written to the debug output
// (one line each, with the file and the reason): a caller whose failure the
// count did not grow for says it itself.
unsigned registryFailureReports();
