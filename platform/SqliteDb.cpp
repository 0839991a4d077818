/*
 * Opens the settings database and runs small pieces of SQL on it. openSettingsDb() takes one of
 * two paths: an existing file that cannot be written goes to openForReading(), anything else is
 * opened for writing in WAL mode. The caller owns the handle returned and closes it.
 */
#include "platform/SqliteDb.h"

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <system_error>

#include "engine/core/Log.h"

namespace platform {

namespace {

// Read-only, as the key-value store reads such a file: a store in write-ahead mode needs its
// shared-memory file, which a read-only folder cannot hold, and is then read as immutable.
sqlite3* openForReading(const std::string& path) {
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        // Opening alone does not read the file, so a real query shows whether it can be used this
        // way.
        Statement probe(db, "SELECT count(*) FROM sqlite_master");
        if (probe.ok() && probe.step() == SQLITE_ROW) return db;
    }
    // SQLite can hand out a handle even when opening fails, so it is closed in either case;
    // closing null does nothing.
    sqlite3_close(db);
    db = nullptr;
    std::string uri = "file:";
    for (char c : path) {
        // These three have a meaning of their own in a URI: "a#1?.db" becomes "a%231%3F.db".
        if (c == '%' || c == '?' || c == '#') {
            char hex[4];
            std::snprintf(hex, sizeof hex, "%%%02X", static_cast<unsigned char>(c));
            uri += hex;
        } else {
            uri += c;
        }
    }
    uri += "?immutable=1";
    if (sqlite3_open_v2(uri.c_str(), &db, SQLITE_OPEN_READONLY | SQLITE_OPEN_URI, nullptr) ==
        SQLITE_OK)
        return db;
    sqlite3_close(db);
    return nullptr;
}

// A missing file gives false, so it goes on to be created. The folder counts too, because SQLite
// puts its journal files beside the database.
bool mayNotWrite(const std::string& path) {
    std::error_code ec;
    if (!std::filesystem::exists(path, ec)) return false;
    std::string dir = std::filesystem::path(path).parent_path().string();
    if (dir.empty()) dir = ".";
    return ::access(path.c_str(), W_OK) != 0 || ::access(dir.c_str(), W_OK) != 0;
}

}  // namespace

sqlite3* openSettingsDb(const std::string& path, const char* synchronous, bool* readOnly) {
    if (readOnly) *readOnly = false;
    if (path != ":memory:" && mayNotWrite(path)) {
        sqlite3* db = openForReading(path);
        if (db && readOnly) *readOnly = true;
        return db;
    }
    if (path != ":memory:") {
        std::error_code ec;
        auto parent = std::filesystem::path(path).parent_path();
        if (!parent.empty()) std::filesystem::create_directories(parent, ec);
    }
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) !=
        SQLITE_OK) {
        sqlite3_close(db);
        return nullptr;
    }
    sqlite3_busy_timeout(db, 2000);
    const std::string pragmas =
        std::string("PRAGMA journal_mode=WAL; PRAGMA synchronous=") + synchronous + ";";
    if (!execSql(db, pragmas.c_str(), "settings")) {
        sqlite3_close(db);
        return nullptr;
    }
    return db;
}

bool execSql(sqlite3* db, const char* sql, const char* who) {
    if (!db) return false;
    char* error = nullptr;
    if (sqlite3_exec(db, sql, nullptr, nullptr, &error) == SQLITE_OK) return true;
    engine::log("%s: %s", who, error ? error : "statement failed");
    // The message is allocated by SQLite and must go back through its own free function.
    sqlite3_free(error);
    return false;
}

bool execQuiet(sqlite3* db, const char* sql) {
    return db && sqlite3_exec(db, sql, nullptr, nullptr, nullptr) == SQLITE_OK;
}

void rollbackIfOpen(sqlite3* db) {
    // Autocommit is off only inside a transaction, so this never sends a ROLLBACK with nothing
    // open.
    if (db && !sqlite3_get_autocommit(db)) sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
}

}  // namespace platform
