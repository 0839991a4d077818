#include <benchmark/benchmark.h>

#include "game/Match.h"
#include "game/Random.h"

namespace {

// Plays the round in progress to its end by the computer's rule; returns the card plays made.
std::int64_t playRound(Match& m) {
    const std::int64_t before = m.plays();
    while (m.phase() == Match::Phase::Turn || m.phase() == Match::Phase::NamingSuit)
        m.apply(classicMove(m));
    return m.plays() - before;
}

}  // namespace

// Complete four-player rounds by the model alone: shuffle, deal and play to the end.
static void BM_FourPlayerRound(benchmark::State& state) {
    SeededRandom rnd(42);
    ScopedRandomSource scope(rnd);
    Match m(4);
    std::int64_t rounds = 0, plays = 0;
    for (auto _ : state) {
        m.newMatch();
        m.startAndDeal();
        plays += playRound(m);
        benchmark::DoNotOptimize(m.phase());
        ++rounds;
    }
    state.counters["rounds/s"] =
        benchmark::Counter(static_cast<double>(rounds), benchmark::Counter::kIsRate);
    state.counters["plays/s"] =
        benchmark::Counter(static_cast<double>(plays), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_FourPlayerRound);

static void BM_FourPlayerMatch(benchmark::State& state) {
    SeededRandom rnd(7);
    ScopedRandomSource scope(rnd);
    Match m(4);
    for (auto _ : state) {
        m.newMatch();
        m.startAndDeal();
        while (true) {
            playRound(m);
            if (m.phase() != Match::Phase::RoundOver) break;
            m.startAndDeal();
        }
        benchmark::DoNotOptimize(m.phase());
    }
}
BENCHMARK(BM_FourPlayerMatch);

// A four-seat state in the middle of a round, the same for every run.
static Match midRound() {
    SeededRandom rnd(3);
    ScopedRandomSource scope(rnd);
    Match m(4);
    m.startAndDeal();
    for (int i = 0; i < 6; ++i) m.apply(classicMove(m));
    return m;
}

// A copy of a four-seat state in the middle of a round.
static void BM_CopyState(benchmark::State& state) {
    const Match m = midRound();
    for (auto _ : state) {
        Match copy = m;
        benchmark::DoNotOptimize(copy);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_CopyState);

static void BM_TextRoundTrip(benchmark::State& state) {
    const Match m = midRound();
    for (auto _ : state) {
        auto back = Match::deserialize(m.serialize());
        benchmark::DoNotOptimize(back);
    }
}
BENCHMARK(BM_TextRoundTrip);
