#include <benchmark/benchmark.h>

#include "table/Simulator.h"

// Complete four-player matches through the table controller and scene in virtual time, the human
// played through touches.
static void BM_FourPlayerMatchThroughTheTable(benchmark::State& state) {
    std::int64_t matches = 0;
    std::uint32_t seed = 1;
    for (auto _ : state) {
        SimulationStats st = runSimulation(4, 50, seed++);
        matches += st.matches;
        benchmark::DoNotOptimize(st.plays);
    }
    state.counters["matches/s"] =
        benchmark::Counter(static_cast<double>(matches), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_FourPlayerMatchThroughTheTable)->Unit(benchmark::kMillisecond);
