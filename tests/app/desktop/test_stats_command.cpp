// `vorna-korvel stats`: the figures as the statistics screen has them, for people and for
// programs, read from a data directory without making anything in one that has none.

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "app/desktop/StatsCommand.h"
#include "platform/StatsStore.h"

namespace {

using platform::Outcome;

// Builds a small fixed history in SQLite's ":memory:" database, which lives without a file. The
// first number of each call is the table size the figure is counted under.
platform::StatsSnapshot recorded() {
    platform::StatsStore store(":memory:");
    store.recordMatchEnd(2, Outcome::Won);
    store.recordMatchEnd(2, Outcome::Won);
    // The loss after two wins sets the current streak back to 0, while the best streak stays at 2.
    store.recordMatchEnd(2, Outcome::Lost);
    store.recordMatchEnd(4, Outcome::Left);
    store.recordRoundEnd(2, 9);
    store.recordRoundEnd(2, 0);
    store.recordRoundEnd(4, 20);
    store.recordHint(3);
    store.recordHint(3);
    return store.read();
}

TEST(StatsCommand, TextAndJsonCarryTheSameFigures) {
    const auto stats = recorded();
    const std::string text = desktop::formatStatsText(stats, "/d/settings.db");
    // One line per figure: the three sizes, then all of them.
    EXPECT_NE(text.find("Matches played            3          0          1          4\n"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("Best streak               2          0          0          2\n"),
              std::string::npos)
        << text;
    // The average is taken over rounds: (9 + 0) / 2 = 4.5 for two players and 20 / 1 = 20.0 for
    // four. The total is (9 + 0 + 20) / 3 = 9.7, not the mean of the two averages. With no rounds
    // there is nothing to divide by, so the text shows "-" and the JSON null.
    EXPECT_NE(text.find("Avg points left         4.5          -       20.0        9.7\n"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("Hints asked               0          2          0          2\n"),
              std::string::npos)
        << text;

    // The path holds quotes and a backslash, each of which needs a backslash before it to keep the
    // JSON valid.
    const std::string json = desktop::formatStatsJson(stats, "/d/\"quoted\"\\settings.db");
    EXPECT_EQ(json.rfind("{\"file\": \"/d/\\\"quoted\\\"\\\\settings.db\", \"tables\": [", 0), 0u)
        << json;
    EXPECT_NE(json.find("{\"players\": 2, \"played\": 3, \"won\": 2, \"lost\": 1, \"left\": 0, "
                        "\"rounds\": 2, \"streak\": 0, \"best_streak\": 2, \"average_points\": "
                        "4.5, \"hints\": 0}"),
              std::string::npos)
        << json;
    EXPECT_NE(json.find("{\"players\": 3, \"played\": 0, \"won\": 0, \"lost\": 0, \"left\": 0, "
                        "\"rounds\": 0, \"streak\": 0, \"best_streak\": 0, \"average_points\": "
                        "null, \"hints\": 2}"),
              std::string::npos)
        << json;
    // The match that was left counts as played too: 3 + 1 = 4.
    EXPECT_NE(json.find("\"total\": {\"played\": 4, "), std::string::npos) << json;
}

TEST(StatsCommand, AnEmptyDataDirectoryGetsNoFileAndBadArgumentsAreRefused) {
    const auto dir =
        std::filesystem::temp_directory_path() / ("vk-stats-command-" + std::to_string(::getpid()));
    // The directory does not exist when the command runs; it must still report zeros and succeed.
    std::filesystem::remove_all(dir);
    std::string arg0 = "--data-dir", arg1 = dir.string(), json = "--json";
    // The command gets only the arguments after its own name, so there is no program name in
    // front.
    char* args[] = {arg0.data(), arg1.data(), json.data()};
    testing::internal::CaptureStdout();
    EXPECT_EQ(desktop::runStatsCommand(3, args), 0);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("\"played\": 0"), std::string::npos) << out;
    EXPECT_FALSE(std::filesystem::exists(dir / "settings.db"));

    std::string bad = "--bogus", lone = "--data-dir";
    char* wrong[] = {bad.data()};
    char* missing[] = {lone.data()};
    testing::internal::CaptureStderr();
    // Status 2 marks a usage error, both for an unknown argument and for --data-dir without its
    // value.
    EXPECT_EQ(desktop::runStatsCommand(1, wrong), 2);
    EXPECT_EQ(desktop::runStatsCommand(1, missing), 2);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("unknown argument '--bogus'"), std::string::npos) << err;
    std::filesystem::remove_all(dir);
}

}  // namespace
