/*
 * Draws a round clock icon from formulas and packs it, at each size in iconSizes, into one ICO
 * file image. Every pixel averages a grid of samples of the same design, so the sizes differ only
 * in resolution. Drawing yields top-down rows of blue, green, red and alpha bytes, and the encoder
 * reverses the rows. The encoder makes two passes, directory first and images second, and both
 * must agree on order and byte counts for the offsets to hold.
 */
#include "tools/mkdata/mkdata_icon.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr int kSamples = 4;  // per axis, for smooth edges at 16 pixels
constexpr float kPi = 3.14159265f;

// Colour channels run from 0 to 255, but alpha from 0 to 1.
struct Colour {
    float r, g, b, a;
};

float smoothStep(float edge0, float edge1, float x) {
    const float t = std::clamp((x - edge0) / (edge1 - edge0), 0.0f, 1.0f);
    return t * t * (3.0f - 2.0f * t);
}

// Distance from p to the segment from the centre along angle, of length.
float handDistance(float x, float y, float angle, float length) {
    // y grows downwards in the icon, so the sine is negated to make positive angles point up.
    // Clamping the projection below gives the hand rounded ends.
    const float dx = std::cos(angle), dy = -std::sin(angle);
    const float along = std::clamp(x * dx + y * dy, 0.0f, length);
    return std::hypot(x - along * dx, y - along * dy);
}

// The design in coordinates where the icon spans -1 to 1.
Colour iconAt(float x, float y) {
    const float r = std::hypot(x, y);
    Colour c{0, 0, 0, 0};
    if (r > 0.98f) return c;
    // Ember: white-hot centre to deep red.
    const float heat = 1.0f - std::clamp(r / 0.8f, 0.0f, 1.0f);
    // heat is 1 at the centre, giving 255, 240, 130, and 0 from radius 0.8 outwards, giving 200,
    // 40, 10. The higher powers make blue and green fade faster than red.
    c = {200.0f + 55.0f * heat, 40.0f + 200.0f * heat * heat, 10.0f + 120.0f * heat * heat * heat, 1.0f};
    // Brass ring.
    const float ring = 1.0f - smoothStep(0.06f, 0.1f, std::fabs(r - 0.86f));
    // -y / r is 1 at the top and -1 at the bottom, so the brass goes from full brightness to half.
    // The lower bound avoids dividing by zero at the centre.
    const float shine = 0.75f + 0.25f * (-y / std::max(r, 0.001f));
    const Colour brass{236.0f * shine, 184.0f * shine, 72.0f * shine, 1.0f};
    // Hands at ten past ten, dark bronze.
    const float hands = std::min(handDistance(x, y, kPi * (90.0f - 300.0f) / 180.0f, 0.5f) - 0.07f,
                                 handDistance(x, y, kPi * (90.0f - 60.0f) / 180.0f, 0.68f) - 0.05f);
    // hands is the distance to the edge of the nearer hand, negative inside it. The angles come to
    // -210 degrees, the same as 150, and 30 degrees.
    const float hand = 1.0f - smoothStep(0.0f, 0.04f, hands);
    auto mix = [](Colour a, Colour b, float t) {
        return Colour{a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t, 1.0f};
    };
    c = mix(c, brass, ring);
    c = mix(c, Colour{60.0f, 30.0f, 12.0f, 1.0f}, hand);
    // Set last because mix returns alpha 1. The fade reaches 0 at 0.98, where the early return
    // takes over, so no step shows.
    c.a = 1.0f - smoothStep(0.94f, 0.98f, r);
    return c;
}

void put16(std::vector<uint8_t>& out, unsigned value) {
    out.push_back(static_cast<uint8_t>(value));
    out.push_back(static_cast<uint8_t>(value >> 8));
}
void put32(std::vector<uint8_t>& out, uint32_t value) {
    put16(out, value & 0xFFFF);
    put16(out, value >> 16);
}

}  // namespace

std::vector<uint8_t> iconDraw(int size) {
    std::vector<uint8_t> pixels(static_cast<size_t>(size) * size * 4);
    for (int y = 0; y < size; ++y) {
        for (int x = 0; x < size; ++x) {
            float r = 0, g = 0, b = 0, a = 0;
            for (int sy = 0; sy < kSamples; ++sy) {
                for (int sx = 0; sx < kSamples; ++sx) {
                    const float u = ((x + (sx + 0.5f) / kSamples) / size) * 2.0f - 1.0f;
                    const float v = ((y + (sy + 0.5f) / kSamples) / size) * 2.0f - 1.0f;
                    const Colour c = iconAt(u, v);
                    // Weighting by alpha keeps clear samples, which are black, from darkening the
                    // rim.
                    r += c.r * c.a;
                    g += c.g * c.a;
                    b += c.b * c.a;
                    a += c.a;
                }
            }
            uint8_t* p = &pixels[(static_cast<size_t>(y) * size + x) * 4];
            const float n = kSamples * kSamples;
            // Colour averaged over the covered samples only: straight alpha.
            const float cover = a > 0 ? a : 1.0f;
            p[0] = static_cast<uint8_t>(std::lround(std::clamp(b / cover, 0.0f, 255.0f)));
            p[1] = static_cast<uint8_t>(std::lround(std::clamp(g / cover, 0.0f, 255.0f)));
            p[2] = static_cast<uint8_t>(std::lround(std::clamp(r / cover, 0.0f, 255.0f)));
            // Alpha is averaged over all 16 samples: 8 opaque ones give 127.5, stored as 128.
            p[3] = static_cast<uint8_t>(std::lround(255.0f * a / n));
        }
    }
    return pixels;
}

// ICONDIR, one ICONDIRENTRY per size, then each image as a bottom-up 32-bit
// DIB of twice its height (colour, then the AND mask, all clear: the alpha
// decides).
std::vector<uint8_t> iconEncode() {
    const int count = static_cast<int>(std::size(iconSizes));
    std::vector<uint8_t> out;
    put16(out, 0);
    put16(out, 1);
    put16(out, static_cast<unsigned>(count));
    uint32_t offset = 6 + 16 * static_cast<uint32_t>(count);
    // The mask has one bit per pixel, with rows padded to 4 bytes: 16 pixels take 4 bytes, 48 take
    // 8.
    auto maskRow = [](int size) { return static_cast<uint32_t>((size + 31) / 32 * 4); };
    for (int size : iconSizes) {
        // Must equal what the second loop appends for this size. For 16 pixels that is 40 + 1024 +
        // 64 = 1128 bytes.
        const uint32_t bytes = 40 + static_cast<uint32_t>(size * size * 4) + maskRow(size) * size;
        out.push_back(static_cast<uint8_t>(size));
        out.push_back(static_cast<uint8_t>(size));
        out.push_back(0);  // no palette
        out.push_back(0);
        put16(out, 1);   // planes
        put16(out, 32);  // bits per pixel
        put32(out, bytes);
        put32(out, offset);
        offset += bytes;
    }
    for (int size : iconSizes) {
        const std::vector<uint8_t> pixels = iconDraw(size);
        put32(out, 40);
        put32(out, static_cast<uint32_t>(size));
        put32(out, static_cast<uint32_t>(size * 2));
        put16(out, 1);
        put16(out, 32);
        put32(out, 0);  // BI_RGB
        put32(out, static_cast<uint32_t>(size * size * 4) + maskRow(size) * size);
        put32(out, 0);
        put32(out, 0);
        put32(out, 0);
        put32(out, 0);
        for (int y = size - 1; y >= 0; --y)
            out.insert(out.end(), pixels.begin() + static_cast<long>(y) * size * 4,
                       pixels.begin() + static_cast<long>(y + 1) * size * 4);
        out.insert(out.end(), maskRow(size) * size, 0);
    }
    return out;
}
