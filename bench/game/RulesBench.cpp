#include <benchmark/benchmark.h>

#include <string>

#include "LeanRuleLoop.h"
#include "OldRuleLoop.h"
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

// Where the lean loop's rounds differ from the model's under the same randomness; empty when they
// agree on every play, hand, score and ending.
std::string leanDiffersFromModel(int rounds) {
    SeededRandom a(42), b(42);
    Match m(4);
    LeanRuleLoop lean(4);
    for (int r = 0; r < rounds; ++r) {
        std::int64_t modelPlays = 0;
        {
            ScopedRandomSource scope(a);
            m.newMatch();
            m.startAndDeal();
            modelPlays = playRound(m);
        }
        const std::int64_t before = lean.plays();
        {
            ScopedRandomSource scope(b);
            lean.newMatch();
            lean.startRound();
            lean.playRound();
        }
        const std::string at = "round " + std::to_string(r) + ": ";
        if (lean.plays() - before != modelPlays) return at + "plays";
        if (!(lean.top() == m.top()) || lean.packSize() != static_cast<int>(m.pack().size()))
            return at + "top or pack";
        for (int seat = 0; seat < 4; ++seat) {
            if (lean.active(seat) != m.isActive(seat)) return at + "seats in";
            if (m.phase() != Match::Phase::NoCards && lean.score(seat) != m.score(seat))
                return at + "scores";
            const CardList& hand = m.hand(seat);
            if (lean.handSize(seat) != static_cast<int>(hand.size())) return at + "hand sizes";
            for (std::size_t i = 0; i < hand.size(); ++i)
                if (!(lean.handCard(seat, static_cast<int>(i)) == hand[i])) return at + "hands";
        }
    }
    return {};
}

void countRounds(benchmark::State& state, std::int64_t rounds, std::int64_t plays) {
    state.counters["rounds/s"] =
        benchmark::Counter(static_cast<double>(rounds), benchmark::Counter::kIsRate);
    state.counters["plays/s"] =
        benchmark::Counter(static_cast<double>(plays), benchmark::Counter::kIsRate);
}

}  // namespace

// Complete four-player rounds by the model alone: shuffle, deal and play to the end. The two
// baselines below play the same rounds (the same seed) in the same run.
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
    countRounds(state, rounds, plays);
}
BENCHMARK(BM_FourPlayerRound);

// Baseline: the rule loop the model replaced.
static void BM_FourPlayerRound_OldRuleLoop(benchmark::State& state) {
    SeededRandom rnd(42);
    ScopedRandomSource scope(rnd);
    OldRuleLoop loop(4);
    std::int64_t rounds = 0, plays = 0;
    for (auto _ : state) {
        const std::int64_t before = loop.plays();
        loop.newMatch();
        loop.startRound();
        benchmark::DoNotOptimize(loop.playRound());
        plays += loop.plays() - before;
        ++rounds;
    }
    countRounds(state, rounds, plays);
}
BENCHMARK(BM_FourPlayerRound_OldRuleLoop);

// Baseline: the same rounds as the model's, by a lean loop.
static void BM_FourPlayerRound_LeanLoop(benchmark::State& state) {
    if (const std::string d = leanDiffersFromModel(2000); !d.empty()) {
        state.SkipWithError(("the lean loop differs from the model at " + d).c_str());
        return;
    }
    SeededRandom rnd(42);
    ScopedRandomSource scope(rnd);
    LeanRuleLoop loop(4);
    std::int64_t rounds = 0, plays = 0;
    for (auto _ : state) {
        const std::int64_t before = loop.plays();
        loop.newMatch();
        loop.startRound();
        benchmark::DoNotOptimize(loop.playRound());
        plays += loop.plays() - before;
        ++rounds;
    }
    countRounds(state, rounds, plays);
}
BENCHMARK(BM_FourPlayerRound_LeanLoop);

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
