#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "engine/core/Director.h"
#include "game/Match.h"
#include "support/TestServices.h"
#include "table/Simulator.h"

namespace {

// A simulation writes no file: whatever the temporary folder is (missing, blocked by a file of the
// name it once used, read-only), it plays, and leaves that folder as it was.
TEST(Simulate, NeedsNoTemporaryFolder) {
    namespace fs = std::filesystem;
    const fs::path base = fs::temp_directory_path() / ("vk-sim-tmp-" + std::to_string(::getpid()));
    fs::remove_all(base);
    fs::create_directories(base);
    const char* previous = std::getenv("TMPDIR");
    const std::string saved = previous ? previous : "";
    struct Case {
        const char* name;
        std::function<fs::path()> make;  // returns the TMPDIR to use
    };
    const std::vector<Case> cases = {
        {"missing folder", [&] { return base / "missing"; }},
        {"the old folder's name taken by a file",
         [&] {
             fs::create_directories(base / "file");
             std::ofstream(base / "file" / "vorna-korvel-simulate") << "x";
             return base / "file";
         }},
        {"read-only folder",
         [&] {
             fs::create_directories(base / "ro");
             ::chmod((base / "ro").c_str(), 0555);
             return base / "ro";
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path tmp = c.make();
        std::vector<fs::path> before;
        if (fs::exists(tmp))
            for (const auto& e : fs::recursive_directory_iterator(tmp)) before.push_back(e.path());
        ::setenv("TMPDIR", tmp.c_str(), 1);
        ::testing::internal::CaptureStdout();
        const SimulationStats st = runSimulation(testServices(), 2, 2, 1);
        ::testing::internal::GetCapturedStdout();
        EXPECT_EQ(st.matches, 2);
        std::vector<fs::path> after;
        if (fs::exists(tmp))
            for (const auto& e : fs::recursive_directory_iterator(tmp)) after.push_back(e.path());
        EXPECT_EQ(after, before);
    }
    if (previous) {
        ::setenv("TMPDIR", saved.c_str(), 1);
    } else {
        ::unsetenv("TMPDIR");
    }
    ::chmod((base / "ro").c_str(), 0755);
    fs::remove_all(base);
    engine::Director::getInstance()->reset();
}

TEST(Simulate, PlaysWholeMatchesForEachSeatCount) {
    const auto dir = (std::filesystem::temp_directory_path() / "vk-sim-tests").string();
    for (int players : {2, 3, 4}) {
        SimulationStats st = runSimulation(testServices(), players, 30, 5, dir);
        EXPECT_EQ(st.matches, 30);
        EXPECT_EQ(st.humanWon + st.humanEliminated + st.allLeftTogether + st.noCards, 30);
        EXPECT_GE(st.rounds, 30);
        EXPECT_GT(st.plays, st.rounds);
        int firsts = 0;
        for (int n : st.eliminatedFirst) firsts += n;
        EXPECT_GE(firsts, st.matches - st.noCards);
        // The same seed plays the same matches.
        SimulationStats again = runSimulation(testServices(), players, 30, 5, dir);
        EXPECT_EQ(again.plays, st.plays);
        EXPECT_EQ(again.eliminatedFirst, st.eliminatedFirst);
    }
    engine::Director::getInstance()->reset();
}

// The expert at every seat of the real table: whole matches, the same ones again under the seed.
TEST(Simulate, ExpertSeatsPlayRepeatableMatches) {
    const auto dir = (std::filesystem::temp_directory_path() / "vk-sim-tests").string();
    SimulationStats st =
        runSimulation(testServices(), 3, 2, 9, dir, nullptr, CpuStyle::Expert, CpuStyle::Expert);
    EXPECT_EQ(st.matches, 2);
    EXPECT_EQ(st.humanWon + st.humanEliminated + st.allLeftTogether + st.noCards, 2);
    SimulationStats again =
        runSimulation(testServices(), 3, 2, 9, dir, nullptr, CpuStyle::Expert, CpuStyle::Expert);
    EXPECT_EQ(again.plays, st.plays);
    EXPECT_EQ(again.eliminatedFirst, st.eliminatedFirst);
    engine::Director::getInstance()->reset();
}

// Paired runs: a player compared with itself meets the same deals and wins the same matches; two
// different players give a difference that is the difference of their shares.
TEST(Simulate, ComparesTwoPlayersOnTheSameDeals) {
    const auto dir = (std::filesystem::temp_directory_path() / "vk-sim-tests").string();
    const PairedComparison same = runComparison(testServices(), 3, 12, 4, CpuStyle::Classic,
                                                CpuStyle::Classic, CpuStyle::Classic, dir);
    EXPECT_EQ(same.pairs, 12);
    EXPECT_EQ(same.first.won, same.second.won);
    EXPECT_EQ(same.difference, 0.0);
    EXPECT_EQ(same.low, 0.0);
    EXPECT_EQ(same.high, 0.0);
    const PairedComparison two = runComparison(testServices(), 2, 12, 4, CpuStyle::Classic,
                                               CpuStyle::Easy, CpuStyle::Classic, dir);
    ASSERT_EQ(two.pairs, 12);
    EXPECT_NEAR(two.difference, (two.first.humanWon - two.second.humanWon) / 12.0, 1e-12);
    EXPECT_LE(two.low, two.difference);
    EXPECT_GE(two.high, two.difference);
    const std::string text = formatComparison(two);
    EXPECT_NE(text.find("paired difference (easy - classic)"), std::string::npos) << text;
    engine::Director::getInstance()->reset();
}

// What a simulation leaves out changes no match: with all the work of a table in a window done
// (what only shows, the human's moves as injected touches) the same seeds play the same matches,
// round by round, and end at the same virtual time.
TEST(Simulate, TheFastTablePlaysTheMatchesOfTheWholeOne) {
    const auto dir = (std::filesystem::temp_directory_path() / "vk-sim-tests").string();
    struct Case {
        int players;
        int matches;
        std::uint32_t seed;
        CpuStyle cpu, human;
    };
    const Case cases[] = {
        {4, 12, 7, CpuStyle::Classic, CpuStyle::Classic},
        {3, 6, 3, CpuStyle::Expert, CpuStyle::Classic},
        {2, 8, 11, CpuStyle::Classic, CpuStyle::Expert},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.players);
        std::ostringstream unseenDump, shownDump;
        const SimulationStats unseen = runSimulation(testServices(), c.players, c.matches, c.seed,
                                                     dir, &unseenDump, c.cpu, c.human);
        const SimulationStats shown =
            runSimulation(testServices(), c.players, c.matches, c.seed, dir, &shownDump, c.cpu,
                          c.human, SimulationWork{.shown = true, .touches = true});
        EXPECT_EQ(unseen.matches, c.matches);
        EXPECT_EQ(formatStats(unseen), formatStats(shown));
        EXPECT_EQ(unseen.won, shown.won);
        EXPECT_EQ(unseenDump.str(), shownDump.str());
        EXPECT_FALSE(engine::Director::getInstance()->isUnseen());
    }
    engine::Director::getInstance()->reset();
}

TEST(Simulate, WilsonInterval) {
    const auto [low, high] = wilsonInterval(4000, 10000);
    EXPECT_NEAR(low, 0.3904, 1e-4);
    EXPECT_NEAR(high, 0.4097, 1e-4);
    const auto [zeroLow, zeroHigh] = wilsonInterval(0, 10);
    EXPECT_EQ(zeroLow, 0.0);
    EXPECT_NEAR(zeroHigh, 0.2775, 1e-4);
}

TEST(Simulate, DumpsTheStateAtEveryRoundEndInAFormThatReadsBack) {
    const auto dir = (std::filesystem::temp_directory_path() / "vk-sim-tests").string();
    std::ostringstream out;
    const SimulationStats st = runSimulation(testServices(), 3, 6, 11, dir, &out);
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
