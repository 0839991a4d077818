#pragma once
// A match put aside to be continued: the model, the names shown at its seats and the move log's
// last lines. What the table shows besides (the hands, the top card and the suit to play, the
// pack's count, the turn bars, the suit chooser or the next-round board) all follows from the
// model.
//
// The menu finds a saved match, checks it whole (see `restore`) and hands it to the table it
// opens (TableSetup), which continues it instead of dealing.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "game/Match.h"

struct SavedMatch {
    Match match;
    // One name per seat, the human's first.
    std::vector<std::string> names;
    // The move log's last lines, oldest first (what the table's log showed when it was saved).
    std::vector<std::string> log{};

    int tableSize() const { return match.seats(); }

    // Whether a match in this state is worth keeping: a round dealt and not over for good (the
    // next-round board counts, as the match goes on after it). A new match not yet dealt, a match
    // that ended and a round stopped for want of cards are not.
    static bool worthSaving(const Match& match);

    // Builds a saved match from its stored parts, checking all of them: the model's text (see
    // Match::deserialize), a seat count that agrees with it, one non-empty name per seat, and a
    // state worth saving. Anything else gives no match and the reason in `error`.
    static std::optional<SavedMatch> restore(int seats, std::string_view model,
                                             const std::vector<std::string>& names,
                                             std::string* error = nullptr);

    bool operator==(const SavedMatch&) const = default;
};
