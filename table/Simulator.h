#pragma once
// `simulate --players N --matches M [--seed S]`: whole matches through the real table with virtual
// time, the human's seat played through touches by the computer's rule; prints statistics.

#include <cstdint>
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
// `pictureDir` as for tabledriver::installHeadless: empty for no picture files at all.
SimulationStats runSimulation(int players, int matches, std::uint32_t seed,
                              const std::string& pictureDir = {});

std::string formatStats(const SimulationStats& stats);

// argv after the word "simulate".
int runSimulateCommand(int argc, char** argv);
