#include <gtest/gtest.h>

#include <algorithm>

#include "game/CardShorthand.h"
#include "game/Expert.h"
#include "game/Random.h"

namespace {

using namespace cards;

// Few guesses keep the wide sweeps quick in the sanitizer builds; the decisions they check (legal,
// repeatable, blind to hidden cards) do not depend on the number.
const ExpertOptions kQuick{24, 400};

bool contains(const std::vector<Move>& moves, const Move& m) {
    return std::find(moves.begin(), moves.end(), m) != moves.end();
}

// A position with these hands and this table pile, every other card in the pack.
Match scripted(int seats, const std::vector<std::vector<Card>>& hands,
               const std::vector<Card>& pile) {
    auto used = [&](Card c) {
        for (const auto& h : hands)
            if (std::find(h.begin(), h.end(), c) != h.end()) return true;
        return std::find(pile.begin(), pile.end(), c) != pile.end();
    };
    std::vector<Card> pack;
    for (Suit s : kSuits)
        for (int r : kRanks)
            if (!used({s, r})) pack.push_back({s, r});
    Match m(seats);
    m.startScripted(hands, pack, pile);
    return m;
}

// Visits the states of seeded matches in which the seat on turn has a choice, the seats playing in
// turn by the expert and by the classic rule.
template <class Visit>
void forStatesWithAChoice(int seats, std::uint32_t seed, int matches, Visit visit) {
    SeededRandom rnd(seed);
    ScopedRandomSource scope(rnd);
    Match m(seats);
    for (int k = 0; k < matches; ++k) {
        m.newMatch();
        m.startAndDeal();
        for (int step = 0; step < 2000 && !m.legalMoves().empty(); ++step) {
            if (m.legalMoves().size() > 1) visit(m);
            const bool expert = (m.current() + step) % 2 == 0;
            m.apply(expert ? expertMove(m, seed, kQuick) : classicMove(m));
        }
    }
}

TEST(Expert, EveryMoveIsLegalAndTheGameRandomnessIsLeftAlone) {
    for (int seats = 2; seats <= 4; ++seats) {
        int checked = 0;
        forStatesWithAChoice(seats, 7u + static_cast<std::uint32_t>(seats), 6, [&](Match& m) {
            const Match before = m;
            // The decision must not draw from the game's randomness: the next numbers of the
            // installed source are the same with and without it.
            SeededRandom probeA(99), probeB(99);
            Move chosen;
            {
                ScopedRandomSource scope(probeA);
                chosen = expertMove(m, 5, kQuick);
            }
            ASSERT_TRUE(contains(m.legalMoves(), chosen)) << m.serialize();
            EXPECT_EQ(probeA.rand(), probeB.rand());
            EXPECT_EQ(probeA.clockTicks(), probeB.clockTicks());
            EXPECT_TRUE(m == before);
            ++checked;
        });
        EXPECT_GT(checked, 50) << seats << " seats";
    }
}

TEST(Expert, SameSeedSameMoveAndHiddenCardsDoNotMatter) {
    int differentFromAnotherSeed = 0, checked = 0;
    forStatesWithAChoice(4, 3, 4, [&](const Match& m) {
        const Move chosen = expertMove(m, 11, kQuick);
        EXPECT_EQ(expertMove(m, 11, kQuick), chosen);
        // The same visible state with the hidden cards dealt otherwise: the same decision.
        CardList hidden = hiddenCards(m, m.current());
        std::vector<Card> reversed = hidden.vector();
        std::reverse(reversed.begin(), reversed.end());
        Match other = m;
        ASSERT_TRUE(other.redistributeHidden(m.current(), reversed));
        EXPECT_EQ(expertMove(other, 11, kQuick), chosen) << m.serialize();
        if (!(expertMove(m, 12, kQuick) == chosen)) ++differentFromAnotherSeed;
        ++checked;
    });
    EXPECT_GT(checked, 50);
    // The seed is really used: with few guesses some close decisions go the other way.
    EXPECT_GT(differentFromAnotherSeed, 0);
}

TEST(Expert, HiddenCardsAreExactlyWhatTheSeatCannotSee) {
    const Match m = scripted(3, {{B(1), B(2)}, {O(3), O(4), O(5)}, {C(6)}}, {C(5), C(7)});
    const CardList hidden = hiddenCards(m, 0);
    ASSERT_EQ(hidden.size(), 40u - 2u - 2u);
    EXPECT_LT(hidden.find(B(1)), 0);
    EXPECT_LT(hidden.find(C(7)), 0);
    EXPECT_GE(hidden.find(O(3)), 0);

    // Refilling keeps every size and the seat's own hand, and refuses a wrong count.
    std::vector<Card> order = hidden.vector();
    std::rotate(order.begin(), order.begin() + 5, order.end());
    Match guess = m;
    ASSERT_TRUE(guess.redistributeHidden(0, order));
    EXPECT_EQ(guess.hand(0), m.hand(0));
    EXPECT_EQ(guess.hand(1).size(), 3u);
    EXPECT_EQ(guess.hand(2).size(), 1u);
    EXPECT_EQ(guess.pack().size(), m.pack().size());
    EXPECT_EQ(guess.hand(1)[0], order[0]);
    EXPECT_EQ(guess.pack().back(), order.back());
    order.pop_back();
    Match refused = m;
    EXPECT_FALSE(refused.redistributeHidden(0, order));
    EXPECT_TRUE(refused == m);
}

// Situations where the greedy rule throws the match away and a look at the hidden cards does not.
TEST(Expert, PlaysWhatTheClassicRuleMisses) {
    struct Case {
        const char* what;
        std::vector<std::vector<Card>> hands;
        Card top;
        Move classic, expert;
    };
    const std::vector<Case> cases = {
        {"the opponent holds one card: make it draw with the 2 rather than shed the 12",
         {{O(2), O(12)}, {E(4)}},
         O(5),
         Move::play(O(12)),
         Move::play(O(2))},
        {"keep the 2 (20 points) out of the hand: shed it while the opponent holds many",
         {{B(2), B(3), C(6), E(7), O(1)}, {C(1), C(3), E(5), E(6), O(7), O(6), B(4)}},
         B(11),
         Move::play(B(3)),
         Move::play(B(2))},
    };
    for (const Case& c : cases) {
        const Match m = scripted(2, c.hands, {c.top});
        EXPECT_EQ(classicMove(m), c.classic) << c.what;
        EXPECT_EQ(expertMove(m, 1), c.expert) << c.what;
    }
}

TEST(Expert, StyleNames) {
    for (CpuStyle s : {CpuStyle::Classic, CpuStyle::Expert})
        EXPECT_EQ(cpuStyleFromName(cpuStyleName(s)), s);
    EXPECT_FALSE(cpuStyleFromName("Expert"));
    EXPECT_FALSE(cpuStyleFromName(""));
}

}  // namespace
