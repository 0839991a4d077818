/*
 * Plays a card match by changing one Match value in place and logging what happened as Events.
 * Phase is the gate: startRoundInto leads to Dealing, dealInto to Turn, and apply checks a move
 * against the phase before passing it to doPlay, doDraw or doName. Cards move between pack, hands
 * and pile, while top_ is held apart from the pile because a named suit changes it alone. An
 * emptied hand is noted in finisher_, and check, reached from doPlay or doDraw, settles whether
 * the round ends there.
 */
#include "game/Match.h"

#include <algorithm>
#include <bit>
#include <cstdio>
#include <cstring>

#include "game/PreparedDeal.h"
#include "game/Random.h"

// ---- CardList --------------------------------------------------------------------------------

void CardList::compact() {
    // Needs memmove rather than memcpy, since the old and new places overlap when the front has
    // moved less than the length. With first_ 12 and size_ 28 the list touches the end of the
    // array; afterwards it fills 0 to 27 and the next card lands at 28.
    std::memmove(cards_.data(), cards_.data() + first_, size_ * sizeof(Card));
    first_ = 0;
}

// Compares the cards in order and ignores first_, so a list that has been drawn from equals a
// freshly filled one holding the same cards.
bool CardList::operator==(const CardList& o) const {
    return size_ == o.size_ && std::equal(begin(), end(), o.begin());
}

// ---- helpers ---------------------------------------------------------------------------------

char seatPosition(int seat, int seats) {
    if (seat == 0) return 'b';
    if (seats == 2) return 't';
    // At four seats, 1, 2 and 3 give 'r', 't' and 'l'; the remainder keeps a larger seat number
    // inside the three letters.
    return "rtl"[(seat - 1) % 3];
}

// ---- set-up ----------------------------------------------------------------------------------

namespace {

// The 40 cards in the order the pack is gathered before its shuffle.
constexpr std::array<Card, kPackSize> kOrderedPack = [] {
    std::array<Card, kPackSize> pack{};
    std::size_t i = 0;
    for (Suit s : kSuits)
        for (int r : kRanks) pack[i++] = {s, r};
    return pack;
}();

}  // namespace

// A seat count outside 2 to kMaxSeats is pulled to the nearest bound, which keeps later loops over
// seats_ within the arrays.
Match::Match(int seats) : seats_(static_cast<std::int8_t>(std::clamp(seats, 2, kMaxSeats))) {
    newMatch();
}

// Leaves rounds_, plays_, firstSeat_, openTable_ and any told score as they are, so the two
// counters run on across matches. Slots past seats_ are marked inactive and emptied too.
void Match::newMatch() {
    for (int i = 0; i < kMaxSeats; ++i) {
        active_[static_cast<std::size_t>(i)] = i < seats_;
        hands_[static_cast<std::size_t>(i)].clear();
    }
    last_ = RoundScore{};
    pack_.clear();
    pile_.clear();
    top_ = {};
    penalty_ = 0;
    current_ = 0;
    finisher_ = -1;
    playedBy_ = -1;
    prepared_ = false;
    phase_ = Phase::Idle;
}

// Changes the flag alone: the turn stays where it is even when the seat on turn is taken out.
void Match::setActive(int seat, bool active) {
    if (seat >= 0 && seat < seats_) active_[static_cast<std::size_t>(seat)] = active;
}

int Match::activeSeats() const {
    int n = 0;
    for (int i = 0; i < seats_; ++i) n += active_[static_cast<std::size_t>(i)] ? 1 : 0;
    return n;
}

std::vector<bool> Match::activeFlags() const {
    std::vector<bool> v;
    for (int i = 0; i < seats_; ++i) v.push_back(active_[static_cast<std::size_t>(i)]);
    return v;
}

// The starting seat is tried last, so a lone active seat is followed by itself. At four seats, a
// search from 3 begins at 0.
int Match::nextActiveAfter(int seat) const {
    int next = seat;
    for (int k = 0; k < seats_; ++k) {
        ++next;
        if (next >= seats_) next = 0;
        if (active_[static_cast<std::size_t>(next)]) return next;
    }
    return -1;
}

Events Match::startRound(bool prepared) {
    Events ev;
    startRoundInto(ev, prepared);
    return ev;
}

void Match::startRoundInto(Events& ev, bool prepared) {
    // After a finished match or an unscored round the eliminated seats come back. After RoundOver
    // they stay out and the last scores are kept.
    if (phase_ == Phase::MatchOver || phase_ == Phase::NoCards) newMatch();
    pack_.assign(kOrderedPack);
    // A prepared round is shuffled as well; only the turned-up card, the hands and the front of
    // the pack are fixed afterwards.
    clockShuffle(pack_.mutableSpan());
    pile_.clear();
    for (auto& h : hands_) h.clear();
    penalty_ = 0;
    finisher_ = -1;
    current_ = 0;
    prepared_ = prepared;
    int at = 0;
    // find gives -1 for an absent card, and the max turns that into the front card.
    if (prepared) at = std::max(0, pack_.find(kPreparedTableCard));
    top_ = pack_[static_cast<std::size_t>(at)];
    pack_.erase(static_cast<std::size_t>(at));
    pile_.push_back(top_);
    playedBy_ = -1;
    if (rounds_ < kMaxRounds) ++rounds_;
    phase_ = Phase::Dealing;
    ev.add(MatchEvent::Kind::CardTurnedUp).card = top_;
}

Events Match::deal() {
    Events ev;
    dealInto(ev);
    return ev;
}

void Match::dealInto(Events& ev) {
    if (phase_ != Phase::Dealing) return;
    for (int k = 0; k < seats_; ++k) {
        // From the first seat round the table.
        const int i = (firstSeat_ + k) % seats_;
        if (!active_[static_cast<std::size_t>(i)]) continue;
        CardList& hand = hands_[static_cast<std::size_t>(i)];
        if (prepared_) {
            const std::vector<Card> wanted = preparedHand(seatPosition(i, seats_));
            // The hand gets its wanted cards in pack order. After an erase k stays put, because
            // the following card has slid into that index and would otherwise be passed over.
            for (std::size_t k = 0; k < pack_.size();) {
                if (std::find(wanted.begin(), wanted.end(), pack_[k]) != wanted.end()) {
                    hand.push_back(pack_[k]);
                    pack_.erase(k);
                } else {
                    ++k;
                }
            }
        } else {
            pack_.moveFrontTo(hand, kHandSize);
        }
        // startRoundInto emptied the hands, so walking the whole hand reports just the cards dealt
        // now.
        for (Card c : hand) ev.add(MatchEvent::Kind::CardDealt, i).card = c;
    }
    if (prepared_) {
        // The three 4s go to the front of the pack, in their fixed order.
        CardList front, rest;
        for (Card want : kPreparedPackFront)
            if (pack_.find(want) >= 0) front.push_back(want);
        // What is left keeps its shuffled order behind the fixed cards.
        for (Card c : pack_)
            if (front.find(c) < 0) rest.push_back(c);
        pack_ = front;
        for (Card c : rest) pack_.push_back(c);
        prepared_ = false;
    }
    phase_ = Phase::Turn;
    // Searching from the seat before firstSeat_ lets firstSeat_ itself be found first: for 2 of 4,
    // (2 + 3) % 4 is 1, and the next seat tried is 2. If no seat is active, no turn is given.
    give(ev, nextActiveAfter((firstSeat_ + seats_ - 1) % seats_));
}

Events Match::startAndDeal(bool prepared) {
    Events ev;
    startRoundInto(ev, prepared);
    dealInto(ev);
    return ev;
}

Events Match::startScripted(const std::vector<std::vector<Card>>& hands,
                            const std::vector<Card>& pack, const std::vector<Card>& pile, Card top,
                            int penalty) {
    for (std::size_t i = 0; i < hands_.size(); ++i) {
        hands_[i].clear();
        // Hands given for seats beyond the table are ignored, and seats without a given hand start
        // empty. The cards are not checked for duplicates.
        if (i < hands.size() && static_cast<int>(i) < seats_)
            for (Card c : hands[i]) hands_[i].push_back(c);
    }
    pack_.clear();
    for (Card c : pack) pack_.push_back(c);
    pile_.clear();
    for (Card c : pile) pile_.push_back(c);
    // Rank 0 means no card was given to match, so the last card of the pile is used, or a blank
    // card when the pile is empty.
    top_ = top.rank ? top : (pile.empty() ? Card{} : pile.back());
    penalty_ = static_cast<std::int8_t>(penalty);
    finisher_ = -1;
    playedBy_ = -1;
    prepared_ = false;
    if (rounds_ < kMaxRounds) ++rounds_;
    phase_ = Phase::Turn;
    Events ev;
    give(ev, nextActiveAfter((firstSeat_ + seats_ - 1) % seats_));
    return ev;
}

// Moves the turn silently: unlike give, it adds no TurnGiven event.
bool Match::setTurn(int seat) {
    if (phase_ != Phase::Turn || seat < 0 || seat >= seats_ || !isActive(seat)) return false;
    current_ = static_cast<std::int8_t>(seat);
    return true;
}

bool Match::redistributeHidden(int seat, std::span<const Card> cards) {
    std::size_t hidden = pack_.size();
    for (int i = 0; i < seats_; ++i)
        if (i != seat) hidden += hands_[static_cast<std::size_t>(i)].size();
    // Checked before anything is changed; the equal count is also what keeps cards[next++] within
    // the span below.
    if (cards.size() != hidden) return false;
    std::size_t next = 0;
    auto refillList = [&](CardList& list) {
        // The size must be read before clear, which sets it to zero.
        const std::size_t n = list.size();
        list.clear();
        for (std::size_t k = 0; k < n; ++k) list.push_back(cards[next++]);
    };
    for (int i = 0; i < seats_; ++i)
        if (i != seat) refillList(hands_[static_cast<std::size_t>(i)]);
    refillList(pack_);
    return true;
}

void Match::setFirstSeat(int seat) {
    if (seat >= 0 && seat < seats_) firstSeat_ = static_cast<std::int8_t>(seat);
}

void Match::tellNextScore(const std::array<std::int16_t, kMaxSeats>& scores, std::uint8_t losers) {
    // The flag stays up until check consumes it, and a second call before then replaces the first.
    told_ = true;
    toldScore_ = RoundScore{};
    toldScore_.scores = scores;
    toldScore_.losers = losers;
}

bool Match::exchange(Card a, Card b) {
    if (a == b) return false;
    // The card to match stays, unless it is the card just turned up (the pile holds it alone).
    const bool topMoves = phase_ == Phase::Dealing && pile_.size() == 1;
    // Returns the card's own slot, so one swap works across two different lists. No list may grow,
    // shrink or compact between locating and swapping, or the pointers would refer to the wrong
    // cards.
    auto locate = [&](Card c) -> Card* {
        for (int i = 0; i < seats_; ++i) {
            CardList& h = hands_[static_cast<std::size_t>(i)];
            if (const int at = h.find(c); at >= 0)
                return &h.mutableSpan()[static_cast<std::size_t>(at)];
        }
        if (const int at = pack_.find(c); at >= 0)
            return &pack_.mutableSpan()[static_cast<std::size_t>(at)];
        const int at = pile_.find(c);
        // Outside the deal the last card of the pile is refused, because top_ describes it and may
        // carry a named suit that a swap would lose.
        if (at < 0 || (static_cast<std::size_t>(at) + 1 == pile_.size() && !topMoves))
            return nullptr;
        return &pile_.mutableSpan()[static_cast<std::size_t>(at)];
    };
    Card* pa = locate(a);
    Card* pb = locate(b);
    if (!pa || !pb) return false;
    std::swap(*pa, *pb);
    // The turned-up card may have been one of the two, so top_ is read again from the pile.
    if (topMoves) top_ = pile_.back();
    return true;
}

// ---- moves -----------------------------------------------------------------------------------

std::vector<Move> Match::legalMoves() const {
    std::vector<Move> moves;
    switch (phase_) {
        case Phase::Turn:
            // Each play carries its hand index as the hint, which lets apply skip the search if
            // the hand has not changed.
            for (std::size_t i = 0; i < hand(current_).size(); ++i)
                if (isLegal(hand(current_)[i])) moves.push_back(Move::play(hand(current_)[i], i));
            // Drawing is offered even when the hand holds a legal card.
            moves.push_back(Move::draw());
            break;
        case Phase::NamingSuit:
            for (Suit s : kSuits) moves.push_back(Move::nameSuit(s));
            break;
        case Phase::RoundOver:
            moves.push_back(Move::nextRound());
            break;
        default:
            break;
    }
    return moves;
}

bool Match::isLegalMove(const Move& m) const {
    switch (m.kind) {
        case Move::Kind::Play:
            return phase_ == Phase::Turn && hand(current_).find(m.card) >= 0 && isLegal(m.card);
        case Move::Kind::Draw:
            return phase_ == Phase::Turn;
        case Move::Kind::NameSuit:
            return phase_ == Phase::NamingSuit && m.suit != Suit::None;
        case Move::Kind::NextRound:
            return phase_ == Phase::RoundOver;
    }
    return false;
}

Events Match::apply(const Move& m) {
    if (m.kind == Move::Kind::Play) {
        // The card is looked up once, for the check and the play: where the move says it lies,
        // or else by a search.
        if (phase_ != Phase::Turn || !isLegal(m.card)) return {};
        const CardList& h = hand(current_);
        int at = m.at;
        // The range test comes first, so a stale hint cannot read past the hand. kNoHint is 255,
        // more than the 40 cards a list holds, and so falls through to the search.
        if (m.at >= h.size() || !(h[m.at] == m.card)) at = h.find(m.card);
        if (at < 0) return {};
        return doPlay(static_cast<std::size_t>(at));
    }
    if (!isLegalMove(m)) return {};
    switch (m.kind) {
        case Move::Kind::Play:
            break;
        case Move::Kind::Draw:
            return doDraw();
        case Move::Kind::NameSuit:
            return doName(m.suit);
        case Move::Kind::NextRound:
            return startAndDeal(false);
    }
    return {};
}

// With a negative seat, as when no seat is active, current_ keeps its value and no event is added.
// The phase is left to the caller.
void Match::give(Events& ev, int seat) {
    if (seat < 0) return;
    current_ = static_cast<std::int8_t>(seat);
    ev.add(MatchEvent::Kind::TurnGiven, seat);
}

void Match::advanceAndGive(Events& ev) {
    give(ev, nextActiveAfter(current_));
}

Events Match::doPlay(std::size_t index) {
    Events ev;
    CardList& hand = hands_[static_cast<std::size_t>(current_)];
    // Copied before the erase, which shifts the later cards over this slot.
    const Card card = hand[index];
    hand.erase(index);
    pile_.push_back(card);
    top_ = card;
    playedBy_ = current_;
    if (plays_ < kMaxPlays) ++plays_;
    ev.add(MatchEvent::Kind::CardPlayed, current_).card = card;

    // The landing.
    if (hand.empty()) finisher_ = current_;
    // This returns before the round-end check, even if the 2 was the last card. finisher_ stays
    // set, so the check waits until the penalty has been drawn or another card is played. A 2 on a
    // penalty of 2 makes it 4.
    if (card.rank == 2) {
        penalty_ = static_cast<std::int8_t>(penalty_ + 2);
        ev.add(MatchEvent::Kind::PenaltyGrew, current_).count = penalty_;
        advanceAndGive(ev);
        return ev;
    }
    penalty_ = 0;
    if (card.rank == 10) {
        // The same seat again, whether or not it emptied its hand: with no card left its only
        // move is to draw.
        finisher_ = -1;
        ev.add(MatchEvent::Kind::AnotherTurn, current_);
        give(ev, current_);
    } else if (finisher_ >= 0) {
        if (check(ev)) return ev;
        advanceAndGive(ev);
    } else if (card.rank == 12 && twelveSkips(activeSeats())) {
        // current_ moves onto the skipped seat first, so the event names it and the next advance
        // starts from it. With seats 0, 1 and 2 in, a 12 from seat 0 skips 1 and gives the turn to
        // 2.
        current_ = static_cast<std::int8_t>(nextActiveAfter(current_));
        ev.add(MatchEvent::Kind::TurnSkipped, current_);
        advanceAndGive(ev);
    } else if (card.rank == 7) {
        // No turn is given here: current_ must stay on this seat until doName passes it on.
        phase_ = Phase::NamingSuit;
        ev.add(MatchEvent::Kind::SuitToName, current_);
    } else {
        advanceAndGive(ev);
    }
    return ev;
}

Events Match::doName(Suit suit) {
    Events ev;
    // Only top_ takes the new suit; the card in the pile keeps its own. After bastos is named on
    // the 7 of oros, pile_.back() is still the 7 of oros, so the card goes back into the pack
    // unchanged later.
    top_.suit = suit;
    ev.add(MatchEvent::Kind::SuitNamed, current_).suit = suit;
    phase_ = Phase::Turn;
    advanceAndGive(ev);
    return ev;
}

// Needs a pile with at least one card. With exactly one, the pack stays empty and the event counts
// 0, which doDraw then treats as nothing left to draw.
void Match::refill(Events& ev) {
    // Everything on the table goes back under the pack but the card on top, which stays where it
    // lies; the pack is then shuffled.
    const Card kept = pile_.back();
    pack_.clear();
    for (std::size_t i = 0; i + 1 < pile_.size(); ++i) pack_.push_back(pile_[i]);
    pile_.clear();
    pile_.push_back(kept);
    clockShuffle(pack_.mutableSpan());
    ev.add(MatchEvent::Kind::PileReturned).count = static_cast<std::int8_t>(pack_.size());
}

Events Match::doDraw() {
    Events ev;
    const int seat = current_;
    const int count = penalty_ == 0 ? 1 : penalty_;
    CardList& hand = hands_[static_cast<std::size_t>(seat)];
    for (int k = 0; k < count; ++k) {
        // Refilled only when a card is needed, which may be halfway through a penalty: with 4 to
        // take and 1 in the pack, one card is drawn, the pile returns, and three more follow.
        if (pack_.empty() && !pile_.empty()) refill(ev);
        if (pack_.empty()) {
            // The cards taken so far stay in the hand; the round ends unscored.
            penalty_ = 0;
            phase_ = Phase::NoCards;
            ev.add(MatchEvent::Kind::NoCards, seat);
            return ev;
        }
        const Card c = pack_.front();
        pack_.erase(0);
        hand.push_back(c);
        ev.add(MatchEvent::Kind::CardDrawn, seat).card = c;
    }
    penalty_ = 0;
    ev.add(MatchEvent::Kind::CardsDrawn, seat).count = static_cast<std::int8_t>(count);
    // A seat that went out on a 2 is settled here, after the penalty cards have joined the hand,
    // so that the tally sees them.
    if (finisher_ >= 0 && check(ev)) return ev;
    advanceAndGive(ev);
    return ev;
}

// The round-end check. True when the round is over.
bool Match::check(Events& ev) {
    std::array<SeatHand, kMaxSeats> view{};
    for (int i = 0; i < seats_; ++i) {
        const auto u = static_cast<std::size_t>(i);
        // The second field marks seat 0 as the human's unless the table is open.
        view[u] = SeatHand{active_[u], i == 0 && !openTable_, hands_[u].span()};
    }
    RoundTally r = tallyRound(std::span<const SeatHand>(view.data(), seats_));
    if (told_) {
        // Scored as told: those scores and those seats out, with the tally's own consequences.
        told_ = false;
        // The tally still decides whether the round is over; told losers count only if it is. The
        // told outcome is used up either way.
        r.losers = r.roundOver ? toldScore_.losers : 0u;
        r.humanLost = false;
        for (int i = 0; i < seats_; ++i) {
            const auto u = static_cast<std::size_t>(i);
            if (active_[u]) r.scores[u] = toldScore_.scores[u];
            if (((r.losers >> i) & 1u) && i == 0 && !openTable_) r.humanLost = true;
        }
        // The match ends if the human is out or the losers are as many as the seats holding cards.
        // With seats 1 and 2 holding cards, losers 0b110 give 2 of 2 and end it, while 0b010 gives
        // 1 of 2 and does not.
        r.matchOver = r.losers != 0 && (r.humanLost || std::popcount(r.losers) ==
                                                           static_cast<int>(r.seatsWithCards));
    }
    // Cleared even when the round goes on, or the next draw would run the check again for the same
    // emptied hand.
    finisher_ = -1;
    // Starting from the previous result keeps the old scores of seats already out, since only
    // active seats are overwritten.
    RoundScore s = last_;
    for (int i = 0; i < seats_; ++i) {
        const auto u = static_cast<std::size_t>(i);
        if (active_[u]) s.scores[u] = static_cast<std::int16_t>(r.scores[u]);
    }
    s.losers = static_cast<std::uint8_t>(r.losers);
    s.seatsWithCards = static_cast<std::uint8_t>(r.seatsWithCards);
    s.roundOver = r.roundOver;
    s.humanLost = r.humanLost;
    s.matchOver = r.matchOver;
    last_ = s;
    ev.add(MatchEvent::Kind::RoundScored).score = s;
    if (!r.roundOver) return false;
    // Done after scoring, because the loops above use active_ to pick the seats that receive a new
    // score.
    for (int i = 0; i < seats_; ++i)
        if (s.lost(i)) active_[static_cast<std::size_t>(i)] = false;
    phase_ = r.matchOver ? Phase::MatchOver : Phase::RoundOver;
    ev.add(MatchEvent::Kind::RoundEnded).score = s;
    if (r.matchOver) ev.add(MatchEvent::Kind::MatchEnded).score = s;
    return true;
}

bool Match::operator==(const Match& o) const {
    if (seats_ != o.seats_ || pack_ != o.pack_ || pile_ != o.pile_ || top_ != o.top_ ||
        penalty_ != o.penalty_ || current_ != o.current_ || finisher_ != o.finisher_ ||
        playedBy_ != o.playedBy_ || firstSeat_ != o.firstSeat_ || phase_ != o.phase_ ||
        prepared_ != o.prepared_ || openTable_ != o.openTable_ || rounds_ != o.rounds_ ||
        plays_ != o.plays_ || !(last_ == o.last_))
        return false;
    // seats_ was found equal above, so one bound serves both matches. Slots past it are not
    // compared.
    for (int i = 0; i < seats_; ++i) {
        const auto u = static_cast<std::size_t>(i);
        if (active_[u] != o.active_[u] || !(hands_[u] == o.hands_[u])) return false;
    }
    return true;
}
