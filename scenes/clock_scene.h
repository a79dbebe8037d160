// Scene 2: the 3-D clock showing the local time, with burning geo meshes and
// rising flames; it hands over to the pool and the spark scene in turn.
#pragma once

#include <cstdint>

#include "effects/fire.h"
#include "scenes/scene.h"

class ClockScene : public Scene {
public:
    void start() override;
    void frame() override;
    void stop() override;

    void updateHandAngles();
    void updateSway();
    void drawClock();

    int32_t swayCounter = 0;  // degrees; carries over between visits
    float elapsed = 0.0f;
    float lastTime = 0.0f;
    uint8_t geoFireA[128 * 128]{};
    FireSeed seeds[250]{};
    uint8_t geoFireB[128 * 128]{};
    uint8_t flameFire[128 * 128]{};
    uint8_t flameTexels[128 * 128 * 2]{};
    float minuteAngle = 0.0f;
    float hourAngle = 0.0f;
    float swayAngle = 0.0f;  // radians
};

extern ClockScene clockScene;
extern int32_t nextSceneId;
extern uint8_t changeRequested;
extern int32_t heightCounter;

// One burst of flame heat into a row: from a first column while below a
// bound drawn afresh after every cell.
void clockFlameBurst(uint8_t* field, int32_t row, int32_t firstBase, int32_t boundBase);
