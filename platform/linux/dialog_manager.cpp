// The dialog manager's model: controls, their messages, focus and input.
#include "platform/linux/dialog_manager.h"

#include "platform/linux/common_controls.h"
#include "platform/linux/dialog_controls.h"
#include "platform/linux/names.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace {

constexpr int kMaxDialogs = 8;
// Holds each dialog from just before its WM_INITDIALOG until dialogDestroy. Handles are checked
// against this table, and a null entry is a free slot.
Dialog* liveDialogs[kMaxDialogs];
// Limits typed text only; dialogChar drops further characters, while text copied from a list item
// may be longer.
constexpr size_t kMaxEditText = 255;
constexpr int kBnClicked = 0;

// Both numbers are passed whether or not the format uses them, which printf-style functions allow.
// Lines longer than the buffer are cut off.
void debugLine(const char* format, int a = 0, int b = 0)
{
    char line[160];
    std::snprintf(line, sizeof line, format, a, b);
    OutputDebugStringA(line);
}

DialogControlKind kindOf(const DialogItemTemplate& item)
{
    if (!item.className)
        return DialogControlKind::Other;
    if (namesEqualNoCase(item.className, "Button")) {
        // The low four bits of a button's style hold its type as one number, not as flags, so they
        // are compared whole.
        DWORD type = item.style & 0xF;
        if (type == BS_PUSHBUTTON || type == BS_DEFPUSHBUTTON)
            return DialogControlKind::PushButton;
        if (type == BS_GROUPBOX)
            return DialogControlKind::GroupBox;
        return DialogControlKind::Other;
    }
    if (namesEqualNoCase(item.className, "Static"))
        return DialogControlKind::Static;
    if (namesEqualNoCase(item.className, "ComboBox"))
        return DialogControlKind::ComboBox;
    if (namesEqualNoCase(item.className, TRACKBAR_CLASSA))
        return DialogControlKind::Trackbar;
    return DialogControlKind::Other;
}

// A control's handle is its address inside Dialog::controls. The vector is sized once in
// dialogCreate, before a handle is given out; growing it later would invalidate the handles the
// procedure has seen.
HWND controlHandle(DialogControl& control) { return reinterpret_cast<HWND>(&control); }

bool takesFocus(const DialogControl& c)
{
    return (c.style & WS_TABSTOP) && (c.style & WS_VISIBLE) &&
           (c.kind == DialogControlKind::PushButton || c.kind == DialogControlKind::Trackbar ||
            c.kind == DialogControlKind::ComboBox);
}

// Unlike takesFocus this ignores WS_TABSTOP, so a control the Tab key skips can still be clicked,
// and the click then gives it the focus.
bool takesClicks(const DialogControl& c)
{
    return (c.style & WS_VISIBLE) &&
           (c.kind == DialogControlKind::PushButton || c.kind == DialogControlKind::Trackbar ||
            c.kind == DialogControlKind::ComboBox);
}

int firstTabStop(const Dialog& d)
{
    for (size_t i = 0; i < d.controls.size(); ++i) {
        if (takesFocus(d.controls[i]))
            return static_cast<int>(i);
    }
    return -1;
}

// The next tab stop after `from` in template order, wrapping; -1 if none.
int nextTabStop(const Dialog& d, int from, bool backwards)
{
    int n = static_cast<int>(d.controls.size());
    if (n == 0)
        return -1;
    // Without a starting point, the index is placed one step before the first candidate: forwards
    // from n - 1 wraps to 0, backwards from 0 wraps to n - 1. The loop takes n steps, so it ends
    // on the starting control itself and returns it when it is the only tab stop.
    int i = from < 0 ? (backwards ? 0 : n - 1) : from;
    for (int step = 0; step < n; ++step) {
        i = backwards ? (i + n - 1) % n : (i + 1) % n;
        if (takesFocus(d.controls[i]))
            return i;
    }
    return -1;
}

void sendCommand(Dialog* d, int id, DialogControl* control)
{
    // Once EndDialog has run, the procedure gets no further commands.
    if (d->ended || !d->proc)
        return;
    LPARAM from = control ? reinterpret_cast<LPARAM>(controlHandle(*control)) : 0;
    d->proc(dialogHandle(d), WM_COMMAND, MAKEWPARAM(id, kBnClicked), from);
    // The dialog is still written to after the procedure returns, so the procedure must end it
    // with EndDialog and leave dialogDestroy to the code that runs the dialog.
    d->dirty = true;
}

// ---- Focus ----------------------------------------------------------------

void setFocus(Dialog* d, int index)
{
    // A click on the control that already has the focus changes nothing here; in particular it
    // does not highlight a combo box's text again.
    if (index == d->focus)
        return;
    if (d->focus >= 0) {
        DialogControl& old = d->controls[d->focus];
        if (old.kind == DialogControlKind::ComboBox) {
            // Losing the focus accepts the current selection instead of restoring the earlier one.
            // Input looks for an open list only on the focused control, so a list left open here
            // could no longer be reached.
            comboClose(old, false);
            old.textSelected = false;
        }
        old.pressed = false;
    }
    d->focus = index;
    if (index >= 0 && d->controls[index].kind == DialogControlKind::ComboBox)
        d->controls[index].textSelected = true;
    d->dirty = true;
}

DialogControl* focused(Dialog* d) { return d->focus >= 0 ? &d->controls[d->focus] : nullptr; }

void releaseCapture(Dialog* d)
{
    d->capture = DialogCapture::None;
    d->captured = -1;
}

}  // namespace

int dialogUnitsToPixels(int units, int base, int divisor)
{
    long product = static_cast<long>(units) * base;
    // Adding half the divisor rounds to the nearest pixel, and negative products are mirrored so
    // that halves move away from zero. 7 units at base 6 and divisor 4 give (42 + 2) / 4 = 11, and
    // -7 units give -11.
    long half = divisor / 2;
    return static_cast<int>(product >= 0 ? (product + half) / divisor : -((-product + half) / divisor));
}

HWND dialogHandle(Dialog* dialog) { return reinterpret_cast<HWND>(dialog); }

Dialog* dialogFromHandle(HWND handle)
{
    if (!handle)
        return nullptr;
    // The handle is only compared with the table, not dereferenced, so a stale or foreign value
    // yields null instead of a bad read.
    for (Dialog* d : liveDialogs) {
        if (d && reinterpret_cast<HWND>(d) == handle)
            return d;
    }
    return nullptr;
}

DialogControl* dialogItem(Dialog* dialog, int id)
{
    if (!dialog)
        return nullptr;
    // When several controls share an id, the first in template order is returned.
    for (DialogControl& c : dialog->controls) {
        if (c.id == id)
            return &c;
    }
    return nullptr;
}

int dialogFocusedId(const Dialog* dialog)
{
    return dialog && dialog->focus >= 0 ? dialog->controls[dialog->focus].id : 0;
}

int dialogDefaultButton(const Dialog* dialog)
{
    if (!dialog)
        return -1;
    // A focused push button takes over as the default, so Enter presses it; with the focus on a
    // trackbar or combo box, the BS_DEFPUSHBUTTON button counts.
    if (dialog->focus >= 0 && dialog->controls[dialog->focus].kind == DialogControlKind::PushButton)
        return dialog->focus;
    for (size_t i = 0; i < dialog->controls.size(); ++i) {
        const DialogControl& c = dialog->controls[i];
        if (c.kind == DialogControlKind::PushButton && (c.style & 0xF) == BS_DEFPUSHBUTTON)
            return static_cast<int>(i);
    }
    return -1;
}

int dialogEnterId(const Dialog* dialog)
{
    int index = dialogDefaultButton(dialog);
    // Without any default button Enter still sends IDOK, and dialogKeyDown then passes no control
    // handle with it.
    return index >= 0 ? dialog->controls[index].id : IDOK;
}

Dialog* dialogCreate(const DialogTemplate* t, DLGPROC proc, LPARAM initParam, const DialogMetrics& metrics)
{
    if (!t || !proc || (t->itemCount > 0 && !t->items) || t->itemCount < 0) {
        OutputDebugStringA("dialogCreate: no template or no dialog procedure\n");
        return nullptr;
    }
    // The slot is found before anything is allocated, so a full table needs no cleanup.
    int slot = -1;
    for (int i = 0; i < kMaxDialogs; ++i) {
        if (!liveDialogs[i]) {
            slot = i;
            break;
        }
    }
    if (slot < 0) {
        debugLine("dialogCreate: more than %d dialogs open\n", kMaxDialogs);
        return nullptr;
    }
    Dialog* d = new Dialog;
    d->source = t;
    d->proc = proc;
    d->metrics = metrics;
    // A horizontal dialog unit is a quarter of baseX and a vertical one an eighth of baseY: a
    // width of 200 at baseX 6 becomes 300 pixels.
    d->width = dialogUnitsToPixels(t->width, metrics.baseX, 4);
    d->height = dialogUnitsToPixels(t->height, metrics.baseY, 8);
    d->controls.resize(static_cast<size_t>(t->itemCount));
    for (int i = 0; i < t->itemCount; ++i) {
        const DialogItemTemplate& item = t->items[i];
        DialogControl& c = d->controls[i];
        c.kind = kindOf(item);
        if (c.kind == DialogControlKind::Trackbar && !commonControlsInitialized()) {
            // As on Windows: the trackbar class exists only after
            // InitCommonControls, and the dialog opens without the control.
            debugLine("dialogCreate: trackbar %d of dialog %d needs InitCommonControls first\n", item.id,
                      t->resourceId);
            c.kind = DialogControlKind::Other;
            c.id = item.id;
            // Without these two styles the control takes neither focus nor clicks. It keeps its
            // id, so dialogItem still finds it and messages sent to it return 0.
            c.style = item.style & ~static_cast<DWORD>(WS_VISIBLE | WS_TABSTOP);
            continue;
        }
        if (c.kind == DialogControlKind::Other)
            debugLine("dialogCreate: control %d of dialog %d has a class this dialog manager lacks\n",
                      item.id, t->resourceId);
        c.id = item.id;
        c.style = item.style;
        // A combo box ignores the template's text and starts empty; its text comes from a
        // selection or from typing.
        if (c.kind != DialogControlKind::ComboBox && item.text)
            c.text = item.text;
        c.rect = {dialogUnitsToPixels(item.x, metrics.baseX, 4), dialogUnitsToPixels(item.y, metrics.baseY, 8),
                  dialogUnitsToPixels(item.width, metrics.baseX, 4),
                  dialogUnitsToPixels(item.height, metrics.baseY, 8)};
    }
    // Must come before WM_INITDIALOG: the procedure fills its controls through SendDlgItemMessageA
    // and may call EndDialog, and both look the handle up in this table.
    liveDialogs[slot] = d;

    int first = firstTabStop(*d);
    WPARAM focusHandle = first >= 0 ? reinterpret_cast<WPARAM>(controlHandle(d->controls[first])) : 0;
    proc(dialogHandle(d), WM_INITDIALOG, focusHandle, initParam);
    // Whatever WM_INITDIALOG returns, the dialog gives its first tab stop the
    // focus when it is activated, as Windows does when none was set.
    if (d->focus < 0 && first >= 0)
        setFocus(d, first);
    d->dirty = true;
    return d;
}

void dialogDestroy(Dialog* dialog)
{
    if (!dialog)
        return;
    for (Dialog*& d : liveDialogs) {
        if (d == dialog)
            d = nullptr;
    }
    delete dialog;
}

void dialogKeyDown(Dialog* d, int vk, bool shift, bool alt)
{
    if (!d || d->ended)
        return;
    d->dirty = true;
    DialogControl* f = focused(d);
    // An open list claims Enter and Escape first. Otherwise they would send a command from the
    // dialog while the user only meant to accept or cancel the list.
    if (f && f->kind == DialogControlKind::ComboBox && f->dropped) {
        if (vk == VK_RETURN) {
            comboClose(*f, false);
            return;
        }
        if (vk == VK_ESCAPE) {
            comboClose(*f, true);
            return;
        }
    }
    switch (vk) {
    case VK_TAB: {
        if (alt)
            return;
        int next = nextTabStop(*d, d->focus, shift);
        if (next >= 0)
            setFocus(d, next);
        return;
    }
    case VK_RETURN: {
        int index = dialogDefaultButton(d);
        sendCommand(d, dialogEnterId(d), index >= 0 ? &d->controls[index] : nullptr);
        return;
    }
    case VK_ESCAPE:
        sendCommand(d, IDCANCEL, dialogItem(d, IDCANCEL));
        return;
    default:
        break;
    }
    if (!f)
        return;
    switch (f->kind) {
    case DialogControlKind::Trackbar:
        if (!alt)
            trackbarKey(*f, vk);
        break;
    case DialogControlKind::ComboBox:
        comboKey(d, *f, vk, alt);
        break;
    case DialogControlKind::PushButton:
        // Space only presses the button; the command is sent by dialogKeyUp, so losing the focus
        // in between cancels it.
        if (vk == VK_SPACE && !alt)
            f->pressed = true;
        break;
    default:
        break;
    }
}

void dialogKeyUp(Dialog* d, int vk)
{
    if (!d || d->ended)
        return;
    DialogControl* f = focused(d);
    // While the mouse holds a button, releasing Space must not click it as well; the capture check
    // leaves that decision to dialogMouseUp.
    if (vk == VK_SPACE && f && f->kind == DialogControlKind::PushButton && f->pressed &&
        d->capture == DialogCapture::None) {
        f->pressed = false;
        d->dirty = true;
        sendCommand(d, f->id, f);
    }
}

void dialogChar(Dialog* d, char ch)
{
    if (!d || d->ended)
        return;
    DialogControl* f = focused(d);
    // Control characters are filtered out because Backspace, Enter and the like arrive through
    // dialogKeyDown. The unsigned cast lets bytes from 128 up pass where char is signed.
    if (!f || f->kind != DialogControlKind::ComboBox || static_cast<unsigned char>(ch) < 32 || ch == 127)
        return;
    if (f->textSelected)
        f->text.clear();
    f->textSelected = false;
    if (f->text.size() < kMaxEditText)
        f->text.push_back(ch);
    comboTextEdited(*f);
    d->dirty = true;
}

void dialogMouseDown(Dialog* d, int x, int y)
{
    if (!d || d->ended)
        return;
    d->dirty = true;
    DialogControl* f = focused(d);
    // The open list lies over whatever is below it, so it is tested before the other controls.
    if (f && f->kind == DialogControlKind::ComboBox && f->dropped) {
        ComboGeometry g = dialogComboGeometry(*d, *f);
        if (g.list.contains(x, y)) {
            int item = comboItemAt(*d, *f, x, y);
            if (item >= 0)
                f->hotItem = item;
            return;  // chosen when the button is released
        }
        // A click outside the open list only closes it.
        comboClose(*f, !g.field.contains(x, y));
        // The button is part of the field. Stopping here keeps the loop below from opening again
        // the list this click has just closed.
        if (g.button.contains(x, y))
            return;
        if (!g.field.contains(x, y))
            return;
    }
    for (size_t i = 0; i < d->controls.size(); ++i) {
        DialogControl& c = d->controls[i];
        if (!takesClicks(c))
            continue;
        DialogRect hit = c.rect;
        // The control's rectangle includes the room for the open list; only the field reacts while
        // the list is closed.
        if (c.kind == DialogControlKind::ComboBox)
            hit = dialogComboGeometry(*d, c).field;
        if (!hit.contains(x, y))
            continue;
        // The focus moves before anything is pressed or opened, so the control that loses it is
        // closed and released first.
        setFocus(d, static_cast<int>(i));
        d->captured = static_cast<int>(i);
        switch (c.kind) {
        case DialogControlKind::PushButton:
            c.pressed = true;
            d->capture = DialogCapture::Button;
            break;
        case DialogControlKind::Trackbar: {
            TrackbarGeometry g = dialogTrackbarGeometry(*d, c);
            int thumbX = dialogTrackbarThumbX(g, c);
            if (dialogTrackbarThumb(g, c).contains(x, y)) {
                d->capture = DialogCapture::Thumb;
                // Remembers where the thumb was grabbed so that it does not jump to the pointer.
                // Pressed at 53 with the centre at 50, the offset is 3, and a move to 63 puts the
                // centre at 60.
                d->dragOffset = x - thumbX;
            } else {
                d->capture = DialogCapture::Channel;
                d->pageTargetX = x;
                d->pageDirection = x < thumbX ? -1 : 1;
                // The first page is taken at once; dialogRepeat adds the later ones while the
                // button stays down.
                trackbarSetPos(c, static_cast<long>(c.pos) + d->pageDirection * c.pageSize);
            }
            break;
        }
        case DialogControlKind::ComboBox: {
            ComboGeometry g = dialogComboGeometry(*d, c);
            c.textSelected = false;
            if (g.button.contains(x, y)) {
                comboOpen(*d, c);
                d->capture = DialogCapture::ComboButton;
            } else {
                releaseCapture(d);
            }
            break;
        }
        default:
            releaseCapture(d);
            break;
        }
        return;
    }
}

void dialogMouseMove(Dialog* d, int x, int y)
{
    if (!d || d->ended)
        return;
    DialogControl* f = focused(d);
    if (d->capture == DialogCapture::Button && d->captured >= 0) {
        DialogControl& c = d->controls[d->captured];
        // A held button pops up when the pointer leaves it and goes down again on return, so the
        // user can back out of a click.
        bool inside = c.rect.contains(x, y);
        if (inside != c.pressed) {
            c.pressed = inside;
            d->dirty = true;
        }
    } else if (d->capture == DialogCapture::Channel) {
        d->pageTargetX = x;
    } else if (d->capture == DialogCapture::Thumb && d->captured >= 0) {
        DialogControl& c = d->controls[d->captured];
        int pos = trackbarPosFromX(dialogTrackbarGeometry(*d, c), c, x - d->dragOffset);
        if (pos != c.pos) {
            c.pos = pos;
            d->dirty = true;
        }
    }
    if (f && f->kind == DialogControlKind::ComboBox && f->dropped) {
        int item = comboItemAt(*d, *f, x, y);
        // Leaving the list keeps the last highlighted item instead of clearing it.
        if (item >= 0 && item != f->hotItem) {
            f->hotItem = item;
            d->dirty = true;
        }
    }
}

void dialogMouseUp(Dialog* d, int x, int y)
{
    if (!d || d->ended)
        return;
    d->dirty = true;
    DialogCapture capture = d->capture;
    int captured = d->captured;
    // The capture is copied and released before the command goes out, so the procedure runs with
    // no drag or press pending.
    releaseCapture(d);
    if (capture == DialogCapture::Button && captured >= 0) {
        DialogControl& c = d->controls[captured];
        bool click = c.pressed && c.rect.contains(x, y);
        c.pressed = false;
        if (click)
            sendCommand(d, c.id, &c);
        return;
    }
    DialogControl* f = focused(d);
    if (f && f->kind == DialogControlKind::ComboBox && f->dropped) {
        int item = comboItemAt(*d, *f, x, y);
        // This serves a click in the list as well as a press on the arrow dragged onto an item.
        // Releasing over the arrow finds no item and leaves the list open.
        if (item >= 0) {
            comboSelect(*f, item);
            comboClose(*f, false);
        }
    }
}

void dialogCancelMode(Dialog* d)
{
    if (!d)
        return;
    // The captured control and the focused one are both released, since a press can come from the
    // mouse or from Space. No command is sent.
    if (d->captured >= 0)
        d->controls[d->captured].pressed = false;
    DialogControl* f = focused(d);
    if (f)
        f->pressed = false;
    releaseCapture(d);
    d->dirty = true;
}

bool dialogWantsRepeat(const Dialog* d)
{
    return d && !d->ended && d->capture == DialogCapture::Channel && d->captured >= 0;
}

void dialogRepeat(Dialog* d)
{
    if (!dialogWantsRepeat(d))
        return;
    DialogControl& c = d->controls[d->captured];
    TrackbarGeometry g = dialogTrackbarGeometry(*d, c);
    DialogRect thumb = dialogTrackbarThumb(g, c);
    // Paging keeps its first direction and stops once the thumb has reached
    // the pointer, so a pointer between two positions cannot make it swing.
    bool beyond = d->pageDirection < 0 ? d->pageTargetX < thumb.x : d->pageTargetX >= thumb.x + thumb.w;
    if (!beyond)
        return;
    trackbarSetPos(c, static_cast<long>(c.pos) + d->pageDirection * c.pageSize);
    d->dirty = true;
}

// ---- The Win32 calls --------------------------------------------------------

BOOL EndDialog(HWND dialog, INT_PTR result)
{
    Dialog* d = dialogFromHandle(dialog);
    if (!d) {
        OutputDebugStringA("EndDialog: not a dialog\n");
        return FALSE;
    }
    // Only marks the dialog: it stays allocated and in the table, so the procedure can go on using
    // its handle after this call. The input functions ignore an ended dialog.
    d->ended = true;
    d->result = result;
    return TRUE;
}

LRESULT SendDlgItemMessageA(HWND dialog, int itemId, UINT message, WPARAM wParam, LPARAM lParam)
{
    Dialog* d = dialogFromHandle(dialog);
    if (!d) {
        OutputDebugStringA("SendDlgItemMessageA: not a dialog\n");
        return 0;
    }
    DialogControl* c = dialogItem(d, itemId);
    if (!c) {
        debugLine("SendDlgItemMessageA: dialog %d has no control %d\n", d->source ? d->source->resourceId : 0,
                  itemId);
        return 0;
    }
    // Set before the message is looked at, so queries cause a redraw too.
    d->dirty = true;
    switch (c->kind) {
    case DialogControlKind::Trackbar:
        return trackbarMessage(*c, message, wParam, lParam);
    case DialogControlKind::ComboBox:
        return comboMessage(d, *c, message, wParam, lParam);
    default:
        return 0;
    }
}
