#pragma once
// The match in progress, kept in the settings file so that it can be continued after the game
// was closed or killed. Two tables of their own beside the key-value table: one row for the match
// (the format of the record, the seat count, the model's text and the move log's last lines) and
// one row per seat (its name). The log's column came later, with a default: a file of an older
// build gets it when opened, and an older build writes its rows without it (its records then read
// with no log). A save replaces all of them in one transaction: whoever reads the file, even after
// the process was killed in the middle of a save, finds either the whole old record or the whole
// new one.
//
// The store keeps the parts as text and checks only that they hang together (one row per seat,
// a known format); what the model's text means is for the caller to check.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

struct sqlite3;

namespace platform {

struct SavedRecord {
    int seats = 0;
    std::string model;
    std::vector<std::string> names;
    // The move log's last lines, oldest first (none in a record of a build that did not keep
    // them).
    std::vector<std::string> log{};
    bool operator==(const SavedRecord&) const = default;
};

class MatchSaveStore {
  public:
    // The format of the record this build writes; a record of another format is refused.
    static constexpr int kFormat = 1;

    enum class Sync { Full, Normal };

    // Opens the tables in the SQLite file at `path` (the settings file), creating them as needed;
    // a file this process may not write is opened for reading only.
    // ":memory:" keeps them in memory only. `sync` is the commit's synchronisation: Full waits for
    // the disk at every save; Normal leaves that to the next checkpoint (a killed process loses
    // nothing either way, a power cut may lose the last saves with Normal).
    explicit MatchSaveStore(std::string path, Sync sync = Sync::Full);
    ~MatchSaveStore();
    MatchSaveStore(const MatchSaveStore&) = delete;
    MatchSaveStore& operator=(const MatchSaveStore&) = delete;

    // Replaces the saved match; false (and one logged line) when it could not be written, in
    // which case the previous save stays as it was.
    bool save(const SavedRecord& record);
    // Removes the saved match, if any.
    void clear();

    struct Loaded {
        enum class State { None, Found, Damaged };
        State state = State::None;
        SavedRecord record;
        // Why a record was refused (Damaged).
        std::string why;
    };
    // Reads the saved match as one consistent snapshot.
    Loaded load();
    bool hasSave();

    // A test aid: called with the number of statements done so far inside a save's transaction,
    // before each next one and before the commit. It may end the process to show what a kill at
    // that moment leaves behind.
    std::function<void(int done)> betweenStatements;

    bool isOpen() const { return db_ != nullptr; }
    const std::string& path() const { return path_; }

    // The process-wide store: the one set last (ends the process when none is).
    static MatchSaveStore* getInstance();
    // The store set for this process, or null when none was: a headless table (the simulator,
    // most tests) then keeps nothing and pays nothing for it.
    static MatchSaveStore* installed();
    static void setInstance(std::unique_ptr<MatchSaveStore> store);

  private:
    bool exec(const char* sql);
    void step(int& done);

    std::string path_;
    sqlite3* db_ = nullptr;
    // A file this process may not write: the saved match is read (and offered) but neither
    // replaced nor cleared.
    bool readOnly_ = false;
    // The record's table has the move log's column.
    bool hasLog_ = false;
};

}  // namespace platform
