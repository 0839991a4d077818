#pragma once
// What happens to a match beyond its table: it is saved after every completed move so that it
// can be continued, it is cleared when it ends or is left, and its rounds and its end go into the
// player's statistics. The table reports to it; the menu asks it for a match to continue.
//
// Order of writes: the save comes before the statistics, so that a process killed between the
// two counts a round once or not at all, never twice when the match is continued.

#include <optional>
#include <string>
#include <vector>

// Only declared here: the game's Event would clash with the engine's in files that use both.
class Match;
class Events;
struct SavedMatch;

namespace platform {
class MatchSaveStore;
class StatsStore;
}  // namespace platform

class MatchKeeper {
  public:
    // The process-wide stores unless others are given.
    explicit MatchKeeper(platform::MatchSaveStore* saves = nullptr,
                         platform::StatsStore* stats = nullptr);

    // A move (or the deal) is complete: `after` is the match as it now stands and `events` what
    // the move did. Saves the match (or clears the save once it cannot go on) and records the
    // rounds and the match end found in the events. The tutorial's prepared deal is never saved.
    void afterMove(const Match& after, const Events& events, const std::vector<std::string>& names,
                   bool preparedDeal = false);
    // The player left the table (back to the menu) before the match ended: counted as left, the
    // save cleared.
    void leftTable(const Match& match);
    // A saved match that can be continued, checked whole. A damaged, truncated, foreign or
    // inconsistent one is discarded with one warning line.
    std::optional<SavedMatch> findSaved();
    // A new match is started while one was saved: the saved one counts as left and is cleared;
    // an offer not yet taken by a table is withdrawn.
    void abandonSaved();

    // For the menu: the table size of a saved match that can be continued, 0 when there is none.
    int savedTableSize();
    // Hands the saved match to the next table built (see takeResume); returns its table size, or
    // 0 when there was none to continue.
    int offerSaved();

  private:
    platform::MatchSaveStore* saves_;
    platform::StatsStore* stats_;
};
