// The dialog manager's trackbar: a horizontal slider, its messages, keys and
// geometry.
#include "platform/linux/dialog_controls.h"

#include <algorithm>
#include <cstdio>

// Keeps a slider's position inside its range and converts between positions and pixels. Messages
// and keys move the thumb through trackbarSetPos, which needs rangeMin not above rangeMax;
// TBM_SETRANGE maintains that. Dragging uses trackbarPosFromX and the thumb's rectangle uses
// dialogTrackbarThumbX. Both work from the first and last thumb centres that
// dialogTrackbarGeometry computes, so they have to change together.
void trackbarSetPos(DialogControl& c, long pos) {
    c.pos = static_cast<int>(std::clamp<long>(pos, c.rangeMin, c.rangeMax));
}

int trackbarPosFromX(const TrackbarGeometry& g, const DialogControl& c, int x) {
    int span = g.last - g.first;
    int range = c.rangeMax - c.rangeMin;
    if (span <= 0 || range <= 0) return c.rangeMin;
    // A pointer beyond either end counts as that end, and the result is rounded to the nearest
    // position. For a range of 0 to 20 over 100 pixels, offset 47 gives (940 + 50) / 100 = 9 and
    // offset 48 gives 10.
    long offset = std::clamp(x - g.first, 0, span);
    return c.rangeMin + static_cast<int>((offset * range + span / 2) / span);
}

LRESULT trackbarMessage(DialogControl& c, UINT message, WPARAM wParam, LPARAM lParam) {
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
        // The int16_t cast restores the sign of a packed limit: 0xFFF6 is read as -10.
        int lo = static_cast<int16_t>(LOWORD(lParam));
        int hi = static_cast<int16_t>(HIWORD(lParam));
        if (hi < lo) {
            char line[96];
            std::snprintf(line, sizeof line, "TBM_SETRANGE: maximum %d below minimum %d, using the minimum\n", hi, lo);
            OutputDebugStringA(line);
            hi = lo;
        }
        c.rangeMin = lo;
        c.rangeMax = hi;
        // A page is a fifth of the range but at least 1, so paging moves even in a small range; 0
        // to 20 gives 4. The position is then pulled into the new range.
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

bool trackbarKey(DialogControl& c, int vk) {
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

TrackbarGeometry dialogTrackbarGeometry(const Dialog& dialog, const DialogControl& c) {
    TrackbarGeometry g{};
    const DialogRect& r = c.rect;
    g.thumbHeight = std::max(6, std::min(r.h - 4, dialog.metrics.fontHeight * 3 / 2 + 1));
    g.thumbWidth = g.thumbHeight / 2 + 1;
    g.thumbTop = r.y + (r.h - g.thumbHeight) / 2;
    int margin = std::max(2, dialog.metrics.baseX / 2);
    // The ends are thumb centres, inset by half a thumb so that it stays inside the control. With
    // an 11 pixel thumb and a margin of 3, a control 100 wide at x 0 runs from 8 to 91.
    g.first = r.x + margin + g.thumbWidth / 2;
    g.last = std::max(g.first, r.x + r.w - 1 - margin - g.thumbWidth / 2);
    // With the thumb pointing up, the channel runs through its square part.
    int channelY = g.thumbTop + (g.thumbWidth / 2 + g.thumbHeight) / 2 - 2;
    g.channel = {r.x + margin, channelY, std::max(0, r.w - 2 * margin), 4};
    return g;
}

int dialogTrackbarThumbX(const TrackbarGeometry& g, const DialogControl& c) {
    int range = c.rangeMax - c.rangeMin;
    // An empty range has one position, drawn at the left end; going on would divide by zero.
    if (range <= 0) return g.first;
    long offset = static_cast<long>(c.pos - c.rangeMin) * (g.last - g.first);
    return g.first + static_cast<int>((offset + range / 2) / range);
}

DialogRect dialogTrackbarThumb(const TrackbarGeometry& g, const DialogControl& c) {
    return {dialogTrackbarThumbX(g, c) - g.thumbWidth / 2, g.thumbTop, g.thumbWidth, g.thumbHeight};
}
