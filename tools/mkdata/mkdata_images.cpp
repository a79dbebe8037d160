/*
 * Paints the saver's textures pixel by pixel in float and converts them to palette or grey bytes
 * as the last step. The lettered designs first draw text into a coverage map, which serves both as
 * the mask for the ink and as the source of outlines and glows. They report false when the font
 * cannot supply the text, so a font must be open before they run. The hand and the flare are pure
 * formulas and need no font. Proportions come from constants that the mesh code also uses, so
 * textures and texture coordinates have to change together.
 */
#include <algorithm>
#include <cmath>
#include <string>

#include "tools/mkdata/mkdata_design.h"
#include "tools/mkdata/mkdata_designs.h"
#include "tools/mkdata/mkdata_font.h"

using namespace mkdata;

namespace {

constexpr float pi = 3.14159265358979f;

// Rounds down rather than towards zero, so negative input wraps too: -0.25 gives 0.75.
float fraction(float value)
{
    return value - std::floor(value);
}

// The right and bottom sides are exclusive: ink in columns 10 to 19 gives x0 = 10 and x1 = 20.
struct InkBox {
    int x0 = 0;
    int y0 = 0;
    int x1 = 1;
    int y1 = 1;
};

InkBox inkBox(const GreyMap& cov)
{
    // Starts inside out, so the first inked pixel sets all four sides. A map without coverage
    // above 0.5 returns the box still inverted, hence callers draw their word first.
    InkBox box{cov.width, cov.height, 0, 0};
    for (int y = 0; y < cov.height; ++y) {
        for (int x = 0; x < cov.width; ++x) {
            if (greyAt(cov, x, y) > 0.5f) {
                box.x0 = std::min(box.x0, x);
                box.y0 = std::min(box.y0, y);
                box.x1 = std::max(box.x1, x + 1);
                box.y1 = std::max(box.y1, y + 1);
            }
        }
    }
    return box;
}

// The brass of the bezel and the body, dark bronze to pale highlight.
Rgb brass(float brightness)
{
    // Five even stops, so brightness 0.42 lies 0.68 of the way from the second to the third.
    static const Rgb stops[] = {{34, 20, 6}, {110, 70, 22}, {190, 140, 52}, {236, 200, 112}, {255, 246, 208}};
    return rgbRamp(stops, 5, brightness);
}

const Rgb dialInk{22, 28, 60};

// Dial colour at a texel-space point, without the numerals.
Rgb dialColour(float x, float y)
{
    const float dx = x - dialTexCentre;
    const float dy = y - dialTexCentre;
    const float r = std::sqrt(dx * dx + dy * dy);
    if (r > dialTexBezel) {
        // Corners: brightness rises along each corner's diagonal; the body's
        // facets sample the top-left one.
        const float along = std::min(x, squareSize - x) + std::min(y, squareSize - y);
        // Measuring from the nearer edges makes the four corners alike. On the diagonal,
        // brightness 1 is reached at x = y = rampEnd + 0.5; moving this ramp would change the
        // shading of the body, whose facets pick their colour by position.
        return brass(along / (2.0f * (rampEnd + 0.5f)));
    }
    if (r > dialTexFace) {
        const float t = (r - dialTexFace) / (dialTexBezel - dialTexFace);
        // The ridge is 0 at both edges of the bezel and 1 halfway. With the light term from -1 to
        // 1, brightness runs from 0.20 at the lower right edge to 0.94 on the upper left crest.
        const float ridge = 1.0f - std::fabs(2.0f * t - 1.0f);
        const float lit = -(dx + dy) / (r * std::sqrt(2.0f));  // light from the top left
        Rgb c = brass(0.42f + 0.3f * ridge + 0.22f * lit);
        return t < 0.1f ? rgbScale(c, 0.55f) : c;  // shadow line at the face's edge
    }
    Rgb face = rgbMix(Rgb{252, 247, 230}, Rgb{230, 219, 192}, smoothStep(24.0f, dialTexFace, r));
    for (int m = 0; m < 60; ++m) {
        const float a = static_cast<float>(m) * 6.0f * pi / 180.0f;
        // Turns the point into the mark's own axes. Since y grows downwards, mark 0 points up and
        // mark 15 to the right. The distance along is signed, so a point on the opposite side gets
        // a negative value.
        const float along = dx * std::sin(a) - dy * std::cos(a);
        const float across = std::fabs(dx * std::cos(a) + dy * std::sin(a));
        const bool hour = m % 5 == 0;
        const float inner = hour ? dialTexHourMarkIn : dialTexMinuteMarkIn;
        // Mark 45 is a quarter and gets 1.7, mark 20 an hour and gets 1.2, mark 21 a minute and
        // gets 0.5.
        const float halfWidth = hour ? (m % 15 == 0 ? 1.7f : 1.2f) : 0.5f;
        if (along >= inner && along <= dialTexMarkOut && across <= halfWidth) {
            return dialInk;
        }
    }
    return face;
}

}  // namespace

// Layers go on from back to front: sky, light, frame, glow, dark outline, letters. Reordering them
// would let a lower one cover the word.
bool designLogo(IndexedImage& out)
{
    const int size = fontFitSize("Kessorin", logoBoxWidth, logoBoxHeight);
    GreyMap cov = greyMake(wideWidth, wideHeight);
    // A size of 0 counts as failure and is tested first, so nothing is drawn at that size.
    if (size == 0 || !fontDraw(cov, "Kessorin", size, size, wideWidth * 0.5f, wideHeight * 0.5f)) {
        return false;
    }
    const InkBox box = inkBox(cov);
    const GreyMap outline = greyDilate(cov, 2.5f);
    // Widened before the blur, so that enough of the glow shows beyond the outline that is painted
    // over it.
    GreyMap glow = greyDilate(cov, 3.0f);
    greyBlur(glow, 5.0f);

    RgbImage image = imageMake(wideWidth, wideHeight);
    static const Rgb sky[] = {{14, 10, 50}, {20, 42, 96}, {4, 74, 100}};
    for (int y = 0; y < wideHeight; ++y) {
        for (int x = 0; x < wideWidth; ++x) {
            const size_t i = static_cast<size_t>(y) * wideWidth + x;
            const float fx = (x - wideWidth * 0.5f) / 100.0f;
            const float fy = (y - wideHeight * 0.5f) / 44.0f;
            // Dividing by the height less one puts the last stop exactly on the bottom row.
            Rgb c = rgbRamp(sky, 3, y / (wideHeight - 1.0f));
            const float light = std::exp(-(fx * fx + fy * fy));
            c = rgbMix(c, Rgb{70, 90, 150}, 0.45f * light);
            // A thin frame makes the panel read as a sign, and its mirror on the water.
            const int edge = std::min(std::min(x, wideWidth - 1 - x), std::min(y, wideHeight - 1 - y));
            if (edge == 3) {
                c = rgbMix(c, Rgb{120, 200, 220}, 0.5f);
            }
            c = rgbMix(c, Rgb{255, 120, 210}, 0.6f * glow.values[i]);
            c = rgbMix(c, Rgb{10, 6, 24}, outline.values[i]);
            // Rainbow across the word, glossy above the middle of the letters.
            const float xt = (x - box.x0) / static_cast<float>(box.x1 - box.x0);
            const float yt = (y - box.y0) / static_cast<float>(box.y1 - box.y0);
            // Hue runs from -10, which wraps to 350, through 135 in the middle to 280 at the
            // right. Soft edge pixels can fall just outside the ink box; their hue simply
            // continues.
            Rgb fill = rgbFromHue(-10.0f + 290.0f * xt, 0.85f, 1.0f);
            // The white share falls from 0.55 at the top to 0 at 0.48, where the darkening also
            // starts from nothing, so no step shows. The foot ends at about 0.82 of full
            // brightness.
            fill = yt < 0.48f ? rgbMix(fill, Rgb{255, 255, 255}, 0.55f * (1.0f - yt / 0.48f))
                              : rgbScale(fill, 1.0f - 0.35f * (yt - 0.48f));
            // The outline map is solid under the letters as well, so their soft edges blend into
            // dark ink and not into the sky.
            c = rgbMix(c, fill, cov.values[i]);
            image.pixels[i] = c;
        }
    }
    out = imageQuantize(image);
    return true;
}

// The result is heat, not colour: one byte per pixel, row 0 first.
bool designTitle(std::vector<uint8_t>& grey)
{
    const int size = fontFitSize("Veltrane", titleBoxWidth, titleBoxHeight);
    GreyMap cov = greyMake(wideWidth, wideHeight);
    if (size == 0 || !fontDraw(cov, "Veltrane", size, size, wideWidth * 0.5f, wideHeight * 0.5f)) {
        return false;
    }
    const InkBox box = inkBox(cov);
    GreyMap glow = cov;
    greyBlur(glow, 3.0f);
    GreyMap heat = greyMake(wideWidth, wideHeight);
    for (int y = 0; y < wideHeight; ++y) {
        for (int x = 0; x < wideWidth; ++x) {
            const size_t i = static_cast<size_t>(y) * wideWidth + x;
            // White-hot at the foot of the letters, yellow at their tops; a red
            // and violet halo of low heat around them.
            const float yt = clamp01((y - box.y0) / static_cast<float>(box.y1 - 1 - box.y0));
            // Climbs from 205 at the top and reaches the 255 cap five sixths of the way down.
            const float core = std::min(255.0f, 205.0f + 60.0f * yt);
            const float c = cov.values[i];
            // Coverage blends the letter's heat with the halo, which stays at or below 120. Half
            // coverage with glow 0.5 at the top of a letter gives 102.5 + 30 = 132.5.
            float h = c * core + (1.0f - c) * 120.0f * glow.values[i];
            const bool border = x == 0 || y == 0 || x == wideWidth - 1 || y == wideHeight - 1;
            // The outermost pixels are forced to 0, however far the glow reaches.
            heat.values[i] = border ? 0.0f : h;
        }
    }
    grey = greyToBytes(heat);
    return true;
}

bool designClock(IndexedImage& out)
{
    // The twelve numbers share one coverage map, mixed in as ink at the end.
    GreyMap numerals = greyMake(squareSize, squareSize);
    for (int hour = 1; hour <= 12; ++hour) {
        // Clockwise from the top: hour 3 gives sine 1 and cosine 0, right of the centre.
        const float a = static_cast<float>(hour) * 30.0f * pi / 180.0f;
        const std::string text = std::to_string(hour);
        if (!fontDraw(numerals, text.c_str(), numeralPixelWidth, numeralPixelHeight,
                      dialTexCentre + dialTexNumerals * std::sin(a), dialTexCentre - dialTexNumerals * std::cos(a))) {
            return false;
        }
    }
    RgbImage image = imageMake(squareSize, squareSize);
    constexpr int sub = 4;  // supersampling of the marks and rings
    for (int y = 0; y < squareSize; ++y) {
        for (int x = 0; x < squareSize; ++x) {
            Rgb sum{};
            for (int sy = 0; sy < sub; ++sy) {
                for (int sx = 0; sx < sub; ++sx) {
                    // Marks and rings have hard edges, so 16 evenly spaced points are averaged: 4
                    // of them on ink give a quarter of ink. The numerals bring their own coverage
                    // and are mixed in once.
                    const Rgb c = dialColour(x + (sx + 0.5f) / sub, y + (sy + 0.5f) / sub);
                    sum = {sum.r + c.r, sum.g + c.g, sum.b + c.b};
                }
            }
            const size_t i = static_cast<size_t>(y) * squareSize + x;
            image.pixels[i] = rgbMix(rgbScale(sum, 1.0f / (sub * sub)), dialInk, numerals.values[i]);
        }
    }
    out = imageQuantize(image);
    return true;
}

IndexedImage designHand()
{
    // The hands scroll u and v together, so everything that depends on u - v
    // stays put (the bevel and the brushed grain along the blade) and the
    // glints, which depend on u + v, run along it. Whole-number frequencies
    // keep the tile seamless.
    static const Rgb steel[] = {{4, 8, 24}, {16, 34, 84}, {44, 84, 156}, {120, 160, 224}};
    RgbImage image = imageMake(squareSize, squareSize);
    for (int y = 0; y < squareSize; ++y) {
        for (int x = 0; x < squareSize; ++x) {
            const float u = (x + 0.5f) / squareSize;
            const float v = (y + 0.5f) / squareSize;
            const float across = fraction(u - v);  // 0.25 to 0.75 on the blade, ridge at 0.5
            // 0 at the ridge, 1 at the blade's edges and 2 at the seam where the tile repeats.
            const float e = std::fabs(across - 0.5f) * 4.0f;
            // One side falls from 0.92 to 0.58, the other from 0.6 to 0.32; the jump between them
            // at the ridge is the visible crease.
            float bevel = across < 0.5f ? 0.92f - 0.34f * std::min(e, 1.0f) : 0.6f - 0.28f * std::min(e, 1.0f);
            if (e > 1.0f) {
                bevel += (0.3f - bevel) * (e - 1.0f);  // both sides meet at the seam
            }
            const float d = u - v;
            // The three waves add at most 0.11 to the bevel, so they vary the steel without hiding
            // its shape.
            const float grain = 0.05f * std::sin(2 * pi * 23 * d) + 0.035f * std::sin(2 * pi * 41 * d + 1.3f) +
                                0.025f * std::sin(2 * pi * 67 * d + 2.1f);
            const float phase = fraction(handSheenBands * (u + v));
            const float wave = 0.5f + 0.5f * std::cos(2 * pi * phase);
            // The high power leaves a narrow flash and the square a broad shimmer: a wave of 0.9
            // gives 0.08 and 0.81.
            const float glint = std::pow(wave, 24.0f);
            const float sheen = std::pow(wave, 2.0f);
            Rgb c = rgbRamp(steel, 4, bevel + grain);
            c = {c.r + 20.0f * sheen + 220.0f * glint, c.g + 35.0f * sheen + 215.0f * glint,
                 c.b + 55.0f * sheen + 200.0f * glint};
            c = {std::min(c.r, 255.0f), std::min(c.g, 255.0f), std::min(c.b, 255.0f)};
            image.pixels[static_cast<size_t>(y) * squareSize + x] = c;
        }
    }
    return imageQuantize(image);
}

std::vector<uint8_t> designFlare()
{
    // A wide glow and a small hot core; the glow alone reaches the cut-off
    // at flareVisibleRadius.
    constexpr float coreWeight = 0.3f;
    constexpr float coreRadius = 0.18f;
    const float glowWeight = 1.0f - coreWeight;
    // Solves 255 * glowWeight * exp(-k * r * r) = flareCut + 0.5 for r = flareVisibleRadius. The
    // half is the rounding limit: values just below it become flareCut as bytes.
    const float k = -std::log((flareCut + 0.5f) / (255.0f * glowWeight)) / (flareVisibleRadius * flareVisibleRadius);
    GreyMap map = greyMake(squareSize, squareSize);
    const float half = squareSize * 0.5f;
    for (int y = 0; y < squareSize; ++y) {
        for (int x = 0; x < squareSize; ++x) {
            // Measured from pixel centres in units of half the width, which keeps the spot
            // symmetric about the middle of the texture.
            const float dx = (x + 0.5f - half) / half;
            const float dy = (y + 0.5f - half) / half;
            const float rho2 = dx * dx + dy * dy;
            const float rho = std::sqrt(rho2);
            const float value = 255.0f * (glowWeight * std::exp(-k * rho2) +
                                          coreWeight * std::exp(-rho2 / (coreRadius * coreRadius)));
            // The fade begins just past the visible radius, so it leaves the fitted glow untouched
            // up to there and brings the rest down to 0. It relies on flareZeroRadius being the
            // larger edge.
            const float window = 1.0f - smoothStep(flareVisibleRadius + 0.02f, flareZeroRadius, rho);
            map.values[static_cast<size_t>(y) * squareSize + x] = std::min(255.0f, value * window);
        }
    }
    return greyToBytes(map);
}
