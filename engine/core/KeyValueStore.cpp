#include "engine/core/KeyValueStore.h"

#include <sqlite3.h>

#include <cerrno>
#include <cstdlib>
#include <limits>
#include <filesystem>
#include <system_error>

#include "engine/core/Log.h"
#include "engine/core/SqliteStatement.h"

namespace engine {
namespace {

template <typename T>
T valueOr(const std::map<std::string, std::variant<int, bool, std::string>>& values,
          const std::string& key, T def) {
    auto it = values.find(key);
    if (it == values.end()) return def;
    if (auto* v = std::get_if<T>(&it->second)) return *v;
    return def;
}

using Statement = SqliteStatement;

bool parseInt(const std::string& text, int& out) {
    if (text.empty()) return false;
    char* end = nullptr;
    errno = 0;
    long long v = std::strtoll(text.c_str(), &end, 10);
    // Text that is not a whole number in the range of int reads as the default, not as a wrapped
    // value.
    if (*end != '\0' || errno == ERANGE || v < std::numeric_limits<int>::min() ||
        v > std::numeric_limits<int>::max())
        return false;
    out = static_cast<int>(v);
    return true;
}

}  // namespace

int MemoryStore::getIntegerForKey(const std::string& key, int defaultValue) {
    return valueOr<int>(values_, key, defaultValue);
}
bool MemoryStore::getBoolForKey(const std::string& key, bool defaultValue) {
    return valueOr<bool>(values_, key, defaultValue);
}
std::string MemoryStore::getStringForKey(const std::string& key, const std::string& defaultValue) {
    return valueOr<std::string>(values_, key, defaultValue);
}

SqliteStore::SqliteStore(std::string path) : path_(std::move(path)) {
    if (open()) return;
    // Damaged or unreadable: keep the old file for inspection under a new name and start afresh.
    std::error_code ec;
    std::string aside;
    for (int n = 1; n < 1000; ++n) {
        aside = path_ + ".corrupt-" + std::to_string(n);
        if (!std::filesystem::exists(aside, ec)) break;
    }
    std::filesystem::rename(path_, aside, ec);
    if (!ec) {
        movedAside_ = aside;
        for (const char* suffix : {"-wal", "-shm", "-journal"}) {
            std::error_code ignore;
            if (std::filesystem::exists(path_ + suffix, ignore))
                std::filesystem::rename(path_ + suffix, aside + suffix, ignore);
        }
    }
    log("store: %s could not be opened as a store; moved aside to %s, starting a fresh one",
        path_.c_str(), ec ? "(could not move)" : aside.c_str());
    if (!open()) log("store: cannot create %s; values will not persist", path_.c_str());
}

SqliteStore::~SqliteStore() { sqlite3_close(db_); }

bool SqliteStore::open() {
    sqlite3_close(db_);
    db_ = nullptr;
    std::error_code ec;
    auto parent = std::filesystem::path(path_).parent_path();
    if (!parent.empty()) std::filesystem::create_directories(parent, ec);
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(path_.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) !=
        SQLITE_OK) {
        sqlite3_close(db);
        return false;
    }
    sqlite3_busy_timeout(db, 2000);
    // Every write is its own committed transaction; with FULL synchronisation it survives a
    // killed process and a power cut.
    bool ok = sqlite3_exec(db, "PRAGMA journal_mode=WAL; PRAGMA synchronous=FULL;", nullptr,
                           nullptr, nullptr) == SQLITE_OK;
    if (ok) {
        Statement check(db, "PRAGMA quick_check");
        ok = check.ok() && check.step() == SQLITE_ROW &&
             std::string(reinterpret_cast<const char*>(sqlite3_column_text(check.get(), 0))) ==
                 "ok";
    }
    ok = ok && sqlite3_exec(db,
                            "CREATE TABLE IF NOT EXISTS kv (key TEXT PRIMARY KEY NOT NULL, "
                            "value TEXT NOT NULL)",
                            nullptr, nullptr, nullptr) == SQLITE_OK;
    if (ok) {
        Statement probe(db, "SELECT value FROM kv LIMIT 1");
        int rc = probe.ok() ? probe.step() : SQLITE_ERROR;
        ok = rc == SQLITE_ROW || rc == SQLITE_DONE;
    }
    if (!ok) {
        sqlite3_close(db);
        return false;
    }
    db_ = db;
    return true;
}

bool SqliteStore::readText(const std::string& key, std::string& out) {
    Statement st(db_, "SELECT value FROM kv WHERE key = ?1");
    if (!st.ok()) return false;
    st.bind(1, key);
    if (st.step() != SQLITE_ROW) return false;
    const unsigned char* text = sqlite3_column_text(st.get(), 0);
    int n = sqlite3_column_bytes(st.get(), 0);
    out.assign(reinterpret_cast<const char*>(text), static_cast<size_t>(n));
    return true;
}

void SqliteStore::writeText(const std::string& key, const std::string& value) {
    Statement st(db_, "INSERT INTO kv (key, value) VALUES (?1, ?2) "
                      "ON CONFLICT(key) DO UPDATE SET value = excluded.value");
    if (!st.ok()) {
        log("store: cannot write %s", key.c_str());
        return;
    }
    st.bind(1, key);
    st.bind(2, value);
    if (st.step() != SQLITE_DONE) log("store: write of %s failed: %s", key.c_str(), sqlite3_errmsg(db_));
}

int SqliteStore::getIntegerForKey(const std::string& key, int defaultValue) {
    if (!db_) return fallback_.getIntegerForKey(key, defaultValue);
    std::string text;
    int v = defaultValue;
    if (readText(key, text) && parseInt(text, v)) return v;
    return defaultValue;
}

bool SqliteStore::getBoolForKey(const std::string& key, bool defaultValue) {
    if (!db_) return fallback_.getBoolForKey(key, defaultValue);
    std::string text;
    if (!readText(key, text)) return defaultValue;
    if (text == "true") return true;
    if (text == "false") return false;
    return defaultValue;
}

std::string SqliteStore::getStringForKey(const std::string& key, const std::string& defaultValue) {
    if (!db_) return fallback_.getStringForKey(key, defaultValue);
    std::string text;
    return readText(key, text) ? text : defaultValue;
}

void SqliteStore::setIntegerForKey(const std::string& key, int value) {
    if (!db_) return fallback_.setIntegerForKey(key, value);
    writeText(key, std::to_string(value));
}

void SqliteStore::setBoolForKey(const std::string& key, bool value) {
    if (!db_) return fallback_.setBoolForKey(key, value);
    writeText(key, value ? "true" : "false");
}

void SqliteStore::setStringForKey(const std::string& key, const std::string& value) {
    if (!db_) return fallback_.setStringForKey(key, value);
    writeText(key, value);
}

bool SqliteStore::hasKey(const std::string& key) {
    if (!db_) return fallback_.hasKey(key);
    std::string text;
    return readText(key, text);
}

void SqliteStore::deleteValueForKey(const std::string& key) {
    if (!db_) return fallback_.deleteValueForKey(key);
    Statement st(db_, "DELETE FROM kv WHERE key = ?1");
    if (!st.ok()) return;
    st.bind(1, key);
    st.step();
}

}  // namespace engine
