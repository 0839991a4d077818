// Log levels: the threshold keeps its own level and the more important ones, the default is
// quiet, and the names a user types are understood.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/Log.h"

using namespace engine;

namespace {

// Each row runs the same five calls under one threshold and compares the captured lines in call
// order, so a line that is lost, added or moved fails the row.
TEST(Log, TheThresholdKeepsItsLevelAndTheMoreImportantOnes) {
    struct Case {
        LogLevel threshold;
        std::vector<std::string> kept;
    };
    // "plain" comes from log(), which has no level in its name: it is dropped at Error and kept
    // from Warning on, so it ranks with the warnings.
    const Case cases[] = {
        {LogLevel::Error, {"E"}},
        {LogLevel::Warning, {"E", "W", "plain"}},
        {LogLevel::Info, {"E", "W", "plain", "I"}},
        {LogLevel::Debug, {"E", "W", "plain", "I", "D 7"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.threshold));
        std::vector<std::string> lines;
        ScopedLogLevel level(c.threshold);
        // The sink writes into this iteration's vector by reference, so the previous sink must be
        // put back before the vector goes out of scope.
        auto previous = setLogSink([&](const std::string& line) { lines.push_back(line); });
        logError("E");
        logWarning("W");
        log("plain");
        logInfo("I");
        logDebug("D %d", 7);
        setLogSink(previous);
        EXPECT_EQ(lines, c.kept);
    }
}

TEST(Log, StartsAtWarningAndAScopedLevelIsUndone) {
    // This holds only while earlier tests in the process leave the level as they found it.
    EXPECT_EQ(logLevel(), LogLevel::Warning);
    {
        ScopedLogLevel debug(LogLevel::Debug);
        EXPECT_TRUE(logEnabled(LogLevel::Debug));
    }
    EXPECT_EQ(logLevel(), LogLevel::Warning);
    EXPECT_FALSE(logEnabled(LogLevel::Info));
    EXPECT_TRUE(logEnabled(LogLevel::Error));
}

TEST(Log, LevelNames) {
    EXPECT_EQ(parseLogLevel("debug"), LogLevel::Debug);
    EXPECT_EQ(parseLogLevel("INFO"), LogLevel::Info);
    EXPECT_EQ(parseLogLevel("Warning"), LogLevel::Warning);
    EXPECT_EQ(parseLogLevel("error"), LogLevel::Error);
    // Case is ignored but the whole word must match: a trailing space, a short form or a number
    // gives no value.
    for (const char* bad : {"", "verbose", "debug ", "warn", "3"}) {
        SCOPED_TRACE(bad);
        EXPECT_FALSE(parseLogLevel(bad).has_value());
    }
    EXPECT_FALSE(parseLogLevel(nullptr).has_value());
}

}  // namespace
