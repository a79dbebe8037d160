// What the effects tests share: an independent copy of the C runtime
// generator's formula, and recorders for the calls sparkDraw makes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct ExpectedRand {
    uint32_t state;
    explicit ExpectedRand(uint32_t seed) : state(seed) {}
    int next() {
        state = state * 214013u + 2531011u;
        return static_cast<int>((state >> 16) & 0x7FFFu);
    }
};

struct DrawnVertex {
    uint8_t r, g, b, a;  // colour in force
    float x, y, z, u, v;
};

extern std::vector<DrawnVertex> drawnVertices;
extern std::vector<std::string> debugTexts;
