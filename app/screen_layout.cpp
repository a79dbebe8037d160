/*
 * Turns a list of monitor rectangles into a list of windows to open. One usable monitor is picked
 * first and takes slot 0; the others are then tested in index order against the windows already
 * placed. For 1920 x 1080 at (0, 0), a copy of it, and 1280 x 1024 at (1920, 0), the result is two
 * windows.
 */
#include "app/screen_layout.h"

namespace {

bool screenUsable(const DisplayRect& r) { return r.w > 0 && r.h > 0; }

// Edges that only touch do not count: with a.x = 0, a.w = 1920 and b.x = 1920 the second test is
// 1920 < 1920, so monitors side by side can both get a window.
bool screenOverlap(const DisplayRect& a, const DisplayRect& b) {
    // In 64 bits: a hand-edited or hostile rectangle may reach INT_MAX.
    return static_cast<long long>(a.x) < static_cast<long long>(b.x) + b.w &&
           static_cast<long long>(b.x) < static_cast<long long>(a.x) + a.w &&
           static_cast<long long>(a.y) < static_cast<long long>(b.y) + b.h &&
           static_cast<long long>(b.y) < static_cast<long long>(a.y) + a.h;
}

}  // namespace

int screenLayout(const DisplayRect* displays, int count, int primary, ScreenWindow* out, int max) {
    if (displays == nullptr || out == nullptr || count <= 0 || max <= 0) return 0;
    int drawing = -1;
    if (primary >= 0 && primary < count && screenUsable(displays[primary])) drawing = primary;
    for (int i = 0; i < count && drawing < 0; ++i)
        if (screenUsable(displays[i])) drawing = i;
    if (drawing < 0) return 0;

    int placed = 0;
    out[placed++] = ScreenWindow{displays[drawing], true};
    for (int i = 0; i < count && placed < max; ++i) {
        if (i == drawing || !screenUsable(displays[i])) continue;
        bool covered = false;
        for (int k = 0; k < placed && !covered; ++k) covered = screenOverlap(displays[i], out[k].rect);
        if (!covered) out[placed++] = ScreenWindow{displays[i], false};
    }
    return placed;
}
