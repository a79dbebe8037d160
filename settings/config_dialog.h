// The configuration dialog (dialog resource 105).
#pragma once

#include "platform/win32.h"

#define IDD_CONFIG 105

INT_PTR configDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
void configSetDefaults(HWND dialog);
void configShowSettings(HWND dialog);
// Fills saverSettings from the controls without storing it; settingsSave does the storing.
void configReadControls(HWND dialog);
