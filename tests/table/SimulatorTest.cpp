#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "engine/core/Director.h"
#include "table/Simulator.h"

namespace {

int runArgs(std::vector<std::string> args) {
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    return runSimulateCommand(static_cast<int>(argv.size()), argv.data());
}

TEST(Simulate, RefusesBadArguments) {
    const std::vector<std::vector<std::string>> bad = {
        {},
        {"--players", "5", "--matches", "3"},
        {"--players", "1", "--matches", "3"},
        {"--players", "3"},
        {"--players", "3", "--matches", "0"},
        {"--players", "3", "--matches", "x"},
        {"--players", "3", "--matches", "2", "--seed", "-1"},
        {"--players", "3", "--matches", "2", "--fast"},
        {"--players"},
    };
    for (const auto& args : bad) EXPECT_NE(runArgs(args), 0);
}

// The command writes no file: whatever the temporary folder is (missing, blocked by a file of the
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
        const int status = runArgs({"--players", "2", "--matches", "2"});
        ::testing::internal::GetCapturedStdout();
        EXPECT_EQ(status, 0);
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

}  // namespace
