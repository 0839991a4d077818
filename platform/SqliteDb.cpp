#include "platform/SqliteDb.h"

#include <filesystem>
#include <system_error>

#include "engine/core/Log.h"

namespace platform {

sqlite3* openSettingsDb(const std::string& path, const char* synchronous) {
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
    sqlite3_free(error);
    return false;
}

bool execQuiet(sqlite3* db, const char* sql) {
    return db && sqlite3_exec(db, sql, nullptr, nullptr, nullptr) == SQLITE_OK;
}

void rollbackIfOpen(sqlite3* db) {
    if (db && !sqlite3_get_autocommit(db)) sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
}

}  // namespace platform
