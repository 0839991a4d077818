#pragma once
// The tutorial's first game: a prepared deal that shows each special card early.

#include <array>
#include <vector>

#include "game/Rules.h"

// The prepared hand of a seat position ('b', 'r', 't', 'l'); empty for a position without one.
std::vector<Card> preparedHand(char position);
// The card turned up in the tutorial game, and the three cards put at the front of its pack.
inline constexpr Card kPreparedTableCard{Suit::Bastos, 6};
inline constexpr std::array<Card, 3> kPreparedPackFront{Card{Suit::Bastos, 4}, Card{Suit::Oros, 4},
                                                        Card{Suit::Copas, 4}};
