// The dialog manager's model: controls, their messages, focus and input.
#include "platform/linux/dialog_manager.h"

#include "platform/linux/common_controls.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>

namespace {

constexpr int kMaxDialogs = 8;
// The dialogs open at the moment, null where a slot is free. dialogFromHandle looks a handle up
// here before using it, so one that is not listed gives null and is not dereferenced.
Dialog* liveDialogs[kMaxDialogs];
constexpr size_t kMaxEditText = 255;
constexpr int kBnClicked = 0;

void debugLine(const char* format, int a = 0, int b = 0)
{
    char line[160];
    std::snprintf(line, sizeof line, format, a, b);
    OutputDebugStringA(line);
}

// Null matches nothing, not even null. After the loop at least one string is at its end, so the
// final comparison is true just when both are: "Button" and "Buttons" differ.
bool sameName(const char* a, const char* b)
{
    if (!a || !b)
        return false;
    for (; *a && *b; ++a, ++b) {
        if (std::tolower(static_cast<unsigned char>(*a)) != std::tolower(static_cast<unsigned char>(*b)))
            return false;
    }
    return *a == *b;
}

// Negative, zero or positive as strcmp gives, but ignoring case. A prefix sorts first, so "Cat"
// comes before "cats". The unsigned char casts are needed because tolower does not accept negative
// character values.
int compareNoCase(const std::string& a, const std::string& b)
{
    size_t n = std::min(a.size(), b.size());
    for (size_t i = 0; i < n; ++i) {
        int ca = std::tolower(static_cast<unsigned char>(a[i]));
        int cb = std::tolower(static_cast<unsigned char>(b[i]));
        if (ca != cb)
            return ca - cb;
    }
    return a.size() < b.size() ? -1 : (a.size() > b.size() ? 1 : 0);
}

DialogControlKind kindOf(const DialogItemTemplate& item)
{
    if (sameName(item.className, "Button")) {
        // The low four bits hold the button type as a number, not as flags, so it is compared
        // whole. Check boxes and radio buttons become Other.
        DWORD type = item.style & 0xF;
        if (type == BS_PUSHBUTTON || type == BS_DEFPUSHBUTTON)
            return DialogControlKind::PushButton;
        if (type == BS_GROUPBOX)
            return DialogControlKind::GroupBox;
        return DialogControlKind::Other;
    }
    if (sameName(item.className, "Static"))
        return DialogControlKind::Static;
    if (sameName(item.className, "ComboBox"))
        return DialogControlKind::ComboBox;
    if (sameName(item.className, TRACKBAR_CLASSA))
        return DialogControlKind::Trackbar;
    return DialogControlKind::Other;
}

// The handle is the control's address inside d->controls, so that vector must keep its size once
// dialogCreate has handed out the first handle.
HWND controlHandle(DialogControl& control) { return reinterpret_cast<HWND>(&control); }

bool takesFocus(const DialogControl& c)
{
    return (c.style & WS_TABSTOP) && (c.style & WS_VISIBLE) &&
           (c.kind == DialogControlKind::PushButton || c.kind == DialogControlKind::Trackbar ||
            c.kind == DialogControlKind::ComboBox);
}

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
    // Without a starting control the search begins just outside the list, so that the first step
    // lands on index 0 going forwards or n - 1 going backwards.
    int i = from < 0 ? (backwards ? 0 : n - 1) : from;
    // The last of the n steps is the starting control itself, so a lone tab stop finds itself.
    // With 4 controls and from = 3, going forwards tries 0, 1, 2, 3.
    for (int step = 0; step < n; ++step) {
        i = backwards ? (i + n - 1) % n : (i + 1) % n;
        if (takesFocus(d.controls[i]))
            return i;
    }
    return -1;
}

// Runs the dialog procedure, which may call EndDialog or send messages to controls. EndDialog just
// marks the dialog, so d is still valid afterwards. Once ended is set, no further command is
// delivered.
void sendCommand(Dialog* d, int id, DialogControl* control)
{
    if (d->ended || !d->proc)
        return;
    LPARAM from = control ? reinterpret_cast<LPARAM>(controlHandle(*control)) : 0;
    d->proc(dialogHandle(d), WM_COMMAND, MAKEWPARAM(id, kBnClicked), from);
    d->dirty = true;
}

// ---- Trackbar -------------------------------------------------------------

void trackbarSetPos(DialogControl& c, long pos)
{
    // Callers may pass a position beyond either end. std::clamp needs rangeMin <= rangeMax, which
    // TBM_SETRANGE keeps by raising a maximum that is too low.
    c.pos = static_cast<int>(std::clamp<long>(pos, c.rangeMin, c.rangeMax));
}

// The inverse of dialogTrackbarThumbX, rounded to the nearest position: with a span of 100 pixels
// and a range of 0 to 10, an x 47 pixels past first gives (470 + 50) / 100 = 5. A point beyond
// either end counts as that end.
int trackbarPosFromX(const TrackbarGeometry& g, const DialogControl& c, int x)
{
    int span = g.last - g.first;
    int range = c.rangeMax - c.rangeMin;
    if (span <= 0 || range <= 0)
        return c.rangeMin;
    long offset = std::clamp(x - g.first, 0, span);
    return c.rangeMin + static_cast<int>((offset * range + span / 2) / span);
}

LRESULT trackbarMessage(DialogControl& c, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case TBM_GETPOS:
        return c.pos;
    case TBM_GETRANGEMIN:
        return c.rangeMin;
    case TBM_GETRANGEMAX:
        return c.rangeMax;
    case TBM_SETPOS:
        trackbarSetPos(c, static_cast<long>(lParam));
        return 0;
    case TBM_SETRANGE: {
        // Both ends are signed 16-bit halves of lParam, the minimum in the low one: 0xFFF6 means
        // -10, not 65526.
        int lo = static_cast<int16_t>(LOWORD(lParam));
        int hi = static_cast<int16_t>(HIWORD(lParam));
        if (hi < lo) {
            debugLine("TBM_SETRANGE: maximum %d below minimum %d, using the minimum\n", hi, lo);
            hi = lo;
        }
        c.rangeMin = lo;
        c.rangeMax = hi;
        // A page is a fifth of the range but at least 1, or a short range could not be paged at
        // all: 0 to 100 gives 20, 0 to 3 gives 1.
        c.pageSize = std::max(1, (hi - lo) / 5);
        trackbarSetPos(c, c.pos);
        return 0;
    }
    case TBM_SETTICFREQ:
        c.ticFreq = std::max(1, static_cast<int>(wParam));
        return 0;
    default:
        return 0;
    }
}

bool trackbarKey(DialogControl& c, int vk)
{
    switch (vk) {
    case VK_LEFT:
    case VK_UP:
        trackbarSetPos(c, static_cast<long>(c.pos) - c.lineSize);
        return true;
    case VK_RIGHT:
    case VK_DOWN:
        trackbarSetPos(c, static_cast<long>(c.pos) + c.lineSize);
        return true;
    case VK_PRIOR:
        trackbarSetPos(c, static_cast<long>(c.pos) - c.pageSize);
        return true;
    case VK_NEXT:
        trackbarSetPos(c, static_cast<long>(c.pos) + c.pageSize);
        return true;
    case VK_HOME:
        trackbarSetPos(c, c.rangeMin);
        return true;
    case VK_END:
        trackbarSetPos(c, c.rangeMax);
        return true;
    default:
        return false;
    }
}

// ---- Combo box ------------------------------------------------------------

int comboCount(const DialogControl& c) { return static_cast<int>(c.items.size()); }

// Keeps curSel and text in step: an index outside the list clears both.
void comboSelect(DialogControl& c, int index)
{
    if (index >= 0 && index < comboCount(c)) {
        c.curSel = index;
        c.text = c.items[index];
    } else {
        c.curSel = CB_ERR;
        c.text.clear();
    }
}

// Moves the window of visible items just far enough to show index. With 5 visible and topItem 0,
// index 7 gives topItem 3, showing items 3 to 7. The final clamp avoids blank rows after the last
// item.
void comboScrollTo(const Dialog& d, DialogControl& c, int index)
{
    int visible = dialogComboGeometry(d, c).visibleItems;
    if (index < 0 || visible <= 0)
        return;
    if (index < c.topItem)
        c.topItem = index;
    if (index >= c.topItem + visible)
        c.topItem = index - visible + 1;
    c.topItem = std::clamp(c.topItem, 0, std::max(0, comboCount(c) - visible));
}

void comboOpen(const Dialog& d, DialogControl& c)
{
    c.dropped = true;
    // Remembered so that Escape or a click elsewhere can bring it back through comboClose.
    c.selAtDrop = c.curSel;
    c.hotItem = c.curSel;
    c.topItem = 0;
    comboScrollTo(d, c, c.hotItem);
}

void comboClose(DialogControl& c, bool cancel)
{
    // Guards selAtDrop, which is meaningful only while the list is open.
    if (!c.dropped)
        return;
    c.dropped = false;
    c.hotItem = -1;
    if (cancel)
        comboSelect(c, c.selAtDrop);
    // The next typed character then replaces the whole text.
    c.textSelected = true;
}

// Typing names an item only by its whole text; anything else leaves the
// combo box without a selection, as an edited Windows combo box does.
void comboTextEdited(DialogControl& c)
{
    c.curSel = CB_ERR;
    for (int i = 0; i < comboCount(c); ++i) {
        if (compareNoCase(c.items[i], c.text) == 0) {
            c.curSel = i;
            break;
        }
    }
    if (c.dropped)
        c.hotItem = c.curSel;
}

int comboItemAt(const Dialog& d, const DialogControl& c, int x, int y)
{
    ComboGeometry g = dialogComboGeometry(d, c);
    if (!g.list.contains(x, y) || g.itemHeight <= 0)
        return -1;
    // The 1 skips the list's top border. With list.y 100, rows of 16 and y 133, (133 - 101) / 16 =
    // 2 gives the third visible row, topItem + 2.
    int index = c.topItem + (y - g.list.y - 1) / g.itemHeight;
    return index >= 0 && index < comboCount(c) && index < c.topItem + g.visibleItems ? index : -1;
}

LRESULT comboMessage(Dialog* d, DialogControl& c, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case CB_ADDSTRING: {
        const char* text = reinterpret_cast<const char*>(lParam);
        if (!text) {
            OutputDebugStringA("CB_ADDSTRING: no string\n");
            return CB_ERR;
        }
        std::string item(text);
        int at = comboCount(c);
        // The new item goes after its equals: "Bee" enters between "Ant" and "Cat" at index 1.
        // This relies on the list being sorted already, which holds when each item came through
        // here.
        if (c.style & CBS_SORT) {
            at = 0;
            while (at < comboCount(c) && compareNoCase(c.items[at], item) <= 0)
                ++at;
        }
        c.items.insert(c.items.begin() + at, std::move(item));
        // The selected item has moved down one place. CB_ERR is negative, so no selection stays no
        // selection.
        if (c.curSel >= at)
            ++c.curSel;
        return at;
    }
    case CB_GETCOUNT:
        return comboCount(c);
    case CB_SETCURSEL: {
        int index = static_cast<int>(static_cast<intptr_t>(wParam));
        comboSelect(c, index);
        if (c.dropped) {
            c.hotItem = c.curSel;
            comboScrollTo(*d, c, c.hotItem);
        }
        return c.curSel == index ? index : CB_ERR;
    }
    case CB_GETCURSEL:
        return c.curSel;
    case CB_GETLBTEXTLEN: {
        int index = static_cast<int>(static_cast<intptr_t>(wParam));
        return index >= 0 && index < comboCount(c) ? static_cast<LRESULT>(c.items[index].size()) : CB_ERR;
    }
    case CB_GETLBTEXT: {
        int index = static_cast<int>(static_cast<intptr_t>(wParam));
        char* out = reinterpret_cast<char*>(lParam);
        if (index < 0 || index >= comboCount(c) || !out)
            return CB_ERR;
        // The caller's buffer must hold the length from CB_GETLBTEXTLEN plus one byte for the
        // terminating zero.
        std::memcpy(out, c.items[index].c_str(), c.items[index].size() + 1);
        return static_cast<LRESULT>(c.items[index].size());
    }
    case CB_SHOWDROPDOWN:
        // Opening an open list is skipped, as it would overwrite selAtDrop. Closing from here
        // keeps the current selection.
        if (wParam && !c.dropped)
            comboOpen(*d, c);
        else if (!wParam)
            comboClose(c, false);
        return TRUE;
    case CB_GETDROPPEDSTATE:
        return c.dropped ? TRUE : FALSE;
    default:
        return 0;
    }
}

bool comboKey(Dialog* d, DialogControl& c, int vk, bool alt)
{
    int count = comboCount(c);
    int page = std::max(1, dialogComboGeometry(*d, c).visibleItems - 1);
    if ((alt && (vk == VK_DOWN || vk == VK_UP)) || vk == VK_F4) {
        if (c.dropped)
            comboClose(c, false);
        else
            comboOpen(*d, c);
        return true;
    }
    // With nothing selected, the arrow and page keys pick the first item. Otherwise target may
    // leave the list and the clamp below brings it back, so Up on item 0 stays there.
    int target = c.curSel;
    switch (vk) {
    case VK_UP:
        target = c.curSel < 0 ? 0 : c.curSel - 1;
        break;
    case VK_DOWN:
        target = c.curSel < 0 ? 0 : c.curSel + 1;
        break;
    case VK_PRIOR:
        target = c.curSel < 0 ? 0 : c.curSel - page;
        break;
    case VK_NEXT:
        target = c.curSel < 0 ? 0 : c.curSel + page;
        break;
    case VK_HOME:
    case VK_END:
        if (!c.dropped)
            return false;  // the edit field's caret keys
        target = vk == VK_HOME ? 0 : count - 1;
        break;
    // Editing happens at the end of the text, since no caret position is kept: Backspace clears a
    // selected text whole and otherwise takes off the last character.
    case VK_BACK:
        if (c.textSelected)
            c.text.clear();
        else if (!c.text.empty())
            c.text.pop_back();
        c.textSelected = false;
        comboTextEdited(c);
        return true;
    case VK_DELETE:
        if (c.textSelected) {
            c.text.clear();
            c.textSelected = false;
            comboTextEdited(c);
        }
        return true;
    default:
        return false;
    }
    // An empty list would give std::clamp an upper bound below the lower one, which it does not
    // allow. The key still counts as used.
    if (count == 0)
        return true;
    comboSelect(c, std::clamp(target, 0, count - 1));
    c.textSelected = true;
    if (c.dropped) {
        c.hotItem = c.curSel;
        comboScrollTo(*d, c, c.hotItem);
    }
    return true;
}

// ---- Focus ----------------------------------------------------------------

void setFocus(Dialog* d, int index)
{
    if (index == d->focus)
        return;
    if (d->focus >= 0) {
        DialogControl& old = d->controls[d->focus];
        if (old.kind == DialogControlKind::ComboBox) {
            // comboClose sets textSelected when it closes a list, so the flag must be cleared
            // afterwards, not before.
            comboClose(old, false);
            old.textSelected = false;
        }
        // A button held with Space when the focus leaves must not fire at the key's release.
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

// Rounds to the nearest pixel, halves away from zero: 50 units at base 7 with divisor 4 are 350 /
// 4, giving 88, and -50 units give -88. Integer division truncates toward zero, so a negative
// product is negated first to round the same way.
int dialogUnitsToPixels(int units, int base, int divisor)
{
    long product = static_cast<long>(units) * base;
    long half = divisor / 2;
    return static_cast<int>(product >= 0 ? (product + half) / divisor : -((-product + half) / divisor));
}

HWND dialogHandle(Dialog* dialog) { return reinterpret_cast<HWND>(dialog); }

Dialog* dialogFromHandle(HWND handle)
{
    if (!handle)
        return nullptr;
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

// The button that Enter presses: a focused push button comes before the one the template marks as
// default. The result is an index into controls, or -1 if there is neither.
int dialogDefaultButton(const Dialog* dialog)
{
    if (!dialog)
        return -1;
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
    return index >= 0 ? dialog->controls[index].id : IDOK;
}

// Builds the model and runs WM_INITDIALOG before returning; the procedure may already have ended
// the dialog by then, so the caller must test ended. Null means that nothing was created and the
// procedure never ran. The caller frees the result with dialogDestroy, and the template must
// outlive it, since only its pointer is kept.
Dialog* dialogCreate(const DialogTemplate* t, DLGPROC proc, LPARAM initParam, const DialogMetrics& metrics)
{
    if (!t || !proc || (t->itemCount > 0 && !t->items) || t->itemCount < 0) {
        OutputDebugStringA("dialogCreate: no template or no dialog procedure\n");
        return nullptr;
    }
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
            // Without these two bits takesFocus and takesClicks pass the control by. It keeps its
            // id, so messages to it find it and are answered with 0.
            c.style = item.style & ~static_cast<DWORD>(WS_VISIBLE | WS_TABSTOP);
            continue;
        }
        if (c.kind == DialogControlKind::Other)
            debugLine("dialogCreate: control %d of dialog %d has a class this dialog manager lacks\n",
                      item.id, t->resourceId);
        c.id = item.id;
        c.style = item.style;
        // A combo box starts without text, because its text follows the selection or the typing.
        if (c.kind != DialogControlKind::ComboBox && item.text)
            c.text = item.text;
        c.rect = {dialogUnitsToPixels(item.x, metrics.baseX, 4), dialogUnitsToPixels(item.y, metrics.baseY, 8),
                  dialogUnitsToPixels(item.width, metrics.baseX, 4),
                  dialogUnitsToPixels(item.height, metrics.baseY, 8)};
    }
    // Must come before WM_INITDIALOG: a procedure that sets up its controls through
    // SendDlgItemMessageA, or calls EndDialog, is looked up in this table.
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
        // The procedure gets the button's handle in lParam, or 0 when no button stands behind the
        // id.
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
    // The press must have begun on this same button, since setFocus and dialogCancelMode clear
    // pressed. While the mouse holds a button, the release of Space is ignored and the mouse
    // release decides.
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
    if (!f || f->kind != DialogControlKind::ComboBox || static_cast<unsigned char>(ch) < 32 || ch == 127)
        return;
    // A selected text is replaced, so typing L over a selected "High" leaves "L". Otherwise the
    // character is appended; once the text has kMaxEditText characters it is dropped.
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
        // The click has just closed the list; going on would open it again.
        if (g.button.contains(x, y))
            return;
        if (!g.field.contains(x, y))
            return;
    }
    // The first match in template order wins. takesClicks passes over group boxes, whose
    // rectangles may surround other controls.
    for (size_t i = 0; i < d->controls.size(); ++i) {
        DialogControl& c = d->controls[i];
        if (!takesClicks(c))
            continue;
        // A combo box's template height includes its open list, so the full rectangle would catch
        // clicks meant for controls below the field.
        DialogRect hit = c.rect;
        if (c.kind == DialogControlKind::ComboBox)
            hit = dialogComboGeometry(*d, c).field;
        if (!hit.contains(x, y))
            continue;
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
                // Keeps the distance between pointer and thumb centre, so the thumb does not jump
                // on the first move: pressed at 103 with the centre at 100, a pointer at 110 aims
                // the thumb at 107.
                d->dragOffset = x - thumbX;
            } else {
                d->capture = DialogCapture::Channel;
                d->pageTargetX = x;
                d->pageDirection = x < thumbX ? -1 : 1;
                // The first page step happens at once; the modal loop makes the later ones through
                // dialogRepeat.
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
        // Leaving the held button lifts it and coming back presses it again, so a click can be
        // called off by moving away before the release.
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
        // Only the highlight follows the pointer here; curSel changes on release. Away from the
        // rows the last highlight stays.
        int item = comboItemAt(*d, *f, x, y);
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
        // Serves both a second click in the list and a drag from the button into it. A release
        // elsewhere leaves the list open.
        int item = comboItemAt(*d, *f, x, y);
        if (item >= 0) {
            comboSelect(*f, item);
            comboClose(*f, false);
        }
    }
}

// Drops a press or drag without sending WM_COMMAND; a later release then finds neither a pressed
// button nor a capture, so no button fires. An open list stays open.
void dialogCancelMode(Dialog* d)
{
    if (!d)
        return;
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

// In a control 200 by 30 with font height 15 and baseX 7, the thumb is min(26, 23) = 23 high and
// 12 wide, the margin is 3, and the thumb's centre runs from r.x + 9 to r.x + 190. The lower
// bounds keep the thumb size positive and last from falling below first in a tiny control.
TrackbarGeometry dialogTrackbarGeometry(const Dialog& dialog, const DialogControl& c)
{
    TrackbarGeometry g{};
    const DialogRect& r = c.rect;
    g.thumbHeight = std::max(6, std::min(r.h - 4, dialog.metrics.fontHeight * 3 / 2 + 1));
    g.thumbWidth = g.thumbHeight / 2 + 1;
    g.thumbTop = r.y + (r.h - g.thumbHeight) / 2;
    int margin = std::max(2, dialog.metrics.baseX / 2);
    g.first = r.x + margin + g.thumbWidth / 2;
    g.last = std::max(g.first, r.x + r.w - 1 - margin - g.thumbWidth / 2);
    // With the thumb pointing up, the channel runs through its square part.
    int channelY = g.thumbTop + (g.thumbWidth / 2 + g.thumbHeight) / 2 - 2;
    g.channel = {r.x + margin, channelY, std::max(0, r.w - 2 * margin), 4};
    return g;
}

// Maps pos to the thumb's centre, rounded: 3 in a range of 0 to 10 over 100 pixels gives (300 + 5)
// / 10 = 30 past first. An empty range puts the thumb at the left end instead of dividing by zero.
int dialogTrackbarThumbX(const TrackbarGeometry& g, const DialogControl& c)
{
    int range = c.rangeMax - c.rangeMin;
    if (range <= 0)
        return g.first;
    long offset = static_cast<long>(c.pos - c.rangeMin) * (g.last - g.first);
    return g.first + static_cast<int>((offset + range / 2) / range);
}

DialogRect dialogTrackbarThumb(const TrackbarGeometry& g, const DialogControl& c)
{
    return {dialogTrackbarThumbX(g, c) - g.thumbWidth / 2, g.thumbTop, g.thumbWidth, g.thumbHeight};
}

// The template height minus the field is the room for the list. At font height 15 the field is 23
// high and a row 16, so a height of 100 leaves 75 / 16 = 4 rows, and 10 items show 4 at a time. An
// empty list has visibleItems 0 but still gets the height of one row.
ComboGeometry dialogComboGeometry(const Dialog& dialog, const DialogControl& c)
{
    ComboGeometry g{};
    const DialogRect& r = c.rect;
    int fieldHeight = dialog.metrics.fontHeight + 8;
    int buttonWidth = std::max(12, fieldHeight - 5);
    g.field = {r.x, r.y, r.w, fieldHeight};
    g.button = {r.x + r.w - 2 - buttonWidth, r.y + 2, buttonWidth, fieldHeight - 4};
    g.text = {r.x + 3, r.y + 2, std::max(0, r.w - 6 - buttonWidth), fieldHeight - 4};
    g.itemHeight = dialog.metrics.fontHeight + 1;
    int room = std::max(1, (r.h - fieldHeight - 2) / g.itemHeight);
    g.visibleItems = std::min(room, static_cast<int>(c.items.size()));
    g.list = {r.x, r.y + fieldHeight, r.w, std::max(1, g.visibleItems) * g.itemHeight + 2};
    return g;
}

// ---- The Win32 calls --------------------------------------------------------

BOOL EndDialog(HWND dialog, INT_PTR result)
{
    Dialog* d = dialogFromHandle(dialog);
    if (!d) {
        OutputDebugStringA("EndDialog: not a dialog\n");
        return FALSE;
    }
    // Only marks the dialog. The modal loop leaves after the current event and dialogDestroy frees
    // the memory later, so the procedure may go on using the handle after this call. A second call
    // replaces the result.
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
    // Set before the message is looked at, so a plain query also leads to a repaint.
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
