// Whole frames of the pool and spark scenes as the saver draws them, on one
// core, offscreen at 800 x 600: clear, the scene's frame (simulation,
// texture upload, projection, rasterising) and the swap. The pool runs at
// every size from the default up to the largest; the target is 5 ms a frame.
#include <benchmark/benchmark.h>

#include <chrono>

#include "scenes/pool_scene.h"
#include "scenes/spark_scene.h"
#include "tests/scenes/scene_support.h"

namespace {

// The fastest frame as well as the mean: on a shared machine the mean moves
// with the load of others, the best frame much less.
class BestFrame {
public:
    void start() { begin = std::chrono::steady_clock::now(); }
    void stop() {
        const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - begin).count();
        if (ms < best) best = ms;
    }
    void report(benchmark::State& state) { state.counters["best_ms"] = best; }

private:
    std::chrono::steady_clock::time_point begin;
    double best = 1e30;
};

void runFrames(benchmark::State& state, Scene& scene) {
    BestFrame best;
    for (auto _ : state) {
        best.start();
        gfxClear();
        scene.frame();
        gfxSwap();
        best.stop();
        scene_test::advanceTicks(1);  // 1/64 s, so the scene keeps running
    }
    best.report(state);
}

void BM_PoolFrame(benchmark::State& state) {
    scene_test::openSaverDevice(1);
    scene_test::useDefaultSettings(1);
    saverSettings.PoolSize = static_cast<int32_t>(state.range(0));
    saverSettings.delaySeconds = 1e9f;
    scene_test::resetDirector();
    poolScene.start();
    for (int i = 0; i < 120; ++i) poolScene.frame();  // waves and fire at full strength
    runFrames(state, poolScene);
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
    runFrames(state, sparkScene);
}
BENCHMARK(BM_SparkFrame)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
