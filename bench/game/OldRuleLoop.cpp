/*
 * Plays rounds of a card game on vectors, one move for each step(), and counts the plays.
 * startRound() deals; step() then asks cpuChoice for a card, and land() applies the one played
 * while drawFor() serves a seat without one. Both check for a winner only while finisher_ holds a
 * seat, and checkForWinner() takes the losers out of active_. Once ending_ is set, step() does
 * nothing until startRound() or newMatch() clears it.
 */
#include "OldRuleLoop.h"

#include <algorithm>

#include "game/Random.h"

// active_ takes its size from hands_, so hands_ must stay declared before it.
OldRuleLoop::OldRuleLoop(int seats)
    : hands_(static_cast<std::size_t>(seats)), active_(hands_.size(), true) {}

void OldRuleLoop::newMatch() {
    std::fill(active_.begin(), active_.end(), true);
    matchOver_ = false;
    ending_ = Ending::None;
}

int OldRuleLoop::activeSeats() const {
    return static_cast<int>(std::count(active_.begin(), active_.end(), true));
}

void OldRuleLoop::startRound() {
    pack_.clear();
    for (Suit s : kSuits)
        for (int r : kRanks) pack_.push_back({s, r});
    clockShuffle(pack_);
    pile_.clear();
    for (auto& h : hands_) h.clear();
    top_ = pack_.front();
    pile_.push_back(top_);
    pack_.erase(pack_.begin());
    for (std::size_t i = 0; i < hands_.size(); ++i) {
        if (!active_[i]) continue;
        hands_[i].assign(pack_.begin(), pack_.begin() + kHandSize);
        pack_.erase(pack_.begin(), pack_.begin() + kHandSize);
    }
    penalty_ = 0;
    finisher_ = -1;
    ending_ = Ending::None;
    ++rounds_;
    // Only a starting point for advance(), which replaces it before step() uses current_ as an
    // index.
    current_ = 10;
    advance();
}

void OldRuleLoop::advance() {
    current_ = nextActive(active_, current_);
}

bool OldRuleLoop::step() {
    if (ending_ != Ending::None) return false;
    auto& hand = hands_[static_cast<std::size_t>(current_)];
    int choice = cpuChoice(hand, top_, penalty_);
    if (choice < 0) {
        drawFor(current_);
    } else {
        Card card = hand[static_cast<std::size_t>(choice)];
        hand.erase(hand.begin() + choice);
        pile_.push_back(card);
        top_ = card;
        ++plays_;
        land(card);
    }
    return ending_ == Ending::None;
}

void OldRuleLoop::land(Card card) {
    auto& hand = hands_[static_cast<std::size_t>(current_)];
    if (hand.empty()) finisher_ = current_;
    // finisher_ is left set here, so a seat that went out on a 2 is scored only after the penalty
    // is drawn.
    if (card.rank == 2) {
        penalty_ += 2;
        advance();
        return;
    }
    penalty_ = 0;
    if (card.rank == 10) {
        // Steps back one so that the advance() at the end can reach the same seat again; from seat
        // 0 this hands -1 to nextActive.
        --current_;
        finisher_ = -1;
    } else if (finisher_ >= 0) {
        checkForWinner();
        if (ending_ != Ending::None) return;
    } else if (card.rank == 12 && twelveSkips(activeSeats())) {
        advance();
    } else if (card.rank == 7) {
        Suit named = cpuNamedSuit(hand);
        if (named != Suit::None) top_.suit = named;
    }
    advance();
}

void OldRuleLoop::drawFor(int seat) {
    int count = penalty_ == 0 ? 1 : penalty_;
    for (int k = 0; k < count; ++k) {
        if (!takeOne(seat)) {
            penalty_ = 0;
            ending_ = Ending::NoCards;
            return;
        }
    }
    penalty_ = 0;
    if (finisher_ >= 0) {
        checkForWinner();
        if (ending_ != Ending::None) return;
    }
    advance();
}

bool OldRuleLoop::takeOne(int seat) {
    if (pack_.empty() && !pile_.empty()) refill();
    // Asked a second time because refill() can leave the pack empty, as when the pile held only
    // the top card.
    if (pack_.empty()) return false;
    hands_[static_cast<std::size_t>(seat)].push_back(pack_.front());
    pack_.erase(pack_.begin());
    return true;
}

// Finds the card to keep by comparing with top_, not by its place; of several equal cards the last
// is kept and the others go into the pack.
void OldRuleLoop::refill() {
    pack_.clear();
    bool kept = false;
    Card keep;
    for (const Card& c : pile_) {
        if (c == top_) {
            if (kept) pack_.push_back(keep);
            keep = c;
            kept = true;
        } else {
            pack_.push_back(c);
        }
    }
    pile_.clear();
    if (kept) pile_.push_back(keep);
    clockShuffle(pack_);
}

void OldRuleLoop::checkForWinner() {
    std::vector<SeatHand> view(hands_.size());
    for (std::size_t i = 0; i < hands_.size(); ++i)
        view[i] = SeatHand{active_[i], i == 0, hands_[i]};
    result_ = scoreRound(view);
    finisher_ = -1;
    if (!result_.roundOver || result_.losers.empty()) {
        // A round can end with no losers; active_ then stays as it is.
        if (result_.roundOver) ending_ = Ending::SeatOut;
        return;
    }
    for (int i : result_.losers) active_[static_cast<std::size_t>(i)] = false;
    matchOver_ = result_.matchOver;
    ending_ = Ending::SeatOut;
}

OldRuleLoop::Ending OldRuleLoop::playRound() {
    // The work is done in the condition. On a round already over, step() returns false at once and
    // the same ending comes back.
    while (step()) {
    }
    return ending_;
}
