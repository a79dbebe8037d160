// Scene 1: the logo on rippling water, the backdrop panel and the melting title.
#pragma once

#include <cstdint>

#include "effects/ripple.h"
#include "gfx/gfx.h"
#include "scenes/scene.h"

class LogoScene : public Scene {
public:
    void start() override;
    void frame() override;
    void stop() override;

    static constexpr int32_t kColumns = 60;
    static constexpr int32_t kRows = 50;

    RippleField water{};
    float waterHeights[kColumns * kRows]{};
    RippleSource waterSources[1]{};

private:
    // Two grid rows of the water, projected once each per frame.
    ScreenVertex waterRows[2][kColumns]{};
};

extern LogoScene logoScene;
extern int32_t logoFrameCount;
