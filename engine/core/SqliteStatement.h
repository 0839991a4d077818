#pragma once
// One prepared SQLite statement that finalizes itself, with the bindings and column reads the
// store and the game's own tables use. A statement that failed to prepare is not ok(), and
// stepping it reports an error.

#include <sqlite3.h>

#include <cstdint>
#include <string>

#include "engine/core/Log.h"

namespace engine {

// What stopped the last write on `db`, in the words of writeFailureCondition ("disk full",
// "read-only", ...), so that every store of the process names one cause alike.
inline std::string sqliteWriteCondition(sqlite3* db) {
    switch (sqlite3_errcode(db) & 0xff) {
        case SQLITE_FULL:
            return "disk full";
        case SQLITE_READONLY:
        case SQLITE_PERM:
        case SQLITE_CANTOPEN:
            return "read-only";
        case SQLITE_IOERR:
            if (const int e = sqlite3_system_errno(db); e != 0) return writeFailureCondition(e);
            return "disk I/O error";
        default:
            return sqlite3_errmsg(db);
    }
}

// Logs that `what` could not be written to the file of `db`, once per cause for the whole
// process: while a disk is full every write fails, and the first says it for all of them.
inline void reportWriteFailure(sqlite3* db, const char* who, const std::string& what) {
    const std::string condition = sqliteWriteCondition(db);
    logOncePer("settings file: " + condition,
               "%s: cannot write %s to %s (%s); the game goes on, and further writes that fail "
               "for this reason are not reported",
               who, what.c_str(),
               sqlite3_db_filename(db, "main") ? sqlite3_db_filename(db, "main") : "?",
               sqlite3_errmsg(db));
}

class SqliteStatement {
  public:
    SqliteStatement(sqlite3* db, const char* sql) {
        if (db && sqlite3_prepare_v2(db, sql, -1, &stmt_, nullptr) != SQLITE_OK) stmt_ = nullptr;
    }
    ~SqliteStatement() { sqlite3_finalize(stmt_); }
    SqliteStatement(const SqliteStatement&) = delete;
    SqliteStatement& operator=(const SqliteStatement&) = delete;

    bool ok() const { return stmt_ != nullptr; }
    void bind(int i, std::int64_t v) { sqlite3_bind_int64(stmt_, i, v); }
    void bind(int i, const std::string& text) {
        sqlite3_bind_text(stmt_, i, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
    }
    int step() { return stmt_ ? sqlite3_step(stmt_) : SQLITE_ERROR; }
    std::int64_t column(int i) { return sqlite3_column_int64(stmt_, i); }
    std::string text(int i) {
        const unsigned char* t = sqlite3_column_text(stmt_, i);
        const int n = sqlite3_column_bytes(stmt_, i);
        return t ? std::string(reinterpret_cast<const char*>(t), static_cast<std::size_t>(n))
                 : std::string();
    }
    bool isText(int i) { return sqlite3_column_type(stmt_, i) == SQLITE_TEXT; }
    sqlite3_stmt* get() { return stmt_; }

  private:
    sqlite3_stmt* stmt_ = nullptr;
};

}  // namespace engine
