#pragma once
// `simulate --players N --matches M [--seed S] [--dump] [--cpu classic|expert]
// [--human classic|expert]`: whole matches through the real table with virtual time, the computer
// seats played by the chosen computer player and the human's seat through touches by another
// (both the classic rule unless told); prints statistics with the human seat's share of the
// matches won and its 95 % interval (and with --dump the match's state at every round end, in the
// model's text form).

#include <cstdint>
#include <iosfwd>
#include <string>
#include <utility>
#include <vector>

#include "game/Expert.h"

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
};

// Plays `matches` matches on one table. Throws nothing; a match that does not end within a
// generous amount of virtual time counts as stuck and ends the run early (stats.matches tells).
// `pictureDir` as for tabledriver::installHeadless: empty for no picture files at all. With `dump`,
// the match's state in its text form is written there, one line, at every round end.
SimulationStats runSimulation(int players, int matches, std::uint32_t seed,
                              const std::string& pictureDir = {}, std::ostream* dump = nullptr,
                              CpuStyle cpu = CpuStyle::Classic, CpuStyle human = CpuStyle::Classic);

// The 95 % Wilson interval of a share of `wins` in `n` trials, as (low, high).
std::pair<double, double> wilsonInterval(int wins, int n);

std::string formatStats(const SimulationStats& stats);
