#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "engine/core/KeyValueStore.h"
#include "game/Match.h"
#include "game/Random.h"
#include "platform/MatchSaveStore.h"
#include "platform/StatsStore.h"
#include "table/MatchKeeper.h"

// The cost of keeping a match: the save after each move (model to text, then one transaction of
// the settings file on disk, with and without waiting for the disk at the commit), and what a
// saved match adds to a start: opening its tables and finding, reading and checking it.

namespace {

// A settings file on the disk the game's data lives on (not a memory file system), removed after.
class BenchFile {
  public:
    explicit BenchFile(const char* name) {
        dir_ = std::filesystem::current_path() /
               ("vk-bench-" + std::string(name) + "-" + std::to_string(::getpid()));
        std::filesystem::remove_all(dir_);
        std::filesystem::create_directories(dir_);
    }
    ~BenchFile() { std::filesystem::remove_all(dir_); }
    std::string path() const { return (dir_ / "settings.db").string(); }

  private:
    std::filesystem::path dir_;
};

// Every state of a seeded four-seat match after each move, as the table would save them.
std::vector<Match> statesOfAMatch() {
    SeededRandom rnd(5);
    ScopedRandomSource scope(rnd);
    std::vector<Match> states;
    Match m(4);
    m.startAndDeal();
    while (!m.legalMoves().empty() && states.size() < 400) {
        m.apply(classicMove(m));
        if (m.phase() == Match::Phase::Turn) states.push_back(m);
    }
    return states;
}

const std::vector<std::string> kNames{"You", "Zarkun", "Lina", "Omar"};

void BM_SaveAfterAMove(benchmark::State& state) {
    const auto sync = state.range(0) ? platform::MatchSaveStore::Sync::Full
                                     : platform::MatchSaveStore::Sync::Normal;
    BenchFile file("save");
    { engine::SqliteStore kv(file.path()); }  // the settings file as the game has it
    platform::MatchSaveStore saves(file.path(), sync);
    platform::StatsStore stats(file.path());
    MatchKeeper keeper(&saves, &stats);
    const std::vector<Match> states = statesOfAMatch();
    std::size_t i = 0;
    for (auto _ : state) {
        keeper.checkpoint(states[i], kNames);
        i = (i + 1) % states.size();
    }
    state.SetLabel(state.range(0) ? "synchronous=FULL" : "synchronous=NORMAL");
}
BENCHMARK(BM_SaveAfterAMove)
    ->Arg(1)
    ->Arg(0)
    ->Unit(benchmark::kMicrosecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

// The model to text alone, for comparison.
void BM_SerializeAMatch(benchmark::State& state) {
    const std::vector<Match> states = statesOfAMatch();
    std::size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(states[i].serialize());
        i = (i + 1) % states.size();
    }
}
BENCHMARK(BM_SerializeAMatch)->Unit(benchmark::kMicrosecond);

// What a start with a saved match does beyond one without: the save's tables opened on the
// settings file and the match found, read, checked and rebuilt for the table.
void BM_FindTheSavedMatchAtStart(benchmark::State& state) {
    BenchFile file("start");
    { engine::SqliteStore kv(file.path()); }
    const Match saved = statesOfAMatch()[30];
    platform::MatchSaveStore(file.path()).save({4, saved.serialize(), kNames});
    for (auto _ : state) {
        platform::MatchSaveStore saves(file.path());
        MatchKeeper keeper(&saves);
        auto found = keeper.findSaved();
        if (!found || !(found->match == saved)) state.SkipWithError("the saved match was lost");
        benchmark::DoNotOptimize(found);
    }
}
BENCHMARK(BM_FindTheSavedMatchAtStart)
    ->Unit(benchmark::kMicrosecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

}  // namespace
