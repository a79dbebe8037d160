// Classic Windows look: grey face, 3-D edges, dotted focus rectangles.
#include "platform/linux/dialog_render.h"

#include <SDL.h>
#include <SDL_ttf.h>

#include <algorithm>

namespace {

// Paints a dialog from its model with SDL; between calls only the painter's text cache survives.
// dialogPaint fills the background, draws the visible controls in vector order and the open combo
// list last. The control routines build on fill, hline, vline and ring, which set the draw colour
// themselves, so none relies on a colour left by another. Text passes through textEntry, which
// renders a string once per colour and reuses the texture. Trackbar and combo positions come from
// the dialog manager's geometry functions, which keeps the picture in step with input.
// dialogPainterRelease must run before the renderer is destroyed.
constexpr unsigned kFace = 0xC0C0C0;
constexpr unsigned kHighlight = 0xFFFFFF;
constexpr unsigned kLight = 0xDFDFDF;
constexpr unsigned kShadow = 0x808080;
constexpr unsigned kDark = 0x000000;
constexpr unsigned kText = 0x000000;
constexpr unsigned kWindow = 0xFFFFFF;
constexpr unsigned kSelection = 0x000080;
constexpr unsigned kSelectedText = 0xFFFFFF;

void color(SDL_Renderer* r, unsigned rgb)
{
    SDL_SetRenderDrawColor(r, (rgb >> 16) & 0xFF, (rgb >> 8) & 0xFF, rgb & 0xFF, 0xFF);
}

void fill(SDL_Renderer* r, const DialogRect& rect, unsigned rgb)
{
    if (rect.w <= 0 || rect.h <= 0)
        return;
    color(r, rgb);
    SDL_Rect s{rect.x, rect.y, rect.w, rect.h};
    SDL_RenderFillRect(r, &s);
}

void hline(SDL_Renderer* r, int x0, int x1, int y, unsigned rgb)
{
    color(r, rgb);
    SDL_RenderDrawLine(r, x0, y, x1, y);
}

void vline(SDL_Renderer* r, int x, int y0, int y1, unsigned rgb)
{
    color(r, rgb);
    SDL_RenderDrawLine(r, x, y0, x, y1);
}

// One ring of a 3-D edge: top and left in one colour, bottom and right in
// the other.
void ring(SDL_Renderer* r, const DialogRect& rect, unsigned topLeft, unsigned bottomRight)
{
    if (rect.w <= 0 || rect.h <= 0)
        return;
    int x1 = rect.x + rect.w - 1, y1 = rect.y + rect.h - 1;
    // SDL draws both end points of a line, hence x1 and y1 are the last pixels inside: x 10 and
    // width 5 give x1 14. The top and left lines stop one pixel short, leaving the top right and
    // bottom left corners to the other colour.
    hline(r, rect.x, x1 - 1, rect.y, topLeft);
    vline(r, rect.x, rect.y, y1 - 1, topLeft);
    hline(r, rect.x, x1, y1, bottomRight);
    vline(r, x1, rect.y, y1, bottomRight);
}

DialogRect inset(const DialogRect& rect, int by) { return {rect.x + by, rect.y + by, rect.w - 2 * by, rect.h - 2 * by}; }

void raisedEdge(SDL_Renderer* r, const DialogRect& rect)
{
    ring(r, rect, kHighlight, kDark);
    ring(r, inset(rect, 1), kLight, kShadow);
}

void sunkenEdge(SDL_Renderer* r, const DialogRect& rect)
{
    ring(r, rect, kShadow, kHighlight);
    ring(r, inset(rect, 1), kDark, kLight);
}

void focusRect(SDL_Renderer* r, const DialogRect& rect)
{
    if (rect.w <= 1 || rect.h <= 1)
        return;
    color(r, kDark);
    int x1 = rect.x + rect.w - 1, y1 = rect.y + rect.h - 1;
    // Every second pixel is set, counting from the top left corner, so a width of 5 gets dots at
    // offsets 0, 2 and 4.
    for (int x = rect.x; x <= x1; x += 2) {
        SDL_RenderDrawPoint(r, x, rect.y);
        SDL_RenderDrawPoint(r, x, y1);
    }
    for (int y = rect.y; y <= y1; y += 2) {
        SDL_RenderDrawPoint(r, rect.x, y);
        SDL_RenderDrawPoint(r, x1, y);
    }
}

// Returns the cached texture for this text and colour, rendering it on a miss, or null for empty
// text, no font or a failed rendering. The pointer holds only until a later call reuses the slot.
// The font is not part of the key, so changing p.font calls for dialogPainterRelease first.
DialogTextEntry* textEntry(DialogPainter& p, const std::string& text, unsigned rgb)
{
    if (text.empty() || !p.font)
        return nullptr;
    ++p.clock;
    DialogTextEntry* oldest = &p.texts[0];
    for (DialogTextEntry& e : p.texts) {
        if (e.texture && e.color == rgb && e.text == text) {
            e.lastUse = p.clock;
            return &e;
        }
        // An empty slot beats a used one, and once one is chosen no used slot can displace it.
        // With all slots full the smallest lastUse goes: of 7, 3 and 5, the entry with 3.
        if (!e.texture || (oldest->texture && e.lastUse < oldest->lastUse))
            oldest = &e;
    }
    // The slot is emptied before rendering, so an early return below leaves it free and not
    // pointing at a destroyed texture.
    if (oldest->texture)
        SDL_DestroyTexture(oldest->texture);
    *oldest = DialogTextEntry{};
    SDL_Color c{static_cast<Uint8>((rgb >> 16) & 0xFF), static_cast<Uint8>((rgb >> 8) & 0xFF),
                static_cast<Uint8>(rgb & 0xFF), 0xFF};
    SDL_Surface* surface = TTF_RenderUTF8_Blended(p.font, text.c_str(), c);
    if (!surface)
        return nullptr;
    oldest->texture = SDL_CreateTextureFromSurface(p.renderer, surface);
    oldest->width = surface->w;
    oldest->height = surface->h;
    SDL_FreeSurface(surface);
    // Width and height are already set here, but a slot without a texture counts as empty
    // everywhere, so they do no harm.
    if (!oldest->texture)
        return nullptr;
    oldest->text = text;
    oldest->color = rgb;
    oldest->lastUse = p.clock;
    return oldest;
}

// Measures by rendering in kText, which leaves the texture cached for a drawText in that colour.
// Selected text therefore takes two slots, one per colour.
int textWidth(DialogPainter& p, const std::string& text)
{
    DialogTextEntry* e = textEntry(p, text, kText);
    return e ? e->width : 0;
}

void drawText(DialogPainter& p, const std::string& text, int x, int y, unsigned rgb)
{
    DialogTextEntry* e = textEntry(p, text, rgb);
    if (!e)
        return;
    SDL_Rect dst{x, y, e->width, e->height};
    SDL_RenderCopy(p.renderer, e->texture, nullptr, &dst);
}

// Null turns clipping off. The clip belongs to the renderer and outlasts the call, so whoever sets
// one must remove it before the next control is drawn.
void clip(SDL_Renderer* r, const DialogRect* rect)
{
    if (!rect) {
        SDL_RenderSetClipRect(r, nullptr);
        return;
    }
    SDL_Rect s{rect->x, rect->y, std::max(0, rect->w), std::max(0, rect->h)};
    SDL_RenderSetClipRect(r, &s);
}

void drawButton(DialogPainter& p, const Dialog& d, const DialogControl& c, bool isDefault, bool hasFocus)
{
    SDL_Renderer* r = p.renderer;
    DialogRect rect = c.rect;
    fill(r, rect, kFace);
    if (isDefault) {
        // The default ring takes the outermost pixel and everything else moves inside it: an 80 by
        // 20 button keeps 78 by 18 for its edge, label and focus rectangle.
        ring(r, rect, kDark, kDark);
        rect = inset(rect, 1);
    }
    if (c.pressed) {
        ring(r, rect, kShadow, kShadow);
    } else {
        raisedEdge(r, rect);
    }
    int shift = c.pressed ? 1 : 0;
    int w = textWidth(p, c.text);
    int th = d.metrics.fontHeight;
    clip(r, &rect);
    // A label wider than the button gets a negative offset, for example (80 - 100) / 2 = -10, and
    // the clip then cuts it equally on both sides.
    drawText(p, c.text, rect.x + (rect.w - w) / 2 + shift, rect.y + (rect.h - th) / 2 + shift, kText);
    clip(r, nullptr);
    if (hasFocus)
        focusRect(r, inset(rect, 3));
}

void drawGroupBox(DialogPainter& p, const Dialog& d, const DialogControl& c)
{
    SDL_Renderer* r = p.renderer;
    int th = d.metrics.fontHeight;
    // The frame starts half a text line down so that its top line runs through the middle of the
    // caption: a font height of 13 lowers it by 6 pixels.
    DialogRect frame{c.rect.x, c.rect.y + th / 2, c.rect.w, c.rect.h - th / 2};
    // Etched: a shadow line with a highlight line just below and right.
    ring(r, {frame.x, frame.y, frame.w - 1, frame.h - 1}, kShadow, kShadow);
    ring(r, {frame.x + 1, frame.y + 1, frame.w - 1, frame.h - 1}, kHighlight, kHighlight);
    if (c.text.empty())
        return;
    int x = c.rect.x + std::max(4, d.metrics.baseX);
    int w = textWidth(p, c.text);
    // Erases the frame line behind the caption, so it has to come after both rings and before the
    // text.
    fill(r, {x, c.rect.y, w, th}, kFace);
    drawText(p, c.text, x, c.rect.y, kText);
}

void drawStatic(DialogPainter& p, const DialogControl& c) { drawText(p, c.text, c.rect.x, c.rect.y, kText); }

void drawThumb(SDL_Renderer* r, const DialogRect& t, bool pressed)
{
    int tip = t.w / 2;
    int cx = t.x + t.w / 2;
    int x1 = t.x + t.w - 1, y1 = t.y + t.h - 1;
    unsigned face = pressed ? kLight : kFace;
    for (int y = t.y; y <= y1; ++y) {
        // The pointed part is half the width high and widens row by row. For width 11 the tip is
        // 5, so row 0 has half 0, row 3 has half 3, and from row 5 on it stays 5.
        int half = y < t.y + tip ? (y - t.y) * (t.w / 2) / std::max(1, tip) : t.w / 2;
        // An even width needs the clamp: with width 10, cx + half is t.x + 10, one pixel beyond
        // x1.
        hline(r, cx - half, std::min(x1, cx + half), y, face);
    }
    // Pointed top: light rising edge on the left, dark falling edge on the right.
    color(r, kHighlight);
    SDL_RenderDrawLine(r, t.x, t.y + tip, cx, t.y);
    vline(r, t.x, t.y + tip, y1 - 1, kHighlight);
    color(r, kDark);
    SDL_RenderDrawLine(r, cx + 1, t.y + 1, x1, t.y + tip);
    vline(r, x1, t.y + tip, y1, kDark);
    hline(r, t.x, x1, y1, kDark);
    vline(r, x1 - 1, t.y + tip, y1 - 1, kShadow);
    hline(r, t.x + 1, x1 - 1, y1 - 1, kShadow);
}

void drawTrackbar(DialogPainter& p, const Dialog& d, const DialogControl& c, bool hasFocus)
{
    SDL_Renderer* r = p.renderer;
    TrackbarGeometry g = dialogTrackbarGeometry(d, c);
    sunkenEdge(r, g.channel);
    // Requiring rangeMax above rangeMin also keeps the division by range below from dividing by
    // zero.
    if ((c.style & TBS_AUTOTICKS) && !(c.style & TBS_NOTICKS) && c.rangeMax > c.rangeMin) {
        int range = c.rangeMax - c.rangeMin;
        int y0 = std::max(c.rect.y, g.thumbTop - 4);
        // A tick frequency of 0 would never advance v, so the step is at least 1.
        for (int v = c.rangeMin; v <= c.rangeMax; v += std::max(1, c.ticFreq)) {
            // Ticks are spread between the thumb's end centres, so a tick lines up with the thumb
            // at that value. With first 10, last 210 and range 0 to 100, value 25 lands at 10 + 25
            // * 200 / 100 = 60.
            int x = g.first + (v - c.rangeMin) * (g.last - g.first) / range;
            vline(r, x, y0, y0 + 2, kDark);
        }
    }
    // Compares addresses, so c must be the element of d.controls itself; a copy would never show
    // as dragged. drawCombo's held test works the same way.
    bool dragging = d.capture == DialogCapture::Thumb && d.captured >= 0 && &d.controls[d.captured] == &c;
    drawThumb(r, dialogTrackbarThumb(g, c), dragging);
    if (hasFocus)
        focusRect(r, c.rect);
}

void drawArrowDown(SDL_Renderer* r, int cx, int cy, int size)
{
    color(r, kDark);
    // Each row is two pixels shorter than the one above: size 3 gives rows of 5, 3 and 1 pixels
    // around cx.
    for (int i = 0; i < size; ++i)
        SDL_RenderDrawLine(r, cx - (size - 1) + i, cy - size / 2 + i, cx + (size - 1) - i, cy - size / 2 + i);
}

void drawCombo(DialogPainter& p, const Dialog& d, const DialogControl& c, bool hasFocus)
{
    SDL_Renderer* r = p.renderer;
    ComboGeometry g = dialogComboGeometry(d, c);
    sunkenEdge(r, g.field);
    fill(r, inset(g.field, 2), kWindow);
    bool held = d.capture == DialogCapture::ComboButton && d.captured >= 0 && &d.controls[d.captured] == &c;
    fill(r, g.button, kFace);
    if (held)
        ring(r, g.button, kShadow, kShadow);
    else
        raisedEdge(r, g.button);
    int arrow = std::max(3, g.button.w / 4);
    drawArrowDown(r, g.button.x + g.button.w / 2 + (held ? 1 : 0), g.button.y + g.button.h / 2 + (held ? 1 : 0),
                  arrow);

    int th = d.metrics.fontHeight;
    int ty = g.text.y + (g.text.h - th) / 2;
    clip(r, &g.text);
    // The highlight replaces the caret. Without focus neither appears, and an empty field shows
    // the caret even when textSelected is set.
    if (hasFocus && c.textSelected && !c.text.empty()) {
        int w = textWidth(p, c.text);
        fill(r, {g.text.x, ty, w + 2, th}, kSelection);
        drawText(p, c.text, g.text.x + 1, ty, kSelectedText);
    } else {
        drawText(p, c.text, g.text.x + 1, ty, kText);
        if (hasFocus) {
            // The caret always stands behind the last character, since the model holds no caret
            // position; empty text measures 0 and puts it at the left.
            int caret = g.text.x + 1 + textWidth(p, c.text);
            vline(r, caret, ty, ty + th - 1, kDark);
        }
    }
    clip(r, nullptr);
}

void drawComboList(DialogPainter& p, const Dialog& d, const DialogControl& c)
{
    SDL_Renderer* r = p.renderer;
    ComboGeometry g = dialogComboGeometry(d, c);
    fill(r, g.list, kWindow);
    ring(r, g.list, kDark, kDark);
    DialogRect inner = inset(g.list, 1);
    clip(r, &inner);
    for (int i = 0; i < g.visibleItems; ++i) {
        int index = c.topItem + i;
        // The list may have more rows than items left: topItem 3 with 5 visible rows and 6 items
        // draws items 3 to 5 and stops.
        if (index < 0 || index >= static_cast<int>(c.items.size()))
            break;
        DialogRect row{inner.x, inner.y + i * g.itemHeight, inner.w, g.itemHeight};
        bool hot = index == c.hotItem;
        if (hot)
            fill(r, row, kSelection);
        drawText(p, c.items[index], row.x + 2, row.y, hot ? kSelectedText : kText);
    }
    clip(r, nullptr);
}

}  // namespace

// The dialog is const here, so resetting dirty is left to the caller, as is presenting the frame.
void dialogPaint(DialogPainter& p, const Dialog& d)
{
    SDL_Renderer* r = p.renderer;
    if (!r)
        return;
    clip(r, nullptr);
    fill(r, {0, 0, d.width, d.height}, kFace);
    int defaultButton = dialogDefaultButton(&d);
    const DialogControl* openCombo = nullptr;
    for (size_t i = 0; i < d.controls.size(); ++i) {
        const DialogControl& c = d.controls[i];
        if (!(c.style & WS_VISIBLE))
            continue;
        bool hasFocus = static_cast<int>(i) == d.focus;
        switch (c.kind) {
        case DialogControlKind::PushButton:
            drawButton(p, d, c, static_cast<int>(i) == defaultButton, hasFocus);
            break;
        case DialogControlKind::GroupBox:
            drawGroupBox(p, d, c);
            break;
        case DialogControlKind::Static:
            drawStatic(p, c);
            break;
        case DialogControlKind::Trackbar:
            drawTrackbar(p, d, c, hasFocus);
            break;
        case DialogControlKind::ComboBox:
            drawCombo(p, d, c, hasFocus);
            // Only remembered here, because controls later in the vector would paint over the
            // list. A hidden combo box never gets this far, so its list stays undrawn too.
            if (c.dropped)
                openCombo = &c;
            break;
        default:
            break;
        }
    }
    // The open list lies over everything else.
    if (openCombo)
        drawComboList(p, d, *openCombo);
}

void dialogPainterRelease(DialogPainter& p)
{
    for (DialogTextEntry& e : p.texts) {
        if (e.texture)
            SDL_DestroyTexture(e.texture);
        // Resetting the entry makes a second release do nothing and lets the painter be used
        // again.
        e = DialogTextEntry{};
    }
}
