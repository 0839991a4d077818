#pragma once
// `simulate --players N --matches M [--seed S] [--dump]`: whole matches through the real table with
// virtual time, the human's seat played through touches by the computer's rule; prints statistics
// (and with --dump the match's state at every round end, in the model's text form).

#include <cstdint>
#include <iosfwd>
#include <string>
#include <vector>

struct SimulationStats {
    int players = 0;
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
                              const std::string& pictureDir = {}, std::ostream* dump = nullptr);

std::string formatStats(const SimulationStats& stats);
