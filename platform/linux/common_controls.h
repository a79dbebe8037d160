// Whether InitCommonControls has run, for the dialog manager's trackbars.
#pragma once

bool commonControlsInitialized();
