#pragma once
// `simulate --players N --matches M [--seed S] [--dump] [--cpu classic|expert]
// [--human classic|expert] [--compare A,B]`: whole matches through the real table with virtual
// time, the computer seats played by the chosen computer player and the human's seat through its
// input by another (tabledriver::moveHumanByRule; both the classic rule unless told); prints
// statistics with the human seat's share of the matches won and its 95 % interval (and with --dump
// the match's state at every round end, in the model's text form). Every round's shuffles come from
// a stream of their own, derived from the seed, the match and the round, so that `--compare A,B`
// can play the same deals with the human seat as A and as B and print the paired difference of
// their shares.

#include <cstdint>
#include <iosfwd>
#include <string>
#include <utility>
#include <vector>

#include "game/Expert.h"

class Services;

struct SimulationStats {
    int players = 0;
    CpuStyle cpu = CpuStyle::Classic;
    CpuStyle human = CpuStyle::Classic;
    int matches = 0;
    int rounds = 0;
    long long plays = 0;
    int humanWon = 0;
    int humanEliminated = 0;
    int allLeftTogether = 0;
    int noCards = 0;
    // Per seat: how often it was among the first eliminated of a match.
    std::vector<int> eliminatedFirst;
    // Virtual seconds played.
    double virtualSeconds = 0;
    // Per match, in order: 1 when the human seat won it.
    std::vector<std::uint8_t> won;
};

// The same deals played twice, the human seat by `first` and then by `second`, and the paired
// difference of their wins, match by match.
struct PairedComparison {
    SimulationStats first, second;
    int pairs = 0;
    // Mean of (first won - second won) over the paired matches, and its 95 % interval.
    double difference = 0, low = 0, high = 0;
};

// Plays `matches` matches on one table. Throws nothing; a match that does not end within a
// generous amount of virtual time counts as stuck and ends the run early (stats.matches tells).
// `pictureDir` as for tabledriver::installHeadless: empty for no picture files at all. With `dump`,
// the match's state in its text form is written there, one line, at every round end. `work` says
// how much of a table in a window is done; by default only what decides or times anything.
struct SimulationWork {
    // What only shows too (off: the table is told nothing is drawn, engine::Director::setUnseen).
    bool shown = false;
    // The human's moves and the boards' buttons as a finger makes them, by injected touches (off:
    // through the seat's input and the table).
    bool touches = false;
};
SimulationStats runSimulation(Services& services, int players, int matches, std::uint32_t seed,
                              const std::string& pictureDir = {}, std::ostream* dump = nullptr,
                              CpuStyle cpu = CpuStyle::Classic, CpuStyle human = CpuStyle::Classic,
                              SimulationWork work = {});

// Two runs on the same seed; every match of one meets the packs of the same match of the other.
PairedComparison runComparison(Services& services, int players, int matches, std::uint32_t seed,
                               CpuStyle cpu, CpuStyle first, CpuStyle second,
                               const std::string& pictureDir = {});
std::string formatComparison(const PairedComparison& comparison);

// The 95 % Wilson interval of a share of `wins` in `n` trials, as (low, high).
std::pair<double, double> wilsonInterval(int wins, int n);

std::string formatStats(const SimulationStats& stats);
