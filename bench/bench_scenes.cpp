// Whole frames of the logo and clock scenes at 800 x 600: clear, the scene's
// simulation and drawing through the device, swap (which never waits on a
// headless window). One core; the budget is 5 ms a frame.
#include <benchmark/benchmark.h>

#include "scenes/clock_scene.h"
#include "scenes/logo_scene.h"
#include "scenes/scene.h"
#include "tools/harness/scene_device.h"

namespace {

bool deviceReady(benchmark::State& state) {
    if (sceneDevice::open(1)) return true;
    state.SkipWithError("no headless window");
    return false;
}

// Argument: the frame count to start from, 0 for the rippling logo, 300
// for the melting title with the hand-over requested every frame.
void BM_LogoSceneFrame(benchmark::State& state) {
    if (!deviceReady(state)) return;
    const int32_t first = static_cast<int32_t>(state.range(0));
    logoFrameCount = first;
    logoScene.start();
    for (auto _ : state) {
        gfxClear();
        logoScene.frame();
        gfxSwap();
        if (first < 250 && logoFrameCount >= 250) logoFrameCount = first;
    }
    fadeState = FADE_NONE;
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_LogoSceneFrame)->Arg(0)->Arg(300)->Unit(benchmark::kMillisecond);

void BM_ClockSceneFrame(benchmark::State& state) {
    if (!deviceReady(state)) return;
    clockScene.start();
    for (auto _ : state) {
        gfxClear();
        clockScene.frame();
        gfxSwap();
    }
    fadeState = FADE_NONE;
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ClockSceneFrame)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
