#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>
#include <random>

#include "game/CardShorthand.h"
#include "game/Match.h"
#include "game/Random.h"

namespace {

using namespace cards;

// Seat 1 goes out; seat 0 holds the most and leaves, seat 2 stays.
Match roundWhereSeatZeroLoses(bool open) {
    Match t(3);
    t.setOpenTable(open);
    t.startScripted({{C(12), C(11)}, {O(5)}, {E(1)}}, {B(1), B(3), B(4)}, {O(3)});
    t.setTurn(1);
    t.play(O(5));
    return t;
}

TEST(OpenTable, SeatZeroLeavingEndsOnlyAHumansMatch) {
    const Match human = roundWhereSeatZeroLoses(false);
    EXPECT_TRUE(human.matchOver());
    EXPECT_TRUE(human.lastScore().humanLost);

    Match open = roundWhereSeatZeroLoses(true);
    EXPECT_EQ(open.phase(), Match::Phase::RoundOver);
    EXPECT_FALSE(open.isActive(0));
    EXPECT_FALSE(open.lastScore().humanLost);
    // The survivors play on without seat 0, and the text form carries the table's kind.
    open.apply(Move::nextRound());
    EXPECT_EQ(open.phase(), Match::Phase::Turn);
    EXPECT_EQ(open.current(), 1);
    EXPECT_TRUE(open.hand(0).empty());
    const auto back = Match::deserialize(open.serialize());
    ASSERT_TRUE(back);
    EXPECT_TRUE(back->openTable());
    EXPECT_EQ(*back, open);
}

TEST(OpenTable, TextOfAnyOtherMatchIsUnchangedAndTheFieldIsChecked) {
    Match m(2);
    const std::string text = m.serialize();
    EXPECT_EQ(text.find("open="), std::string::npos);
    m.setOpenTable(true);
    const std::string open = m.serialize();
    EXPECT_NE(open.find(" prep=0 open=1 rounds="), std::string::npos) << open;
    EXPECT_FALSE(Match::deserialize(text)->openTable());
    // A changed field is damage.
    std::string damaged = open;
    damaged.replace(damaged.find("open=1"), 6, "open=2");
    EXPECT_FALSE(Match::deserialize(damaged));
}

// Plays whole open matches with the computer's rule: every one ends with only seats that went out
// still in (one, or two when a last 2 was answered by a last 2).
TEST(OpenTable, EveryMatchPlaysToTheLastSeat) {
    SeededRandom rnd(77);
    ScopedRandomSource scope(rnd);
    for (int seats = 2; seats <= 4; ++seats) {
        for (int n = 0; n < 200; ++n) {
            Match m(seats);
            m.setOpenTable(true);
            m.startAndDeal();
            int moves = 0;
            while (!m.matchOver() && m.phase() != Match::Phase::NoCards && moves < 20000) {
                ASSERT_FALSE(m.legalMoves().empty());
                m.apply(classicMove(m));
                ++moves;
            }
            ASSERT_LT(moves, 20000);
            if (m.matchOver()) {
                EXPECT_LE(m.activeSeats(), 2);
                for (int i = 0; i < seats; ++i) {
                    if (m.isActive(i)) {
                        EXPECT_TRUE(m.hand(i).empty());
                    }
                }
            }
        }
    }
}

// Bits from a seeded generator, counted: a shuffle must draw from them and not from the clock.
class CountingBits : public UnpredictableBits {
  public:
    std::uint64_t next() override {
        ++calls;
        return gen();
    }
    int calls = 0;
    std::mt19937_64 gen{5};
};

class SourceWithBits : public RandomSource {
  public:
    std::uint32_t clockTicks() override {
        ++ticks;
        return 1;
    }
    int rand() override { return 0; }
    UnpredictableBits* unpredictable() override { return &bits; }
    CountingBits bits;
    int ticks = 0;
};

TEST(UnpredictableShuffle, ShufflesDrawFromTheBitsNotTheClock) {
    SourceWithBits source;
    ScopedRandomSource scope(source);
    std::vector<int> items(40);
    std::iota(items.begin(), items.end(), 0);
    auto shuffled = items;
    clockShuffle(shuffled);
    EXPECT_EQ(source.ticks, 0);
    EXPECT_GE(source.bits.calls, 39);
    EXPECT_NE(shuffled, items);
    EXPECT_TRUE(std::is_permutation(shuffled.begin(), shuffled.end(), items.begin()));
    // Every position is reachable: the first item lands anywhere over many shuffles.
    std::vector<int> seen(40);
    for (int k = 0; k < 4000; ++k) {
        auto v = items;
        clockShuffle(v);
        ++seen[static_cast<std::size_t>(std::find(v.begin(), v.end(), 0) - v.begin())];
    }
    for (int count : seen) EXPECT_GT(count, 40);
}

}  // namespace
