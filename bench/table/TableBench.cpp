#include <benchmark/benchmark.h>

#include "BenchServices.h"
#include "game/Expert.h"
#include "game/Match.h"
#include "game/Random.h"
#include "table/Simulator.h"

// What a match costs through the headless table against the model alone, in one run: the same
// four-seat matches by the classic rule, played on the model directly, and through the table
// controller and scene in virtual time (the human's seat played through touches, as `simulate`
// plays it). Each reports the time a match takes ("per match") and matches a second.

namespace {

void reportMatches(benchmark::State& state, std::int64_t matches) {
    const auto n = static_cast<double>(matches);
    state.counters["matches/s"] = benchmark::Counter(n, benchmark::Counter::kIsRate);
    state.counters["per match"] =
        benchmark::Counter(n, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// A whole four-seat match on the model, every seat by the classic rule.
void BM_FourPlayerMatchModelAlone(benchmark::State& state) {
    SeededRandom rnd(7);
    ScopedRandomSource scope(rnd);
    Match m(4);
    std::int64_t matches = 0;
    for (auto _ : state) {
        m.newMatch();
        m.startAndDeal();
        while (true) {
            while (m.phase() == Match::Phase::Turn || m.phase() == Match::Phase::NamingSuit)
                m.apply(classicMove(m));
            if (m.phase() != Match::Phase::RoundOver) break;
            m.startAndDeal();
        }
        benchmark::DoNotOptimize(m.phase());
        ++matches;
    }
    reportMatches(state, matches);
}
BENCHMARK(BM_FourPlayerMatchModelAlone);

// Complete four-player matches through the table, 200 to a table (its set-up shared by them, as
// in a long `simulate` run).
void BM_FourPlayerMatchThroughTheTable(benchmark::State& state) {
    std::int64_t matches = 0;
    std::uint32_t seed = 1;
    for (auto _ : state) {
        SimulationStats st = runSimulation(benchServices(), 4, 200, seed++);
        matches += st.matches;
        benchmark::DoNotOptimize(st.plays);
    }
    reportMatches(state, matches);
}
BENCHMARK(BM_FourPlayerMatchThroughTheTable)->Unit(benchmark::kMillisecond);

}  // namespace
