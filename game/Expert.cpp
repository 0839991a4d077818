#include "game/Expert.h"

#include <algorithm>
#include <bit>
#include <vector>

#include "game/Random.h"

namespace {

// splitmix64: a small generator of its own, so that a decision never touches the game's sources.
struct Mix {
    std::uint64_t state;
    std::uint64_t next() { return mix64(state += 0x9E3779B97F4A7C15ull); }
    std::uint32_t below(std::uint32_t bound) {
        return static_cast<std::uint32_t>((next() >> 32) * bound >> 32);
    }
};

// A seed for this decision made only of what the seat on turn can see, so that the guesses differ
// from one decision to the next but never depend on a hidden card.
std::uint64_t decisionSeed(const Match& m, std::uint64_t seed) {
    std::uint64_t h = mixInto(seed, static_cast<std::uint64_t>(m.plays()));
    h = mixInto(h, static_cast<std::uint64_t>(m.rounds()));
    h = mixInto(
        h, static_cast<std::uint64_t>(m.current()) << 8 | static_cast<std::uint8_t>(m.phase()));
    h = mixInto(h, static_cast<std::uint64_t>(m.penalty()) << 8 | m.pack().size());
    for (Card c : m.hand(m.current()))
        h = mixInto(h,
                    static_cast<std::uint64_t>(c.suit) << 8 | static_cast<std::uint64_t>(c.rank));
    return h;
}

// The shuffles of a refill inside one guess: a stream of the guess's own, the same for every move
// weighed on that guess, every shuffle of it seeded apart.
class PlayoutShuffles : public RandomSource {
  public:
    explicit PlayoutShuffles(std::uint64_t key) : key_(key) {}
    std::uint32_t clockTicks() override { return static_cast<std::uint32_t>(next() >> 32); }
    int rand() override { return static_cast<int>(next() >> 33); }

  private:
    std::uint64_t next() { return mixInto(key_, n_++); }
    std::uint64_t key_;
    std::uint64_t n_ = 0;
};

int rankIndex(int rank) {
    return rank <= 7 ? rank - 1 : rank - 3;
}

Card cardOfBit(int bit) {
    return {kSuits[static_cast<std::size_t>(bit / 10)], kRanks[static_cast<std::size_t>(bit % 10)]};
}

std::uint64_t bitOf(Card c) {
    return 1ull << cardBit(c);
}

// The sets of cards of each suit, of each rank and of the ranks above each rank, made once.
struct CardSets {
    static constexpr int kValues = 16;
    std::array<std::uint64_t, kValues> ofSuit{}, ofRank{}, aboveRank{};
};

const CardSets& cardSets() {
    static const CardSets sets = [] {
        CardSets k;
        for (int b = 0; b < kPackSize; ++b) {
            const Card c = cardOfBit(b);
            k.ofSuit[static_cast<std::size_t>(c.suit)] |= 1ull << b;
            k.ofRank[static_cast<std::size_t>(c.rank)] |= 1ull << b;
            for (int r = 0; r < CardSets::kValues; ++r)
                if (c.rank > r) k.aboveRank[static_cast<std::size_t>(r)] |= 1ull << b;
        }
        return k;
    }();
    return sets;
}

// The cards that match `top` by suit or by rank.
std::uint64_t matching(Card top) {
    const CardSets& k = cardSets();
    std::uint64_t set = 0;
    const auto suit = static_cast<std::size_t>(top.suit);
    if (top.suit != Suit::None && suit < CardSets::kValues) set |= k.ofSuit[suit];
    if (top.rank >= 0 && top.rank < CardSets::kValues)
        set |= k.ofRank[static_cast<std::size_t>(top.rank)];
    return set;
}

// The cards of a rank higher than `rank`.
std::uint64_t aboveRank(int rank) {
    if (rank < 0) return (1ull << kPackSize) - 1;
    return rank < CardSets::kValues ? cardSets().aboveRank[static_cast<std::size_t>(rank)] : 0;
}

std::uint64_t twos() {
    return cardSets().ofRank[2];
}

// The j-th (from 0) set bit of a non-empty set.
int nthBit(std::uint64_t set, std::uint32_t j) {
    for (; j > 0; --j) set &= set - 1;
    return std::countr_zero(set);
}

// What the end of a guess is worth to `seat`: nothing when it left the match, otherwise its share
// of the seats still in (staying in while others leave is worth more). A round that ran out of
// cards, or one cut short, is an even share.
double outcome(const Match& g, int seat) {
    const int active = g.activeSeats();
    if (active <= 0) return 0.0;
    switch (g.phase()) {
        case Match::Phase::RoundOver:
        case Match::Phase::MatchOver:
            return g.isActive(seat) ? 1.0 / active : 0.0;
        default:
            return 1.0 / active;
    }
}

bool wentOut(const Match& g, int seat) {
    return g.roundOver() && g.isActive(seat) && g.hand(seat).empty();
}

void playOut(Match& g, int limit) {
    for (int n = 0; n < limit; ++n) {
        const Match::Phase p = g.phase();
        if (p != Match::Phase::Turn && p != Match::Phase::NamingSuit) return;
        g.apply(classicMove(g));
    }
}

// Deals guesses at the hidden cards that agree with the memory. Each card of another hand is
// drawn from the hidden cards it may be, the most constrained first; the weight of a guess
// (sequential importance: the number of choices each constrained card had, times the likelihood
// of the unlikely cards it got) makes the guesses, taken together, as if drawn evenly from the
// hands the memory allows and weighted by how likely they make the moves seen.
class Guesser {
  public:
    Guesser(const Match& m, int seat, const TableMemory* memory) {
        const CardList hidden = hiddenCards(m, seat);
        for (Card c : hidden) hiddenSet_ |= bitOf(c);
        std::size_t offset = 0;
        for (int i = 0; i < m.seats(); ++i) {
            if (i == seat) continue;
            const std::size_t n = m.hand(i).size();
            std::span<const TableMemory::Slot> known;
            if (memory && memory->slots(i).size() == n) known = memory->slots(i);
            for (std::size_t k = 0; k < n; ++k) {
                Pick p{static_cast<std::uint8_t>(i), static_cast<std::uint8_t>(offset + k), 0, 0};
                if (!known.empty()) {
                    p.ruledOut = known[k].ruledOut & hiddenSet_;
                    p.unlikely = known[k].unlikely & hiddenSet_;
                }
                picks_.push_back(p);
            }
            if (memory && !known.empty() && memory->heldSuit(i) != Suit::None) {
                held_[static_cast<std::size_t>(i)] = memory->heldSuit(i);
                constrained_ = true;
            }
            handStart_[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(offset);
            handSize_[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(n);
            offset += n;
        }
        handCards_ = offset;
        total_ = hidden.size();
        std::stable_sort(picks_.begin(), picks_.end(), [](const Pick& a, const Pick& b) {
            return std::popcount(a.ruledOut) > std::popcount(b.ruledOut);
        });
        for (const Pick& p : picks_) constrained_ = constrained_ || p.ruledOut || p.unlikely;
        cards_.resize(total_);
    }

    bool constrained() const { return constrained_; }

    // One guess into cards() (the other hands in seat order, then the pack); its weight, 0 when
    // the draw ran into a dead end.
    double draw(Mix& rng) {
        std::uint64_t left = hiddenSet_;
        double weight = 1.0;
        for (const Pick& p : picks_) {
            const std::uint64_t may = left & ~p.ruledOut;
            const auto n = static_cast<std::uint32_t>(std::popcount(may));
            if (n == 0) return 0.0;
            const int b = nthBit(may, rng.below(n));
            if (p.ruledOut) weight *= n;
            if ((p.unlikely >> b) & 1u) weight *= kOpenDrawLikelihood;
            left &= ~(1ull << b);
            cards_[p.slot] = cardOfBit(b);
        }
        for (std::size_t i = 0; i < held_.size(); ++i) {
            if (held_[i] == Suit::None) continue;
            bool has = false;
            for (std::size_t k = 0; k < handSize_[i]; ++k)
                has = has || cards_[handStart_[i] + k].suit == held_[i];
            if (!has) return 0.0;
        }
        std::size_t at = handCards_;
        while (left) {
            cards_[at++] = cardOfBit(std::countr_zero(left));
            left &= left - 1;
        }
        std::span<Card> pack(cards_.data() + handCards_, total_ - handCards_);
        for (std::size_t i = pack.size(); i > 1; --i)
            std::swap(pack[i - 1], pack[rng.below(static_cast<std::uint32_t>(i))]);
        return weight;
    }
    std::span<const Card> cards() const { return cards_; }

  private:
    struct Pick {
        std::uint8_t seat;
        std::uint8_t slot;
        std::uint64_t ruledOut;
        std::uint64_t unlikely;
    };
    std::uint64_t hiddenSet_ = 0;
    std::vector<Pick> picks_;
    std::array<Suit, kMaxSeats> held_{};
    std::array<std::uint8_t, kMaxSeats> handStart_{}, handSize_{};
    std::size_t handCards_ = 0, total_ = 0;
    bool constrained_ = false;
    std::vector<Card> cards_;
};

}  // namespace

// ---- styles ----------------------------------------------------------------------------------

std::string_view cpuStyleName(CpuStyle style) {
    switch (style) {
        case CpuStyle::Expert:
            return "expert";
        case CpuStyle::Easy:
            return "easy";
        case CpuStyle::ExpertUniform:
            return "expert-uniform";
        case CpuStyle::Seer:
            return "seer";
        default:
            return "classic";
    }
}

std::optional<CpuStyle> cpuStyleFromName(std::string_view name) {
    for (CpuStyle s : {CpuStyle::Classic, CpuStyle::Expert, CpuStyle::Easy, CpuStyle::ExpertUniform,
                       CpuStyle::Seer})
        if (name == cpuStyleName(s)) return s;
    return std::nullopt;
}

SeatRule seatRuleOf(CpuStyle style) {
    return style == CpuStyle::Classic ? SeatRule::Classic : SeatRule::Open;
}

// ---- the memory --------------------------------------------------------------------------------

int cardBit(Card c) {
    return (static_cast<int>(c.suit) - 1) * 10 + rankIndex(c.rank);
}

TableMemory::TableMemory() {
    forget();
}

void TableMemory::setRule(int seat, SeatRule rule) {
    if (seat >= 0 && seat < kMaxSeats) rules_[static_cast<std::size_t>(seat)] = rule;
}

void TableMemory::forget() {
    count_.fill(0);
    held_.fill(Suit::None);
    drawing_.fill(false);
    top_ = {};
    penalty_ = 0;
}

std::span<const TableMemory::Slot> TableMemory::slots(int seat) const {
    const auto u = static_cast<std::size_t>(seat);
    return {slots_[u].data(), count_[u]};
}

void TableMemory::observe(const Events& events) {
    for (const MatchEvent& e : events) observe(e);
}

void TableMemory::exclude(int seat, std::uint64_t cards, bool certain) {
    const auto u = static_cast<std::size_t>(seat);
    for (std::size_t k = 0; k < count_[u]; ++k)
        (certain ? slots_[u][k].ruledOut : slots_[u][k].unlikely) |= cards;
}

void TableMemory::removeSlot(int seat, Card played) {
    // Which of its cards the seat played is not known: take the one that says the most among
    // those that may have been it. The cards held earlier have been ruled out of at least as much
    // as the later ones, so what stays known is never more than what is true.
    const auto u = static_cast<std::size_t>(seat);
    if (count_[u] == 0) return;
    const std::uint64_t bit = bitOf(played);
    int best = -1, bestScore = -1;
    for (std::size_t k = 0; k < count_[u]; ++k) {
        const Slot& s = slots_[u][k];
        if (s.ruledOut & bit) continue;
        const int score =
            ((s.unlikely & bit) ? 0 : 100) + std::popcount(s.ruledOut) + std::popcount(s.unlikely);
        if (score > bestScore) {
            bestScore = score;
            best = static_cast<int>(k);
        }
    }
    if (best < 0) {
        // The seat did not play by its rule after all: keep nothing certain about it.
        for (std::size_t k = 0; k < count_[u]; ++k) slots_[u][k] = {};
        best = 0;
    }
    for (std::size_t k = static_cast<std::size_t>(best); k + 1 < count_[u]; ++k)
        slots_[u][k] = slots_[u][k + 1];
    --count_[u];
}

void TableMemory::observe(const MatchEvent& e) {
    using K = MatchEvent::Kind;
    const int seat = e.seat;
    const bool seated = seat >= 0 && seat < kMaxSeats;
    const auto u = static_cast<std::size_t>(seated ? seat : 0);
    switch (e.kind) {
        case K::CardTurnedUp:
            forget();
            top_ = e.card;
            break;
        case K::CardDealt:
            // To whom, not which card.
            if (seated && count_[u] < kPackSize) slots_[u][count_[u]++] = {};
            break;
        case K::CardPlayed: {
            if (!seated) break;
            drawing_[u] = false;
            held_[u] = Suit::None;
            removeSlot(seat, e.card);
            if (rules_[u] == SeatRule::Classic && penalty_ == 0) {
                // The classic rule plays the matching card of highest rank.
                exclude(seat, matching(top_) & aboveRank(e.card.rank), true);
            }
            top_ = e.card;
            if (e.card.rank != 2) penalty_ = 0;
            break;
        }
        case K::PenaltyGrew:
            penalty_ = e.count;
            break;
        case K::SuitNamed:
            top_.suit = e.suit;
            if (seated && rules_[u] == SeatRule::Classic && count_[u] > 0) held_[u] = e.suit;
            break;
        case K::CardDrawn:
            // That the seat drew, not which card.
            if (!seated) break;
            if (!drawing_[u]) {
                drawing_[u] = true;
                held_[u] = Suit::None;
                exclude(seat, penalty_ > 0 ? twos() : matching(top_),
                        rules_[u] == SeatRule::Classic);
            }
            if (count_[u] < kPackSize) slots_[u][count_[u]++] = {};
            break;
        case K::CardsDrawn:
            if (seated) drawing_[u] = false;
            penalty_ = 0;
            break;
        default:
            break;
    }
}

// ---- deciding
// ------------------------------------------------------------------------------------

CardList hiddenCards(const Match& m, int seat) {
    CardList hidden;
    const CardList& hand = m.hand(seat);
    const CardList& pile = m.pile();
    for (Suit s : kSuits)
        for (int r : kRanks) {
            const Card c{s, r};
            if (hand.find(c) < 0 && pile.find(c) < 0) hidden.push_back(c);
        }
    return hidden;
}

std::vector<WeighedMove> weighMoves(const Match& m, std::uint64_t seed,
                                    const ExpertOptions& options, const TableMemory* memory) {
    std::vector<WeighedMove> weighed;
    if (m.phase() != Match::Phase::Turn && m.phase() != Match::Phase::NamingSuit) return weighed;
    const std::vector<Move> moves = m.legalMoves();
    for (const Move& mv : moves) weighed.push_back({mv, 0.0, 0.0});
    if (moves.empty()) return weighed;
    const int seat = m.current();

    Mix rng{decisionSeed(m, seed)};
    Guesser guesser(m, seat, memory);
    if (!guesser.constrained()) memory = nullptr;
    double total = 0;
    int accepted = 0;
    const int attempts = options.samples * (memory ? 4 : 1);
    for (int a = 0; a < attempts && accepted < options.samples; ++a) {
        const double weight = guesser.draw(rng);
        const std::uint64_t shuffles = rng.next();
        if (weight <= 0) continue;
        Match guess = m;
        if (!guess.redistributeHidden(seat, guesser.cards())) return weighed;
        ++accepted;
        total += weight;
        for (WeighedMove& w : weighed) {
            PlayoutShuffles source(shuffles);
            ScopedRandomSource scope(source);
            Match g = guess;
            g.apply(w.move);
            playOut(g, options.playoutLimit);
            w.worth += weight * outcome(g, seat);
            if (wentOut(g, seat)) w.winChance += weight;
        }
    }
    if (accepted == 0 && memory) return weighMoves(m, seed, options, nullptr);
    if (total > 0)
        for (WeighedMove& w : weighed) {
            w.worth /= total;
            w.winChance /= total;
        }
    return weighed;
}

Move expertMove(const Match& m, std::uint64_t seed, const ExpertOptions& options,
                const TableMemory* memory) {
    const std::vector<Move> moves = m.legalMoves();
    if (moves.empty()) return classicMove(m);
    if (moves.size() == 1) return moves.front();
    const Move classic = classicMove(m);
    const std::vector<WeighedMove> weighed = weighMoves(m, seed, options, memory);
    if (weighed.size() != moves.size()) return classic;
    // The best worth wins; on a tie the classic rule's move, then the earliest listed.
    std::size_t best = 0;
    for (std::size_t k = 0; k < moves.size(); ++k) {
        if (moves[k] == classic) {
            best = k;
            break;
        }
    }
    for (std::size_t k = 0; k < moves.size(); ++k)
        if (weighed[k].worth > weighed[best].worth) best = k;
    return moves[best];
}

Move seerMove(const Match& m) {
    const std::vector<Move> moves = m.legalMoves();
    if (moves.size() <= 1 ||
        (m.phase() != Match::Phase::Turn && m.phase() != Match::Phase::NamingSuit))
        return moves.empty() ? classicMove(m) : moves.front();
    const Move classic = classicMove(m);
    const int seat = m.current();
    std::size_t best = 0;
    double bestWorth = -1;
    for (std::size_t k = 0; k < moves.size(); ++k) {
        // Refills inside the look-ahead shuffle from a stream of its own, not the game's.
        PlayoutShuffles source(mixInto(static_cast<std::uint64_t>(m.plays()), 0x5EE4ull));
        ScopedRandomSource scope(source);
        Match g = m;
        g.apply(moves[k]);
        playOut(g, 400);
        const double worth = outcome(g, seat) + (moves[k] == classic ? 1e-9 : 0.0);
        if (worth > bestWorth) {
            bestWorth = worth;
            best = k;
        }
    }
    return moves[best];
}

Move easyMove(const Match& m) {
    if (m.phase() != Match::Phase::Turn) return classicMove(m);
    const CardList& hand = m.hand(m.current());
    if (m.penalty() > 0) {
        for (Card c : hand)
            if (c.rank == 2) return Move::play(c);
        return Move::draw();
    }
    // The suit first, the smallest card of it; the rank only when the suit gives nothing; its 2s
    // kept back against a penalty unless nothing else goes (they count 20 when the round ends).
    const Card top = m.top();
    int best = -1;
    for (std::size_t i = 0; i < hand.size(); ++i)
        if (hand[i].suit == top.suit && hand[i].rank != 2 &&
            (best < 0 || hand[i].rank < hand[static_cast<std::size_t>(best)].rank))
            best = static_cast<int>(i);
    // A rank it notices only on the picture cards and the 7.
    const bool noticed = top.rank >= 7;
    if (best < 0 && noticed)
        for (std::size_t i = 0; i < hand.size() && best < 0; ++i)
            if (hand[i].rank == top.rank && hand[i].rank != 2) best = static_cast<int>(i);
    if (best < 0)
        for (std::size_t i = 0; i < hand.size() && best < 0; ++i)
            if (hand[i].suit == top.suit) best = static_cast<int>(i);
    return best < 0 ? Move::draw() : Move::play(hand[static_cast<std::size_t>(best)]);
}

Move chooseMove(const Match& m, CpuStyle style, std::uint64_t seed, const TableMemory* memory) {
    switch (style) {
        case CpuStyle::Expert:
            return expertMove(m, seed, {}, memory);
        case CpuStyle::ExpertUniform:
            return expertMove(m, seed);
        case CpuStyle::Easy:
            return easyMove(m);
        case CpuStyle::Seer:
            return seerMove(m);
        default:
            return classicMove(m);
    }
}
