// Where the current user's registry keeps the settings, and why a registry
// call failed, in a person's words: for reports of a failed save.
#pragma once

#include <string>

#include "platform/win32.h"

std::string registryLocation();
std::string registryFailureReason(LSTATUS status);
