/*
 * Scores hands, finds the next seat and translates suit and name text, all in functions that keep
 * no state between calls. tallyRound does the round-end work with a fixed-size array and a bit
 * mask; scoreRound calls it and unpacks the result into vectors. suitFromKey searches through
 * suitKey, so the key spellings live in one place.
 */
#include "game/Rules.h"

#include <bit>

std::string_view suitKey(Suit suit) {
    switch (suit) {
        case Suit::Bastos:
            return "bastos1";
        case Suit::Oros:
            return "oros1";
        case Suit::Copas:
            return "copas1";
        case Suit::Espadas:
            return "espadas1";
        case Suit::None:
            break;
    }
    return "";
}

Suit suitFromKey(std::string_view key) {
    for (Suit s : kSuits)
        if (suitKey(s) == key) return s;
    return Suit::None;
}

int handPoints(std::span<const Card> hand) {
    int sum = 0;
    for (const Card& c : hand) sum += cardPoints(c.rank);
    return sum;
}

// Steps before testing, so a valid current is looked at last and a lone active seat gets the turn
// again. With 4 seats, current 10 becomes 11 and wraps to 0.
int nextActive(const std::vector<bool>& active, int current) {
    const int n = static_cast<int>(active.size());
    bool any = false;
    for (bool a : active) any = any || a;
    // Without this exit the loop below would never end.
    if (!any) return -1;
    int p = current;
    do {
        ++p;
        if (p >= n || p < 0) p = 0;
    } while (!active[static_cast<std::size_t>(p)]);
    return p;
}

RoundTally tallyRound(std::span<const SeatHand> seats) {
    RoundTally r;
    r.scores.fill(-1);
    const std::size_t n = seats.size() < kMaxTallySeats ? seats.size() : kMaxTallySeats;
    unsigned highest = 0;
    int best = 0;
    for (std::size_t i = 0; i < n; ++i) {
        const SeatHand& s = seats[i];
        if (!s.active) continue;
        int score = 0;
        if (s.hand.empty()) {
            r.roundOver = true;
        } else {
            score = handPoints(s.hand);
            ++r.seatsWithCards;
        }
        r.scores[i] = score;
        // Only a seat with points can lose, so an empty hand never enters the mask.
        if (score >= 1) {
            if (score > best) {
                highest = 1u << i;
                best = score;
            } else if (score == best) {
                highest |= 1u << i;
            }
        }
    }
    if (!r.roundOver || highest == 0) return r;
    r.losers = highest;
    for (std::size_t i = 0; i < n; ++i)
        if (((highest >> i) & 1u) && seats[i].human) r.humanLost = true;
    // Scores 0, 25, 25, 7 put seats 1 and 2 out (mask 6) while three seats hold cards, so the
    // match goes on unless seat 1 or 2 is human.
    r.matchOver = r.humanLost || std::popcount(highest) == r.seatsWithCards;
    return r;
}

RoundResult scoreRound(std::span<const SeatHand> seats) {
    const RoundTally t = tallyRound(seats);
    const std::size_t n = seats.size() < kMaxTallySeats ? seats.size() : kMaxTallySeats;
    RoundResult r;
    r.roundOver = t.roundOver;
    r.scores.assign(t.scores.begin(), t.scores.begin() + static_cast<std::ptrdiff_t>(n));
    for (std::size_t i = 0; i < n; ++i)
        if ((t.losers >> i) & 1u) r.losers.push_back(static_cast<int>(i));
    r.seatsWithCards = t.seatsWithCards;
    r.humanLost = t.humanLost;
    r.matchOver = t.matchOver;
    return r;
}

// The pieces are views into text, which must outlive them. "a,,b,," gives "a", "" and "b".
std::vector<std::string_view> splitNames(std::string_view text) {
    std::vector<std::string_view> names;
    std::size_t start = 0;
    while (true) {
        std::size_t comma = text.find(',', start);
        if (comma == std::string_view::npos) {
            names.push_back(text.substr(start));
            break;
        }
        names.push_back(text.substr(start, comma - start));
        start = comma + 1;
    }
    while (!names.empty() && names.back().empty()) names.pop_back();
    return names;
}
