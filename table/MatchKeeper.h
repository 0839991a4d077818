#pragma once
// What happens to a match beyond its table: it is saved after every completed move so that it
// can be continued, it is cleared when it ends or is left, and its rounds and its end go into the
// player's statistics. The table reports to it; the menu asks it for a match to continue.
//
// The table hands over the model's events as the model returns them (`note`), and says when a
// move is complete (`checkpoint`): the save is written first and the statistics of the noted
// events after it, so that a process killed between the two counts a round once or not at all,
// never twice when the match is continued from the save.

#include <optional>
#include <string>
#include <vector>

#include "game/Match.h"
#include "game/SavedMatch.h"

namespace platform {
class MatchSaveStore;
class StatsStore;
}  // namespace platform

class MatchKeeper {
  public:
    // The process-wide stores unless others are given (looked up at each use, so that a store set
    // later is the one written). Without a saved-match store set for the process, nothing is
    // saved and no saved match is found; without statistics set, nothing is counted.
    explicit MatchKeeper(platform::MatchSaveStore* saves = nullptr,
                         platform::StatsStore* stats = nullptr);

    // Whether matches are saved at all (a saved-match store is there).
    bool savesMatches() const { return saves() != nullptr; }

    // Events of a move, in the order the model returned them.
    void note(const Events& events);
    // A move (or the deal) is complete and `match` is the match as it now stands: saves it (or
    // clears the save once it cannot go on), then records the rounds and the match end noted
    // since the last checkpoint. The tutorial's first match is saved like any other (its prepared
    // deal is in the match). A save identical to the last one written is not written again.
    // `log` is the move log's last lines, kept with the match.
    void checkpoint(const Match& match, const std::vector<std::string>& names,
                    const std::vector<std::string>& log = {});
    // Both at once, for a move whose events are at hand.
    void afterMove(const Match& after, const Events& events, const std::vector<std::string>& names,
                   const std::vector<std::string>& log = {}) {
        note(events);
        checkpoint(after, names, log);
    }
    // The player left the table (back to the menu) before the match ended: counted as left, the
    // save cleared.
    void leftTable(const Match& match);
    // The player asked for the expert's advice at a table of `tableSize` seats: counted.
    void hintAsked(int tableSize);

    // A saved match that can be continued, checked whole. A damaged, truncated, foreign or
    // inconsistent one is discarded with one warning line.
    std::optional<SavedMatch> findSaved();
    // A new match is started while one was saved: the saved one counts as left and is cleared.
    void abandonSaved();
    // For the menu: the table size of a saved match that can be continued, 0 when there is none.
    int savedTableSize();

  private:
    // Records the noted round and match ends of a table of `size` seats.
    void record(int size);
    platform::MatchSaveStore* saves() const;
    platform::StatsStore* stats() const;

    platform::MatchSaveStore* saves_;
    platform::StatsStore* stats_;
    // Round and match ends noted and not yet recorded.
    std::vector<MatchEvent> unrecorded_;
    std::string lastSaved_;
    std::vector<std::string> lastSavedLog_;
};
