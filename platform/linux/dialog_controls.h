// The dialog manager's trackbar (dialog_trackbar.cpp) and combo box
// (dialog_combo_box.cpp): their messages, keys and state changes.
#pragma once

#include "platform/linux/dialog_manager.h"

// Clamped to the trackbar's range.
void trackbarSetPos(DialogControl& c, long pos);
int trackbarPosFromX(const TrackbarGeometry& g, const DialogControl& c, int x);
LRESULT trackbarMessage(DialogControl& c, UINT message, WPARAM wParam, LPARAM lParam);
// Whether the key moved the thumb (arrows, Page Up/Down, Home, End).
bool trackbarKey(DialogControl& c, int vk);

// Index CB_ERR or out of range clears the selection and the text.
void comboSelect(DialogControl& c, int index);
void comboOpen(const Dialog& d, DialogControl& c);
// With cancel, the selection goes back to the one the list opened with.
void comboClose(DialogControl& c, bool cancel);
void comboTextEdited(DialogControl& c);
// The list item under the point, -1 for none.
int comboItemAt(const Dialog& d, const DialogControl& c, int x, int y);
LRESULT comboMessage(Dialog* d, DialogControl& c, UINT message, WPARAM wParam, LPARAM lParam);
// Whether the combo box took the key.
bool comboKey(Dialog* d, DialogControl& c, int vk, bool alt);
