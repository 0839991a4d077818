// The player's statistics: scripted sequences of round and match ends, the file they share with
// the key-value store, migration of an older layout and refusal of a newer one.

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "SettingsFileTest.h"
#include "engine/core/KeyValueStore.h"
#include "engine/core/Log.h"
#include "platform/StatsStore.h"

namespace {

using platform::Outcome;
using platform::StatsSnapshot;
using platform::StatsStore;
using platform::TableFigures;

using StatsStoreTest = SettingsFileTest;

// The ten values go in by position and are all plain ints, so two swapped arguments still compile.
// Read figures(2, 4, 3, 1, 0, 5, 1, 2, 38, 5) as size 2, 4 played, 3 won, 1 lost, 0 left, 5
// rounds, streak 1, best 2, and 38 points over 5 rounds.
TableFigures figures(int size, int played, int won, int lost, int left, int rounds, int streak,
                     int best, int pointsTotal, int pointsRounds) {
    return {size, played, won, lost, left, rounds, streak, best, pointsTotal, pointsRounds};
}

// One event the table reports: a round's end with the human's points, or a match's end.
struct Event {
    // Not limited to real table sizes: the last scripted case passes 0, 1 and 5 on purpose.
    int size;
    bool matchEnd;
    // Read only when matchEnd is true, just as points is read only when it is false.
    Outcome outcome;
    int points;
};
// Won is a filler here; the replay loop passes on just the size and the points of a round.
Event round(int size, int points) {
    return {size, false, Outcome::Won, points};
}
Event match(int size, Outcome outcome) {
    return {size, true, outcome, 0};
}

// Each case replays its events into a fresh store, then compares all three table sizes, so a count
// that lands in the wrong table shows up even if the case does not name that table.
TEST_F(StatsStoreTest, ScriptedMatchesOfEachKindAddUp) {
    struct Case {
        const char* name;
        std::vector<Event> events;
        std::vector<TableFigures> expected;  // the sizes not named stay at zero
    };
    // Worked through for the first scripted sequence: the rounds give 0 + 7 + 0 + 31 + 0 = 38
    // points over 5 rounds, zeros included. The matches go won, won, lost, won, so the streak runs
    // 1, 2, 0, 1 and the best stays at 2.
    const Case cases[] = {
        {"nothing yet", {}, {}},
        {"two-seat wins and a loss: the streak restarts, the best stays",
         {round(2, 0), match(2, Outcome::Won), round(2, 7), round(2, 0), match(2, Outcome::Won),
          round(2, 31), match(2, Outcome::Lost), round(2, 0), match(2, Outcome::Won)},
         {figures(2, 4, 3, 1, 0, 5, 1, 2, 38, 5)}},
        {"leaving breaks the streak like a loss and counts apart",
         {match(3, Outcome::Won), match(3, Outcome::Won), match(3, Outcome::Won),
          match(3, Outcome::Left), match(3, Outcome::Won)},
         {figures(3, 5, 4, 0, 1, 0, 1, 3, 0, 0)}},
        {"a match left before its first round ends counts no round",
         {match(4, Outcome::Left)},
         {figures(4, 1, 0, 0, 1, 0, 0, 0, 0, 0)}},
        {"table sizes are kept apart",
         {round(4, 20), match(4, Outcome::Lost), round(2, 3), match(2, Outcome::Won), round(3, 5),
          round(3, 0), match(3, Outcome::Won), match(2, Outcome::Won)},
         {figures(2, 2, 2, 0, 0, 1, 2, 2, 3, 1), figures(3, 1, 1, 0, 0, 2, 1, 1, 5, 2),
          figures(4, 1, 0, 1, 0, 1, 0, 0, 20, 1)}},
        {"sizes outside 2..4 and negative points are ignored",
         {round(1, 5), round(5, 5), match(0, Outcome::Won), match(5, Outcome::Lost), round(2, -3)},
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The path is the same for every case, so without the removal the figures of one case
        // would be added to the next.
        std::filesystem::remove(file());
        StatsStore stats(file());
        // A store that is not writable drops what it is given, and every later comparison would
        // then fail for the wrong reason.
        ASSERT_TRUE(stats.isWritable());
        for (const Event& e : c.events) {
            if (e.matchEnd)
                stats.recordMatchEnd(e.size, e.outcome);
            else
                stats.recordRoundEnd(e.size, e.points);
        }
        StatsSnapshot want;
        // Slot 0 holds size 2 and slot 2 holds size 4, so an expected entry must have a size from
        // 2 to 4 or this writes outside the tables.
        for (const TableFigures& f : c.expected) want.tables[f.tableSize - 2] = f;
        const StatsSnapshot got = stats.read();
        for (int size = 2; size <= 4; ++size) {
            const TableFigures& g = got.forSize(size);
            EXPECT_EQ(g, want.forSize(size))
                << "size " << size << ": played " << g.played << " won " << g.won << " lost "
                << g.lost << " left " << g.left << " rounds " << g.rounds << " streak " << g.streak
                << "/" << g.bestStreak << " points " << g.pointsTotal << "/" << g.pointsRounds;
            // A match ends in exactly one of three ways, so the parts must add up to the matches
            // played, for untouched tables too.
            EXPECT_EQ(g.played, g.won + g.lost + g.left);
        }
        // The same figures after the file is opened again.
        EXPECT_EQ(StatsStore(file()).read().tables, got.tables);
    }
}

TEST_F(StatsStoreTest, AveragesAndTotals) {
    // SQLite keeps this database in memory for the one connection, so nothing is left on disk.
    StatsStore stats(":memory:");
    stats.recordRoundEnd(2, 10);
    stats.recordRoundEnd(2, 0);
    stats.recordRoundEnd(2, 5);
    stats.recordRoundEnd(4, 40);
    // The loss comes last, so size 2 ends with streak 0 and best streak 2.
    for (Outcome o : {Outcome::Won, Outcome::Won, Outcome::Lost}) stats.recordMatchEnd(2, o);
    stats.recordMatchEnd(4, Outcome::Won);
    const StatsSnapshot s = stats.read();
    EXPECT_DOUBLE_EQ(s.forSize(2).averagePoints(), 5.0);
    // No round was recorded for size 3: the average is then zero, not a division by zero.
    EXPECT_DOUBLE_EQ(s.forSize(3).averagePoints(), 0.0);
    // Counts are summed over the sizes, such as 3 + 1 matches, but the best streak is the larger
    // of 2 and 1, not their sum.
    const TableFigures t = s.total();
    EXPECT_EQ(t.played, 4);
    EXPECT_EQ(t.won, 3);
    EXPECT_EQ(t.rounds, 4);
    EXPECT_EQ(t.bestStreak, 2);
    EXPECT_EQ(t.streak, 1);
    // The points are pooled before dividing: 15 + 40 over 3 + 1 rounds is 13.75, whereas the mean
    // of the two averages 5 and 40 would be 22.5.
    EXPECT_DOUBLE_EQ(t.averagePoints(), 55.0 / 4);
}

TEST_F(StatsStoreTest, ShareTheSettingsFileWithTheKeyValueStoreAndResetOnlyThemselves) {
    {
        // Both stores hold the file open at once and their writes alternate. The block closes
        // them, so what is read afterwards comes from the file.
        engine::SqliteStore kv(file());
        StatsStore stats(file());
        kv.setIntegerForKey("nbusers", 3);
        stats.recordRoundEnd(3, 12);
        stats.recordMatchEnd(3, Outcome::Lost);
        kv.setBoolForKey("sndeffects", false);
    }
    engine::SqliteStore kv(file());
    EXPECT_EQ(kv.getIntegerForKey("nbusers", 0), 3);
    EXPECT_FALSE(kv.getBoolForKey("sndeffects", true));
    // The extra statistics tables must not make the key-value store put the file aside as
    // unusable.
    EXPECT_TRUE(kv.movedAsidePath().empty());
    StatsStore stats(file());
    EXPECT_EQ(stats.read().forSize(3), figures(3, 1, 0, 1, 0, 1, 0, 0, 12, 1));

    stats.reset();
    EXPECT_EQ(stats.read().tables, StatsSnapshot().tables);
    // A second store on the same file shows that the reset reached the disk and not just the open
    // object.
    EXPECT_EQ(StatsStore(file()).read().tables, StatsSnapshot().tables);
    EXPECT_EQ(kv.getIntegerForKey("nbusers", 0), 3);
    // Recording goes on from zero after a reset.
    stats.recordMatchEnd(3, Outcome::Won);
    EXPECT_EQ(stats.read().forSize(3), figures(3, 1, 1, 0, 0, 0, 1, 1, 0, 0));
}

// The first layout kept the counts without the points; its figures survive the move to the
// current layout, and the points start from zero.
TEST_F(StatsStoreTest, MigratesTheFirstLayoutKeepingItsFigures) {
    // The rows give their values in column order. Size 3 has no row on purpose, and size 2
    // satisfies 5 + 3 + 1 = 9.
    sql("CREATE TABLE kv (key TEXT PRIMARY KEY NOT NULL, value TEXT NOT NULL);"
        "INSERT INTO kv VALUES ('nbusers', '2');"
        "CREATE TABLE stats_schema (version INTEGER NOT NULL);"
        "INSERT INTO stats_schema VALUES (1);"
        "CREATE TABLE stats_table (table_size INTEGER PRIMARY KEY NOT NULL CHECK (table_size "
        "BETWEEN 2 AND 4), matches_played INTEGER NOT NULL DEFAULT 0, matches_won INTEGER NOT "
        "NULL DEFAULT 0, matches_lost INTEGER NOT NULL DEFAULT 0, matches_left INTEGER NOT NULL "
        "DEFAULT 0, rounds_played INTEGER NOT NULL DEFAULT 0, streak INTEGER NOT NULL DEFAULT 0, "
        "best_streak INTEGER NOT NULL DEFAULT 0);"
        "INSERT INTO stats_table VALUES (2, 9, 5, 3, 1, 30, 2, 4), (4, 1, 0, 1, 0, 2, 0, 0);");
    StatsStore stats(file());
    // This is the version met on opening, so it stays 1 although the file has been moved to
    // version 3 by then.
    EXPECT_EQ(stats.foundVersion(), 1);
    ASSERT_TRUE(stats.isWritable());
    EXPECT_EQ(queryText("SELECT version FROM stats_schema"), "3;");
    EXPECT_EQ(stats.read().forSize(2), figures(2, 9, 5, 3, 1, 30, 2, 4, 0, 0));
    EXPECT_EQ(stats.read().forSize(3), figures(3, 0, 0, 0, 0, 0, 0, 0, 0, 0));
    EXPECT_EQ(stats.read().forSize(4), figures(4, 1, 0, 1, 0, 2, 0, 0, 0, 0));

    // The average covers only the rounds recorded with points.
    stats.recordRoundEnd(2, 8);
    stats.recordMatchEnd(2, Outcome::Won);
    const TableFigures two = stats.read().forSize(2);
    // One round and one win on top of the migrated row: 31 rounds in all, but only 1 with points,
    // so the average is 8 / 1 and not 8 / 31. The streak grows from 2 to 3 and stays below the
    // best of 4.
    EXPECT_EQ(two, figures(2, 10, 6, 3, 1, 31, 3, 4, 8, 1));
    EXPECT_DOUBLE_EQ(two.averagePoints(), 8.0);
    // The hints are counted from zero too, per table, and cleared with the rest.
    stats.recordHint(2);
    // No table seats six, so this hint is ignored and the total below stays at 1.
    stats.recordHint(6);
    EXPECT_EQ(stats.read().forSize(2).hints, 1);
    EXPECT_EQ(stats.read().total().hints, 1);
    EXPECT_EQ(engine::SqliteStore(file()).getIntegerForKey("nbusers", 0), 2);
    EXPECT_EQ(StatsStore(file()).foundVersion(), StatsStore::kSchemaVersion);
}

// A newer build's statistics are neither shown in a form this build would misread nor touched.
TEST_F(StatsStoreTest, RefusesANewerLayoutWithoutTouchingIt) {
    sql("CREATE TABLE stats_schema (version INTEGER NOT NULL);"
        "INSERT INTO stats_schema VALUES (7);"
        "CREATE TABLE stats_table (table_size INTEGER PRIMARY KEY, matches_played INTEGER,"
        " future_column TEXT);"
        "INSERT INTO stats_table VALUES (2, 41, 'kept');");
    // Taken as text before the store opens the file, so that any change to a row or to the version
    // shows in the comparison at the end.
    const std::string before = queryText("SELECT * FROM stats_table") + "|" +
                               queryText("SELECT version FROM stats_schema");
    {
        StatsStore stats(file());
        EXPECT_FALSE(stats.isWritable());
        EXPECT_EQ(stats.foundVersion(), 7);
        // All three writing calls must be harmless on a refused layout, reset included, which
        // would otherwise clear the row.
        stats.recordRoundEnd(2, 4);
        stats.recordMatchEnd(2, Outcome::Won);
        stats.reset();
        // The caller sees zeros, not the 41 matches in the file.
        EXPECT_EQ(stats.read().tables, StatsSnapshot().tables);
    }
    EXPECT_EQ(queryText("SELECT * FROM stats_table") + "|" +
                  queryText("SELECT version FROM stats_schema"),
              before);
    // One line for the refusal as a whole: the ignored calls add none of their own.
    ASSERT_EQ(logged.size(), 1u);
    EXPECT_NE(logged[0].find("newer"), std::string::npos) << logged[0];
    // The key-value table of the same file keeps working.
    engine::SqliteStore kv(file());
    kv.setIntegerForKey("nbusers", 4);
    EXPECT_EQ(engine::SqliteStore(file()).getIntegerForKey("nbusers", 0), 4);
}

TEST_F(StatsStoreTest, AnUnopenableFileFallsBackToMemory) {
    // A directory where the file should be.
    std::filesystem::create_directories(file());
    StatsStore stats(file());
    // Unlike a refused newer layout, this store still accepts records; they are just not kept in
    // the file.
    EXPECT_TRUE(stats.isWritable());
    stats.recordMatchEnd(2, Outcome::Won);
    EXPECT_EQ(stats.read().forSize(2).won, 1);
    EXPECT_FALSE(logged.empty());
}

}  // namespace
