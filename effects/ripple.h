// Water height fields of 32-bit floats, summed every frame from a few
// damped circular waves whose sources swell, drain and respawn.
//
// The owner keeps the storage: a RippleField points at a heights array and
// a sources array that the scene embeds, and knows their capacities, so no
// operation reads or writes outside them whatever the sizes say.
// RippleWater bundles the three for a fixed capacity.
#pragma once

#include <cstdint>

struct RippleSource {
    int32_t centreX;
    int32_t centreY;
    float rate;              // 200 while swelling, the field's fallRate once past the ceiling
    float ceiling;           // 40000 to 49999
    float spatialFrequency;  // radians per cell of distance
    float amplitude;
    float frequency;         // phase advance per step before the 6.28
    float angularFrequency;  // frequency x 6.28
    int32_t step;            // steps since the spawn
};

struct RippleField {
    int32_t width = 0;   // columns in use
    int32_t height = 0;  // rows in use
    int32_t rowStride = 0;
    float* heights = nullptr;  // cell (x, y) at y * rowStride + x
    int32_t heightCapacity = 0;
    RippleSource* sources = nullptr;
    int32_t sourceCapacity = 0;
    int32_t sourceCount = 0;
    float spatialFrequency = 0.0f;
    float frequency = 0.0f;
    float fallRate = 0.0f;
};

// The smallest side: the spawn draws a centre from 4 to side - 5.
constexpr int32_t rippleMinimumSide = 9;

// Points the field at its storage and sets the row stride. Sizes and the
// source count are left at 0 until rippleConfigure.
void rippleAttach(RippleField& field, float* heights, int32_t heightCapacity, int32_t rowStride,
                  RippleSource* sources, int32_t sourceCapacity);
// Sets the sizes in use and the number of sources, clamped to what the
// storage holds (sides from 9 to the capacity, sources from 0 to the
// capacity); a clamped value is reported on the debugger output.
void rippleConfigure(RippleField& field, int32_t width, int32_t height, int32_t sourceCount);
// Zeroes every height of the storage.
void rippleClearHeights(RippleField& field);

// (Re)starts source index at a random centre: rand() for the column, the
// row and the ceiling, in that order.
void rippleSpawn(RippleField& field, int32_t index);
// Advances source index by one step and adds its wave into every cell in use.
void rippleStep(RippleField& field, int32_t index);
// Adds 0.25 x sign(w) x ln(1 + |w|) into cell (x, y).
void rippleAccumulate(RippleField& field, float w, int32_t x, int32_t y);

// A field with its own storage. Not copyable: the field points into it.
template <int32_t Columns, int32_t Rows, int32_t Sources>
struct RippleWater {
    float heights[Columns * Rows] = {};
    RippleSource sources[Sources] = {};
    RippleField field;

    RippleWater() { rippleAttach(field, heights, Columns * Rows, Columns, sources, Sources); }
    RippleWater(const RippleWater&) = delete;
    RippleWater& operator=(const RippleWater&) = delete;
};
