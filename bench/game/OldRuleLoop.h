#pragma once
// A benchmark baseline: the rule loop the match model replaced, kept as it was (vectors for the
// pack, the pile and the hands, every seat moving by the computer's rule, no events). It is not
// the game's rules any more (its refill after a 7 differs); it is here so that the model's speed
// is compared with it in the same run.

#include <cstdint>
#include <vector>

#include "game/Rules.h"

class OldRuleLoop {
  public:
    enum class Ending { None, SeatOut, NoCards };

    explicit OldRuleLoop(int seats);

    void newMatch();
    void startRound();
    bool step();
    Ending playRound();
    std::int64_t plays() const { return plays_; }

  private:
    int activeSeats() const;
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
