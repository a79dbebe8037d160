// The benchmarks' timer of the fastest frame of a run.
#pragma once

#include <benchmark/benchmark.h>

#include <chrono>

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
