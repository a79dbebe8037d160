// The saver's whole frame of a scene, timed for the benchmarks.
#pragma once

#include "bench/best_frame.h"
#include "gfx/gfx.h"
#include "scenes/scene.h"
#include "tools/harness/scene_support.h"

// Without its data files (a program copied out of the build tree) the saver
// still draws, but other frames: timing them would mislead.
inline bool saverDataMissing() { return clkMesh.numVertices == 0 || handMesh.numVertices == 0; }

constexpr const char* kSaverDataMissing =
    "the saver's data files were not found; run it from the build tree or set VELTRANE_DATA_DIR";

// Clear, the scene's frame and the swap, as the saver draws them, one tick
// (1/64 s) apart so that the scene keeps running.
inline void timeSceneFrames(benchmark::State& state, Scene& scene) {
    if (saverDataMissing()) {
        state.SkipWithError(kSaverDataMissing);
        return;
    }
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
