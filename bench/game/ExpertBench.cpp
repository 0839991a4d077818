#include <benchmark/benchmark.h>

#include <algorithm>
#include <ctime>
#include <vector>

#include "game/Expert.h"
#include "game/Random.h"

namespace {

struct Decision {
    Match match;
    // What the table had shown, every seat read by the classic rule it plays.
    TableMemory memory;
};

// States of seeded matches by the classic rule in which the seat on turn has a real choice: the
// decisions the expert actually spends time on.
std::vector<Decision> decisionStates(int seats, std::size_t count) {
    DealStreams rnd(2024);
    ScopedRandomSource scope(rnd);
    std::vector<Decision> states;
    Match m(seats);
    TableMemory memory;
    for (int i = 0; i < seats; ++i) memory.setRule(i, SeatRule::Classic);
    for (int match = 0; states.size() < count; ++match) {
        rnd.startMatch(match);
        m.newMatch();
        memory.observe(m.startAndDeal());
        for (int step = 0; step < 2000 && !m.legalMoves().empty(); ++step) {
            if (m.legalMoves().size() > 1 && states.size() < count) states.push_back({m, memory});
            memory.observe(m.apply(classicMove(m)));
        }
    }
    return states;
}

double threadMs() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
}

}  // namespace

// One expert decision per iteration, over a fixed set of states of a table of range(0) seats, with
// the table's memory (range(1) = 1) or without it (the uniform guesses). The counters give the
// median and the 99th percentile of the single decisions in this thread's processor time, which a
// machine shared with other work does not stretch (the mean is the benchmark's own wall time).
static void BM_ExpertDecision(benchmark::State& state) {
    const std::vector<Decision> states = decisionStates(static_cast<int>(state.range(0)), 400);
    const bool withMemory = state.range(1) != 0;
    std::vector<double> ms;
    std::size_t i = 0;
    for (auto _ : state) {
        const Decision& d = states[i++ % states.size()];
        const double t0 = threadMs();
        const Move move = expertMove(d.match, i, {}, withMemory ? &d.memory : nullptr);
        const double t1 = threadMs();
        benchmark::DoNotOptimize(move);
        ms.push_back(t1 - t0);
    }
    std::sort(ms.begin(), ms.end());
    if (!ms.empty()) {
        state.counters["median_ms"] = ms[ms.size() / 2];
        state.counters["p99_ms"] = ms[std::min(ms.size() - 1, ms.size() * 99 / 100)];
    }
}
BENCHMARK(BM_ExpertDecision)
    ->ArgsProduct({{2, 3, 4}, {0, 1}})
    ->Iterations(1200)
    ->Unit(benchmark::kMillisecond);

// The classic rule on the same states, as the baseline.
static void BM_ClassicDecision(benchmark::State& state) {
    const std::vector<Decision> states = decisionStates(static_cast<int>(state.range(0)), 400);
    std::size_t i = 0;
    for (auto _ : state) benchmark::DoNotOptimize(classicMove(states[i++ % states.size()].match));
}
BENCHMARK(BM_ClassicDecision)->Arg(4);
