#pragma once
// A whole table played by the rules alone: pack, pile, hands and the turn, with every seat moving
// by the computer's rule. No pictures and no time; it is what the rule benchmarks and the rule
// tests run, and it follows the same order of effects as the table controller.

#include <cstdint>
#include <vector>

#include "game/Rules.h"

class RuleTable {
  public:
    enum class Ending { None, SeatOut, NoCards };

    explicit RuleTable(int seats);

    // A new match: every seat active again.
    void newMatch();
    // A round with the seats still active: all 40 cards gathered and shuffled (seeded from the
    // randomness seam), one turned up, five dealt to each active seat, the first turn given.
    void startRound();
    // A round from a prepared position: the pile's last card is the one on top unless top names
    // another suit (after a 7). The first turn goes to the first active seat.
    void startScripted(std::vector<std::vector<Card>> hands, std::vector<Card> pack,
                       std::vector<Card> pile, int penalty = 0);
    void startScripted(std::vector<std::vector<Card>> hands, std::vector<Card> pack,
                       std::vector<Card> pile, Card top, int penalty);
    // Takes a seat out of the match (as an earlier round would have).
    void setActive(int seat, bool active) { active_[static_cast<std::size_t>(seat)] = active; }

    // One move of the seat on turn. Returns false once the round has ended.
    bool step();
    // Plays the round to its end; returns how it ended.
    Ending playRound();
    // Plays rounds until the match is decided or a round runs out of cards.
    Ending playMatch();

    int seats() const { return static_cast<int>(hands_.size()); }
    int activeSeats() const;
    const std::vector<std::vector<Card>>& hands() const { return hands_; }
    const std::vector<Card>& pack() const { return pack_; }
    const std::vector<Card>& pile() const { return pile_; }
    const std::vector<bool>& active() const { return active_; }
    const RoundResult& lastResult() const { return result_; }
    Card top() const { return top_; }
    int penalty() const { return penalty_; }
    int current() const { return current_; }
    Ending ending() const { return ending_; }
    bool matchOver() const { return matchOver_; }
    int rounds() const { return rounds_; }
    std::int64_t plays() const { return plays_; }

  private:
    void land(Card card);
    void drawFor(int seat);
    bool takeOne(int seat);
    void refill();
    void checkForWinner();
    void advance();

    std::vector<std::vector<Card>> hands_;
    std::vector<bool> active_;
    std::vector<Card> pack_;
    std::vector<Card> pile_;
    Card top_;
    int penalty_ = 0;
    int current_ = 0;
    int finisher_ = -1;
    Ending ending_ = Ending::None;
    bool matchOver_ = false;
    RoundResult result_;
    int rounds_ = 0;
    std::int64_t plays_ = 0;
};
