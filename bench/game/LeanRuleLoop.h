/*
 * Plays rounds of a card game for up to four seats, all moving by one fixed rule, and counts the
 * cards played. newMatch() puts the seats back in, startRound() deals, and playRound() repeats
 * step() until ending_ is set, so they are called in that order. A step lays a card or falls back
 * on draw(), after which the turn mostly passes on through next(). An emptied hand is noted in
 * finisher_, and check() later scores the table and takes the losers out. Seats that are out stay
 * out in the following rounds until newMatch().
 */
#pragma once
// A benchmark baseline: the rounds of the match model played by the computer's rule, written as
// lean as we know how (fixed arrays, the pack read from a moving front, everything in one unit, no
// events). It gives the same plays, hands, scores and endings as the model under the same
// randomness (game_bench checks that before it times anything), so the model's cost over it is
// what the model's shape costs.

#include <array>
#include <bit>
#include <cstdint>

#include "game/Random.h"
#include "game/Rules.h"

class LeanRuleLoop {
  public:
    enum class Ending { None, RoundOver, MatchOver, NoCards };

    // seats must be from 1 to 4, because the arrays per seat have four places and are indexed
    // without a check.
    explicit LeanRuleLoop(int seats) : seats_(seats) { newMatch(); }

    // plays_ runs on across matches, so a caller that wants the plays of one round takes the
    // difference.
    void newMatch() {
        for (int i = 0; i < 4; ++i) active_[i] = i < seats_;
        ending_ = Ending::None;
    }

    void startRound() {
        packSize_ = 0;
        packFront_ = 0;
        for (Suit s : kSuits)
            for (int r : kRanks) pack_[packSize_++] = {s, r};
        shuffle(pack_.data(), packSize_);
        top_ = pack_[0];
        packFront_ = 1;
        pile_[0] = top_;
        pileSize_ = 1;
        for (int i = 0; i < seats_; ++i) {
            // Emptied before the test below, so a seat that is out holds no cards from an earlier
            // round.
            handSize_[i] = 0;
            if (!active_[i]) continue;
            for (int k = 0; k < kHandSize && packFront_ < packSize_; ++k)
                hands_[i][handSize_[i]++] = pack_[packFront_++];
        }
        penalty_ = 0;
        finisher_ = -1;
        ending_ = Ending::None;
        // A number past the last seat wraps to 0 in next(), so the lowest seat still in play
        // begins.
        current_ = next(kMaxSeatsHere + 6);
    }

    Ending playRound() {
        while (ending_ == Ending::None) step();
        return ending_;
    }

    std::int64_t plays() const { return plays_; }
    int handSize(int seat) const { return handSize_[seat]; }
    Card handCard(int seat, int i) const { return hands_[seat][i]; }
    bool active(int seat) const { return active_[seat]; }
    int score(int seat) const { return scores_[seat]; }
    int packSize() const { return packSize_ - packFront_; }
    Card top() const { return top_; }

  private:
    static constexpr int kMaxSeatsHere = 4;

    // Multiplies by 48271 modulo 2^31 - 1 without a division: 2^31 leaves the remainder 1, so the
    // high part is simply added to the low 31 bits. For p = 2^31 + 5 that gives 5 + 1 = 6.
    static std::uint32_t nextMinStd(std::uint32_t x) {
        const std::uint64_t p = static_cast<std::uint64_t>(x) * 48271u;
        std::uint32_t r = static_cast<std::uint32_t>((p & 0x7fffffffu) + (p >> 31));
        return r >= 0x7fffffffu ? r - 0x7fffffffu : r;
    }
    static void shuffle(Card* items, int n) {
        std::uint32_t x = MinStdRandom::seedFromTicks(randomSource().clockTicks());
        constexpr std::uint32_t range = 0x7fffffffu - 1;
        for (int i = 0; i + 1 < n; ++i) {
            const auto bound = static_cast<std::uint32_t>(n - i);
            // Values from limit upwards are drawn again, which makes all remainders equally
            // likely. With bound 4, the range of 2147483646 gives the limit 2147483644, and the
            // two highest values are refused.
            const std::uint32_t limit = range - range % bound;
            std::uint32_t r;
            do {
                x = nextMinStd(x);
                r = x - 1;
            } while (r >= limit);
            const std::uint32_t j = r % bound;
            if (j != 0) std::swap(items[i], items[i + static_cast<int>(j)]);
        }
    }

    int activeCount() const {
        int n = 0;
        for (int i = 0; i < seats_; ++i) n += active_[i];
        return n;
    }
    // Tries the seats after the given one and that seat itself last, so a lone seat follows
    // itself; -1 means nobody is in.
    int next(int seat) const {
        for (int k = 0; k < seats_; ++k) {
            ++seat;
            if (seat >= seats_) seat = 0;
            if (active_[seat]) return seat;
        }
        return -1;
    }

    void step() {
        Card* hand = hands_[current_].data();
        int& size = handSize_[current_];
        int best = -1;
        // Only a 2 answers a pending penalty, and the first one in the hand is taken.
        if (penalty_ > 0) {
            for (int i = 0; i < size; ++i)
                if (hand[i].rank == 2) {
                    best = i;
                    break;
                }
        } else {
            // Of the cards that fit top_, the highest rank wins; the strict comparison keeps the
            // earlier of two equal ranks.
            for (int i = 0; i < size; ++i) {
                const Card c = hand[i];
                if (((c.suit == top_.suit && c.suit != Suit::None) || c.rank == top_.rank) &&
                    (best < 0 || c.rank > hand[best].rank))
                    best = i;
            }
        }
        if (best < 0) {
            draw();
            return;
        }
        const Card card = hand[best];
        // The gap is closed in order, since the order of the hand settles equal ranks and hand[0]
        // names the suit after a 7.
        for (int i = best; i + 1 < size; ++i) hand[i] = hand[i + 1];
        --size;
        pile_[pileSize_++] = card;
        top_ = card;
        ++plays_;
        if (size == 0) finisher_ = current_;
        // A last card that is a 2 leaves finisher_ set, so the scoring waits until some seat has
        // drawn the penalty.
        if (card.rank == 2) {
            penalty_ += 2;
            current_ = next(current_);
            return;
        }
        penalty_ = 0;
        if (card.rank == 10) {
            // current_ stays, so the same seat moves again; if the 10 was its last card, it now
            // has to draw and the round goes on.
            finisher_ = -1;
        } else if (finisher_ >= 0) {
            if (check()) return;
            current_ = next(current_);
        } else if (card.rank == 12 && activeCount() > 2) {
            // With only two seats in, this would come back to the same seat, hence the count in
            // the condition.
            current_ = next(next(current_));
        } else {
            // Only top_ takes the named suit. The card in pile_ keeps its own, and a refill picks
            // the card to keep by its place in the pile.
            if (card.rank == 7) top_.suit = size > 0 ? hand[0].suit : Suit::Oros;
            current_ = next(current_);
        }
    }

    void draw() {
        const int count = penalty_ == 0 ? 1 : penalty_;
        Card* hand = hands_[current_].data();
        int& size = handSize_[current_];
        for (int k = 0; k < count; ++k) {
            if (packFront_ == packSize_ && pileSize_ > 0) {
                // Everything on the table but its top card goes back and is shuffled.
                packFront_ = 0;
                packSize_ = pileSize_ - 1;
                for (int i = 0; i < packSize_; ++i) pack_[i] = pile_[i];
                pile_[0] = pile_[pileSize_ - 1];
                pileSize_ = 1;
                shuffle(pack_.data(), packSize_);
            }
            // Still true after a refill when the pile held just its top card. The cards drawn so
            // far stay in the hand.
            if (packFront_ == packSize_) {
                penalty_ = 0;
                ending_ = Ending::NoCards;
                return;
            }
            hand[size++] = pack_[packFront_++];
        }
        penalty_ = 0;
        if (finisher_ >= 0 && check()) return;
        current_ = next(current_);
    }

    // The round-end check; true when the round is over.
    bool check() {
        // The hands are looked at afresh because the finisher may hold cards again: if it went out
        // on a 2 and the others answered with 2s, the penalty comes round to it.
        finisher_ = -1;
        bool over = false;
        int withCards = 0, best = 0;
        unsigned losers = 0;
        for (int i = 0; i < seats_; ++i) {
            if (!active_[i]) continue;
            int points = 0;
            for (int k = 0; k < handSize_[i]; ++k) points += cardPoints(hands_[i][k].rank);
            if (handSize_[i] == 0)
                over = true;
            else
                ++withCards;
            scores_[i] = points;
            if (points >= 1) {
                if (points > best) {
                    best = points;
                    losers = 1u << i;
                } else if (points == best) {
                    losers |= 1u << i;
                }
            }
        }
        if (!over) return false;
        // Totals of 0, 12, 20 and 20 set losers to 0b1100; three seats hold cards and two lost, so
        // the round alone is over. With totals of 0 and 15 the only holder lost, which ends the
        // match, as does a loss by seat 0.
        const bool humanLost = (losers & 1u) != 0;
        const bool everyone = losers != 0 && std::popcount(losers) == withCards;
        for (int i = 0; i < seats_; ++i)
            if ((losers >> i) & 1u) active_[i] = false;
        ending_ = losers != 0 && (humanLost || everyone) ? Ending::MatchOver : Ending::RoundOver;
        return true;
    }

    int seats_;
    std::array<std::array<Card, kPackSize>, kMaxSeatsHere> hands_{};
    std::array<int, kMaxSeatsHere> handSize_{};
    std::array<bool, kMaxSeatsHere> active_{};
    std::array<int, kMaxSeatsHere> scores_{};
    std::array<Card, kPackSize> pack_{};
    int packFront_ = 0, packSize_ = 0;
    std::array<Card, kPackSize> pile_{};
    int pileSize_ = 0;
    Card top_{};
    int penalty_ = 0;
    int current_ = 0;
    int finisher_ = -1;
    Ending ending_ = Ending::None;
    std::int64_t plays_ = 0;
};
