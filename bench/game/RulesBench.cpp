#include <benchmark/benchmark.h>

#include "game/Random.h"
#include "game/RuleTable.h"

// Complete four-player rounds by the rules alone: shuffle, deal and play to the end.
static void BM_FourPlayerRound(benchmark::State& state) {
    SeededRandom rnd(42);
    ScopedRandomSource scope(rnd);
    RuleTable table(4);
    std::int64_t rounds = 0;
    for (auto _ : state) {
        table.newMatch();
        table.startRound();
        benchmark::DoNotOptimize(table.playRound());
        ++rounds;
    }
    state.counters["rounds/s"] =
        benchmark::Counter(static_cast<double>(rounds), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_FourPlayerRound);

static void BM_FourPlayerMatch(benchmark::State& state) {
    SeededRandom rnd(7);
    ScopedRandomSource scope(rnd);
    RuleTable table(4);
    for (auto _ : state) benchmark::DoNotOptimize(table.playMatch());
}
BENCHMARK(BM_FourPlayerMatch);
