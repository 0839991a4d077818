/*
 * Keeps a local Match in step with one played elsewhere, using only what seat 0 saw. matchFromView
 * lays out the copy, and follow then takes the events of one move at a time: it reads the move,
 * puts the played card into the mover's hand, lets the copy make the move, and corrects the cards
 * that came out differently. Views and events must be turned first, because the code treats seat 0
 * as the one that sees. A follow that fails may leave the copy partly changed, so it cannot simply
 * be tried again.
 */
#include "game/ShadowMatch.h"

#include <algorithm>

namespace {

// Starts from a copy so that entries past t.seats keep their values. With 3 seats and mine = 1,
// seats 0, 1, 2 become 2, 0, 1, so {10, 20, 30} becomes {20, 30, 10}.
template <typename T>
std::array<T, kMaxSeats> turnedArray(const std::array<T, kMaxSeats>& a, const SeatTurn& t) {
    std::array<T, kMaxSeats> out = a;
    for (int i = 0; i < t.seats; ++i)
        out[static_cast<std::size_t>(t.toLocal(i))] = a[static_cast<std::size_t>(i)];
    return out;
}

// Bit i stands for seat i. With 3 seats and mine = 1, mask 001 (seat 0) becomes 100 (seat 2); bits
// past t.seats are dropped.
std::uint8_t turnedMask(std::uint8_t mask, const SeatTurn& t) {
    std::uint8_t out = 0;
    for (int i = 0; i < t.seats; ++i)
        if ((mask >> i) & 1u) out = static_cast<std::uint8_t>(out | (1u << t.toLocal(i)));
    return out;
}

bool carriesCard(MatchEvent::Kind k) {
    return k == MatchEvent::Kind::CardTurnedUp || k == MatchEvent::Kind::CardDealt ||
           k == MatchEvent::Kind::CardPlayed || k == MatchEvent::Kind::CardDrawn;
}

// A card seat 0 sees: every card but another seat's dealt or drawn one.
bool seenBySeatZero(const MatchEvent& e) {
    if (!carriesCard(e.kind)) return false;
    const bool received =
        e.kind == MatchEvent::Kind::CardDealt || e.kind == MatchEvent::Kind::CardDrawn;
    return !received || e.seat == 0;
}

bool scores(MatchEvent::Kind k) {
    return k == MatchEvent::Kind::RoundScored || k == MatchEvent::Kind::RoundEnded ||
           k == MatchEvent::Kind::MatchEnded;
}

// Works both ways: renaming one card without the other would leave the same card in two places.
Card swappedCard(Card c, const CardSwap& s) {
    if (c == s.first) return s.second;
    if (c == s.second) return s.first;
    return c;
}

}  // namespace

SeatView turnedView(const SeatView& v, const SeatTurn& t) {
    SeatView out = v;
    out.seat = t.toLocal(v.seat);
    // A turn of -1 passes through toLocal unchanged, so a view with nobody on turn stays so.
    out.turn = t.toLocal(v.turn);
    out.counts = turnedArray(v.counts, t);
    out.active = turnedArray(v.active, t);
    out.scores = turnedArray(v.scores, t);
    return out;
}

Events turnedEvents(const Events& events, const SeatTurn& t) {
    Events out;
    for (MatchEvent e : events) {
        e.seat = static_cast<std::int8_t>(t.toLocal(e.seat));
        if (scores(e.kind)) {
            e.score.scores = turnedArray(e.score.scores, t);
            e.score.losers = turnedMask(e.score.losers, t);
        }
        out.push_back(e);
    }
    return out;
}

std::optional<RemoteMove> moveOf(std::span<const MatchEvent> seen) {
    if (seen.empty()) return std::nullopt;
    const MatchEvent& first = seen.front();
    switch (first.kind) {
        case MatchEvent::Kind::CardPlayed:
            return RemoteMove{first.seat, Move::play(first.card)};
        case MatchEvent::Kind::SuitNamed:
            return RemoteMove{first.seat, Move::nameSuit(first.suit)};
        // A turned-up card opens a round, which belongs to no seat, hence -1; follow does not
        // check the seat for this move.
        case MatchEvent::Kind::CardTurnedUp:
            return RemoteMove{-1, Move::nextRound()};
        case MatchEvent::Kind::PileReturned:
        case MatchEvent::Kind::CardDrawn:
        case MatchEvent::Kind::CardsDrawn:
        case MatchEvent::Kind::NoCards:
            // The pile's return names no seat: the drawing seat is the next event's.
            for (const MatchEvent& e : seen)
                if (e.seat >= 0) return RemoteMove{e.seat, Move::draw()};
            return std::nullopt;
        default:
            return std::nullopt;
    }
}

std::optional<std::vector<CardSwap>> swapsBefore(const Match& copy, const RemoteMove& m) {
    std::vector<CardSwap> swaps;
    if (m.move.kind != Move::Kind::Play) return swaps;
    if (m.seat < 0 || m.seat >= copy.seats()) return std::nullopt;
    const CardList& hand = copy.hand(m.seat);
    // An empty list means no swap is needed, unlike nullopt, which means the move cannot be
    // followed.
    if (hand.find(m.move.card) >= 0) return swaps;
    // Seat 0's hand and the card on top are known: a card there is nowhere else.
    if (m.seat == 0 || hand.empty() || copy.hand(0).find(m.move.card) >= 0) return std::nullopt;
    if (!copy.pile().empty() && copy.pile().back() == m.move.card) return std::nullopt;
    // The mover's last card goes wherever the played card lay, for instance into the pack. It is
    // only a placeholder, so any card would do, and the sizes of the hand and the pack stay the
    // same.
    swaps.emplace_back(m.move.card, hand.back());
    return swaps;
}

bool sameAsSeen(const MatchEvent& made, const MatchEvent& seen, int seats) {
    if (made.kind != seen.kind || made.seat != seen.seat) return false;
    if (seenBySeatZero(made) && !(made.card == seen.card)) return false;
    switch (made.kind) {
        case MatchEvent::Kind::SuitNamed:
            return made.suit == seen.suit;
        case MatchEvent::Kind::PenaltyGrew:
        case MatchEvent::Kind::PileReturned:
        case MatchEvent::Kind::CardsDrawn:
            return made.count == seen.count;
        case MatchEvent::Kind::RoundScored:
        case MatchEvent::Kind::RoundEnded:
        case MatchEvent::Kind::MatchEnded:
            if (made.score.losers != seen.score.losers) return false;
            for (int i = 0; i < seats; ++i)
                if (made.score.scores[static_cast<std::size_t>(i)] !=
                    seen.score.scores[static_cast<std::size_t>(i)])
                    return false;
            return true;
        default:
            return true;
    }
}

std::optional<std::vector<CardSwap>> swapsAfter(std::span<const MatchEvent> made,
                                                std::span<const MatchEvent> seen) {
    if (made.size() > seen.size()) return std::nullopt;
    // A working copy, as each swap found below also renames the cards of the events after it.
    std::vector<MatchEvent> now(made.begin(), made.end());
    std::vector<CardSwap> swaps;
    for (std::size_t i = 0; i < now.size(); ++i) {
        const MatchEvent& want = seen[i];
        if (now[i].kind != want.kind || now[i].seat != want.seat) return std::nullopt;
        if (!seenBySeatZero(now[i]) || now[i].card == want.card) continue;
        // A played card was put in place before the move.
        if (now[i].kind == MatchEvent::Kind::CardPlayed || want.card.rank == 0) return std::nullopt;
        const CardSwap s{now[i].card, want.card};
        swaps.push_back(s);
        // Suppose the copy dealt seat 0 A then B, and B then A was seen. The swap (A, B) turns the
        // rest into B, A, so the second event already agrees. Without the renaming it would add
        // (B, A) and undo the first swap.
        for (std::size_t j = i; j < now.size(); ++j) now[j].card = swappedCard(now[j].card, s);
    }
    // The first pass compared only kinds, seats and cards; this one also checks suits, counts and
    // scores. Passing kMaxSeats means the score entries of unused seats must agree too.
    for (std::size_t i = 0; i < now.size(); ++i)
        if (!sameAsSeen(now[i], seen[i], kMaxSeats)) return std::nullopt;
    return swaps;
}

// The swaps must run in the order they were found, since a later one names cards as the earlier
// ones left them. Hidden cards are renamed as well, which keeps these events in line with the copy
// after applySwaps.
Events swapped(const Events& events, std::span<const CardSwap> swaps) {
    Events out;
    for (MatchEvent e : events) {
        for (const CardSwap& s : swaps) e.card = swappedCard(e.card, s);
        out.push_back(e);
    }
    return out;
}

bool applySwaps(Match& copy, std::span<const CardSwap> swaps) {
    for (const CardSwap& s : swaps)
        if (!copy.exchange(s.first, s.second)) return false;
    return true;
}

void tellScore(Match& copy, std::span<const MatchEvent> seen) {
    for (const MatchEvent& e : seen)
        if (e.kind == MatchEvent::Kind::RoundScored) {
            copy.tellNextScore(e.score.scores, e.score.losers);
            return;
        }
}

// Fills the members of Match directly instead of playing up to the position, so the checks here
// and inconsistency() at the end are what keep an impossible view out.
struct MatchFromView {
    static std::optional<Match> build(const SeatView& v, int firstSeat, bool openTable) {
        if (v.seats < 2 || v.seats > kMaxSeats || v.seat != 0) return std::nullopt;
        Match m(v.seats);
        m.setOpenTable(openTable);
        m.setFirstSeat(firstSeat);
        // The cards seat 0 cannot place, in the pack's gathering order.
        std::vector<Card> known = v.hand;
        if (v.top.rank) known.push_back(v.top);
        CardList rest;
        for (Suit s : kSuits)
            for (int r : kRanks)
                if (std::find(known.begin(), known.end(), Card{s, r}) == known.end())
                    rest.push_back({s, r});
        // Catches a repeated or foreign card: if 5 known cards include two equal ones, rest loses
        // only 4, and the sum is one above kPackSize.
        if (rest.size() + known.size() != kPackSize) return std::nullopt;
        if (static_cast<int>(v.hand.size()) != v.counts[0]) return std::nullopt;
        std::size_t next = 0;
        // Hands out the next n cards of rest. The shared index next keeps a card from being given
        // twice, and a negative or too large count refuses the view.
        auto take = [&](CardList& into, int n) {
            if (n < 0 || next + static_cast<std::size_t>(n) > rest.size()) return false;
            for (int k = 0; k < n; ++k) into.push_back(rest[next++]);
            return true;
        };
        for (Card c : v.hand) m.hands_[0].push_back(c);
        for (int i = 1; i < v.seats; ++i)
            if (!take(m.hands_[static_cast<std::size_t>(i)], v.counts[static_cast<std::size_t>(i)]))
                return std::nullopt;
        if (!take(m.pack_, v.pack)) return std::nullopt;
        // Cards left over must lie under the top card. With no top card there is no pile to hold
        // them, so any leftover refuses the view.
        if (v.top.rank) {
            while (next < rest.size()) m.pile_.push_back(rest[next++]);
            m.pile_.push_back(v.top);
        } else if (next != rest.size()) {
            return std::nullopt;
        }
        // top_ carries the suit to play while the pile keeps the real card: after a 7 names
        // another suit, the two differ in suit but not in rank.
        m.top_ = v.top.rank ? Card{v.suit == Suit::None ? v.top.suit : v.suit, v.top.rank} : Card{};
        for (int i = 0; i < kMaxSeats; ++i) {
            const auto u = static_cast<std::size_t>(i);
            m.active_[u] = i < v.seats && v.active[u];
            m.last_.scores[u] = static_cast<std::int16_t>(i < v.seats ? v.scores[u] : 0);
        }
        m.penalty_ = static_cast<std::int8_t>(v.penalty);
        m.phase_ = v.phase;
        m.current_ = static_cast<std::int8_t>(v.turn >= 0 ? v.turn : 0);
        m.finisher_ = -1;
        // The view does not say who has gone out, so it is worked out: a seat still active with an
        // empty hand during a turn is the finisher.
        if (v.phase == Match::Phase::Turn)
            for (int i = 0; i < v.seats; ++i)
                if (m.active_[static_cast<std::size_t>(i)] &&
                    m.hands_[static_cast<std::size_t>(i)].empty())
                    m.finisher_ = static_cast<std::int8_t>(i);
        m.rounds_ = v.top.rank ? 1 : 0;
        if (!m.inconsistency().empty()) return std::nullopt;
        return m;
    }
};

std::optional<Match> matchFromView(const SeatView& view, int firstSeat, bool openTable) {
    return MatchFromView::build(view, firstSeat, openTable);
}

std::optional<Events> follow(Match& copy, std::span<const MatchEvent> seen) {
    const auto m = moveOf(seen);
    if (!m) return std::nullopt;
    // Checks the events the copy made against those seen from index from onwards, then corrects
    // both the copy and the events. Extra seen events are allowed here, because a round's start is
    // checked in two parts.
    auto part = [&](const Events& made, std::size_t from) -> std::optional<Events> {
        if (made.empty() || from > seen.size()) return std::nullopt;
        const auto after =
            swapsAfter(std::span<const MatchEvent>(made.begin(), made.size()), seen.subspan(from));
        if (!after || !applySwaps(copy, *after)) return std::nullopt;
        return swapped(made, *after);
    };
    Events out;
    if (m->move.kind == Move::Kind::NextRound) {
        if (copy.phase() != Match::Phase::RoundOver && copy.phase() != Match::Phase::Idle)
            return std::nullopt;
        const auto up = part(copy.startRound(), 0);
        if (!up) return std::nullopt;
        // The turned-up card is corrected before dealing; otherwise the copy could deal out the
        // very card that was seen turned up. The deal's events are compared from where those of
        // startRound ended.
        const auto dealt = part(copy.deal(), up->size());
        if (!dealt) return std::nullopt;
        out = *up;
        out.append(*dealt);
    } else {
        if (m->seat != copy.current()) return std::nullopt;
        const auto before = swapsBefore(copy, *m);
        if (!before || !applySwaps(copy, *before)) return std::nullopt;
        // Must come before apply, as the move that ends a round also scores it within that call.
        tellScore(copy, seen);
        const auto made = part(copy.apply(m->move), 0);
        if (!made) return std::nullopt;
        out = *made;
    }
    // Since part accepts fewer events than were seen, only this comparison shows that the copy
    // stopped short of the real move.
    if (out.size() != seen.size()) return std::nullopt;
    return out;
}
