// The particle set of the spark shower: 2000 sparks born at three emitters,
// moved, bounded, cooled and drawn as small quads in fire colours.
#pragma once

#include <cstdint>

constexpr int32_t sparkCount = 2000;
constexpr int32_t sparkEmitterSlots = 10;  // only 0 to 2 are used

struct Spark {
    float posX, posY, posZ;
    float velX, velY, velZ;  // scene units per second
    int32_t age;
    int32_t lifetime;
    uint8_t heat;  // index into firePalette
};

struct SparkSystem {
    int32_t lifetimeBase;
    int32_t lifetimeRange;
    int32_t heatBase;
    int32_t heatRange;
    float emitterX[sparkEmitterSlots];
    float emitterY[sparkEmitterSlots];
    float emitterZ[sparkEmitterSlots];
    float gravity;
    Spark sparks[sparkCount];
};

// Written by the spark scene, read here.
extern float sparkFrameSeconds;  // length of the current frame
extern bool sparksFinished;      // once set, nothing is spawned or drawn

// Spark index is born at emitter index mod 3; five rand()s: the three
// velocities, the lifetime, the heat.
void sparkSpawn(SparkSystem& system, int32_t index);
// Age, move, bound, cool, fall.
void sparkUpdate(SparkSystem& system, int32_t index);
// One 6 x 6 quad inside a run the caller opened with gfxBegin(4).
void sparkDraw(SparkSystem& system, int32_t index);
