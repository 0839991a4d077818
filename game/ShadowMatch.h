#pragma once
// A copy of a match played elsewhere (an online table's server), kept by one seat that sees only
// what that seat may see: its own hand, the counts, the card on top and every move's events with
// the other seats' dealt and drawn cards left out. The copy is a real Match whose hidden cards
// (the other hands, the pack, the pile under its top) are stand-ins: before it makes a move it
// is told, the card the move shows is put where the match elsewhere has it (Match::exchange), and
// after the move the cards it showed to the seat (turned up, dealt or drawn) are put right the
// same way. The seats are turned so that the seat kept sits at 0, as the table shows it.
//
// Standard library only; the table shows each move of the copy as it shows its own matches.

#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "game/Match.h"
#include "game/SeatView.h"

// The seats of a match turned so that `mine` sits at 0; the order round the table is kept.
struct SeatTurn {
    int mine = 0;
    int seats = 2;
    int toLocal(int seat) const { return seat < 0 ? seat : (seat - mine + seats) % seats; }
    int toRemote(int seat) const { return seat < 0 ? seat : (seat + mine) % seats; }
};

// The view and the events with every seat (and every array and mask by seat) turned.
SeatView turnedView(const SeatView& view, const SeatTurn& turn);
Events turnedEvents(const Events& events, const SeatTurn& turn);

// One move of the match elsewhere, read from its events: who made it and what it was (the next
// round's start is Move::nextRound()).
struct RemoteMove {
    int seat = -1;
    Move move;
};
std::optional<RemoteMove> moveOf(std::span<const MatchEvent> seen);

// Two cards whose places are swapped.
using CardSwap = std::pair<Card, Card>;

// Before the copy makes `move`: the swaps that bring the card it plays into its seat's hand.
// Nothing when the move shows no card or the card is there; none (nullopt) when it cannot be
// there (the card is known to lie elsewhere: in seat 0's hand or on top).
std::optional<std::vector<CardSwap>> swapsBefore(const Match& copy, const RemoteMove& move);

// After the copy made a move whose events are `made`, against the events `seen` of the same move
// in the match elsewhere (as seat 0 saw them, in the same order, `made` matching the start of
// `seen`): the swaps that give the cards the copy turned up, dealt to seat 0 or drew for it the
// identities seen. None when the events disagree in anything but those cards.
std::optional<std::vector<CardSwap>> swapsAfter(std::span<const MatchEvent> made,
                                                std::span<const MatchEvent> seen);
// The events with the cards of each swap exchanged, in order.
Events swapped(const Events& events, std::span<const CardSwap> swaps);
// Every swap made on the copy; false (and the rest not made) when one cannot be.
bool applySwaps(Match& copy, std::span<const CardSwap> swaps);
// Whether a seen event is what the copy made (the cards seat 0 may see, the counts, the scores).
bool sameAsSeen(const MatchEvent& made, const MatchEvent& seen, int seats);

// When the events of a move score a round, the copy is told that score for its own check.
void tellScore(Match& copy, std::span<const MatchEvent> seen);

// A fresh copy laid out from seat 0's view alone: seat 0's hand and the card on top as they are,
// the other hands, the pack and the pile under the top of the cards left, in a fixed order; the
// phase, turn, penalty, suit to play, seats in and scores of the view. `firstSeat` is the seat
// every deal starts from (Match::setFirstSeat). None for a view no match can have (a card twice,
// counts beyond the pack).
std::optional<Match> matchFromView(const SeatView& view, int firstSeat, bool openTable = true);

// One move of the match elsewhere, followed whole by the copy (the swaps before, the told score,
// the move, the swaps after): the copy's events with the cards put right; none, and the copy to
// be laid out again from a view, when the copy cannot make the move or its events differ.
std::optional<Events> follow(Match& copy, std::span<const MatchEvent> seen);
