/*
 * Deals a seat its hand by moving card pointers out of the shared pack, so what one seat takes is
 * gone for the next; a positive smartWizard selects the prepared hand instead of the front cards.
 */
#include "game/QVPlayerBean.h"

#include <algorithm>

#include "game/QVCardBean.h"
#include "game/QVShared.h"

std::vector<Card> QVPlayerBean::hand() const {
    std::vector<Card> h;
    h.reserve(cards_.size());
    for (const QVCardBean* c : cards_) h.push_back(c->card());
    return h;
}

void QVPlayerBean::dispatch(std::vector<QVCardBean*>& pack) {
    cards_.clear();
    if (QVShared::getInstance()->smartWizard > 0) {
        smartwizarddispatch(pack);
        return;
    }
    const std::size_t n = std::min<std::size_t>(kHandSize, pack.size());
    cards_.assign(pack.begin(), pack.begin() + static_cast<std::ptrdiff_t>(n));
    pack.erase(pack.begin(), pack.begin() + static_cast<std::ptrdiff_t>(n));
}

void QVPlayerBean::smartwizarddispatch(std::vector<QVCardBean*>& pack) {
    const std::vector<Card> wanted = preparedHand(qvposition_);
    for (auto it = pack.begin(); it != pack.end();) {
        if (std::find(wanted.begin(), wanted.end(), (*it)->card()) != wanted.end()) {
            cards_.push_back(*it);
            // erase returns the element after the removed one, so the iterator is stepped by hand
            // only when nothing was taken.
            it = pack.erase(it);
        } else {
            ++it;
        }
    }
}
