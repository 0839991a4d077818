#include "engine/core/KeyValueStore.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <limits>
#include <system_error>

#include "engine/core/Log.h"
#include "engine/core/SqliteStatement.h"

namespace engine {

std::uint64_t KeyValueStore::nextVersion() {
    static std::atomic<std::uint64_t> last{0};
    return ++last;
}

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
    if (path_.size() > kMaxPathLength) {
        log("store: the path of %s is %zu bytes long, more than the %zu a store can be opened at; "
            "values will not persist",
            path_.c_str(), path_.size(), kMaxPathLength);
        return;
    }
    std::error_code ec;
    if (!std::filesystem::exists(path_, ec)) {
        auto parent = std::filesystem::path(path_).parent_path();
        if (!parent.empty()) std::filesystem::create_directories(parent, ec);
        if (openReadWrite()) return;
        log("store: cannot create %s; values will not persist", path_.c_str());
        return;
    }
    if (::access(path_.c_str(), R_OK) != 0) {
        // Not readable is not damaged: the file stays where it is, as it is.
        log("store: cannot read %s (%s); using defaults, changes will not be kept", path_.c_str(),
            std::strerror(errno));
        return;
    }
    switch (checkReadOnly()) {
        case Check::Sound: {
            std::string dir = std::filesystem::path(path_).parent_path().string();
            if (dir.empty()) dir = ".";
            // A store needs to write beside its file (its journal), not only into it.
            const bool writable =
                ::access(path_.c_str(), W_OK) == 0 && ::access(dir.c_str(), W_OK) == 0;
            if (writable && openReadWrite()) return;
            if (openReadOnly()) {
                log("store: %s is read-only; changes made in this run will not be kept",
                    path_.c_str());
                return;
            }
            log("store: cannot open %s; using defaults, changes will not be kept", path_.c_str());
            return;
        }
        case Check::Unavailable:
            log("store: cannot open %s; using defaults, changes will not be kept", path_.c_str());
            return;
        case Check::Damaged:
            break;
    }
    // Damaged: keep the old file for inspection under a new name and start afresh.
    const bool moved = moveAside();
    log("store: %s could not be opened as a store; moved aside to %s, starting a fresh one",
        path_.c_str(), moved ? movedAside_.c_str() : "(could not move)");
    if (!moved || !openReadWrite())
        log("store: cannot create %s; values will not persist", path_.c_str());
}

namespace {

// A "file:" URI for a path: the characters that end or escape a URI path are escaped.
std::string fileUri(const std::string& path, const char* query) {
    std::string uri = "file:";
    for (char c : path) {
        if (c == '%' || c == '?' || c == '#') {
            char hex[4];
            std::snprintf(hex, sizeof hex, "%%%02X", static_cast<unsigned char>(c));
            uri += hex;
        } else {
            uri += c;
        }
    }
    return uri + query;
}

bool isDamage(int code) {
    code &= 0xff;
    return code == SQLITE_NOTADB || code == SQLITE_CORRUPT || code == SQLITE_FORMAT;
}

// Opens `path` read-only. A store in write-ahead mode needs its shared-memory file, which a
// read-only directory cannot hold; such a file is then read as immutable.
bool exists(const std::string& path) {
    return ::access(path.c_str(), F_OK) == 0;
}

// A read-only connection to a store in write-ahead mode creates the "-wal" and "-shm" files when
// the folder allows it, and cannot remove them on closing; an empty log we caused goes again.
void removeEmptyJournal(const std::string& path, bool hadJournal) {
    std::error_code ec;
    if (hadJournal || std::filesystem::file_size(path + "-wal", ec) != 0 || ec) return;
    std::filesystem::remove(path + "-wal", ec);
    std::filesystem::remove(path + "-shm", ec);
}

sqlite3* openForReading(const std::string& path) {
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        Statement probe(db, "SELECT count(*) FROM sqlite_master");
        const int rc = probe.ok() ? probe.step() : sqlite3_errcode(db);
        if (rc == SQLITE_ROW || isDamage(rc)) return db;
    }
    sqlite3_close(db);
    db = nullptr;
    if (sqlite3_open_v2(fileUri(path, "?immutable=1").c_str(), &db,
                        SQLITE_OPEN_READONLY | SQLITE_OPEN_URI, nullptr) == SQLITE_OK)
        return db;
    sqlite3_close(db);
    return nullptr;
}

}  // namespace

SqliteStore::~SqliteStore() {
    sqlite3_close(db_);
    if (access_ == Access::ReadOnly) removeEmptyJournal(path_, hadJournal_);
}

SqliteStore::Check SqliteStore::checkReadOnly() {
    hadJournal_ = exists(path_ + "-wal");
    sqlite3* db = openForReading(path_);
    if (!db) return Check::Unavailable;
    Check result = Check::Sound;
    {
        Statement check(db, "PRAGMA quick_check");
        const int rc = check.ok() ? check.step() : sqlite3_errcode(db);
        if (rc == SQLITE_ROW) {
            const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(check.get(), 0));
            if (!text || std::string(text) != "ok") result = Check::Damaged;
        } else {
            result = isDamage(rc) || isDamage(sqlite3_extended_errcode(db)) ? Check::Damaged
                                                                            : Check::Unavailable;
        }
    }
    if (result == Check::Sound) {
        // A table of another shape under our name is a file we cannot use either; no table at
        // all is an empty store.
        Statement shape(db, "SELECT key, value FROM kv LIMIT 1");
        if (!shape.ok() &&
            std::string(sqlite3_errmsg(db)).find("no such table") == std::string::npos)
            result = Check::Damaged;
    }
    sqlite3_close(db);
    removeEmptyJournal(path_, hadJournal_);
    return result;
}

bool SqliteStore::openReadWrite() {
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
    ok = ok && sqlite3_exec(db,
                            "CREATE TABLE IF NOT EXISTS kv (key TEXT PRIMARY KEY NOT NULL, "
                            "value TEXT NOT NULL)",
                            nullptr, nullptr, nullptr) == SQLITE_OK;
    if (!ok) {
        sqlite3_close(db);
        return false;
    }
    db_ = db;
    access_ = Access::ReadWrite;
    return true;
}

bool SqliteStore::openReadOnly() {
    db_ = openForReading(path_);
    if (db_) access_ = Access::ReadOnly;
    return db_ != nullptr;
}

bool SqliteStore::moveAside() {
    // The aside name is the first free number; the move itself refuses to replace a file, so two
    // processes moving at once, or a file created meanwhile, never lose one.
    auto moveNoReplace = [](const std::string& from, const std::string& to) -> int {
#ifdef RENAME_NOREPLACE
        if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0)
            return 0;
        if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP) return errno;
#endif
        // Without an atomic no-replace rename: a hard link fails on an existing name.
        if (::link(from.c_str(), to.c_str()) != 0) return errno;
        ::unlink(from.c_str());
        return 0;
    };
    for (unsigned long n = 1;; ++n) {
        const std::string aside = path_ + ".corrupt-" + std::to_string(n);
        std::error_code ec;
        if (std::filesystem::symlink_status(aside, ec).type() !=
            std::filesystem::file_type::not_found)
            continue;
        const int err = moveNoReplace(path_, aside);
        if (err == EEXIST) continue;
        if (err != 0) return false;
        movedAside_ = aside;
        for (const char* suffix : {"-wal", "-shm", "-journal"}) {
            if (exists(path_ + suffix)) moveNoReplace(path_ + suffix, aside + suffix);
        }
        return true;
    }
}

bool SqliteStore::readText(const std::string& key, std::string& out) {
    if (auto it = unsaved_.find(key); it != unsaved_.end()) {
        if (!it->second) return false;
        out = *it->second;
        return true;
    }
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
    noteChange();
    if (access_ != Access::ReadWrite) {
        unsaved_[key] = value;
        return;
    }
    Statement st(db_,
                 "INSERT INTO kv (key, value) VALUES (?1, ?2) "
                 "ON CONFLICT(key) DO UPDATE SET value = excluded.value");
    if (st.ok()) {
        st.bind(1, key);
        st.bind(2, value);
        if (st.step() == SQLITE_DONE) return;
    }
    reportWriteFailure(db_, "store", "the setting " + key);
}

int SqliteStore::getIntegerForKey(const std::string& key, int defaultValue) {
    std::string text;
    int v = defaultValue;
    if (readText(key, text) && parseInt(text, v)) return v;
    return defaultValue;
}

bool SqliteStore::getBoolForKey(const std::string& key, bool defaultValue) {
    std::string text;
    if (!readText(key, text)) return defaultValue;
    if (text == "true") return true;
    if (text == "false") return false;
    return defaultValue;
}

std::string SqliteStore::getStringForKey(const std::string& key, const std::string& defaultValue) {
    std::string text;
    return readText(key, text) ? text : defaultValue;
}

void SqliteStore::setIntegerForKey(const std::string& key, int value) {
    writeText(key, std::to_string(value));
}

void SqliteStore::setBoolForKey(const std::string& key, bool value) {
    writeText(key, value ? "true" : "false");
}

void SqliteStore::setStringForKey(const std::string& key, const std::string& value) {
    writeText(key, value);
}

bool SqliteStore::hasKey(const std::string& key) {
    std::string text;
    return readText(key, text);
}

void SqliteStore::deleteValueForKey(const std::string& key) {
    noteChange();
    if (access_ != Access::ReadWrite) {
        unsaved_[key] = std::nullopt;
        return;
    }
    Statement st(db_, "DELETE FROM kv WHERE key = ?1");
    if (!st.ok()) return;
    st.bind(1, key);
    st.step();
}

}  // namespace engine
