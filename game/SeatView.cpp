/*
 * Cuts a match down to what one seat may know, in three forms: a view of the state, a filtered
 * copy of the events, and a whole match with the unseen cards laid out afresh. classicMove then
 * picks a move from the view alone, so its choice cannot rest on a card the seat does not see.
 */
#include "game/SeatView.h"

#include "game/Expert.h"

SeatView seatView(const Match& match, int seat) {
    SeatView v;
    fillSeatView(v, match, seat);
    return v;
}

void fillSeatView(SeatView& v, const Match& match, int seat) {
    // Every field written, as a view made anew has it (the seats past the match's are zero).
    v.seat = seat;
    v.seats = match.seats();
    v.phase = match.phase();
    v.hand.clear();
    // A seat outside the match gets an empty hand, while the counts, scores and top card below are
    // still filled in.
    if (seat >= 0 && seat < match.seats()) {
        const auto& cards = match.hand(seat);
        v.hand.assign(cards.begin(), cards.end());
    }
    v.counts.fill(0);
    v.active.fill(false);
    v.scores.fill(0);
    for (int i = 0; i < match.seats(); ++i) {
        const auto u = static_cast<std::size_t>(i);
        v.counts[u] = static_cast<int>(match.hand(i).size());
        v.active[u] = match.isActive(i);
        v.scores[u] = match.score(i);
    }
    v.pack = static_cast<int>(match.pack().size());
    // The card lying on top, and the suit to play (another after a 7 named one).
    v.top = match.pile().empty() ? match.top() : match.pile().back();
    v.suit = match.top().suit;
    v.penalty = match.penalty();
    const bool onTurn =
        match.phase() == Match::Phase::Turn || match.phase() == Match::Phase::NamingSuit;
    // Outside a turn the view says -1 instead of whatever current() holds, and classicMove then
    // answers a seated player with a draw.
    v.turn = onTurn ? match.current() : -1;
}

Events eventsSeenBy(const Events& events, int seat) {
    Events seen;
    for (MatchEvent e : events) {
        const bool received =
            e.kind == MatchEvent::Kind::CardDealt || e.kind == MatchEvent::Kind::CardDrawn;
        // Only the seat that receives a card learns which one.
        if (received && e.seat != seat) e.card = Card{};
        seen.push_back(e);
    }
    return seen;
}

Move classicMove(const SeatView& v) {
    if (v.turn != v.seat) return Move::draw();
    switch (v.phase) {
        case Match::Phase::Turn: {
            const int i = cpuChoice(v.hand, cardToMatch(v), v.penalty);
            return i < 0 ? Move::draw()
                         : Move::play(v.hand[static_cast<std::size_t>(i)],
                                      static_cast<std::size_t>(i));
        }
        case Match::Phase::NamingSuit: {
            const Suit s = cpuNamedSuit(v.hand);
            // When no suit is found, Oros stands in, so the move names a real one.
            return Move::nameSuit(s == Suit::None ? Suit::Oros : s);
        }
        default:
            return Move::draw();
    }
}

Match matchSeenBy(const Match& match, int seat) {
    Match seen = match;
    // The order of this list decides which unseen place gets which card, so it must not reveal
    // where the cards really lie.
    const CardList hidden = hiddenCards(match, seat);
    seen.redistributeHidden(seat, hidden.span());
    return seen;
}
