#include "game/Expert.h"

#include <array>
#include <vector>

#include "game/Random.h"

namespace {

// splitmix64: a small generator of its own, so that a decision never touches the game's sources.
struct Mix {
    std::uint64_t state;
    std::uint64_t next() {
        std::uint64_t z = (state += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    std::uint32_t below(std::uint32_t bound) {
        return static_cast<std::uint32_t>((next() >> 32) * bound >> 32);
    }
};

std::uint64_t combine(std::uint64_t h, std::uint64_t v) {
    Mix m{h ^ (v + 0x9E3779B97F4A7C15ull + (h << 6) + (h >> 2))};
    return m.next();
}

// A seed for this decision made only of what the seat on turn can see, so that the guesses differ
// from one decision to the next but never depend on a hidden card.
std::uint64_t decisionSeed(const Match& m, std::uint64_t seed) {
    std::uint64_t h = combine(seed, static_cast<std::uint64_t>(m.plays()));
    h = combine(h, static_cast<std::uint64_t>(m.rounds()));
    h = combine(
        h, static_cast<std::uint64_t>(m.current()) << 8 | static_cast<std::uint8_t>(m.phase()));
    h = combine(h, static_cast<std::uint64_t>(m.penalty()) << 8 | m.pack().size());
    for (Card c : m.hand(m.current()))
        h = combine(h,
                    static_cast<std::uint64_t>(c.suit) << 8 | static_cast<std::uint64_t>(c.rank));
    return h;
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

double playOut(Match& g, int seat, int limit) {
    for (int n = 0; n < limit; ++n) {
        const Match::Phase p = g.phase();
        if (p != Match::Phase::Turn && p != Match::Phase::NamingSuit) return outcome(g, seat);
        g.apply(classicMove(g));
    }
    return outcome(g, seat);
}

}  // namespace

std::string_view cpuStyleName(CpuStyle style) {
    return style == CpuStyle::Expert ? "expert" : "classic";
}

std::optional<CpuStyle> cpuStyleFromName(std::string_view name) {
    if (name == "classic") return CpuStyle::Classic;
    if (name == "expert") return CpuStyle::Expert;
    return std::nullopt;
}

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

Move expertMove(const Match& m, std::uint64_t seed, const ExpertOptions& options) {
    const std::vector<Move> moves = m.legalMoves();
    if (moves.empty()) return classicMove(m);
    if (moves.size() == 1) return moves.front();
    const int seat = m.current();
    const Move classic = classicMove(m);

    Mix rng{decisionSeed(m, seed)};
    CardList hidden = hiddenCards(m, seat);
    std::vector<double> worth(moves.size(), 0.0);
    for (int s = 0; s < options.samples; ++s) {
        std::span<Card> h = hidden.mutableSpan();
        for (std::size_t i = h.size(); i > 1; --i)
            std::swap(h[i - 1], h[rng.below(static_cast<std::uint32_t>(i))]);
        Match guess = m;
        if (!guess.redistributeHidden(seat, hidden.span())) return classic;
        // A refill of the pack in a playout shuffles through the game's seam: give it a source of
        // this guess's own, the same for every move.
        const auto shuffleSeed = static_cast<std::uint32_t>(rng.next() >> 32);
        for (std::size_t k = 0; k < moves.size(); ++k) {
            SeededRandom source(shuffleSeed);
            ScopedRandomSource scope(source);
            Match g = guess;
            g.apply(moves[k]);
            worth[k] += playOut(g, seat, options.playoutLimit);
        }
    }
    // The best worth wins; on a tie the classic rule's move, then the earliest listed.
    std::size_t best = 0;
    for (std::size_t k = 0; k < moves.size(); ++k) {
        if (moves[k] == classic) {
            best = k;
            break;
        }
    }
    for (std::size_t k = 0; k < moves.size(); ++k)
        if (worth[k] > worth[best]) best = k;
    return moves[best];
}

Move chooseMove(const Match& m, CpuStyle style, std::uint64_t seed) {
    return style == CpuStyle::Expert ? expertMove(m, seed) : classicMove(m);
}
