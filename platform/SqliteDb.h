#pragma once
// The small part of SQLite that the player's record and the saved match share: a statement that
// finalizes itself, and opening the settings file with the durability of its key-value table.

#include <sqlite3.h>

#include <cstdint>
#include <string>

namespace platform {

class Statement {
  public:
    Statement(sqlite3* db, const char* sql) {
        if (db && sqlite3_prepare_v2(db, sql, -1, &stmt_, nullptr) != SQLITE_OK) stmt_ = nullptr;
    }
    ~Statement() { sqlite3_finalize(stmt_); }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;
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

  private:
    sqlite3_stmt* stmt_ = nullptr;
};

// Opens (creating it and its folder if needed) the SQLite file at `path` in WAL mode with the
// given synchronisation ("FULL" or "NORMAL"); null when it cannot be opened. ":memory:" works.
sqlite3* openSettingsDb(const std::string& path, const char* synchronous = "FULL");

// Runs statements without results; logs the error with `who` in front and returns false on one.
bool execSql(sqlite3* db, const char* sql, const char* who);

}  // namespace platform
