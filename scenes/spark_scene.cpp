/*
 * Swings three emitters along sine paths and runs one particle system from them, drawn additively.
 * start fills in the system's ranges and emitter positions before it spawns the sparks. frame then
 * moves the emitters, measures the time step, and updates the sparks before drawing them. The
 * phases outlive a visit, so the swing resumes where it stopped.
 */
#include "scenes/spark_scene.h"

#include <cmath>

#include "assets/assets.h"
#include "gfx/gfx.h"
#include "glide/glide.h"
#include "platform/frame_clock.h"
#include "settings/settings.h"

SparkScene sparkScene;
float sparkLastTime = 0.0f;
float sparkElapsed = 0.0f;
int32_t emitterPhaseA = 0;
int32_t emitterPhaseB = 0;
int32_t emitterPhaseC = 0;

namespace {

constexpr uint16_t kFlareTexture = 31;
constexpr double kRadiansPerDegree = 3.14159265358979323846 / 180.0;

float sineOfDegrees(int32_t degrees) { return static_cast<float>(std::sin(degrees * kRadiansPerDegree)); }

// The phases are never wrapped; stepping them as unsigned numbers lets a run
// of years roll over to negative degrees instead of overflowing.
int32_t advancePhase(int32_t phase, uint32_t step) {
    // For example, 2147483647 plus 1 gives -2147483648, where a signed addition would be
    // undefined.
    return static_cast<int32_t>(static_cast<uint32_t>(phase) + step);
}

}  // namespace

void SparkScene::start() {
    sparksFinished = false;
    gfxSetViewDistance(200.0f);

    system.lifetimeBase = 30;
    system.lifetimeRange = 30;
    system.heatBase = 240;
    system.heatRange = 15;
    system.gravity = 3.0f;
    // Emitter 2 keeps where the last visit left it.
    for (int e = 0; e < 2; ++e) {
        system.emitterX[e] = 0.0f;
        system.emitterY[e] = 60.0f;
        system.emitterZ[e] = 0.0f;
    }

    sparkLastTime = static_cast<float>(clockSeconds());
    gfxUploadTexture(kFlareTexture, flarePixels);
    for (int32_t i = 0; i < sparkCount; ++i) sparkSpawn(system, i);

    gfxSetTexturing(1);
    gfxUseTexture(kFlareTexture);
    gfxSetAdditive(1);
    // Stays in force for the rest of the run, for every scene.
    grAlphaTestFunction(GR_CMP_GREATER);
    // With the GREATER test, pixels whose alpha is 67 or less are not drawn.
    grAlphaTestReferenceValue(67);

    sparkElapsed = 0.0f;
}

void SparkScene::frame() {
    const float now = static_cast<float>(clockSeconds());

    // The phases step 1, 3 and 2 degrees per frame, not per second, so the whole pattern repeats
    // after 360 frames.
    const float a = sineOfDegrees(emitterPhaseA);
    const float b = sineOfDegrees(emitterPhaseB);
    const float c = sineOfDegrees(emitterPhaseC);
    emitterPhaseA = advancePhase(emitterPhaseA, 1);
    emitterPhaseB = advancePhase(emitterPhaseB, 3);
    emitterPhaseC = advancePhase(emitterPhaseC, 2);

    // With a = 1, b = -1 and c = 0, emitter 0 is at (-80, 0, 80) and emitter 1 at (-80, 60, 0).
    system.emitterX[0] = 80.0f * b;
    system.emitterY[0] = 60.0f * c;
    system.emitterZ[0] = 80.0f * a;
    system.emitterX[1] = -80.0f * a;
    system.emitterY[1] = -60.0f * b;
    system.emitterZ[1] = -80.0f * c;
    system.emitterX[2] = 80.0f * c;
    system.emitterY[2] = -60.0f * b;
    system.emitterZ[2] = -80.0f * a;

    sparkFrameSeconds = now - sparkLastTime;
    sparkLastTime = now;

    sparkElapsed += sparkFrameSeconds;
    if (sparkElapsed > saverSettings.delaySeconds) {
        sceneRequest(SCENE_CLOCK);
        sparksFinished = true;
        // Keeps the request from repeating during the fade: with a 35-second delay the next would
        // come 1035 seconds later, and start resets the count.
        sparkElapsed = -1000.0f;
    }

    for (int32_t i = 0; i < sparkCount; ++i) sparkUpdate(system, i);

    gfxBegin(4);
    for (int32_t i = 0; i < sparkCount; ++i) sparkDraw(system, i);
    gfxEnd();
}

void SparkScene::stop() {}
