#include <gtest/gtest.h>

#include <algorithm>
#include <map>

#include "game/CardShorthand.h"
#include "game/Random.h"
#include "game/RuleTable.h"

namespace {

using namespace cards;

using Hands = std::vector<std::vector<Card>>;
using Cards = std::vector<Card>;

TEST(SpecialCards, FourTwosThenAnEightCardDraw) {
    RuleTable t(4);
    t.startScripted(Hands{{O(2), C(3), C(4)}, {B(2), E(5)}, {C(2), E(6)}, {E(2), B(5)}},
                    Cards{B(1), B(3), B(4), B(6), B(7), B(10), B(11), B(12), O(1)}, Cards{O(5)});
    for (int expected : {2, 4, 6, 8}) {
        ASSERT_TRUE(t.step());
        EXPECT_EQ(t.penalty(), expected);
    }
    EXPECT_EQ(t.current(), 0);
    ASSERT_TRUE(t.step());  // seat 0 has no 2 left: it takes all eight
    EXPECT_EQ(t.hands()[0].size(), 10u);
    EXPECT_EQ(t.penalty(), 0);
    EXPECT_EQ(t.pack(), Cards{O(1)});
    EXPECT_EQ(t.current(), 1);  // a seat that drew does not play on
}

TEST(SpecialCards, EightCardDrawRefillsFromTheTable) {
    // Three in the pack, six on the table: the pack runs dry after three cards, the table gives
    // back all but its top card, and the draw goes on to eight.
    RuleTable t(2);
    t.startScripted(Hands{{C(3)}, {E(4)}}, Cards{C(4), C(5), C(6)},
                    Cards{B(1), B(3), B(4), B(5), B(6), O(2)}, 8);
    ASSERT_TRUE(t.step());
    EXPECT_EQ(t.hands()[0].size(), 9u);
    EXPECT_TRUE(t.pack().empty());
    EXPECT_EQ(t.pile(), Cards{O(2)});
    EXPECT_EQ(t.current(), 1);
}

TEST(SpecialCards, TenAsLastCardMustDraw) {
    RuleTable t(2);
    t.startScripted(Hands{{O(10)}, {E(4)}}, Cards{C(4), C(5)}, Cards{O(5)});
    ASSERT_TRUE(t.step());
    EXPECT_TRUE(t.hands()[0].empty());
    EXPECT_EQ(t.current(), 0);  // same seat again, not gone out
    ASSERT_TRUE(t.step());
    EXPECT_EQ(t.hands()[0], Cards{C(4)});
    EXPECT_EQ(t.current(), 1);
}

TEST(SpecialCards, TenGivesAnotherTurn) {
    RuleTable t(3);
    t.startScripted(Hands{{O(10), O(3)}, {E(4)}, {E(5)}}, Cards{C(4)}, Cards{O(5)});
    ASSERT_TRUE(t.step());
    EXPECT_EQ(t.current(), 0);
    EXPECT_FALSE(t.step());  // plays the 3 and goes out
    EXPECT_EQ(t.ending(), RuleTable::Ending::SeatOut);
}

TEST(SpecialCards, SevenAsLastCardEndsTheRoundWithoutNaming) {
    RuleTable t(3);
    t.startScripted(Hands{{O(7)}, {E(4), C(1)}, {E(6)}}, Cards{C(4)}, Cards{O(5)});
    EXPECT_FALSE(t.step());
    EXPECT_EQ(t.ending(), RuleTable::Ending::SeatOut);
    EXPECT_EQ(t.top(), O(7));
    EXPECT_EQ(t.lastResult().losers, std::vector<int>{2});  // 6 beats 4 + 1
    EXPECT_FALSE(t.active()[2]);
    EXPECT_FALSE(t.matchOver());
}

TEST(SpecialCards, SevenNamesTheSuitOfTheFirstCardLeft) {
    RuleTable t(2);
    t.startScripted(Hands{{C(1)}, {O(7), E(3), O(4)}}, Cards{C(4), C(5)}, Cards{O(5)});
    ASSERT_TRUE(t.step());  // seat 0 draws
    ASSERT_TRUE(t.step());  // seat 1 plays its 7 and names espadas
    EXPECT_EQ(t.top(), E(7));
    EXPECT_EQ(t.current(), 0);
}

TEST(SpecialCards, TwelveSkipsOnlyWithMoreThanTwoActive) {
    struct Case {
        int seats;
        int inactive;
        int next;
    } cases[] = {{3, -1, 2}, {4, -1, 2}, {2, -1, 1}, {3, 2, 1}, {4, 1, 3}};
    for (const auto& c : cases) {
        RuleTable t(c.seats);
        if (c.inactive >= 0) t.setActive(c.inactive, false);
        Hands hands(static_cast<std::size_t>(c.seats), Cards{E(4)});
        hands[0] = {O(12), C(3)};
        t.startScripted(hands, Cards{C(4)}, Cards{O(5)});
        ASSERT_TRUE(t.step());
        EXPECT_EQ(t.current(), c.next) << c.seats << " seats, inactive " << c.inactive;
    }
}

TEST(SpecialCards, LastTwoAnsweredByLastTwo) {
    // Both went out; the third seat draws four and is scored alone.
    RuleTable t(3);
    t.startScripted(Hands{{O(2)}, {B(2)}, {C(5), C(6)}}, Cards{E(1), E(3), E(4), E(5), E(6)},
                    Cards{O(5)});
    ASSERT_TRUE(t.step());
    ASSERT_TRUE(t.step());
    EXPECT_EQ(t.penalty(), 4);
    EXPECT_FALSE(t.step());
    EXPECT_EQ(t.hands()[2].size(), 6u);
    EXPECT_EQ(t.lastResult().losers, std::vector<int>{2});
    EXPECT_EQ(t.lastResult().scores, (std::vector<int>{0, 0, 5 + 6 + 1 + 3 + 4 + 5}));
    EXPECT_TRUE(t.matchOver());  // everybody who held cards left
}

TEST(SpecialCards, TwoSeatsLastTwoAnsweredDrawsAndPlaysOn) {
    RuleTable t(2);
    t.startScripted(Hands{{O(2)}, {B(2), C(5)}}, Cards{E(1), E(3), E(4), E(5), E(6)}, Cards{O(5)});
    ASSERT_TRUE(t.step());
    ASSERT_TRUE(t.step());
    ASSERT_TRUE(t.step());  // seat 0 must take four itself
    EXPECT_EQ(t.hands()[0].size(), 4u);
    EXPECT_EQ(t.ending(), RuleTable::Ending::None);
    EXPECT_EQ(t.current(), 1);
    EXPECT_EQ(t.lastResult().scores, (std::vector<int>{1 + 3 + 4 + 5, 5}));
    EXPECT_TRUE(t.active()[0] && t.active()[1]);
}

TEST(SpecialCards, LastTwoWinsOnceThePenaltyIsDrawn) {
    RuleTable t(2);
    t.startScripted(Hands{{O(2)}, {C(5)}}, Cards{E(1), E(3)}, Cards{O(5)});
    ASSERT_TRUE(t.step());
    EXPECT_EQ(t.ending(), RuleTable::Ending::None);
    EXPECT_FALSE(t.step());
    EXPECT_EQ(t.lastResult().losers, std::vector<int>{1});
    EXPECT_EQ(t.lastResult().scores[1], 9);
    EXPECT_TRUE(t.matchOver());
    EXPECT_FALSE(t.lastResult().humanLost);
}

TEST(Drawing, NothingLeftEndsTheRoundUnscored) {
    RuleTable t(2);
    t.startScripted(Hands{{C(3)}, {E(4)}}, Cards{}, Cards{O(5)});
    EXPECT_FALSE(t.step());
    EXPECT_EQ(t.ending(), RuleTable::Ending::NoCards);
    EXPECT_TRUE(t.active()[0] && t.active()[1]);
    EXPECT_EQ(t.penalty(), 0);
}

TEST(Drawing, RefillAfterASevenKeepsASevenOfTheNamedSuitOrNothing) {
    // Top is a 7 of bastos with copas named; the 7 of copas lies deeper in the pile.
    RuleTable t(2);
    t.startScripted(Hands{{E(3)}, {E(4)}}, Cards{}, Cards{C(7), O(1), B(7)}, C(7), 0);
    ASSERT_TRUE(t.step());
    EXPECT_EQ(t.pile(), Cards{C(7)});
    EXPECT_EQ(t.pack().size(), 1u);

    RuleTable u(2);
    u.startScripted(Hands{{E(3)}, {E(4)}}, Cards{}, Cards{O(1), B(7)}, C(7), 0);
    ASSERT_TRUE(u.step());
    EXPECT_TRUE(u.pile().empty());
    EXPECT_EQ(u.pack().size(), 1u);
    EXPECT_EQ(u.top(), C(7));  // play goes on against the named suit
}

// Many seeded matches by the rules alone: the cards are conserved, the penalty stays in range, the
// turn only reaches active seats and the human stays in while the match goes on.
TEST(RandomPlay, InvariantsHoldOverManyMatches) {
    std::map<RuleTable::Ending, int> endings;
    for (int seats = 2; seats <= 4; ++seats) {
        for (std::uint32_t seed = 1; seed <= 700; ++seed) {
            SeededRandom rnd(seed * 2654435761u + static_cast<std::uint32_t>(seats));
            ScopedRandomSource scope(rnd);
            RuleTable t(seats);
            t.newMatch();
            RuleTable::Ending e;
            int guard = 0;
            do {
                t.startRound();
                while (true) {
                    std::size_t total = t.pack().size() + t.pile().size();
                    for (int s = 0; s < seats; ++s)
                        total += t.hands()[static_cast<std::size_t>(s)].size();
                    ASSERT_EQ(total, 40u);
                    ASSERT_GE(t.penalty(), 0);
                    ASSERT_LE(t.penalty(), 8);
                    ASSERT_TRUE(t.active()[static_cast<std::size_t>(t.current())]);
                    ASSERT_TRUE(t.active()[0]);
                    if (!t.step()) break;
                    ASSERT_LT(++guard, 100000);
                }
                e = t.ending();
            } while (e == RuleTable::Ending::SeatOut && !t.matchOver());
            ++endings[e];
            if (e == RuleTable::Ending::SeatOut) {
                EXPECT_GE(t.rounds(), 1);
            }
        }
    }
    EXPECT_GT(endings[RuleTable::Ending::SeatOut], 0);
}

}  // namespace
