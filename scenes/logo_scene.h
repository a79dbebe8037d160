// Scene 1: the logo on rippling water, the backdrop panel and the melting title.
#pragma once

#include <cstdint>

#include "effects/ripple.h"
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
};

extern LogoScene logoScene;
extern int32_t logoFrameCount;
