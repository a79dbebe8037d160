// The dialog manager's combo box: a drop-down list with an edit field, its
// messages, keys and geometry.
#include "platform/linux/dialog_controls.h"

#include "platform/linux/names.h"

#include <algorithm>
#include <cstring>

namespace {

int comboCount(const DialogControl& c) { return static_cast<int>(c.items.size()); }

// Moves topItem only as far as needed to bring the index into view. With 5 rows showing from item
// 0, index 7 gives topItem 3, so items 3 to 7 show. A negative index, as with no selection, leaves
// the scroll position alone.
void comboScrollTo(const Dialog& d, DialogControl& c, int index) {
    int visible = dialogComboGeometry(d, c).visibleItems;
    if (index < 0 || visible <= 0) return;
    if (index < c.topItem) c.topItem = index;
    if (index >= c.topItem + visible) c.topItem = index - visible + 1;
    c.topItem = std::clamp(c.topItem, 0, std::max(0, comboCount(c) - visible));
}

}  // namespace

void comboSelect(DialogControl& c, int index) {
    if (index >= 0 && index < comboCount(c)) {
        c.curSel = index;
        c.text = c.items[index];
    } else {
        c.curSel = CB_ERR;
        c.text.clear();
    }
}

// selAtDrop is recorded here because comboKey moves curSel while the list is still open, and a
// cancelled close has to undo that. Scrolling starts from the top, so a selection beyond the first
// page ends up on the last visible row.
void comboOpen(const Dialog& d, DialogControl& c) {
    c.dropped = true;
    c.selAtDrop = c.curSel;
    c.hotItem = c.curSel;
    c.topItem = 0;
    comboScrollTo(d, c, c.hotItem);
}

void comboClose(DialogControl& c, bool cancel) {
    // A closed list stops here, so setFocus can call this on a combo box that loses the focus
    // without disturbing its text or selection.
    if (!c.dropped) return;
    c.dropped = false;
    c.hotItem = -1;
    if (cancel) comboSelect(c, c.selAtDrop);
    c.textSelected = true;
}

// Typing names an item only by its whole text; anything else leaves the
// combo box without a selection, as an edited Windows combo box does.
void comboTextEdited(DialogControl& c) {
    c.curSel = CB_ERR;
    for (int i = 0; i < comboCount(c); ++i) {
        if (namesCompareNoCase(c.items[i], c.text) == 0) {
            c.curSel = i;
            break;
        }
    }
    if (c.dropped) c.hotItem = c.curSel;
}

int comboItemAt(const Dialog& d, const DialogControl& c, int x, int y) {
    ComboGeometry g = dialogComboGeometry(d, c);
    if (!g.list.contains(x, y) || g.itemHeight <= 0) return -1;
    // The 1 skips the list's border. Division truncates towards zero, so the top border row still
    // maps to the first visible item; the bottom border gives one row too many, which the
    // visibleItems check turns into -1.
    int index = c.topItem + (y - g.list.y - 1) / g.itemHeight;
    return index >= 0 && index < comboCount(c) && index < c.topItem + g.visibleItems ? index : -1;
}

LRESULT comboMessage(Dialog* d, DialogControl& c, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case CB_ADDSTRING: {
        const char* text = reinterpret_cast<const char*>(lParam);
        if (!text) {
            OutputDebugStringA("CB_ADDSTRING: no string\n");
            return CB_ERR;
        }
        std::string item(text);
        int at = comboCount(c);
        if (c.style & CBS_SORT) {
            // Equal names are passed over, so a duplicate lands after those already there.
            at = 0;
            while (at < comboCount(c) && namesCompareNoCase(c.items[at], item) <= 0) ++at;
        }
        c.items.insert(c.items.begin() + at, std::move(item));
        // The selection follows its item: with index 1 selected, an insertion at 0 makes it 2.
        // CB_ERR is negative and stays as it is.
        if (c.curSel >= at) ++c.curSel;
        return at;
    }
    case CB_GETCOUNT:
        return comboCount(c);
    case CB_SETCURSEL: {
        // Going through intptr_t keeps a WPARAM of -1 negative, so it clears the selection like an
        // index past the end.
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
        if (index < 0 || index >= comboCount(c) || !out) return CB_ERR;
        // The copy includes the terminating zero and has no length limit, so the caller's buffer
        // needs the CB_GETLBTEXTLEN result plus one byte.
        std::memcpy(out, c.items[index].c_str(), c.items[index].size() + 1);
        return static_cast<LRESULT>(c.items[index].size());
    }
    case CB_SHOWDROPDOWN:
        // A list that is already open is not opened again, since that would overwrite selAtDrop
        // with the current selection.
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

bool comboKey(Dialog* d, DialogControl& c, int vk, bool alt) {
    int count = comboCount(c);
    int page = std::max(1, dialogComboGeometry(*d, c).visibleItems - 1);
    if ((alt && (vk == VK_DOWN || vk == VK_UP)) || vk == VK_F4) {
        if (c.dropped)
            comboClose(c, false);
        else
            comboOpen(*d, c);
        return true;
    }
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
        if (!c.dropped) return false;  // the edit field's caret keys
        target = vk == VK_HOME ? 0 : count - 1;
        break;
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
    // Without items, count - 1 would be -1 and std::clamp would get an upper bound below its lower
    // one. The target itself may be out of range: from item 2, a page of 4 upwards gives -2, which
    // becomes 0.
    if (count == 0) return true;
    comboSelect(c, std::clamp(target, 0, count - 1));
    c.textSelected = true;
    if (c.dropped) {
        c.hotItem = c.curSel;
        comboScrollTo(*d, c, c.hotItem);
    }
    return true;
}

ComboGeometry dialogComboGeometry(const Dialog& dialog, const DialogControl& c) {
    ComboGeometry g{};
    const DialogRect& r = c.rect;
    int fieldHeight = dialog.metrics.fontHeight + 8;
    int buttonWidth = std::max(12, fieldHeight - 5);
    g.field = {r.x, r.y, r.w, fieldHeight};
    g.button = {r.x + r.w - 2 - buttonWidth, r.y + 2, buttonWidth, fieldHeight - 4};
    g.text = {r.x + 3, r.y + 2, std::max(0, r.w - 6 - buttonWidth), fieldHeight - 4};
    g.itemHeight = dialog.metrics.fontHeight + 1;
    // The control's height covers the field and the open list together. With a 13 pixel font the
    // field takes 21 pixels and a row 14, so a control 100 high has room for (100 - 21 - 2) / 14 =
    // 5 rows.
    int room = std::max(1, (r.h - fieldHeight - 2) / g.itemHeight);
    g.visibleItems = std::min(room, static_cast<int>(c.items.size()));
    g.list = {r.x, r.y + fieldHeight, r.w, std::max(1, g.visibleItems) * g.itemHeight + 2};
    return g;
}
