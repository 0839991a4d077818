/*
 * Moves cards from a pack into one seat and reports them as plain card values. A dealt pointer
 * leaves the pack as it enters the seat.
 */
#include "game/TableSeat.h"

#include <algorithm>

#include "game/TableCard.h"

std::vector<Card> TableSeat::hand() const {
    std::vector<Card> h;
    h.reserve(cards_.size());
    for (const TableCard* c : cards_) h.push_back(c->card());
    return h;
}

void TableSeat::dealFrom(std::vector<TableCard*>& pack, bool prepared) {
    // takePreparedHand() only appends, so the old hand must go first.
    cards_.clear();
    if (prepared) {
        takePreparedHand(pack);
        return;
    }
    const std::size_t n = std::min<std::size_t>(kHandSize, pack.size());
    // Copied before the erase shifts the pack; a pack of 3 gives n = 3.
    cards_.assign(pack.begin(), pack.begin() + static_cast<std::ptrdiff_t>(n));
    pack.erase(pack.begin(), pack.begin() + static_cast<std::ptrdiff_t>(n));
}

void TableSeat::takePreparedHand(std::vector<TableCard*>& pack) {
    const std::vector<Card> wanted = preparedHand(place_);
    for (auto it = pack.begin(); it != pack.end();) {
        if (std::find(wanted.begin(), wanted.end(), (*it)->card()) != wanted.end()) {
            cards_.push_back(*it);
            it = pack.erase(it);
        } else {
            ++it;
        }
    }
}
