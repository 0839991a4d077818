#include "game/Rules.h"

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

bool isLegal(Card card, Card top, int penalty) {
    if (penalty >= 1) return card.rank == 2;
    // A blank suit matches nothing, so a blank top card (no card turned up) refuses every suit.
    return (card.suit == top.suit && card.suit != Suit::None) || card.rank == top.rank;
}

int cardPoints(int rank) {
    return rank == 2 ? 20 : rank;
}

int handPoints(std::span<const Card> hand) {
    int sum = 0;
    for (const Card& c : hand) sum += cardPoints(c.rank);
    return sum;
}

int cpuChoice(std::span<const Card> hand, Card top, int penalty) {
    if (penalty >= 1) {
        for (std::size_t i = 0; i < hand.size(); ++i)
            if (hand[i].rank == 2) return static_cast<int>(i);
        return -1;
    }
    int best = -1;
    for (std::size_t i = 0; i < hand.size(); ++i) {
        const Card& c = hand[i];
        bool candidate = (c.suit == top.suit && c.suit != Suit::None) || c.rank == top.rank;
        if (candidate && (best < 0 || c.rank > hand[static_cast<std::size_t>(best)].rank))
            best = static_cast<int>(i);
    }
    return best;
}

Suit cpuNamedSuit(std::span<const Card> hand) {
    return hand.empty() ? Suit::None : hand[0].suit;
}

int nextActive(const std::vector<bool>& active, int current) {
    const int n = static_cast<int>(active.size());
    bool any = false;
    for (bool a : active) any = any || a;
    if (!any) return -1;
    int p = current;
    do {
        ++p;
        if (p >= n || p < 0) p = 0;
    } while (!active[static_cast<std::size_t>(p)]);
    return p;
}

RoundResult scoreRound(std::span<const SeatHand> seats) {
    RoundResult r;
    r.scores.assign(seats.size(), -1);
    std::vector<int> list;
    int best = 0;
    for (std::size_t i = 0; i < seats.size(); ++i) {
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
        if (score >= 1) {
            if (score > best) {
                list.assign(1, static_cast<int>(i));
                best = score;
            } else if (score == best) {
                list.push_back(static_cast<int>(i));
            }
        }
    }
    if (!r.roundOver || list.empty()) return r;
    r.losers = list;
    for (int i : list)
        if (seats[static_cast<std::size_t>(i)].human) r.humanLost = true;
    r.matchOver = r.humanLost || static_cast<int>(list.size()) == r.seatsWithCards;
    return r;
}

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
