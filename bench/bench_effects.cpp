// One frame's worth of each effect, as the scenes run them.
#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>

#include "effects/fire.h"
#include "effects/ripple.h"
#include "effects/spark.h"
#include "platform/crt.h"
#include "scenes/clock_scene.h"

namespace {

// Pool scene: heights zeroed, then two sources on a 90 x 90 field.
void BM_RipplePoolFrame(benchmark::State& state) {
    auto water = std::make_unique<RippleWater<150, 150, 250>>();
    RippleField& field = water->field;
    field.spatialFrequency = 0.9f;
    field.frequency = 0.08f;
    field.fallRate = -1000.0f;
    rippleConfigure(field, 90, 90, 2);
    // The same seed before each setup, so that runs start from the same random sequence.
    crtSrand(1);
    rippleSpawn(field, 0);
    rippleSpawn(field, 1);
    for (auto _ : state) {
        rippleClearHeights(field);
        rippleStep(field, 0);
        rippleStep(field, 1);
        // Row 45, column 45: a row is 150 long in memory although only 90 columns are used.
        // Handing one height over keeps the compiler from dropping the work as unused.
        benchmark::DoNotOptimize(water->heights[45 * 150 + 45]);
    }
    // One item is one cell for one source: 2 x 90 x 90 = 16200 per frame.
    state.SetItemsProcessed(state.iterations() * 2 * 90 * 90);
}
BENCHMARK(BM_RipplePoolFrame)->Unit(benchmark::kMicrosecond);

// The slowest case: both centres in corners, where the wave's symmetry
// saves least.
void BM_RipplePoolCornerFrame(benchmark::State& state) {
    auto water = std::make_unique<RippleWater<150, 150, 250>>();
    RippleField& field = water->field;
    field.spatialFrequency = 0.9f;
    field.frequency = 0.08f;
    field.fallRate = -1000.0f;
    rippleConfigure(field, 90, 90, 2);
    crtSrand(1);
    rippleSpawn(field, 0);
    rippleSpawn(field, 1);
    for (auto _ : state) {
        // Set inside the loop, so each frame has these centres whatever the steps before it did to
        // the sources. Both lie 4 cells from their edges: 85 = 89 - 4.
        water->sources[0].centreX = 4;
        water->sources[0].centreY = 4;
        water->sources[1].centreX = 85;
        water->sources[1].centreY = 4;
        rippleClearHeights(field);
        rippleStep(field, 0);
        rippleStep(field, 1);
        benchmark::DoNotOptimize(water->heights[45 * 150 + 45]);
    }
    state.SetItemsProcessed(state.iterations() * 2 * 90 * 90);
}
BENCHMARK(BM_RipplePoolCornerFrame)->Unit(benchmark::kMicrosecond);

// Logo scene: one source on 60 x 50.
void BM_RippleLogoFrame(benchmark::State& state) {
    // Here the field fills its whole array, so rows are 60 long and 25 * 60 + 30 is the middle.
    auto water = std::make_unique<RippleWater<60, 50, 1>>();
    RippleField& field = water->field;
    field.spatialFrequency = 1.3f;
    field.frequency = 0.05f;
    field.fallRate = -100.0f;
    rippleConfigure(field, 60, 50, 1);
    crtSrand(1);
    rippleSpawn(field, 0);
    for (auto _ : state) {
        rippleClearHeights(field);
        rippleStep(field, 0);
        benchmark::DoNotOptimize(water->heights[25 * 60 + 30]);
    }
    state.SetItemsProcessed(state.iterations() * 60 * 50);
}
BENCHMARK(BM_RippleLogoFrame)->Unit(benchmark::kMicrosecond);

// Clock scene: feed and burn two fields, burst and raise the flames.
void BM_ClockFireFrame(benchmark::State& state) {
    // Static fields outlive the call, and the library may call this function several times while
    // it looks for an iteration count; the memsets give each call the same empty start.
    static FireField geoFireA, geoFireB, flameFire;
    static FireSeed seeds[250];
    std::memset(geoFireA, 0, sizeof geoFireA);
    std::memset(geoFireB, 0, sizeof geoFireB);
    std::memset(flameFire, 0, sizeof flameFire);
    crtSrand(1);
    fireSeedsReset(seeds, 250, 128, 120);
    // The fields are not cleared between frames: each frame works on what the last one left, and
    // both geo fields are fed from the same seeds.
    for (auto _ : state) {
        fireFeed(seeds, geoFireA, 250, 128, 128);
        fireBurn(geoFireA, 128, 128);
        fireFeedStep(seeds, geoFireB, 250, 128, 128, 0, 0);
        fireBurn(geoFireB, 128, 128);
        clockFlameBurst(flameFire, 123, 45, 83);
        clockFlameBurst(flameFire, 124, 55, 73);
        fireRise(flameFire, 128, 128);
        benchmark::DoNotOptimize(flameFire[64 * 128 + 64]);
        benchmark::DoNotOptimize(geoFireB[64 * 128 + 64]);
    }
}
BENCHMARK(BM_ClockFireFrame)->Unit(benchmark::kMicrosecond);

// Spark scene: 2000 updates at 60 frames a second.
void BM_SparkUpdateFrame(benchmark::State& state) {
    auto system = std::make_unique<SparkSystem>();
    *system = {};
    system->lifetimeBase = 30;
    system->lifetimeRange = 30;
    system->heatBase = 240;
    system->heatRange = 15;
    system->gravity = 3.0f;
    system->emitterY[0] = 60.0f;
    system->emitterY[1] = 60.0f;
    // This flag and sparkFrameSeconds are globals outside the system, so clearing the system does
    // not reset them.
    sparksFinished = false;
    crtSrand(1);
    // Spawned before the timed loop and after the values above are set, so the first timed frame
    // finds all slots filled.
    for (int i = 0; i < sparkCount; ++i) sparkSpawn(*system, i);
    // A fixed step, so the simulated time per frame does not depend on how fast the benchmark
    // runs.
    sparkFrameSeconds = 1.0f / 60.0f;
    for (auto _ : state) {
        for (int i = 0; i < sparkCount; ++i) sparkUpdate(*system, i);
        benchmark::DoNotOptimize(system->sparks[0].posY);
    }
    state.SetItemsProcessed(state.iterations() * sparkCount);
}
BENCHMARK(BM_SparkUpdateFrame)->Unit(benchmark::kMicrosecond);

}  // namespace

// Supplies main, which runs the functions registered with BENCHMARK. Only the loop over state is
// timed, so setup belongs before it.
BENCHMARK_MAIN();
