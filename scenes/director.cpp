// Runs the current scene once per frame and changes scenes with a fade to
// black and back, through the graphics layer's current colour alone.
#include <cstdio>

#include "gfx/gfx.h"
#include "platform/win32.h"
#include "scenes/scene.h"

Scene* currentScene;
int32_t pendingSceneId;
int32_t fadeState;
int32_t fadeFrame;

namespace {

// A fade runs for frames 0 to fadeLastFrame: 61 frames each way.
constexpr int32_t fadeLastFrame = 60;

void setGrey(int32_t level) {
    const uint8_t grey = static_cast<uint8_t>(level);
    gfxSetColor(grey, grey, grey, 255);
}

}  // namespace

void directorInit() {
    sceneSelect(SCENE_NONE);
}

void sceneSelect(int32_t id) {
    const uint32_t index = static_cast<uint32_t>(id);
    if (index > SCENE_SPARK) {
        char text[64];
        std::snprintf(text, sizeof text, "sceneSelect: no scene %u\n", index);
        OutputDebugStringA(text);
        return;
    }
    currentScene = directorScenes[index];
    if (currentScene != nullptr) {
        currentScene->start();
    } else if (index != SCENE_NONE) {
        char text[64];
        std::snprintf(text, sizeof text, "sceneSelect: scene %u is not built in\n", index);
        OutputDebugStringA(text);
    }
}

void sceneRequest(int32_t id) {
    // fadeFrame stays: a repeated request neither restarts nor lengthens the
    // fade-out, and a request during a fade-in turns it back from its level.
    pendingSceneId = id;
    fadeState = FADE_OUT;
}

void sceneStep() {
    if (currentScene != nullptr) currentScene->frame();
    switch (fadeState) {
    case FADE_OUT:
        setGrey(255 - 4 * fadeFrame);
        fadeFrame += 1;
        if (fadeFrame > fadeLastFrame) {
            sceneStopCurrent();
            sceneSelect(pendingSceneId);
            fadeFrame = 0;
            fadeState = FADE_IN;
        }
        break;
    case FADE_IN:
        setGrey(15 + 4 * fadeFrame);
        fadeFrame += 1;
        if (fadeFrame > fadeLastFrame) {
            gfxSetColor(255, 255, 255, 255);
            fadeFrame = 0;
            fadeState = FADE_NONE;
        }
        break;
    default:
        fadeFrame = 0;
        break;
    }
}

void sceneStopCurrent() {
    if (currentScene != nullptr) currentScene->stop();
}
