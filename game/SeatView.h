#pragma once
// What one seat may know of a match: its own hand, how many cards every hand and the pack hold,
// the card to match, the penalty, the suit to play, who is on turn, who is still in and the last
// scores; and a move's events as that seat saw them. Another hand and the pack's order are never
// in it. The table tells each seat this when the match wants its move; the online protocol sends
// the same view (net/View.h).

#include <array>
#include <vector>

#include "game/Match.h"

struct SeatView {
    int seat = -1;
    int seats = 0;
    Match::Phase phase = Match::Phase::Idle;
    std::vector<Card> hand;
    std::array<int, kMaxSeats> counts{};
    int pack = 0;
    // The card lying on top of the pile, and the suit to play (the one a 7 named, or the top's).
    Card top{};
    Suit suit = Suit::None;
    int penalty = 0;
    int turn = -1;
    std::array<bool, kMaxSeats> active{};
    std::array<int, kMaxSeats> scores{};
    bool operator==(const SeatView&) const = default;
};

SeatView seatView(const Match& match, int seat);
// The same written over `view`, whose hand keeps its room (a table asks at every turn).
void fillSeatView(SeatView& view, const Match& match, int seat);

// The card a play must match: the top's rank with the suit to play.
inline Card cardToMatch(const SeatView& v) {
    return {v.suit, v.top.rank};
}

// The events as `seat` saw them: the card of a card dealt to or drawn by another seat is left
// out (an empty card); everything else is seen by every seat.
Events eventsSeenBy(const Events& events, int seat);

// The match as `seat` knows it: the same state, with the cards it cannot see (the other hands and
// the pack) put back in a fixed order (hiddenCards), each hand keeping its size. A player that
// thinks ahead in a match of its own reads nothing there that the seat may not know.
Match matchSeenBy(const Match& match, int seat);

// The classic rule's move from the seat's view alone: the same move classicMove() makes for that
// seat on turn (Turn or NamingSuit), draw otherwise.
Move classicMove(const SeatView& view);
