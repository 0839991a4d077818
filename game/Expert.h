#pragma once
// The computer players a seat can be given.
//
// "classic" is the greedy rule of classicMove(): answer a penalty with a 2, else the matching card
// of highest rank, else draw; it is what a computer seat plays unless told otherwise.
//
// "easy" plays as a beginner does (easyMove()): it looks for the suit, and notices a matching rank
// only on the 7 and the pictures (10 to 12), sheds its small cards first and keeps the high ones
// that count against it when the round ends, and holds its 2s back against a penalty though they
// count 20. It is repeatable: no randomness.
//
// "expert" decides only from what its seat may know: its own hand, the cards face up on the table,
// the card to match and the penalty, how many cards every other hand and the pack hold, who is
// still in, the last scores, and what the other seats' moves have shown (a TableMemory fed with
// the events every seat saw). For each decision it makes many guesses at the hidden cards, each
// consistent with that memory and weighted by how likely it makes the moves seen, plays every
// legal move in each guess and follows the round to its end with the classic rule at every seat,
// then keeps the move that left its seat in the match most often, weighted by how few seats stayed
// with it. The same guesses serve every move, so the moves are compared on equal deals. A decision
// is a pure function of the visible state, the memory and a seed: the same seed gives the same
// move, and the process-wide randomness is neither read nor advanced.
//
// "expert-uniform" is the expert without the memory (the unseen cards spread evenly over the
// other hands and the pack); `simulate` offers it to measure what the memory is worth.
//
// "seer" is a yardstick for `simulate` only, never a seat's player in the game: it sees every
// card, the pack's order too, and plays each legal move out once on the true deal, keeping the
// best; the gap between the expert and it is what hidden information costs.

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "game/Match.h"

enum class CpuStyle : std::uint8_t { Classic, Expert, Easy, ExpertUniform, Seer };

// The styles a player may choose for the computer seats, from the weakest.
inline constexpr std::array<CpuStyle, 3> kChosenStyles{CpuStyle::Easy, CpuStyle::Classic,
                                                       CpuStyle::Expert};

// "classic", "expert", "easy", "expert-uniform" or "seer".
std::string_view cpuStyleName(CpuStyle style);
// The style of a name as cpuStyleName() writes it; nothing for any other text.
std::optional<CpuStyle> cpuStyleFromName(std::string_view name);

// How the memory reads another seat's moves: a seat known to play the classic rule is read by
// that rule, strictly (a draw proves it held nothing that could go; a card played proves it held
// no matching card of a higher rank; a suit named after a 7 proves it holds that suit); any other
// seat (a person, an easy or an expert computer) only softly: a draw makes the guesses in which it
// held a card that could go less likely (kOpenDrawLikelihood for each such card), and nothing is
// concluded from which card it chose.
enum class SeatRule : std::uint8_t { Open, Classic };
inline constexpr double kOpenDrawLikelihood = 0.25;

// The rule by which the memory reads a seat played by this style.
SeatRule seatRuleOf(CpuStyle style);

// What the table has shown about every hand, kept card by card: for each card a seat holds, the
// cards it cannot be (a 40-bit set, bit cardBit(c)). It reads the events of each call as every
// seat saw them: who was dealt or drew a card and how many, never which card (the card of a
// CardDealt or CardDrawn event is not read). A round's first card clears it.
class TableMemory {
  public:
    TableMemory();
    void setRule(int seat, SeatRule rule);
    SeatRule rule(int seat) const { return rules_[static_cast<std::size_t>(seat)]; }
    void observe(const Events& events);
    void observe(const MatchEvent& event);
    // Nothing known (a match continued from a save starts here).
    void forget();

    // One card in a seat's hand, oldest first: the cards it cannot be for certain, and the cards
    // it is unlikely to be (an open seat drew while it would have matched).
    struct Slot {
        std::uint64_t ruledOut = 0;
        std::uint64_t unlikely = 0;
    };
    std::span<const Slot> slots(int seat) const;
    // A suit the seat is known to hold (it named it after its 7 and has not moved since), or None.
    Suit heldSuit(int seat) const { return held_[static_cast<std::size_t>(seat)]; }

  private:
    void exclude(int seat, std::uint64_t cards, bool certain);
    void removeSlot(int seat, Card played);

    std::array<std::array<Slot, kPackSize>, kMaxSeats> slots_{};
    std::array<std::uint8_t, kMaxSeats> count_{};
    std::array<SeatRule, kMaxSeats> rules_{};
    std::array<Suit, kMaxSeats> held_{};
    std::array<bool, kMaxSeats> drawing_{};
    Card top_{};
    int penalty_ = 0;
};

// The bit of a card in the sets of TableMemory: suit by suit in building order, ranks in order.
int cardBit(Card c);

struct ExpertOptions {
    // Guesses at the hidden cards per decision.
    int samples = 500;
    // Moves followed beyond this many in one guess are cut short and count as an even outcome.
    int playoutLimit = 400;
};

// The cards that `seat` cannot see: neither in its hand nor on the table pile, in pack order.
CardList hiddenCards(const Match& match, int seat);

// One legal move as the expert weighs it: its worth (the measure it maximises) and the chance,
// over its guesses, that the seat goes out first in this round.
struct WeighedMove {
    Move move;
    double worth = 0;
    double winChance = 0;
};

// Every legal move of the seat on turn (Turn or NamingSuit) weighed over the same guesses, in the
// order of legalMoves(); the best first is chosen by expertMove(). `memory` may be null (uniform
// guesses). Empty when there is no choice to weigh.
std::vector<WeighedMove> weighMoves(const Match& match, std::uint64_t seed,
                                    const ExpertOptions& options = {},
                                    const TableMemory* memory = nullptr);

// The expert's move for the seat on turn (Turn or NamingSuit; the next round in RoundOver).
// Always one of match.legalMoves() when there is any.
Move expertMove(const Match& match, std::uint64_t seed, const ExpertOptions& options = {},
                const TableMemory* memory = nullptr);

// The yardstick's move (see "seer" above): it reads every hidden card.
Move seerMove(const Match& match);

// The beginner's move (see "easy" above).
Move easyMove(const Match& match);

// The move of the given style for the seat on turn.
Move chooseMove(const Match& match, CpuStyle style, std::uint64_t seed,
                const TableMemory* memory = nullptr);
