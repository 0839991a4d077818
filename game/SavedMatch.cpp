/*
 * Decides which matches can be put aside and builds one again from its stored parts. The checks in
 * restore run in a fixed order and the first that fails ends the work through refuse, so a caller
 * gets either a whole SavedMatch or nothing and one reason.
 */
#include "game/SavedMatch.h"

#include <algorithm>
#include <utility>

namespace {

std::optional<SavedMatch> refuse(std::string* error, std::string why) {
    if (error) *error = std::move(why);
    return std::nullopt;
}

}  // namespace

bool SavedMatch::worthSaving(const Match& match) {
    switch (match.phase()) {
        case Match::Phase::Dealing:
        case Match::Phase::Turn:
        case Match::Phase::NamingSuit:
        case Match::Phase::RoundOver:
            return true;
        case Match::Phase::Idle:
        case Match::Phase::MatchOver:
        case Match::Phase::NoCards:
            break;
    }
    return false;
}

std::optional<SavedMatch> SavedMatch::restore(int seats, std::string_view model,
                                              const std::vector<std::string>& names,
                                              std::string* error) {
    std::string why;
    auto match = Match::deserialize(model, &why);
    if (!match) return refuse(error, why);
    if (match->seats() != seats)
        return refuse(error, "the seat count does not agree with the match (" +
                                 std::to_string(seats) + " for " + std::to_string(match->seats()) +
                                 ")");
    // Comes after the seat check, so the number cast here is the match's own count and not an
    // unchecked argument.
    if (names.size() != static_cast<std::size_t>(seats))
        return refuse(error, std::to_string(names.size()) + " seat names for " +
                                 std::to_string(seats) + " seats");
    for (const std::string& n : names) {
        if (n.empty()) return refuse(error, "a seat without a name");
        // A name is drawn on its seat's plate and spoken: a control character (a NUL above all,
        // which ends the text for whatever reads it as a C string) is damage, not a name.
        if (std::any_of(n.begin(), n.end(), [](char ch) {
                // Without the cast, a byte of an accented UTF-8 letter is negative where char is
                // signed (0xC3 reads as -61), falls below 0x20 and would get the name refused.
                return static_cast<unsigned char>(ch) < 0x20 || ch == 0x7f;
            }))
            return refuse(error, "a seat name with a control character");
    }
    if (!worthSaving(*match)) return refuse(error, "a match that cannot go on");
    // The log is left empty, as restore is given no lines for it.
    return SavedMatch{*match, names};
}
