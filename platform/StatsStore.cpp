#include "platform/StatsStore.h"

#include <algorithm>

#include "engine/core/Log.h"
#include "engine/core/ProcessWide.h"
#include "platform/SqliteDb.h"

namespace platform {
namespace {

// Each step takes the schema from version i to i + 1; they run in one transaction together with
// the new version number, so a file is always at one version or the next, never between.
// Version 1 kept the counts only; version 2 adds the points left in hand at rounds' ends; version 3
// the hints asked for.
const char* const kMigrations[] = {
    "CREATE TABLE stats_table ("
    " table_size INTEGER PRIMARY KEY NOT NULL CHECK (table_size BETWEEN 2 AND 4),"
    " matches_played INTEGER NOT NULL DEFAULT 0, matches_won INTEGER NOT NULL DEFAULT 0,"
    " matches_lost INTEGER NOT NULL DEFAULT 0, matches_left INTEGER NOT NULL DEFAULT 0,"
    " rounds_played INTEGER NOT NULL DEFAULT 0, streak INTEGER NOT NULL DEFAULT 0,"
    " best_streak INTEGER NOT NULL DEFAULT 0)",
    // One migration of two statements (the parentheses tell Clang the joined literal is meant).
    ("ALTER TABLE stats_table ADD COLUMN points_total INTEGER NOT NULL DEFAULT 0;"
     "ALTER TABLE stats_table ADD COLUMN points_rounds INTEGER NOT NULL DEFAULT 0"),
    "ALTER TABLE stats_table ADD COLUMN hints INTEGER NOT NULL DEFAULT 0",
};
static_assert(std::size(kMigrations) == StatsStore::kSchemaVersion);

bool validSize(int tableSize) {
    return tableSize >= StatsSnapshot::kMinTable && tableSize <= StatsSnapshot::kMaxTable;
}

std::unique_ptr<StatsStore>& instanceSlot() {
    static std::unique_ptr<StatsStore> slot;
    return slot;
}

}  // namespace

TableFigures StatsSnapshot::total() const {
    TableFigures sum;
    for (const TableFigures& t : tables) {
        sum.played += t.played;
        sum.hints += t.hints;
        sum.won += t.won;
        sum.lost += t.lost;
        sum.left += t.left;
        sum.rounds += t.rounds;
        sum.streak = std::max(sum.streak, t.streak);
        sum.bestStreak = std::max(sum.bestStreak, t.bestStreak);
        sum.pointsTotal += t.pointsTotal;
        sum.pointsRounds += t.pointsRounds;
    }
    return sum;
}

StatsStore::StatsStore(std::string path) : path_(std::move(path)) {
    bool readOnly = false;
    if (open(path_, &readOnly) && readOnly) {
        // Shown as they are, and nothing recorded (the key-value store of the same file has said
        // that nothing is kept in this run). A file of another version cannot be read as it is.
        Statement st(db_, "SELECT version FROM stats_schema");
        foundVersion_ = st.step() == SQLITE_ROW ? static_cast<int>(st.column(0)) : 0;
        readable_ = foundVersion_ == kSchemaVersion;
        if (readable_ || foundVersion_ > kSchemaVersion) return;
        engine::log(
            "stats: %s may not be written and is of an older version; statistics are "
            "kept in memory only",
            path_.c_str());
        foundVersion_ = 0;
        writable_ = readable_ = open(":memory:") && migrate();
        return;
    }
    if (db_ && migrate()) {
        writable_ = readable_ = true;
        return;
    }
    if (foundVersion_ > kSchemaVersion) return;
    // Unreadable or damaged: the figures of this run are kept in memory, the file stays as it is.
    engine::log("stats: cannot use %s; statistics are kept in memory only", path_.c_str());
    foundVersion_ = 0;
    writable_ = readable_ = open(":memory:") && migrate();
}

bool StatsStore::open(const std::string& path, bool* readOnly) {
    sqlite3_close(db_);
    // The same durability as the key-value table of the same file.
    db_ = openSettingsDb(path, "FULL", readOnly);
    return db_ != nullptr;
}

StatsStore::~StatsStore() {
    sqlite3_close(db_);
}

bool StatsStore::exec(const char* sql) {
    return execSql(db_, sql, "stats");
}

bool StatsStore::migrate() {
    if (!db_ || !exec("BEGIN IMMEDIATE")) return false;
    bool ok = exec("CREATE TABLE IF NOT EXISTS stats_schema (version INTEGER NOT NULL)");
    {
        Statement st(db_, "SELECT version FROM stats_schema");
        foundVersion_ = ok && st.step() == SQLITE_ROW ? static_cast<int>(st.column(0)) : 0;
    }
    if (ok && foundVersion_ > kSchemaVersion) {
        engine::log(
            "stats: %s holds statistics of a newer version (%d); they are left as they "
            "are and not shown",
            path_.c_str(), foundVersion_);
        exec("ROLLBACK");
        return false;
    }
    for (int v = std::max(foundVersion_, 0); ok && v < kSchemaVersion; ++v)
        ok = exec(kMigrations[v]);
    if (ok && foundVersion_ != kSchemaVersion) {
        ok = exec("DELETE FROM stats_schema");
        Statement st(db_, "INSERT INTO stats_schema (version) VALUES (?1)");
        st.bind(1, kSchemaVersion);
        ok = ok && st.step() == SQLITE_DONE;
    }
    if (ok) {
        // One row per table size, so that every later write is an update of a row that exists.
        ok = exec("INSERT OR IGNORE INTO stats_table (table_size) VALUES (2), (3), (4)");
    }
    if (ok && exec("COMMIT")) return true;
    exec("ROLLBACK");
    engine::log("stats: cannot prepare the statistics in %s; they are not recorded", path_.c_str());
    return false;
}

TableFigures StatsStore::readRow(int tableSize) {
    TableFigures f;
    f.tableSize = tableSize;
    if (!readable_) return f;
    Statement st(db_,
                 "SELECT matches_played, matches_won, matches_lost, matches_left, rounds_played,"
                 " streak, best_streak, points_total, points_rounds, hints FROM stats_table"
                 " WHERE table_size = ?1");
    st.bind(1, tableSize);
    if (st.step() != SQLITE_ROW) return f;
    f.played = static_cast<int>(st.column(0));
    f.won = static_cast<int>(st.column(1));
    f.lost = static_cast<int>(st.column(2));
    f.left = static_cast<int>(st.column(3));
    f.rounds = static_cast<int>(st.column(4));
    f.streak = static_cast<int>(st.column(5));
    f.bestStreak = static_cast<int>(st.column(6));
    f.pointsTotal = st.column(7);
    f.pointsRounds = static_cast<int>(st.column(8));
    f.hints = static_cast<int>(st.column(9));
    return f;
}

bool StatsStore::writeRow(const TableFigures& f) {
    Statement st(db_,
                 "UPDATE stats_table SET matches_played = ?2, matches_won = ?3, matches_lost = ?4,"
                 " matches_left = ?5, rounds_played = ?6, streak = ?7, best_streak = ?8,"
                 " points_total = ?9, points_rounds = ?10, hints = ?11 WHERE table_size = ?1");
    const std::int64_t values[] = {f.tableSize,   f.played,       f.won,    f.lost,
                                   f.left,        f.rounds,       f.streak, f.bestStreak,
                                   f.pointsTotal, f.pointsRounds, f.hints};
    for (int i = 0; i < 11; ++i) st.bind(i + 1, values[i]);
    return st.step() == SQLITE_DONE && sqlite3_changes(db_) == 1;
}

// Read, change and write one row inside one transaction, so that two writers (another process on
// the same file) never lose each other's counts.
template <class Change>
void StatsStore::update(int tableSize, Change change) {
    if (!writable_ || !validSize(tableSize)) return;
    if (execQuiet(db_, "BEGIN IMMEDIATE")) {
        TableFigures f = readRow(tableSize);
        change(f);
        if (writeRow(f) && execQuiet(db_, "COMMIT")) return;
    }
    reportWriteFailure(db_, "stats", "the statistics");
    rollbackIfOpen(db_);
}

void StatsStore::recordRoundEnd(int tableSize, int humanPoints) {
    if (humanPoints < 0) return;
    update(tableSize, [humanPoints](TableFigures& f) {
        ++f.rounds;
        f.pointsTotal += humanPoints;
        ++f.pointsRounds;
    });
}

void StatsStore::recordMatchEnd(int tableSize, Outcome outcome) {
    update(tableSize, [outcome](TableFigures& f) {
        ++f.played;
        switch (outcome) {
            case Outcome::Won:
                ++f.won;
                ++f.streak;
                f.bestStreak = std::max(f.bestStreak, f.streak);
                break;
            case Outcome::Lost:
                ++f.lost;
                f.streak = 0;
                break;
            case Outcome::Left:
                ++f.left;
                f.streak = 0;
                break;
        }
    });
}

void StatsStore::recordHint(int tableSize) {
    update(tableSize, [](TableFigures& f) { ++f.hints; });
}

StatsSnapshot StatsStore::read() {
    StatsSnapshot s;
    for (int size = StatsSnapshot::kMinTable; size <= StatsSnapshot::kMaxTable; ++size)
        s.tables[size - StatsSnapshot::kMinTable] = readRow(size);
    return s;
}

void StatsStore::reset() {
    if (!writable_) return;
    exec(
        "UPDATE stats_table SET matches_played = 0, matches_won = 0, matches_lost = 0,"
        " matches_left = 0, rounds_played = 0, streak = 0, best_streak = 0, points_total = 0,"
        " points_rounds = 0, hints = 0");
}

StatsStore* StatsStore::getInstance() {
    auto& slot = instanceSlot();
    if (!slot) engine::missingProcessObject("StatsStore");
    return slot.get();
}

StatsStore* StatsStore::installed() {
    return instanceSlot().get();
}

void StatsStore::setInstance(std::unique_ptr<StatsStore> store) {
    instanceSlot() = std::move(store);
}

}  // namespace platform
