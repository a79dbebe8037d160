// Scene 3: the configured water pool, turning slowly, with its mirror image
// above it and a blue fire burning on its surface.
#pragma once

#include <cstdint>

#include "effects/fire.h"
#include "effects/ripple.h"
#include "gfx/gfx.h"
#include "scenes/scene.h"

class PoolScene : public Scene {
public:
    void start() override;
    void frame() override;
    void stop() override;

    static constexpr int32_t kStride = 150;
    static constexpr int32_t kSourceCapacity = 250;

    uint8_t poolFire[128 * 128]{};
    FireSeed poolSeeds[250]{};
    float elapsed = 0.0f;
    float lastTime = 0.0f;
    RippleField water{};
    float waterHeights[kStride * kStride]{};
    RippleSource waterSources[kSourceCapacity]{};

private:
    void drawPool();

    // Each column's u, and two grid rows projected once each per frame (the
    // pool and its mirror image); the water is never wider than its row
    // stride (rippleConfigure clamps it).
    float columnU[kStride]{};
    ScreenVertex projected[2][2][kStride]{};
};

extern PoolScene poolScene;
extern float poolSpacing;
extern float poolAngle;

// Indexed by slider position 0 to 10; positions outside are clamped.
extern const float waveLengthTable[11];
extern const float waveFrequencyTable[11];
extern const int32_t poolSizeTable[11];
extern const float poolSpacingTable[11];

int32_t poolTableIndex(int32_t position);
