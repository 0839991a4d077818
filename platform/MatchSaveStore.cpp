#include "platform/MatchSaveStore.h"

#include <algorithm>

#include "engine/core/Log.h"
#include "engine/core/ProcessWide.h"
#include "platform/SqliteDb.h"

namespace platform {
namespace {

constexpr const char* kSchema =
    "CREATE TABLE IF NOT EXISTS saved_match ("
    " id INTEGER PRIMARY KEY NOT NULL CHECK (id = 1), format INTEGER NOT NULL,"
    " seats INTEGER NOT NULL, model TEXT NOT NULL, log TEXT NOT NULL DEFAULT '');"
    "CREATE TABLE IF NOT EXISTS saved_seat ("
    " seat INTEGER PRIMARY KEY NOT NULL, name TEXT NOT NULL)";

std::unique_ptr<MatchSaveStore>& instanceSlot() {
    static std::unique_ptr<MatchSaveStore> slot;
    return slot;
}

// True when both tables have the columns this store reads and writes; tables that are missing
// count as fine (the schema makes them).
bool tablesHaveTheirShape(sqlite3* db) {
    for (const char* probe : {"SELECT id, format, seats, model FROM saved_match LIMIT 0",
                              "SELECT seat, name FROM saved_seat LIMIT 0"}) {
        Statement st(db, probe);
        if (!st.ok() && std::string(sqlite3_errmsg(db)).find("no such table") == std::string::npos)
            return false;
    }
    return true;
}

// Whether the record's table has the move log's column (added after the first builds; a build
// from before writes its records without it, and they read with an empty log).
bool hasLogColumn(sqlite3* db) {
    Statement st(db, "SELECT log FROM saved_match LIMIT 0");
    return st.ok();
}

// The move log's lines, one a line of the column.
std::string joinLines(const std::vector<std::string>& lines) {
    std::string out;
    for (const std::string& line : lines) {
        if (!out.empty()) out += '\n';
        for (char ch : line) out += ch == '\n' ? ' ' : ch;
    }
    return out;
}

std::vector<std::string> splitLines(const std::string& text) {
    std::vector<std::string> out;
    std::size_t from = 0;
    while (from < text.size()) {
        const auto end = std::min(text.find('\n', from), text.size());
        if (end > from) out.push_back(text.substr(from, end - from));
        from = end + 1;
    }
    return out;
}

}  // namespace

MatchSaveStore::MatchSaveStore(std::string path, Sync sync) : path_(std::move(path)) {
    db_ = openSettingsDb(path_, sync == Sync::Full ? "FULL" : "NORMAL", &readOnly_);
    // The key-value store of the same file has said that nothing is kept in this run.
    if (db_ && readOnly_) {
        hasLog_ = hasLogColumn(db_);
        return;
    }
    // Tables of another shape under these names (an older or foreign build) hold nothing this
    // game can continue: they are made anew, once, instead of failing at every start and move.
    if (db_ && !tablesHaveTheirShape(db_)) {
        const bool remade =
            exec("BEGIN IMMEDIATE") &&
            exec("DROP TABLE IF EXISTS saved_seat; DROP TABLE IF EXISTS saved_match") &&
            exec(kSchema) && exec("COMMIT");
        if (!remade) rollbackIfOpen(db_);
        engine::log("resume: the saved match's tables in %s had another shape; %s", path_.c_str(),
                    remade ? "made anew" : "they could not be made anew");
    }
    if (db_ && exec(kSchema)) {
        // A record of a build from before the move log was kept: the column is added, and the
        // record reads with no log.
        if (!hasLogColumn(db_))
            exec("ALTER TABLE saved_match ADD COLUMN log TEXT NOT NULL DEFAULT ''");
        hasLog_ = hasLogColumn(db_);
        return;
    }
    engine::log("resume: cannot use %s; the match in progress is kept in memory only",
                path_.c_str());
    sqlite3_close(db_);
    db_ = openSettingsDb(":memory:");
    if (db_ && !exec(kSchema)) {
        sqlite3_close(db_);
        db_ = nullptr;
    }
    hasLog_ = db_ != nullptr;
}

MatchSaveStore::~MatchSaveStore() {
    sqlite3_close(db_);
}

bool MatchSaveStore::exec(const char* sql) {
    return execSql(db_, sql, "resume");
}

void MatchSaveStore::step(int& done) {
    ++done;
    if (betweenStatements) betweenStatements(done);
}

bool MatchSaveStore::save(const SavedRecord& record) {
    if (!db_ || readOnly_) return false;
    bool ok = execQuiet(db_, "BEGIN IMMEDIATE");
    int done = 0;
    if (ok) {
        ok = execQuiet(db_, "DELETE FROM saved_seat");
        step(done);
    }
    if (ok) {
        Statement st(db_, hasLog_ ? "INSERT OR REPLACE INTO saved_match (id, format, seats, model,"
                                    " log) VALUES (1, ?1, ?2, ?3, ?4)"
                                  : "INSERT OR REPLACE INTO saved_match (id, format, seats, model)"
                                    " VALUES (1, ?1, ?2, ?3)");
        st.bind(1, kFormat);
        st.bind(2, record.seats);
        st.bind(3, record.model);
        if (hasLog_) st.bind(4, joinLines(record.log));
        ok = st.step() == SQLITE_DONE;
        step(done);
    }
    for (std::size_t i = 0; ok && i < record.names.size(); ++i) {
        Statement st(db_, "INSERT INTO saved_seat (seat, name) VALUES (?1, ?2)");
        st.bind(1, static_cast<std::int64_t>(i));
        st.bind(2, record.names[i]);
        ok = st.step() == SQLITE_DONE;
        step(done);
    }
    if (ok && execQuiet(db_, "COMMIT")) return true;
    reportWriteFailure(db_, "resume", "the match in progress");
    rollbackIfOpen(db_);
    return false;
}

void MatchSaveStore::clear() {
    if (!db_ || readOnly_) return;
    if (execQuiet(db_, "BEGIN IMMEDIATE") &&
        execQuiet(db_, "DELETE FROM saved_seat; DELETE FROM saved_match") &&
        execQuiet(db_, "COMMIT"))
        return;
    reportWriteFailure(db_, "resume", "the end of the saved match");
    rollbackIfOpen(db_);
}

bool MatchSaveStore::hasSave() {
    Statement st(db_, "SELECT 1 FROM saved_match");
    return st.ok() && st.step() == SQLITE_ROW;
}

MatchSaveStore::Loaded MatchSaveStore::load() {
    Loaded out;
    if (!db_ || !exec("BEGIN")) return out;
    auto damaged = [&out](std::string why) {
        out.state = Loaded::State::Damaged;
        out.why = std::move(why);
    };
    {
        Statement st(db_, hasLog_ ? "SELECT format, seats, model, log FROM saved_match WHERE id = 1"
                                  : "SELECT format, seats, model FROM saved_match WHERE id = 1");
        const int rc = st.step();
        if (rc == SQLITE_ROW) {
            out.state = Loaded::State::Found;
            const auto format = st.column(0);
            const auto seats = st.column(1);
            if (format != kFormat) {
                damaged("a saved match of another version (format " + std::to_string(format) + ")");
            } else if (seats < 1 || seats > 16) {
                damaged("a seat count out of range");
            } else if (!st.isText(2)) {
                damaged("no match text");
            } else {
                out.record.seats = static_cast<int>(seats);
                out.record.model = st.text(2);
                if (hasLog_) out.record.log = splitLines(st.text(3));
            }
        } else if (rc != SQLITE_DONE &&
                   std::string(sqlite3_errmsg(db_)).find("no such table") == std::string::npos) {
            // (A file opened for reading only may hold no tables yet: then nothing was saved.)
            damaged(std::string("unreadable (") + sqlite3_errmsg(db_) + ")");
        }
    }
    if (out.state == Loaded::State::Found) {
        Statement st(db_, "SELECT seat, name FROM saved_seat ORDER BY seat");
        int rc = SQLITE_ERROR;
        while ((rc = st.step()) == SQLITE_ROW) {
            if (st.column(0) != static_cast<std::int64_t>(out.record.names.size())) {
                rc = SQLITE_ROW;
                break;
            }
            out.record.names.push_back(st.text(1));
        }
        if (rc != SQLITE_DONE)
            damaged("the seat names are out of order");
        else if (out.record.names.size() != static_cast<std::size_t>(out.record.seats))
            damaged(std::to_string(out.record.names.size()) + " seat names for " +
                    std::to_string(out.record.seats) + " seats");
    }
    exec("COMMIT");
    if (out.state == Loaded::State::Damaged) out.record = {};
    return out;
}

MatchSaveStore* MatchSaveStore::getInstance() {
    auto& slot = instanceSlot();
    if (!slot) engine::missingProcessObject("MatchSaveStore");
    return slot.get();
}

MatchSaveStore* MatchSaveStore::installed() {
    return instanceSlot().get();
}

void MatchSaveStore::setInstance(std::unique_ptr<MatchSaveStore> store) {
    instanceSlot() = std::move(store);
}

}  // namespace platform
