// The scene instance behind each SceneId. Alone in its file so that a test
// can link the director with scenes of its own. An empty entry selects no
// scene.
#include "scenes/clock_scene.h"
#include "scenes/logo_scene.h"
#include "scenes/pool_scene.h"
#include "scenes/scene.h"
#include "scenes/spark_scene.h"

Scene* const directorScenes[5] = {nullptr, &logoScene, &clockScene, &poolScene, &sparkScene};
