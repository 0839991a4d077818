#pragma once
// Vorna-Korvel, the rules as plain functions.
//
// The game is played with the 40-card Spanish pack: four suits (bastos, oros, copas, espadas) and
// the ranks 1 to 7 and 10 to 12. Each active seat is dealt five cards and one card is turned up.
// Seats play in turn (bottom, right, top, left); a seat puts down a card of the suit or of the rank
// of the card on top, or draws one card and passes.
//
// Four ranks act when they land:
//   2  adds two to a pick-up penalty. The next seat must answer with a 2 of any suit (which adds
//      two more, up to eight after four 2s) or draw the whole penalty and pass.
//   7  lets its player name the suit to follow; the top card keeps rank 7 and takes that suit.
//   10 gives its player another turn. A seat whose last card was a 10 has not gone out: with an
//      empty hand its only move is to draw.
//   12 skips the next active seat, but only while more than two seats are active.
// Any other card clears the penalty.
//
// A round ends when a seat has no card left: at once after its last card lands, or, if that card
// was a 2, once the next seat has answered or drawn. Every active seat that still holds cards then
// counts them (a 2 is worth 20, any other card its rank) and the seat or seats with the highest
// count leave the match. The match ends when the human leaves, or when every seat that still held
// cards left together; otherwise the survivors play another round. If the pack is empty and the
// table has nothing to give back, the round ends with nobody scored.
//
// Nothing here knows about sprites or time: the table controller asks these functions and shows
// the result, and the simulator and the benchmarks call them directly.

#include <array>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

enum class Suit : std::uint8_t { None, Bastos, Oros, Copas, Espadas };

// The suits in the order the pack is built.
inline constexpr std::array<Suit, 4> kSuits{Suit::Bastos, Suit::Oros, Suit::Copas, Suit::Espadas};
// The ranks of one suit in building order; there are no 8s and 9s.
inline constexpr std::array<int, 10> kRanks{1, 2, 3, 4, 5, 6, 7, 10, 11, 12};
inline constexpr int kHandSize = 5;
inline constexpr int kPackSize = 40;
inline constexpr int kMaxPenalty = 8;

struct Card {
    Suit suit = Suit::None;
    int rank = 0;
    constexpr bool operator==(const Card&) const = default;
};

// The text key of a suit ("bastos1", ...), also the base name of its picture sheet; "" for None.
std::string_view suitKey(Suit suit);
// The suit of a key; None for any text that is not one of the four keys.
Suit suitFromKey(std::string_view key);

// The rules asked at every move are defined here, in the header, so that the loops that ask them
// (the match model, the computer players) compile them in place.

// May card go on top now? With a penalty pending only a 2 may; otherwise same suit or same rank.
inline bool isLegal(Card card, Card top, int penalty) {
    if (penalty >= 1) return card.rank == 2;
    // A blank suit matches nothing, so a blank top card (no card turned up) refuses every suit.
    return (card.suit == top.suit && card.suit != Suit::None) || card.rank == top.rank;
}

// Points of a card left in hand at the end of a round: a 2 counts 20, any other card its rank.
inline int cardPoints(int rank) {
    return rank == 2 ? 20 : rank;
}
int handPoints(std::span<const Card> hand);

// The computer's move: the index in hand of the card it plays, or -1 when it draws. With a penalty
// the first 2 in hand; otherwise the matching card of highest rank, the earliest among equals.
inline int cpuChoice(std::span<const Card> hand, Card top, int penalty) {
    if (penalty >= 1) {
        for (std::size_t i = 0; i < hand.size(); ++i)
            if (hand[i].rank == 2) return static_cast<int>(i);
        return -1;
    }
    int best = -1;
    for (std::size_t i = 0; i < hand.size(); ++i) {
        const Card& c = hand[i];
        const bool candidate = (c.suit == top.suit && c.suit != Suit::None) || c.rank == top.rank;
        if (candidate && (best < 0 || c.rank > hand[static_cast<std::size_t>(best)].rank))
            best = static_cast<int>(i);
    }
    return best;
}

// The suit a computer names after its 7: the suit of the first card left in its hand, None when the
// hand is empty.
inline Suit cpuNamedSuit(std::span<const Card> hand) {
    return hand.empty() ? Suit::None : hand[0].suit;
}

// The next active seat after current, wrapping past the end; current may lie beyond the seats (the
// start of a round passes 10). -1 when no seat is active.
int nextActive(const std::vector<bool>& active, int current);

// A 12 skips only with more than two active seats.
constexpr bool twelveSkips(int activeSeats) {
    return activeSeats > 2;
}

// One seat as the round-end check sees it.
struct SeatHand {
    bool active = true;
    bool human = false;
    std::span<const Card> hand;
};

struct RoundResult {
    // A seat has an empty hand: the round is over.
    bool roundOver = false;
    // Score stored for each seat; left at -1 for inactive seats, which keep their old score.
    std::vector<int> scores;
    // Seats eliminated, in seat order; empty unless roundOver.
    std::vector<int> losers;
    int seatsWithCards = 0;
    bool humanLost = false;
    bool matchOver = false;
};

// The round-end check: scores every active seat and, when one has gone out, eliminates the highest.
// At most kMaxTallySeats seats are looked at.
RoundResult scoreRound(std::span<const SeatHand> seats);

// The same check as a plain value, for the match model, which makes it at every round end.
inline constexpr std::size_t kMaxTallySeats = 8;
struct RoundTally {
    // Score of each seat; -1 for inactive seats.
    std::array<int, kMaxTallySeats> scores{};
    // Seats eliminated, bit i for seat i; 0 unless roundOver.
    unsigned losers = 0;
    int seatsWithCards = 0;
    bool roundOver = false;
    bool humanLost = false;
    bool matchOver = false;
};
RoundTally tallyRound(std::span<const SeatHand> seats);

// Indices of the computer names for the given number of computer seats, drawn from rand() modulo
// the usable length of the names list (the first seven entries, or fewer when the list is shorter).
// The indices differ from one another while the list allows it; with a list too short for that the
// names are reused instead of redrawing forever. An empty list gives no indices.
template <class Rand>
std::vector<std::size_t> pickNameIndices(std::size_t listSize, int seats, Rand&& rand) {
    std::vector<std::size_t> picked;
    if (listSize == 0 || seats <= 0) return picked;
    const std::size_t usable = listSize < 7 ? listSize : 7;
    auto draw = [&] { return static_cast<std::size_t>(rand()) % usable; };
    // Three draws u, v, w happen whatever the seat count, so a given run of numbers names the
    // opponents of a two-seat table as it names the first ones of a larger table.
    const int draws = seats < 3 ? 3 : seats;
    for (int k = 0; k < draws; ++k) {
        std::size_t index = draw();
        if (static_cast<std::size_t>(k) < usable) {
            auto taken = [&](std::size_t i) {
                for (auto p : picked)
                    if (p == i) return true;
                return false;
            };
            while (taken(index)) index = draw();
        }
        picked.push_back(index);
    }
    picked.resize(static_cast<std::size_t>(seats));
    return picked;
}

// Splits the remote names value at every ","; pieces are kept as they are (an empty piece between
// two commas is an empty name) but empty pieces at the very end are dropped, so a value made only
// of commas gives no names.
std::vector<std::string_view> splitNames(std::string_view text);
