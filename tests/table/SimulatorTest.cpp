#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "engine/core/Director.h"
#include "game/Match.h"
#include "table/Simulator.h"

namespace {

TEST(Simulate, PlaysWholeMatchesForEachSeatCount) {
    const auto dir = (std::filesystem::temp_directory_path() / "vk-sim-tests").string();
    for (int players : {2, 3, 4}) {
        SimulationStats st = runSimulation(players, 30, 5, dir);
        EXPECT_EQ(st.matches, 30);
        EXPECT_EQ(st.humanWon + st.humanEliminated + st.allLeftTogether + st.noCards, 30);
        EXPECT_GE(st.rounds, 30);
        EXPECT_GT(st.plays, st.rounds);
        int firsts = 0;
        for (int n : st.eliminatedFirst) firsts += n;
        EXPECT_GE(firsts, st.matches - st.noCards);
        // The same seed plays the same matches.
        SimulationStats again = runSimulation(players, 30, 5, dir);
        EXPECT_EQ(again.plays, st.plays);
        EXPECT_EQ(again.eliminatedFirst, st.eliminatedFirst);
    }
    engine::Director::getInstance()->reset();
}

TEST(Simulate, DumpsTheStateAtEveryRoundEndInAFormThatReadsBack) {
    const auto dir = (std::filesystem::temp_directory_path() / "vk-sim-tests").string();
    std::ostringstream out;
    const SimulationStats st = runSimulation(3, 6, 11, dir, &out);
    std::istringstream lines(out.str());
    int count = 0;
    for (std::string line; std::getline(lines, line);) {
        ++count;
        const std::string prefix = "round " + std::to_string(count) + ": ";
        ASSERT_EQ(line.rfind(prefix, 0), 0u) << line;
        std::string error;
        const auto match = Match::deserialize(line.substr(prefix.size()), &error);
        ASSERT_TRUE(match) << error;
        EXPECT_TRUE(match->roundOver()) << line;
    }
    // A round that ran out of cards ends unscored and writes nothing.
    EXPECT_EQ(count, st.rounds - st.noCards);
    engine::Director::getInstance()->reset();
}

}  // namespace
