// The Linux dialog manager's model: a dialog's controls, their state, the
// messages SendDlgItemMessageA delivers to them, focus, and what the
// keyboard and the mouse do. It needs no display: DialogBoxParamA
// (dialog_box.cpp) feeds it SDL input and draws it (dialog_render.cpp), and
// tests drive it directly.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/linux/dialog_template.h"
#include "platform/win32.h"

enum class DialogControlKind { PushButton, GroupBox, Static, Trackbar, ComboBox, Other };

struct DialogRect {
    int x, y, w, h;
    bool contains(int px, int py) const { return px >= x && py >= y && px < x + w && py < y + h; }
};

struct DialogControl {
    DialogControlKind kind = DialogControlKind::Other;
    int id = -1;
    DWORD style = 0;
    std::string text;  // caption; the edit field's text for a combo box
    DialogRect rect{};  // pixels, client coordinates
    bool pressed = false;  // push button held down

    // Trackbar.
    int rangeMin = 0, rangeMax = 100, pos = 0, ticFreq = 1, lineSize = 1, pageSize = 20;

    // Combo box.
    std::vector<std::string> items;
    int curSel = CB_ERR;
    int selAtDrop = CB_ERR;  // restored when the open list is cancelled
    int hotItem = -1;
    int topItem = 0;
    bool dropped = false;
    bool textSelected = false;  // the edit text is highlighted; typing replaces it
};

// Font measures the layout is computed from: the dialog base units and the
// font's line height, all in pixels.
struct DialogMetrics {
    int baseX = 6;
    int baseY = 13;
    int fontHeight = 13;
};

enum class DialogCapture { None, Button, Thumb, Channel, ComboButton };

struct Dialog {
    const DialogTemplate* source = nullptr;
    DLGPROC proc = nullptr;
    DialogMetrics metrics;
    int width = 0, height = 0;  // client area, pixels
    std::vector<DialogControl> controls;
    int focus = -1;  // index into controls
    int captured = -1;
    DialogCapture capture = DialogCapture::None;
    int dragOffset = 0;
    int pageTargetX = 0;  // where the pointer holds a trackbar's channel
    int pageDirection = 0;  // -1 or +1, set by the click that began it
    bool ended = false;
    INT_PTR result = 0;
    bool dirty = true;  // needs drawing
};

// Dialog units to pixels, rounded as MulDiv does.
int dialogUnitsToPixels(int units, int base, int divisor);

// Builds the dialog and its controls from the template, sends WM_INITDIALOG
// with initParam and gives the first tab stop the focus. Returns null (and
// writes a debug line) for a null template or procedure.
Dialog* dialogCreate(const DialogTemplate* dialogTemplate, DLGPROC proc, LPARAM initParam,
                     const DialogMetrics& metrics);
void dialogDestroy(Dialog* dialog);
HWND dialogHandle(Dialog* dialog);
// null for anything that is not a live dialog.
Dialog* dialogFromHandle(HWND handle);
DialogControl* dialogItem(Dialog* dialog, int id);
int dialogFocusedId(const Dialog* dialog);
// The id Enter sends now: the focused push button, else the default button.
int dialogEnterId(const Dialog* dialog);
// The push button drawn as the default one (index), or -1.
int dialogDefaultButton(const Dialog* dialog);

// Input. Keys are virtual-key codes; positions are client pixels.
void dialogKeyDown(Dialog* dialog, int vk, bool shift, bool alt);
void dialogKeyUp(Dialog* dialog, int vk);
void dialogChar(Dialog* dialog, char c);
void dialogMouseDown(Dialog* dialog, int x, int y);
void dialogMouseMove(Dialog* dialog, int x, int y);
void dialogMouseUp(Dialog* dialog, int x, int y);
// The window lost the keyboard or the pointer: drop a held button or drag.
void dialogCancelMode(Dialog* dialog);
// While the mouse holds a trackbar's channel beside the thumb, the thumb
// keeps paging towards the pointer: the caller calls dialogRepeat at its
// repeat rate for as long as dialogWantsRepeat says so.
bool dialogWantsRepeat(const Dialog* dialog);
void dialogRepeat(Dialog* dialog);

// Geometry shared by input and drawing.
struct TrackbarGeometry {
    DialogRect channel;
    int first, last;  // thumb centre at rangeMin and rangeMax
    int thumbWidth, thumbHeight, thumbTop;
};
TrackbarGeometry dialogTrackbarGeometry(const Dialog& dialog, const DialogControl& control);
int dialogTrackbarThumbX(const TrackbarGeometry& geometry, const DialogControl& control);
DialogRect dialogTrackbarThumb(const TrackbarGeometry& geometry, const DialogControl& control);

struct ComboGeometry {
    DialogRect field;   // the closed control
    DialogRect text;    // the edit part
    DialogRect button;  // the drop-down arrow
    DialogRect list;    // the open list
    int itemHeight;
    int visibleItems;
};
ComboGeometry dialogComboGeometry(const Dialog& dialog, const DialogControl& control);
