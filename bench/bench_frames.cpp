// Whole frames of every scene as the saver draws them (clear, the scene's
// simulation, projection and drawing, swap), offscreen, at each screen size
// and thread count. Arguments: the screen (0: 640 x 480, 1: 800 x 600 in
// its own mode, 2: 1440 x 1080, 3: 2880 x 2160; the last two draw the
// 640 x 480 mode at the screen's resolution) and the device's threads. Run
// it pinned to as many cores as threads (taskset); the counters give the
// fastest frame and the size drawn.
#include <benchmark/benchmark.h>

#include <cstdio>

#include "bench/scene_frames.h"
#include "glide/offscreen.h"
#include "scenes/clock_scene.h"
#include "scenes/logo_scene.h"
#include "scenes/pool_scene.h"
#include "scenes/spark_scene.h"
#include "tools/harness/scene_support.h"

namespace {

struct Screen {
    int width, height, mode;
};

const Screen kScreens[] = {{640, 480, 0}, {800, 600, 1}, {1440, 1080, 0}, {2880, 2160, 0}};

constexpr int kScreenCount = 4;

// The clock's hands follow the wall clock, so each run drew other frames:
// every run starts at 10:09:30 (UTC) instead, and the time moves with the
// frames' ticks.
time_t benchWallTime() { return 1767262170 + time_t(scene_test::virtualCount() / scene_test::kTicksPerSecond); }

// The device reopened at the screen's size with the thread count asked.
void reopen(const Screen& screen, int threads) {
    scene_test::openSaverDevice(screen.mode);
    gfxShutdown();
    scene_test::useDefaultSettings(screen.mode);
    saverSettings.delaySeconds = 1e9f;
    glideSetThreadCount(threads);
    saverSettings.NativeResolution = 1;
    glideSetOffscreenWindowSize(screen.width, screen.height);
    gfxInit();
    scene_test::resetDirector();
}

template <typename Start>
void runScene(benchmark::State& state, Scene& scene, Start start) {
    const Screen& screen = kScreens[state.range(0)];
    reopen(screen, int(state.range(1)));
    start();
    for (int i = 0; i < 120; ++i) {  // waves, fire and sparks at full strength
        scene_test::advanceTicks(1);
        scene.frame();
    }
    // The warm-up's queued drawing is done here, not in the first timed frame.
    gfxSwap();
    timeSceneFrames(state, scene);
    state.counters["threads"] = glideThreadCount();
    int width = 0, height = 0;
    glideRenderSize(&width, &height);
    state.counters["width"] = width;
    fadeState = FADE_NONE;
    glideSetThreadCount(0);
}

void BM_LogoFrame(benchmark::State& state) {
    runScene(state, logoScene, [] {
        logoFrameCount = 0;
        logoScene.start();
    });
}

void BM_ClockFrame(benchmark::State& state) {
    runScene(state, clockScene, [] { clockScene.start(); });
}

// The largest pool.
void BM_PoolFrame(benchmark::State& state) {
    runScene(state, poolScene, [] {
        saverSettings.PoolSize = 10;
        poolScene.start();
    });
}

void BM_SparkFrame(benchmark::State& state) {
    runScene(state, sparkScene, [] { sparkScene.start(); });
}

constexpr int kSceneFrames = 128;

void sizesAndThreads(benchmark::internal::Benchmark* b) {
    b->ArgNames({"screen", "threads"});
    for (int screen = 0; screen < kScreenCount; ++screen)
        for (int threads : {1, 2, 4, 8}) b->Args({screen, threads});
    b->Unit(benchmark::kMillisecond);
    // The same frames for every size and thread count: a scene's frames differ
    // in cost as it runs, so a count chosen by the time each run takes would
    // compare different stretches of it.
    b->Iterations(kSceneFrames);
}

BENCHMARK(BM_LogoFrame)->Apply(sizesAndThreads);
BENCHMARK(BM_ClockFrame)->Apply(sizesAndThreads);
BENCHMARK(BM_PoolFrame)->Apply(sizesAndThreads);
BENCHMARK(BM_SparkFrame)->Apply(sizesAndThreads);

}  // namespace

// The device is shut down before the program ends, so its threads are
// stopped, not destroyed running.
int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    scene_test::openSaverDevice();
    HostClockHooks hooks{};
    hooks.queryFrequency = scene_test::virtualFrequency;
    hooks.queryCounter = scene_test::virtualCounter;
    hooks.wallTime = benchWallTime;
    hostClockSetHooks(&hooks);
    if (saverDataMissing()) {
        std::fprintf(stderr, "veltrane-bench-frames: %s\n", kSaverDataMissing);
        grGlideShutdown();
        return 1;
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    grGlideShutdown();
    return 0;
}
