/*
 * Looks up a fixed five-card tutorial hand by seat position; no card repeats between the hands,
 * the prepared table card and the prepared pack front, because one pack supplies them all.
 */
#include "game/PreparedDeal.h"

std::vector<Card> preparedHand(char position) {
    using S = Suit;
    switch (position) {
        case 'b':
            return {{S::Bastos, 3}, {S::Espadas, 12}, {S::Oros, 2}, {S::Copas, 2}, {S::Copas, 10}};
        case 'r':
            return {{S::Bastos, 11}, {S::Copas, 5}, {S::Copas, 7}, {S::Copas, 12}, {S::Espadas, 7}};
        case 't':
            return {{S::Espadas, 11}, {S::Oros, 12}, {S::Oros, 6}, {S::Bastos, 5}, {S::Bastos, 7}};
        case 'l':
            return {{S::Espadas, 4}, {S::Oros, 5}, {S::Bastos, 2}, {S::Oros, 3}, {S::Bastos, 1}};
        default:
            return {};
    }
}
