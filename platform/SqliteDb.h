#pragma once
// The small part of SQLite that the player's record and the saved match share: statements, and
// opening the settings file with the durability of its key-value table.

#include <sqlite3.h>

#include <string>

#include "engine/core/SqliteStatement.h"

namespace platform {

using Statement = engine::SqliteStatement;

// Opens (creating it and its folder if needed) the SQLite file at `path` in WAL mode with the
// given synchronisation ("FULL" or "NORMAL"); null when it cannot be opened. ":memory:" works.
// A file that exists but that this process may not write (the file or its folder read-only) is
// opened for reading only, so that what it holds is still shown; `readOnly` then says so.
sqlite3* openSettingsDb(const std::string& path, const char* synchronous = "FULL",
                        bool* readOnly = nullptr);

// Runs statements without results; logs the error with `who` in front and returns false on one.
bool execSql(sqlite3* db, const char* sql, const char* who);
// The same without a word: for writes, whose failure the caller reports once per cause
// (engine::reportWriteFailure).
bool execQuiet(sqlite3* db, const char* sql);
// Ends the transaction that a failed write left open; SQLite may have ended it already (a full
// disk does), and then there is nothing to do and nothing to say.
void rollbackIfOpen(sqlite3* db);
using engine::reportWriteFailure;

}  // namespace platform
