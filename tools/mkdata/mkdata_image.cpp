/*
 * Gives the designs their float canvases and the operations to paint with, then reduces the result
 * to bytes. Pixels lie row after row, so a point is found at y * width + x. Blur and dilation read
 * through the bounds-checked accessor, which lets their windows hang over the border. Colours stay
 * unclamped floats while they are mixed, and rounding and clipping wait until the conversion at
 * the end. That conversion counts the distinct colours, splits them into boxes and gives each
 * pixel its nearest palette entry.
 */
#include "tools/mkdata/mkdata_image.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

// The width is widened to size_t before the multiplication, so the product is not formed in int.
RgbImage imageMake(int width, int height)
{
    RgbImage image;
    image.width = width;
    image.height = height;
    image.pixels.assign(static_cast<size_t>(width) * height, Rgb{});
    return image;
}

GreyMap greyMake(int width, int height)
{
    GreyMap map;
    map.width = width;
    map.height = height;
    map.values.assign(static_cast<size_t>(width) * height, 0.0f);
    return map;
}

// The test comes before the index is formed: x = -1 would otherwise land on the last pixel of the
// row above.
float greyAt(const GreyMap& map, int x, int y)
{
    if (x < 0 || y < 0 || x >= map.width || y >= map.height) {
        return 0.0f;
    }
    return map.values[static_cast<size_t>(y) * map.width + x];
}

// A two-dimensional Gaussian done as a horizontal and then a vertical pass, which costs two short
// sums per pixel instead of a full square. The map is changed in place.
void greyBlur(GreyMap& map, float sigma)
{
    // Zero would divide by zero in the exponent; the map is left as it is.
    if (sigma <= 0.0f) {
        return;
    }
    // Three sigmas hold nearly the whole bell: sigma 5 gives radius 15 and a kernel of 31 weights.
    const int radius = static_cast<int>(std::ceil(sigma * 3.0f));
    std::vector<float> kernel(static_cast<size_t>(2 * radius + 1));
    float sum = 0.0f;
    for (int i = -radius; i <= radius; ++i) {
        kernel[i + radius] = std::exp(-0.5f * (i * i) / (sigma * sigma));
        sum += kernel[i + radius];
    }
    // Weights that add up to 1 keep a flat area at its level, away from the border.
    for (float& k : kernel) {
        k /= sum;
    }
    // Outside counts as 0, so glows fade out at the border instead of wrapping.
    GreyMap tmp = greyMake(map.width, map.height);
    for (int y = 0; y < map.height; ++y) {
        for (int x = 0; x < map.width; ++x) {
            float acc = 0.0f;
            for (int i = -radius; i <= radius; ++i) {
                acc += kernel[i + radius] * greyAt(map, x + i, y);
            }
            // The row pass needs its own target, because the neighbours to the right still have to
            // read unblurred values.
            tmp.values[static_cast<size_t>(y) * map.width + x] = acc;
        }
    }
    for (int y = 0; y < map.height; ++y) {
        for (int x = 0; x < map.width; ++x) {
            float acc = 0.0f;
            for (int i = -radius; i <= radius; ++i) {
                acc += kernel[i + radius] * greyAt(tmp, x, y + i);
            }
            map.values[static_cast<size_t>(y) * map.width + x] = acc;
        }
    }
}

// Each pixel takes the strongest weighted value within a disc around it. With coverage as input
// this thickens the shape by about the radius, and the shape itself stays covered because distance
// 0 has weight 1 for radii from 0.5 up.
GreyMap greyDilate(const GreyMap& map, float radius)
{
    GreyMap out = greyMake(map.width, map.height);
    const int r = static_cast<int>(std::ceil(radius));
    for (int y = 0; y < map.height; ++y) {
        for (int x = 0; x < map.width; ++x) {
            float best = 0.0f;
            for (int dy = -r; dy <= r; ++dy) {
                for (int dx = -r; dx <= r; ++dx) {
                    const float d = std::sqrt(static_cast<float>(dx * dx + dy * dy));
                    if (d > radius + 0.5f) {
                        continue;
                    }
                    // Soft last half pixel keeps the outline antialiased.
                    const float w = clamp01(radius + 0.5f - d);
                    // With radius 2.5 a neighbour at distance 2 counts fully, one at 2.24 counts
                    // 0.76 and one at 3 counts 0.
                    best = std::max(best, w * greyAt(map, x + dx, y + dy));
                }
            }
            out.values[static_cast<size_t>(y) * map.width + x] = best;
        }
    }
    return out;
}

float clamp01(float value)
{
    return value < 0.0f ? 0.0f : (value > 1.0f ? 1.0f : value);
}

// Eases from 0 at edge0 to 1 at edge1 with no slope at either end; a quarter of the way gives
// 0.156. The edges must differ, since their distance is the divisor.
float smoothStep(float edge0, float edge1, float value)
{
    const float t = clamp01((value - edge0) / (edge1 - edge0));
    return t * t * (3.0f - 2.0f * t);
}

Rgb rgbMix(Rgb a, Rgb b, float t)
{
    return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t};
}

Rgb rgbScale(Rgb a, float k)
{
    return {a.r * k, a.g * k, a.b * k};
}

Rgb rgbFromHue(float hueDegrees, float saturation, float value)
{
    // fmod keeps the sign of its input, so -10 stays -10 here and becomes 350 below.
    float h = std::fmod(hueDegrees, 360.0f);
    if (h < 0.0f) {
        h += 360.0f;
    }
    // c is the spread between the strongest and weakest channel, x the channel in between, and m
    // lifts all three to the wanted value. Hue 350 with saturation 0.85 and value 1 gives c =
    // 0.85, x = 0.14 and m = 0.15, about (255, 38, 74).
    const float c = value * saturation;
    const float hp = h / 60.0f;
    const float x = c * (1.0f - std::fabs(std::fmod(hp, 2.0f) - 1.0f));
    float r = 0.0f;
    float g = 0.0f;
    float b = 0.0f;
    if (hp < 1.0f) {
        r = c, g = x;
    } else if (hp < 2.0f) {
        r = x, g = c;
    } else if (hp < 3.0f) {
        g = c, b = x;
    } else if (hp < 4.0f) {
        g = x, b = c;
    } else if (hp < 5.0f) {
        r = x, b = c;
    } else {
        r = c, b = x;
    }
    const float m = value - c;
    return {(r + m) * 255.0f, (g + m) * 255.0f, (b + m) * 255.0f};
}

// Needs at least two stops.
Rgb rgbRamp(const Rgb* stops, int count, float t)
{
    const float f = clamp01(t) * static_cast<float>(count - 1);
    // At t = 1 the plain index would be the last stop, with no neighbour to mix with. Capping it
    // at count - 2 gives a fraction of 1 instead, which is exactly the last stop.
    const int i = std::min(static_cast<int>(f), count - 2);
    return rgbMix(stops[i], stops[i + 1], f - static_cast<float>(i));
}

namespace {

uint8_t toByte(float value)
{
    // Clamping has to precede the cast, because converting a float outside the byte range is
    // undefined.
    const float v = std::round(value);
    return static_cast<uint8_t>(v < 0.0f ? 0.0f : (v > 255.0f ? 255.0f : v));
}

// One distinct colour and the number of pixels that have it.
struct ColourCount {
    std::array<int, 3> rgb;
    int64_t count;
};

// A half-open range of the colour list. The boxes together cover the list without overlap, so
// sorting inside one leaves the others intact.
struct ColourBox {
    size_t begin;
    size_t end;
};

// Returns the widest channel span in the box and sets the channel it belongs to. On a tie the
// earlier channel stays, red before green before blue.
int boxRange(const std::vector<ColourCount>& colours, const ColourBox& box, int& channel)
{
    int best = -1;
    for (int c = 0; c < 3; ++c) {
        int lo = 255;
        int hi = 0;
        for (size_t i = box.begin; i < box.end; ++i) {
            lo = std::min(lo, colours[i].rgb[c]);
            hi = std::max(hi, colours[i].rgb[c]);
        }
        if (hi - lo > best) {
            best = hi - lo;
            channel = c;
        }
    }
    return best;
}

}  // namespace

IndexedImage imageQuantize(const RgbImage& image)
{
    constexpr int paletteColours = 255;  // entry 0 is kept black
    const size_t n = image.pixels.size();
    std::vector<uint32_t> packed(n);
    for (size_t i = 0; i < n; ++i) {
        const Rgb& p = image.pixels[i];
        // Packed as 0xRRGGBB, so sorting brings equal colours together for counting.
        packed[i] = (uint32_t{toByte(p.r)} << 16) | (uint32_t{toByte(p.g)} << 8) | toByte(p.b);
    }
    std::vector<uint32_t> sorted = packed;
    std::sort(sorted.begin(), sorted.end());
    std::vector<ColourCount> colours;
    for (size_t i = 0; i < n;) {
        size_t j = i;
        while (j < n && sorted[j] == sorted[i]) {
            ++j;
        }
        colours.push_back({{static_cast<int>(sorted[i] >> 16), static_cast<int>((sorted[i] >> 8) & 255),
                            static_cast<int>(sorted[i] & 255)},
                           static_cast<int64_t>(j - i)});
        i = j;
    }

    std::vector<ColourBox> boxes{{0, colours.size()}};
    while (static_cast<int>(boxes.size()) < paletteColours) {
        int bestBox = -1;
        int bestRange = 0;
        int bestChannel = 0;
        for (size_t b = 0; b < boxes.size(); ++b) {
            if (boxes[b].end - boxes[b].begin < 2) {
                continue;
            }
            int channel = 0;
            const int range = boxRange(colours, boxes[b], channel);
            // Colours in the list are distinct, so a box with two or more has a range of at least
            // 1. The strict comparison settles ties by box order, which keeps the output
            // repeatable.
            if (range > bestRange) {
                bestRange = range;
                bestBox = static_cast<int>(b);
                bestChannel = channel;
            }
        }
        if (bestBox < 0) {
            break;  // every colour has its own entry
        }
        ColourBox box = boxes[bestBox];
        // A stable sort fixes the order of colours that tie in this channel; a plain sort would
        // leave it to the library.
        std::stable_sort(colours.begin() + box.begin, colours.begin() + box.end,
                         [bestChannel](const ColourCount& a, const ColourCount& b) {
                             return a.rgb[bestChannel] < b.rgb[bestChannel];
                         });
        int64_t total = 0;
        for (size_t i = box.begin; i < box.end; ++i) {
            total += colours[i].count;
        }
        int64_t acc = 0;
        size_t split = box.begin + 1;
        // Cuts at the median by pixel count, with at least one colour on both sides. Counts 5, 1,
        // 1 split after the first; counts 1, 1, 8 run to the loop's end and leave the last alone.
        for (size_t i = box.begin; i + 1 < box.end; ++i) {
            acc += colours[i].count;
            split = i + 1;
            if (acc * 2 >= total) {
                break;
            }
        }
        boxes[bestBox] = {box.begin, split};
        boxes.push_back({split, box.end});
    }

    IndexedImage out;
    out.width = image.width;
    out.height = image.height;
    // Black plus at most 255 box colours makes 256 entries, just what the 768 palette bytes hold.
    std::vector<std::array<int, 3>> entries{{0, 0, 0}};
    for (const ColourBox& box : boxes) {
        std::array<int64_t, 3> sum{0, 0, 0};
        int64_t total = 0;
        for (size_t i = box.begin; i < box.end; ++i) {
            for (int c = 0; c < 3; ++c) {
                sum[c] += colours[i].rgb[c] * colours[i].count;
            }
            total += colours[i].count;
        }
        std::array<int, 3> mean{};
        for (int c = 0; c < 3; ++c) {
            // The mean is weighted by pixel count, and half the divisor is added to round it: a
            // sum of 7 over 2 pixels gives 4.
            mean[c] = static_cast<int>((sum[c] + total / 2) / total);
        }
        entries.push_back(mean);
    }
    for (size_t e = 0; e < entries.size(); ++e) {
        for (int c = 0; c < 3; ++c) {
            out.palette[e * 3 + c] = static_cast<uint8_t>(entries[e][c]);
        }
    }
    out.pixels.resize(n);
    // The search covers the whole palette, since another box's mean can be nearer than that of the
    // pixel's own box. Ties go to the lower index, so a black pixel gets entry 0.
    for (size_t i = 0; i < n; ++i) {
        const int r = static_cast<int>(packed[i] >> 16);
        const int g = static_cast<int>((packed[i] >> 8) & 255);
        const int b = static_cast<int>(packed[i] & 255);
        int best = 0;
        int bestDistance = 1 << 30;
        for (size_t e = 0; e < entries.size(); ++e) {
            const int dr = r - entries[e][0];
            const int dg = g - entries[e][1];
            const int db = b - entries[e][2];
            const int d = dr * dr + dg * dg + db * db;
            if (d < bestDistance) {
                bestDistance = d;
                best = static_cast<int>(e);
            }
        }
        out.pixels[i] = static_cast<uint8_t>(best);
    }
    return out;
}

// Expects values already scaled to 0 to 255; a coverage map of 0 to 1 would come out as just 0 and
// 1.
std::vector<uint8_t> greyToBytes(const GreyMap& map)
{
    std::vector<uint8_t> bytes(map.values.size());
    for (size_t i = 0; i < bytes.size(); ++i) {
        bytes[i] = toByte(map.values[i]);
    }
    return bytes;
}
