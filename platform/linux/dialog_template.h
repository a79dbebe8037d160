// Dialog templates for the Linux dialog manager: what a Windows dialog
// resource holds, as plain tables. A part that owns a dialog resource
// registers its template under the resource id; DialogBoxParamA finds it
// there.
#pragma once

#include "platform/win32.h"

struct DialogItemTemplate {
    const char* text;
    int id;
    const char* className;  // "Button", "Static", "ComboBox", "msctls_trackbar32"
    DWORD style;
    short x, y, width, height;  // dialog units
};

struct DialogTemplate {
    int resourceId;
    DWORD style;
    short x, y, width, height;  // dialog units
    const char* caption;
    int pointSize;
    const char* faceName;
    const DialogItemTemplate* items;
    int itemCount;
};

// Returns false (and says why on the debug output) when the table is full
// or the id is taken.
bool dialogRegisterTemplate(const DialogTemplate* dialogTemplate);
// null when no template has that id.
const DialogTemplate* dialogFindTemplate(int resourceId);
