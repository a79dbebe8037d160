// The scene interface and the director that switches scenes with fades.
#pragma once

#include <cstdint>

class Scene {
public:
    virtual void start() = 0;
    virtual void frame() = 0;
    virtual void stop() = 0;
};

enum SceneId : int32_t {
    SCENE_NONE = 0,
    SCENE_LOGO = 1,
    SCENE_CLOCK = 2,
    SCENE_POOL = 3,
    SCENE_SPARK = 4,
};

enum FadeState : int32_t {
    FADE_NONE = 0,
    FADE_OUT = 1,
    FADE_IN = 2,
};

extern Scene* currentScene;
extern int32_t pendingSceneId;
extern int32_t fadeState;
extern int32_t fadeFrame;

// The scene instance for each SceneId (entry 0 is none). Defined on its own
// in scene_table.cpp, so a test can link the director with scenes of its own.
extern Scene* const directorScenes[5];

void directorInit();
void sceneSelect(int32_t id);
void sceneRequest(int32_t id);
void sceneStep();
void sceneStopCurrent();
