// The saver's whole frame of a scene, timed for the benchmarks.
#pragma once

#include "bench/best_frame.h"
#include "gfx/gfx.h"
#include "scenes/scene.h"
#include "tests/scenes/scene_support.h"

// Clear, the scene's frame and the swap, as the saver draws them, one tick
// (1/64 s) apart so that the scene keeps running.
inline void timeSceneFrames(benchmark::State& state, Scene& scene) {
    BestFrame best;
    for (auto _ : state) {
        best.start();
        gfxClear();
        scene.frame();
        gfxSwap();
        best.stop();
        scene_test::advanceTicks(1);
    }
    best.report(state);
}
