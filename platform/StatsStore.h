#pragma once
// The player's record, per table size (2, 3 or 4 seats): matches played, won, lost and left,
// rounds played, the current and the best winning streak, the points the human still held at the
// end of each round, and the hints asked for. Kept in tables of their own inside the settings file,
// beside the key-value table, with a schema version of their own so that a later layout can migrate
// them.
//
// What the outcomes mean (the table reports one per match that it started):
// - Won: the match ended with the human still seated. That is the human being the last seat
//   standing, or every other seat that still held cards leaving together at one round's end.
// - Lost: the human was put out at a round's end (the human was among the highest counts).
// - Left: the player walked away before the match ended (left the table, started over from the
//   menu, or closed the game with no saved match to resume). A left match breaks the streak.
// played = won + lost + left always holds. The current streak counts the won matches since the
// last lost or left one at that table size; the best streak is the longest such run seen.
//
// Writes commit at once, each in one transaction. A file whose statistics schema is newer than
// this build knows is left untouched: the figures read as zero and nothing is written, so an
// older build never damages what a newer one recorded.

#include <array>
#include <cstdint>
#include <memory>
#include <string>

struct sqlite3;

namespace platform {

enum class Outcome { Won, Lost, Left };

struct TableFigures {
    int tableSize = 0;
    int played = 0;
    int won = 0;
    int lost = 0;
    int left = 0;
    int rounds = 0;
    int streak = 0;
    int bestStreak = 0;
    // Sum of the human's points at the rounds' ends, and the number of rounds it covers (rounds
    // recorded before points were kept are not in it).
    std::int64_t pointsTotal = 0;
    int pointsRounds = 0;
    // Hints asked for at the table ("what would the expert play?").
    int hints = 0;

    // The human's average points left in hand at a round's end; 0 before any round.
    double averagePoints() const {
        return pointsRounds > 0 ? static_cast<double>(pointsTotal) / pointsRounds : 0.0;
    }
    bool operator==(const TableFigures&) const = default;
};

struct StatsSnapshot {
    static constexpr int kMinTable = 2;
    static constexpr int kMaxTable = 4;
    // Index 0 is the two-seat table, 1 three seats, 2 four seats.
    std::array<TableFigures, 3> tables{{{.tableSize = 2}, {.tableSize = 3}, {.tableSize = 4}}};

    const TableFigures& forSize(int tableSize) const { return tables.at(tableSize - kMinTable); }
    // Counts summed over the table sizes; the streak fields hold the largest of them.
    TableFigures total() const;
};

class StatsStore {
  public:
    // The schema version this build writes.
    static constexpr int kSchemaVersion = 3;

    // Opens the statistics in the SQLite file at `path` (the settings file), creating or
    // migrating its tables as needed. ":memory:" keeps them in memory only.
    explicit StatsStore(std::string path);
    ~StatsStore();
    StatsStore(const StatsStore&) = delete;
    StatsStore& operator=(const StatsStore&) = delete;

    // One round ended at a table of `tableSize` seats, with `humanPoints` left in the human's hand
    // (0 when the human went out). Sizes outside 2..4 and negative points are ignored.
    void recordRoundEnd(int tableSize, int humanPoints);
    // One match ended (see the meaning of each outcome above).
    void recordMatchEnd(int tableSize, Outcome outcome);
    // The player asked for a hint at a table of `tableSize` seats.
    void recordHint(int tableSize);
    StatsSnapshot read();
    // Every figure back to zero, in one transaction.
    void reset();

    // False when the file holds a newer schema (then nothing is read or written), may only be
    // read (its figures are shown as they are) or could not be opened at all.
    bool isWritable() const { return writable_; }
    // The schema version found in the file when it was opened (0 = none yet).
    int foundVersion() const { return foundVersion_; }
    const std::string& path() const { return path_; }

    // The process-wide statistics: the one set last (ends the process when none is).
    static StatsStore* getInstance();
    // The statistics set for this process, or null when none was (a headless table keeps none).
    static StatsStore* installed();
    static void setInstance(std::unique_ptr<StatsStore> store);

  private:
    bool open(const std::string& path, bool* readOnly = nullptr);
    bool migrate();
    bool exec(const char* sql);
    TableFigures readRow(int tableSize);
    bool writeRow(const TableFigures& f);
    template <class Change>
    void update(int tableSize, Change change);

    std::string path_;
    sqlite3* db_ = nullptr;
    bool writable_ = false;
    // Also true for a file opened for reading only, whose figures are shown but not changed.
    bool readable_ = false;
    int foundVersion_ = 0;
};

}  // namespace platform
