// The scene instance behind each SceneId. Alone in its file so that a test
// can link the director with scenes of its own. An empty entry selects no
// scene.
#include "scenes/scene.h"

Scene* const directorScenes[5] = {nullptr, nullptr, nullptr, nullptr, nullptr};
