// Whole frames of the pool and spark scenes as the saver draws them, on one
// core, offscreen at 800 x 600: clear, the scene's frame (simulation,
// texture upload, projection, rasterising) and the swap. The pool runs at
// every size from the default up to the largest; the target is 5 ms a frame.
#include <benchmark/benchmark.h>

#include "bench/scene_frames.h"
#include "scenes/pool_scene.h"
#include "scenes/spark_scene.h"
#include "tools/harness/scene_support.h"

namespace {

void BM_PoolFrame(benchmark::State& state) {
    scene_test::openSaverDevice(1);
    scene_test::useDefaultSettings(1);
    saverSettings.PoolSize = static_cast<int32_t>(state.range(0));
    saverSettings.delaySeconds = 1e9f;
    scene_test::resetDirector();
    poolScene.start();
    for (int i = 0; i < 120; ++i) poolScene.frame();  // waves and fire at full strength
    timeSceneFrames(state, poolScene);
    state.counters["cells"] = static_cast<double>(poolScene.water.width);
}
BENCHMARK(BM_PoolFrame)->Arg(5)->Arg(8)->Arg(9)->Arg(10)->Unit(benchmark::kMillisecond);

void BM_SparkFrame(benchmark::State& state) {
    scene_test::openSaverDevice(1);
    scene_test::useDefaultSettings(1);
    saverSettings.delaySeconds = 1e9f;
    scene_test::resetDirector();
    sparkScene.start();
    for (int i = 0; i < 120; ++i) {
        scene_test::advanceTicks(1);
        sparkScene.frame();
    }
    timeSceneFrames(state, sparkScene);
}
BENCHMARK(BM_SparkFrame)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
