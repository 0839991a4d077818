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
        const SimulationStats st = runSimulation(2, 2, 1);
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
