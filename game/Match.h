#pragma once
// One match of Vorna-Korvel as a single value: the pack, the table pile, the hands, the seats still
// in the match, the seat on turn, the pick-up penalty, the suit to play after a 7, the seat that
// went out, the scores and how the round or the match ended. The rules of game/Rules.h are decided
// here and nowhere else.
//
// The shape is that of a game state in a game-playing library: `legalMoves()` lists what the seat
// on turn may do, `apply()` (or one of the named calls) makes one move, and every call returns what
// happened, in order, as plain events. The table scene shows those events (flights, sounds,
// boards); the simulator, the benchmarks, the tests and the computer players run the same value
// without any picture or time. A Match holds no pointer and no heap memory: copying one is a plain
// copy of a few kilobytes.
//
// A round runs through these phases:
//   Idle       no round yet (a new match); `startRound()` gathers and shuffles the 40 cards and
//              turns one up                                            -> Dealing
//   Dealing    the card is turned up; `deal()` gives five cards to each seat still in the match and
//              the first turn to the first of them (the human)         -> Turn
//   Turn       the seat on turn plays a legal card or draws            -> Turn, NamingSuit,
//                                                                         RoundOver, MatchOver,
//                                                                         NoCards
//   NamingSuit the seat that played a 7 names the suit to follow       -> Turn
//   RoundOver  a seat went out and the losers left; `startRound()` deals the next round
//   MatchOver  the human left, or every seat holding cards left together; `newMatch()`
//   NoCards    nothing was left to draw: the round is not scored; `newMatch()`
//
// Randomness comes only from the shuffles (the randomness seam's clock ticks), one per round start
// and one per refill of the pack from the table, in that order.

#include <algorithm>
#include <array>
#include <cstdint>
#include <new>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "game/Rules.h"

inline constexpr int kMaxSeats = 4;

// A list of at most the 40 cards of the pack, kept in place. The cards start at a moving front:
// taking the first card (every deal and draw from the pack) moves the front instead of shifting
// the rest.
class CardList {
  public:
    CardList() = default;
    CardList(std::initializer_list<Card> cards) {
        for (Card c : cards) push_back(c);
    }

    std::size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    const Card* begin() const { return cards_.data() + first_; }
    const Card* end() const { return begin() + size_; }
    Card operator[](std::size_t i) const { return begin()[i]; }
    Card front() const { return *begin(); }
    Card back() const { return begin()[size_ - 1]; }
    std::span<const Card> span() const { return {begin(), size_}; }
    std::span<Card> mutableSpan() { return {cards_.data() + first_, size_}; }
    std::vector<Card> vector() const { return {begin(), end()}; }

    void clear() { first_ = size_ = 0; }
    // Makes the list these cards (at most the 40), in order.
    void assign(std::span<const Card> cards) {
        std::copy(cards.begin(), cards.end(), cards_.begin());
        first_ = 0;
        size_ = static_cast<std::uint8_t>(cards.size());
    }
    // Moves the first n cards (at most as many as there are) to the end of another list.
    void moveFrontTo(CardList& to, std::size_t n) {
        if (n > size_) n = size_;
        if (to.first_ + to.size_ + n > kPackSize) to.compact();
        std::copy(begin(), begin() + n, to.cards_.begin() + to.first_ + to.size_);
        to.size_ = static_cast<std::uint8_t>(to.size_ + n);
        first_ = static_cast<std::uint8_t>(first_ + n);
        size_ = static_cast<std::uint8_t>(size_ - n);
        if (size_ == 0) first_ = 0;
    }
    void push_back(Card c) {
        if (first_ + size_ == kPackSize) compact();
        cards_[first_ + size_++] = c;
    }
    // Removes the card at index i; the first one at no cost.
    void erase(std::size_t i) {
        if (i == 0) {
            ++first_;
            if (--size_ == 0) first_ = 0;
            return;
        }
        Card* at = cards_.data() + first_ + i;
        for (Card* p = at; p + 1 < cards_.data() + first_ + size_; ++p) *p = p[1];
        --size_;
    }
    // Index of a card, or -1. Every card is looked at (no early way out for the processor to
    // guess wrong); the first one when a card is there twice.
    int find(Card c) const {
        int at = -1;
        const Card* cards = begin();
        for (std::size_t i = size_; i-- > 0;)
            at = ((cards[i].suit == c.suit) & (cards[i].rank == c.rank)) ? static_cast<int>(i) : at;
        return at;
    }
    bool operator==(const CardList& o) const;

  private:
    void compact();

    std::array<Card, kPackSize> cards_{};
    std::uint8_t first_ = 0;
    std::uint8_t size_ = 0;
};

struct Move {
    enum class Kind : std::uint8_t { Play, Draw, NameSuit, NextRound };
    Kind kind = Kind::Draw;
    Card card{};
    Suit suit = Suit::None;
    // Where the card lay in the hand of the seat on turn, when whoever made the move knew it: a
    // hint that spares the match a search (it checks the hint and searches when it is wrong). Not
    // part of the move: two moves of the same card are equal whatever their hints.
    std::uint8_t at = kNoHint;
    static constexpr std::uint8_t kNoHint = 0xff;

    static Move play(Card c) { return {Kind::Play, c, Suit::None}; }
    static Move play(Card c, std::size_t at) {
        return {Kind::Play, c, Suit::None, static_cast<std::uint8_t>(at)};
    }
    static Move draw() { return {Kind::Draw, {}, Suit::None}; }
    static Move nameSuit(Suit s) { return {Kind::NameSuit, {}, s}; }
    static Move nextRound() { return {Kind::NextRound, {}, Suit::None}; }
    bool operator==(const Move& o) const {
        return kind == o.kind && card == o.card && suit == o.suit;
    }
};

// What a round-end check found, as a plain value.
struct RoundScore {
    // Last round's score of every seat (an eliminated seat keeps the one it had).
    std::array<std::int16_t, kMaxSeats> scores{};
    // Seats that left the match at this check, as a bit mask (bit i = seat i).
    std::uint8_t losers = 0;
    std::uint8_t seatsWithCards = 0;
    bool roundOver = false;
    bool humanLost = false;
    bool matchOver = false;
    bool operator==(const RoundScore&) const = default;
    bool lost(int seat) const { return (losers >> seat) & 1u; }
};

struct MatchEvent {
    enum class Kind : std::uint8_t {
        CardTurnedUp,  // card: the first table card of a round
        CardDealt,     // seat, card
        CardPlayed,    // seat, card
        PenaltyGrew,   // seat (who played the 2), count: the new penalty
        AnotherTurn,   // seat: a 10 gives it another turn
        TurnSkipped,   // seat: the seat a 12 skipped
        SuitToName,    // seat: it played a 7 and names the suit next
        SuitNamed,     // seat, suit
        PileReturned,  // count: cards put back under the pack from the table (the top stays)
        CardDrawn,     // seat, card: one card taken from the pack
        CardsDrawn,    // seat, count: the draw is over
        RoundScored,   // score: the round-end check (which may find that the round goes on)
        RoundEnded,    // score: a seat went out; score.losers left the match
        MatchEnded,    // score: the human left, or everybody holding cards left together
        NoCards,       // seat: nothing left to draw; the round is not scored
        TurnGiven,     // seat: the seat now on turn
    };
    Kind kind{};
    std::int8_t seat = -1;
    Suit suit = Suit::None;
    std::int8_t count = 0;
    Card card{};
    RoundScore score{};
    bool operator==(const MatchEvent&) const = default;
};

static_assert(std::is_trivially_copyable_v<MatchEvent> &&
              std::is_trivially_destructible_v<MatchEvent>);

// The events of one call, in order, kept in place. The slots past size() are never written or
// read: a call that makes two events does not clear room for thirty-two (the expert computer
// applies hundreds of thousands of moves a second, and clearing the list was half of that work).
class Events {
  public:
    static constexpr std::size_t kCapacity = 32;
    Events() = default;
    Events(const Events& o) { copyFrom(o); }
    Events& operator=(const Events& o) {
        if (this != &o) copyFrom(o);
        return *this;
    }
    std::size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    const MatchEvent* begin() const { return data(); }
    const MatchEvent* end() const { return data() + size_; }
    const MatchEvent& operator[](std::size_t i) const { return data()[i]; }
    void push_back(const MatchEvent& e) {
        if (size_ < kCapacity) ::new (&storage_[size_++ * sizeof(MatchEvent)]) MatchEvent(e);
    }
    // Appends a new event of this kind and seat, its other fields cleared, and returns it to be
    // filled in place. Past the capacity the event is written to a spare slot and not kept.
    MatchEvent& add(MatchEvent::Kind kind, int seat = -1) {
        const std::size_t at = size_;
        size_ = at + (at < kCapacity ? 1 : 0);
        return *::new (&storage_[at * sizeof(MatchEvent)])
            MatchEvent{kind, static_cast<std::int8_t>(seat)};
    }
    // Appends every event of another list.
    void append(const Events& o) {
        for (const MatchEvent& e : o) push_back(e);
    }

  private:
    const MatchEvent* data() const {
        const auto* first = reinterpret_cast<const MatchEvent*>(storage_);
        return size_ ? std::launder(first) : first;
    }
    void copyFrom(const Events& o) {
        size_ = 0;
        append(o);
    }

    // The kept events, then the spare slot.
    alignas(MatchEvent) unsigned char storage_[(kCapacity + 1) * sizeof(MatchEvent)];
    std::size_t size_ = 0;
};

class Match {
  public:
    enum class Phase : std::uint8_t {
        Idle,
        Dealing,
        Turn,
        NamingSuit,
        RoundOver,
        MatchOver,
        NoCards
    };

    // The counters stop here rather than wrap: the text form reads them up to these values, so a
    // state that has reached them is still saved in a form that reads back.
    static constexpr std::int32_t kMaxRounds = std::int32_t{1} << 30;
    static constexpr std::int64_t kMaxPlays = std::int64_t{1} << 60;

    explicit Match(int seats = 2);

    // A table where no seat is the human's (every seat is a person or a computer somewhere else):
    // a seat leaving does not end the match, which goes on until every seat still holding cards
    // left together (so at most the seat that went out stays). Off by default; kept by newMatch()
    // and by the text form.
    void setOpenTable(bool open) { openTable_ = open; }
    bool openTable() const { return openTable_; }

    // A new match: every seat back in, scores cleared, no round dealt.
    void newMatch();
    // Gathers all 40 cards in pack order, shuffles them and turns one up: the front card, or with
    // `prepared` the 6 of bastos of the tutorial's first game.
    Events startRound(bool prepared = false);
    // Deals the turned-up round: five cards from the front to every seat in the match (with
    // `prepared`, each seat's prepared hand, and the three 4s moved to the front of the pack), then
    // the first turn.
    Events deal();
    // The Dealing phase's two steps at once.
    Events startAndDeal(bool prepared = false);

    // The moves of the seat on turn: in Turn every legal card in hand order, then the draw; in
    // NamingSuit the four suits; in RoundOver the next round; nothing otherwise.
    std::vector<Move> legalMoves() const;
    bool isLegalMove(const Move& m) const;
    // Makes a move; an illegal one changes nothing and returns no event.
    Events apply(const Move& m);
    Events play(Card card) { return apply(Move::play(card)); }
    Events draw() { return apply(Move::draw()); }
    Events nameSuit(Suit suit) { return apply(Move::nameSuit(suit)); }

    // May this card go on the table now (whoever holds it)?
    bool isLegal(Card card) const { return ::isLegal(card, top_, penalty_); }

    // A prepared position for tests and tutorials: these hands, this pack (front first) and this
    // table pile (last on top); top is the card to match (the pile's last unless a 7 named
    // another suit). Seats keep their active flags; the turn goes to the first active seat.
    Events startScripted(const std::vector<std::vector<Card>>& hands, const std::vector<Card>& pack,
                         const std::vector<Card>& pile, Card top = {}, int penalty = 0);
    Events startScripted(const std::vector<std::vector<Card>>& hands, const std::vector<Card>& pack,
                         const std::vector<Card>& pile, int penalty) {
        return startScripted(hands, pack, pile, Card{}, penalty);
    }
    // Takes a seat out of the match or puts it back (as an earlier round would have).
    void setActive(int seat, bool active);
    // Gives the turn to an active seat in the Turn phase (tests and tutorials).
    bool setTurn(int seat);
    // Puts `cards` (as many as the cards `seat` cannot see: the other hands and the pack) into the
    // other hands in seat order and then the pack, each keeping its size: one guess at what is
    // hidden from that seat, for a player that thinks ahead. False, changing nothing, when the
    // number of cards is not that of the hidden ones.
    bool redistributeHidden(int seat, std::span<const Card> cards);
    // Swaps the places of two cards: each may lie in a hand, in the pack or in the pile under its
    // top, and the card turned up may too while the round is still to be dealt (nothing covers it
    // yet). False, changing nothing, when a card is not in the match, is the card to match in play,
    // or both are the same card. A copy of a match played elsewhere, which cannot know the cards
    // hidden from its own seat, puts a card where the match it follows says it is this way.
    bool exchange(Card a, Card b);
    // The seat every deal starts from: dealt to first, and given the first turn (the first seat
    // in the match from it on); 0 unless set. A copy of a match whose seats are turned so that its
    // own player sits at 0 sets the seat that the match it follows deals to first.
    void setFirstSeat(int seat);
    int firstSeat() const { return firstSeat_; }
    // The next round-end check takes these scores (by seat) and these seats out (bit i = seat i)
    // instead of counting the hands: a copy of a match played elsewhere does not know the other
    // hands, and is told how the round was scored. Used by the next check only, and not part of
    // the state (not compared, not saved).
    void tellNextScore(const std::array<std::int16_t, kMaxSeats>& scores, std::uint8_t losers);

    int seats() const { return seats_; }
    int activeSeats() const;
    bool isActive(int seat) const { return active_[static_cast<std::size_t>(seat)]; }
    std::vector<bool> activeFlags() const;
    const CardList& hand(int seat) const { return hands_[static_cast<std::size_t>(seat)]; }
    const CardList& pack() const { return pack_; }
    const CardList& pile() const { return pile_; }
    Card top() const { return top_; }
    int penalty() const { return penalty_; }
    // The penalty a 2 played now would leave to the next seat.
    int penaltyAfterTwo() const { return penalty_ + 2; }
    int current() const { return current_; }
    int finisher() const { return finisher_; }
    // The seat that played the card on top; -1 for the card turned up at the round's start (and a
    // scripted pile's).
    int playedBy() const { return playedBy_; }
    Phase phase() const { return phase_; }
    int score(int seat) const { return last_.scores[static_cast<std::size_t>(seat)]; }
    const RoundScore& lastScore() const { return last_; }
    bool roundOver() const { return phase_ == Phase::RoundOver || phase_ == Phase::MatchOver; }
    bool matchOver() const { return phase_ == Phase::MatchOver; }
    int rounds() const { return rounds_; }
    std::int64_t plays() const { return plays_; }
    // The seat after `seat` among those in the match (wrapping); -1 when none is.
    int nextActiveAfter(int seat) const;

    // A compact, versioned text form of the whole state, and its reading. Reading refuses (with the
    // reason in `error`) anything damaged, truncated, of another version or inconsistent (a card
    // missing or twice, a turn on a seat out of the match, ...), and then leaves `out` untouched.
    std::string serialize() const;
    static std::optional<Match> deserialize(std::string_view text, std::string* error = nullptr);

    bool operator==(const Match& o) const;

  private:
    void startRoundInto(Events& ev, bool prepared);
    void dealInto(Events& ev);
    void give(Events& ev, int seat);
    void advanceAndGive(Events& ev);
    bool check(Events& ev);
    void refill(Events& ev);
    // Plays the card at this index of the hand on turn (a legal one).
    Events doPlay(std::size_t index);
    Events doDraw();
    Events doName(Suit suit);
    // Consistency of a state read from text; empty when sound.
    std::string inconsistency() const;

    std::array<CardList, kMaxSeats> hands_{};
    CardList pack_, pile_;
    Card top_{};
    std::array<bool, kMaxSeats> active_{};
    RoundScore last_{};
    std::int8_t seats_ = 2;
    std::int8_t penalty_ = 0;
    std::int8_t current_ = 0;
    std::int8_t finisher_ = -1;
    std::int8_t playedBy_ = -1;
    std::int8_t firstSeat_ = 0;
    Phase phase_ = Phase::Idle;
    bool prepared_ = false;
    bool openTable_ = false;
    std::int32_t rounds_ = 0;
    std::int64_t plays_ = 0;
    // A round-end outcome told for the next check (tellNextScore).
    bool told_ = false;
    RoundScore toldScore_{};

    friend struct MatchText;
    friend struct MatchFromView;
};

// The seat position letter of a seat at a table of n seats: 'b' for the human, then 't' alone
// opposite, or 'r', 't', 'l' round the table.
char seatPosition(int seat, int seats);

// The computer's rule as a move: answer a penalty with a 2, else the matching card of highest rank,
// else draw; after its 7, the suit of the first card left in its hand. (Here in the header: it is
// asked at every move of every simulated round.)
inline Move classicMove(const Match& m) {
    switch (m.phase()) {
        case Match::Phase::Turn: {
            const CardList& hand = m.hand(m.current());
            const int i = cpuChoice(hand.span(), m.top(), m.penalty());
            return i < 0
                       ? Move::draw()
                       : Move::play(hand[static_cast<std::size_t>(i)], static_cast<std::size_t>(i));
        }
        case Match::Phase::NamingSuit: {
            const Suit s = cpuNamedSuit(m.hand(m.current()).span());
            return Move::nameSuit(s == Suit::None ? Suit::Oros : s);
        }
        case Match::Phase::RoundOver:
            return Move::nextRound();
        default:
            return Move::draw();
    }
}
