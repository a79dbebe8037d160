#include "platform/linux/common_controls.h"
#include "platform/win32.h"

namespace {
bool commonControlsReady = false;
}

// The control classes are built in; this only records that the program
// asked for them, as it must on Windows before using a trackbar.
void InitCommonControls(void) { commonControlsReady = true; }

bool commonControlsInitialized() { return commonControlsReady; }
