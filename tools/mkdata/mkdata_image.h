// Float images that the designs are painted in, and their conversion to the
// 8-bit palettized and grey files.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

struct Rgb {
    float r = 0.0f;  // 0 to 255
    float g = 0.0f;
    float b = 0.0f;
};

struct RgbImage {
    int width = 0;
    int height = 0;
    std::vector<Rgb> pixels;  // row 0 first
};

// One float per pixel: coverage (0 to 1) or heat.
struct GreyMap {
    int width = 0;
    int height = 0;
    std::vector<float> values;
};

struct IndexedImage {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> pixels;
    std::array<uint8_t, 768> palette{};  // r, g, b per entry; entry 0 stays black
};

RgbImage imageMake(int width, int height);
GreyMap greyMake(int width, int height);
float greyAt(const GreyMap& map, int x, int y);  // 0 outside
void greyBlur(GreyMap& map, float sigma);
GreyMap greyDilate(const GreyMap& map, float radius);

Rgb rgbMix(Rgb a, Rgb b, float t);
Rgb rgbScale(Rgb a, float k);
Rgb rgbFromHue(float hueDegrees, float saturation, float value);
// Piecewise-linear gradient through evenly spaced stops, t in 0..1.
Rgb rgbRamp(const Rgb* stops, int count, float t);

// Median cut to 255 colours plus black at index 0; same input, same bytes.
IndexedImage imageQuantize(const RgbImage& image);
// Grey levels 0 to 255, rounded.
std::vector<uint8_t> greyToBytes(const GreyMap& map);

float clamp01(float value);
float smoothStep(float edge0, float edge1, float value);
