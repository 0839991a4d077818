#pragma once
// The computer players a seat can be given.
//
// "classic" is the greedy rule of classicMove(): answer a penalty with a 2, else the matching card
// of highest rank, else draw; it is what a computer seat plays unless told otherwise.
//
// "expert" decides only from what its seat may know: its own hand, the cards face up on the table,
// the card to match and the penalty, how many cards every other hand and the pack hold, who is
// still in and the last scores. For each decision it makes many guesses at the hidden cards (the
// unseen cards shuffled into the other hands and the pack, each keeping its size), plays every
// legal move in each guess and follows the round to its end with the classic rule at every seat,
// then keeps the move that left its seat in the match most often, weighted by how few seats stayed
// with it. The same guesses serve every move, so the moves are compared on equal deals. A decision
// is a pure function of the visible state and a seed: the same seed gives the same move, and the
// process-wide randomness is neither read nor advanced.

#include <cstdint>
#include <optional>
#include <string_view>

#include "game/Match.h"

enum class CpuStyle : std::uint8_t { Classic, Expert };

// "classic" or "expert".
std::string_view cpuStyleName(CpuStyle style);
// The style of a name as cpuStyleName() writes it; nothing for any other text.
std::optional<CpuStyle> cpuStyleFromName(std::string_view name);

struct ExpertOptions {
    // Guesses at the hidden cards per decision.
    int samples = 500;
    // Moves followed beyond this many in one guess are cut short and count as an even outcome.
    int playoutLimit = 400;
};

// The cards that `seat` cannot see: neither in its hand nor on the table pile, in pack order.
CardList hiddenCards(const Match& match, int seat);

// The expert's move for the seat on turn (Turn or NamingSuit; the next round in RoundOver).
// Always one of match.legalMoves() when there is any.
Move expertMove(const Match& match, std::uint64_t seed, const ExpertOptions& options = {});

// The move of the given style for the seat on turn.
Move chooseMove(const Match& match, CpuStyle style, std::uint64_t seed);
