/*
 * Loads one font face, then measures and draws text with it. The face lives in file-level state,
 * so fontOpen must succeed before measuring or drawing gives a result; without a face those calls
 * return false, or 0 for the size search. Measuring and drawing run the same glyph walk with
 * different visitors, which keeps the measured box and the drawn pixels in agreement. Drawing
 * therefore walks the text twice, first to find the ink box and then to place it.
 */
#include "tools/mkdata/mkdata_font.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <climits>
#include <cmath>

namespace {

FT_Library fontLibrary = nullptr;
FT_Face fontFace = nullptr;

struct GlyphPlacement {
    int left;  // pen-relative bitmap origin, y down
    int top;
    int width;
    int height;
};

// Walks the glyphs of text; calls visit(placement, bitmap) for each with its
// bitmap position relative to the start of the baseline.
template <typename Visit>
bool fontLayout(const char* text, int pixelWidth, int pixelHeight, Visit visit)
{
    if (fontFace == nullptr || FT_Set_Pixel_Sizes(fontFace, pixelWidth, pixelHeight) != 0) {
        return false;
    }
    long penX = 0;  // 26.6 fixed point
    FT_UInt previous = 0;
    for (const char* c = text; *c != '\0'; ++c) {
        const FT_UInt index = FT_Get_Char_Index(fontFace, static_cast<unsigned char>(*c));
        // Index 0 is the missing glyph. It also marks the start of the text, so neither case asks
        // for a kerning pair.
        if (previous != 0 && index != 0 && FT_HAS_KERNING(fontFace)) {
            FT_Vector kern;
            if (FT_Get_Kerning(fontFace, previous, index, FT_KERNING_DEFAULT, &kern) == 0) {
                penX += kern.x;
            }
        }
        if (FT_Load_Glyph(fontFace, index, FT_LOAD_RENDER) != 0) {
            return false;
        }
        // The slot belongs to the face and is overwritten by the next FT_Load_Glyph, so visit must
        // use the bitmap before it returns.
        const FT_GlyphSlot slot = fontFace->glyph;
        // Adding 32 rounds the pen to the nearest pixel: 100 units are 1.56 pixels, and (100 + 32)
        // >> 6 gives 2. The top is negated because FreeType measures it upwards from the baseline.
        const GlyphPlacement placement{static_cast<int>((penX + 32) >> 6) + slot->bitmap_left, -slot->bitmap_top,
                                       static_cast<int>(slot->bitmap.width), static_cast<int>(slot->bitmap.rows)};
        visit(placement, slot->bitmap);
        penX += slot->advance.x;
        previous = index;
    }
    return true;
}

// Covers pixels with any coverage, with x1 and y1 one past the last. Text without ink, such as
// spaces, leaves the start values crossed and returns false.
bool fontInkBox(const char* text, int pixelWidth, int pixelHeight, int& x0, int& y0, int& x1, int& y1)
{
    x0 = y0 = INT_MAX;
    x1 = y1 = INT_MIN;
    const bool ok = fontLayout(text, pixelWidth, pixelHeight, [&](const GlyphPlacement& p, const FT_Bitmap& bitmap) {
        for (int row = 0; row < p.height; ++row) {
            for (int col = 0; col < p.width; ++col) {
                if (bitmap.buffer[row * bitmap.pitch + col] != 0) {
                    x0 = std::min(x0, p.left + col);
                    x1 = std::max(x1, p.left + col + 1);
                    y0 = std::min(y0, p.top + row);
                    y1 = std::max(y1, p.top + row + 1);
                }
            }
        }
    });
    return ok && x0 < x1 && y0 < y1;
}

}  // namespace

bool fontOpen(const std::string& path, std::string& error)
{
    // Releases an earlier font first, so opening twice does not leak; a failed open leaves no font
    // behind.
    fontClose();
    if (FT_Init_FreeType(&fontLibrary) != 0) {
        fontLibrary = nullptr;
        error = "FreeType could not be initialised";
        return false;
    }
    if (FT_New_Face(fontLibrary, path.c_str(), 0, &fontFace) != 0) {
        fontFace = nullptr;
        error = "cannot read the font " + path;
        fontClose();
        return false;
    }
    if (FT_Get_Char_Index(fontFace, 'K') == 0) {
        error = "the font " + path + " has no Latin letters";
        fontClose();
        return false;
    }
    return true;
}

void fontClose()
{
    // The face goes before the library that owns it. Resetting both pointers makes a repeated call
    // do nothing.
    if (fontFace != nullptr) {
        FT_Done_Face(fontFace);
        fontFace = nullptr;
    }
    if (fontLibrary != nullptr) {
        FT_Done_FreeType(fontLibrary);
        fontLibrary = nullptr;
    }
}

bool fontMeasure(const char* text, int pixelWidth, int pixelHeight, int& inkWidth, int& inkHeight)
{
    int x0, y0, x1, y1;
    if (!fontInkBox(text, pixelWidth, pixelHeight, x0, y0, x1, y1)) {
        return false;
    }
    inkWidth = x1 - x0;
    inkHeight = y1 - y0;
    return true;
}

int fontFitSize(const char* text, int boxWidth, int boxHeight)
{
    // Ink is usually smaller than the nominal size, so the search starts at twice the box height,
    // 168 for a box of 84. Counting down makes the first fit the largest.
    for (int size = boxHeight * 2; size >= 4; --size) {
        int w = 0;
        int h = 0;
        if (fontMeasure(text, size, size, w, h) && w <= boxWidth && h <= boxHeight) {
            return size;
        }
    }
    return 0;
}

bool fontDraw(GreyMap& target, const char* text, int pixelWidth, int pixelHeight, float centreX, float centreY)
{
    int x0, y0, x1, y1;
    if (!fontInkBox(text, pixelWidth, pixelHeight, x0, y0, x1, y1)) {
        return false;
    }
    // Subtracting x0 puts the ink, not the pen start, on the centre. With ink from 1 to 12 and
    // centre 64, 58.5 rounds to 59 and the origin becomes 58, so the ink covers pixels 59 to 69.
    const int originX = static_cast<int>(std::lround(centreX - 0.5f * static_cast<float>(x1 - x0))) - x0;
    const int originY = static_cast<int>(std::lround(centreY - 0.5f * static_cast<float>(y1 - y0))) - y0;
    return fontLayout(text, pixelWidth, pixelHeight, [&](const GlyphPlacement& p, const FT_Bitmap& bitmap) {
        for (int row = 0; row < p.height; ++row) {
            for (int col = 0; col < p.width; ++col) {
                const int x = originX + p.left + col;
                const int y = originY + p.top + row;
                if (x < 0 || y < 0 || x >= target.width || y >= target.height) {
                    continue;
                }
                float& v = target.values[static_cast<size_t>(y) * target.width + x];
                // Taking the larger coverage keeps overlapping glyph edges from adding up beyond
                // 1.
                v = std::max(v, bitmap.buffer[row * bitmap.pitch + col] / 255.0f);
            }
        }
    });
}
