#pragma once
// Short names for cards in scripted deals: B(7) is the 7 of bastos, O oros, C copas, E espadas.

#include "game/Rules.h"

namespace cards {

constexpr Card B(int r) {
    return {Suit::Bastos, r};
}
constexpr Card O(int r) {
    return {Suit::Oros, r};
}
constexpr Card C(int r) {
    return {Suit::Copas, r};
}
constexpr Card E(int r) {
    return {Suit::Espadas, r};
}

}  // namespace cards
