// Scene 4: a shower of 2000 flare sparks from three swinging emitters.
#pragma once

#include <cstdint>

#include "effects/spark.h"
#include "scenes/scene.h"

class SparkScene : public Scene {
public:
    void start() override;
    void frame() override;
    void stop() override;

    SparkSystem system{};
};

extern SparkScene sparkScene;
extern float sparkLastTime;
extern float sparkElapsed;
extern int32_t emitterPhaseA;
extern int32_t emitterPhaseB;
extern int32_t emitterPhaseC;
