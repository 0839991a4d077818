#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <span>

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
    for (CpuStyle s : {CpuStyle::Classic, CpuStyle::Expert, CpuStyle::Easy, CpuStyle::ExpertUniform,
                       CpuStyle::Seer})
        EXPECT_EQ(cpuStyleFromName(cpuStyleName(s)), s);
    EXPECT_FALSE(cpuStyleFromName("Expert"));
    EXPECT_FALSE(cpuStyleFromName(""));
}

// ---- the table's memory ------------------------------------------------------------------------

// Can every card of the hand be given a slot of the memory that does not rule it out?
bool fits(std::span<const TableMemory::Slot> slots, const CardList& hand) {
    if (slots.size() != hand.size()) return false;
    std::vector<int> slotOf(hand.size(), -1), cardOf(slots.size(), -1);
    // Augmenting paths: small hands, plain recursion.
    std::vector<bool> seen;
    auto assign = [&](auto&& self, std::size_t card) -> bool {
        for (std::size_t k = 0; k < slots.size(); ++k) {
            if ((slots[k].ruledOut >> cardBit(hand[card])) & 1u || seen[k]) continue;
            seen[k] = true;
            if (cardOf[k] < 0 || self(self, static_cast<std::size_t>(cardOf[k]))) {
                cardOf[k] = static_cast<int>(card);
                slotOf[card] = static_cast<int>(k);
                return true;
            }
        }
        return false;
    };
    for (std::size_t c = 0; c < hand.size(); ++c) {
        seen.assign(slots.size(), false);
        if (!assign(assign, c)) return false;
    }
    return true;
}

// The same events with every card that only its receiver saw replaced by another.
Events blinded(const Events& events) {
    Events out;
    for (MatchEvent e : events) {
        if (e.kind == MatchEvent::Kind::CardDealt || e.kind == MatchEvent::Kind::CardDrawn)
            e.card = E(12);
        out.push_back(e);
    }
    return out;
}

// Seeded matches at every seat by the classic rule: what the memory holds is never more than the
// truth (every hand fits its slots, every suit it says a seat holds is held), it reads no hidden
// card, and it does rule cards out.
TEST(TableMemory, NeverRulesOutWhatASeatByTheClassicRuleHolds) {
    for (int seats = 2; seats <= 4; ++seats) {
        DealStreams rnd(40u + static_cast<std::uint32_t>(seats));
        ScopedRandomSource scope(rnd);
        TableMemory memory, blind;
        for (int i = 0; i < seats; ++i) {
            memory.setRule(i, SeatRule::Classic);
            blind.setRule(i, SeatRule::Classic);
        }
        Match m(seats);
        long ruledOut = 0, checks = 0, held = 0;
        for (int match = 0; match < 30; ++match) {
            rnd.startMatch(match);
            m.newMatch();
            for (int round = 0; round < 20 && !m.matchOver(); ++round) {
                rnd.startRound(round);
                Events ev = m.startAndDeal();
                memory.observe(ev);
                blind.observe(blinded(ev));
                for (int step = 0; step < 400 && (m.phase() == Match::Phase::Turn ||
                                                  m.phase() == Match::Phase::NamingSuit);
                     ++step) {
                    ev = m.apply(classicMove(m));
                    memory.observe(ev);
                    blind.observe(blinded(ev));
                    for (int i = 0; i < seats; ++i) {
                        if (!m.isActive(i)) continue;
                        ASSERT_TRUE(fits(memory.slots(i), m.hand(i))) << m.serialize();
                        const auto a = memory.slots(i), b = blind.slots(i);
                        ASSERT_EQ(a.size(), b.size());
                        for (std::size_t k = 0; k < a.size(); ++k) {
                            ASSERT_EQ(a[k].ruledOut, b[k].ruledOut);
                            ruledOut += std::popcount(a[k].ruledOut) > 0;
                        }
                        if (const Suit s = memory.heldSuit(i); s != Suit::None) {
                            ++held;
                            bool has = false;
                            for (Card c : m.hand(i)) has = has || c.suit == s;
                            EXPECT_TRUE(has) << m.serialize();
                        }
                        ++checks;
                    }
                }
                if (m.phase() == Match::Phase::NoCards) break;
            }
        }
        EXPECT_GT(checks, 1000);
        EXPECT_GT(ruledOut, checks / 4) << seats << " seats";
        EXPECT_GT(held, 0);
    }
}

TEST(TableMemory, ReadsEachMoveByTheSeatsRule) {
    // Seat 1 plays the classic rule, seat 2 is a person. Top: the 5 of oros.
    struct Case {
        const char* what;
        SeatRule rule;
        std::vector<Card> hand;  // of the seat that moves
        int penalty;
        std::uint64_t ruledOut, unlikely;  // over its cards left (the drawn one apart)
    };
    auto set = [](std::initializer_list<Card> cards) {
        std::uint64_t s = 0;
        for (Card c : cards) s |= 1ull << cardBit(c);
        return s;
    };
    std::uint64_t oros5 = 0;
    for (Suit s : kSuits) oros5 |= 1ull << cardBit({s, 5});
    for (int r : kRanks) oros5 |= 1ull << cardBit({Suit::Oros, r});
    const std::uint64_t allTwos = set({B(2), O(2), C(2), E(2)});
    const std::vector<Case> cases = {
        {"a classic draw rules out every card that matches",
         SeatRule::Classic,
         {B(1), C(3)},
         0,
         oros5,
         0},
        {"a draw under a penalty rules out the 2s", SeatRule::Classic, {B(1), C(3)}, 2, allTwos, 0},
        {"a person's draw only makes the matching cards unlikely",
         SeatRule::Open,
         {B(1), C(3)},
         0,
         0,
         oros5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Match m(3);
        std::vector<Card> pile = {O(5)};
        std::vector<Card> pack = {E(11), E(10)};
        m.startScripted({{B(3)}, c.hand, c.hand}, pack, pile, c.penalty);
        TableMemory memory;
        memory.setRule(1, c.rule);
        memory.setRule(2, c.rule);
        MatchEvent up;
        up.kind = MatchEvent::Kind::CardTurnedUp;
        up.card = O(5);
        memory.observe(up);
        for (int seat = 1; seat <= 2; ++seat)
            for (Card card : c.hand) {
                MatchEvent d;
                d.kind = MatchEvent::Kind::CardDealt;
                d.seat = static_cast<std::int8_t>(seat);
                d.card = card;
                memory.observe(d);
            }
        if (c.penalty) {
            MatchEvent p;
            p.kind = MatchEvent::Kind::PenaltyGrew;
            p.count = static_cast<std::int8_t>(c.penalty);
            memory.observe(p);
        }
        m.setTurn(1);
        memory.observe(m.draw());
        const auto slots = memory.slots(1);
        ASSERT_EQ(slots.size(), c.hand.size() + (c.penalty ? 2u : 1u));
        for (std::size_t k = 0; k < c.hand.size(); ++k) {
            EXPECT_EQ(slots[k].ruledOut, c.ruledOut) << k;
            EXPECT_EQ(slots[k].unlikely, c.unlikely) << k;
        }
        // The card just drawn may be anything.
        EXPECT_EQ(slots.back().ruledOut, 0u);
        EXPECT_EQ(slots.back().unlikely, 0u);
    }

    // A card played by the classic rule: no matching card of a higher rank was held.
    Match m(2);
    m.startScripted({{B(3)}, {O(4), C(6)}}, {E(11), E(10)}, {O(5)});
    TableMemory memory;
    memory.setRule(1, SeatRule::Classic);
    MatchEvent up;
    up.kind = MatchEvent::Kind::CardTurnedUp;
    up.card = O(5);
    memory.observe(up);
    for (int k = 0; k < 2; ++k) {
        MatchEvent d;
        d.kind = MatchEvent::Kind::CardDealt;
        d.seat = 1;
        memory.observe(d);
    }
    m.setTurn(1);
    memory.observe(m.play(O(4)));
    ASSERT_EQ(memory.slots(1).size(), 1u);
    const std::uint64_t left = memory.slots(1)[0].ruledOut;
    EXPECT_TRUE((left >> cardBit(O(12))) & 1u);
    EXPECT_TRUE((left >> cardBit(C(5))) & 1u);
    EXPECT_FALSE((left >> cardBit(O(3))) & 1u);
    EXPECT_FALSE((left >> cardBit(C(6))) & 1u);
}

// With the memory of a real match: the same move whatever the hidden cards are, and the game's
// randomness left alone.
TEST(Expert, WithTheMemoryHiddenCardsStillDoNotMatter) {
    for (int seats : {2, 4}) {
        DealStreams rnd(5u + static_cast<std::uint32_t>(seats));
        ScopedRandomSource scope(rnd);
        Match m(seats);
        TableMemory memory;
        for (int i = 1; i < seats; ++i) memory.setRule(i, SeatRule::Classic);
        int checked = 0, changedByMemory = 0;
        for (int match = 0; match < 6; ++match) {
            rnd.startMatch(match);
            m.newMatch();
            memory.observe(m.startAndDeal());
            for (int step = 0; step < 2000 && !m.legalMoves().empty(); ++step) {
                if (m.current() == 0 && m.legalMoves().size() > 1) {
                    SeededRandom probeA(99), probeB(99);
                    Move chosen;
                    {
                        ScopedRandomSource probe(probeA);
                        chosen = expertMove(m, 11, kQuick, &memory);
                    }
                    EXPECT_EQ(probeA.clockTicks(), probeB.clockTicks());
                    ASSERT_TRUE(contains(m.legalMoves(), chosen));
                    std::vector<Card> reversed = hiddenCards(m, 0).vector();
                    std::reverse(reversed.begin(), reversed.end());
                    Match other = m;
                    ASSERT_TRUE(other.redistributeHidden(0, reversed));
                    EXPECT_EQ(expertMove(other, 11, kQuick, &memory), chosen) << m.serialize();
                    const auto a = weighMoves(m, 11, kQuick, &memory);
                    const auto b = weighMoves(m, 11, kQuick);
                    for (std::size_t k = 0; k < a.size(); ++k)
                        if (a[k].worth != b[k].worth) {
                            ++changedByMemory;
                            break;
                        }
                    ++checked;
                }
                const Move move =
                    m.current() == 0 ? expertMove(m, 3, kQuick, &memory) : classicMove(m);
                memory.observe(m.apply(move));
            }
        }
        EXPECT_GT(checked, 30);
        EXPECT_GT(changedByMemory, checked / 4);
    }
}

// The yardstick sees the hidden cards: legal moves, the game's randomness untouched, and on a deal
// where the opponent's last card would go on the 12 it sheds the 2 instead.
TEST(Seer, PlaysLegallyOnTheTrueDealAndLeavesTheRandomnessAlone) {
    forStatesWithAChoice(3, 17, 3, [&](Match& m) {
        SeededRandom probeA(5), probeB(5);
        Move chosen;
        {
            ScopedRandomSource scope(probeA);
            chosen = seerMove(m);
        }
        ASSERT_TRUE(contains(m.legalMoves(), chosen)) << m.serialize();
        EXPECT_EQ(probeA.clockTicks(), probeB.clockTicks());
    });
    const Match m = scripted(2, {{O(2), O(12)}, {O(4)}}, {O(5)});
    EXPECT_EQ(seerMove(m), Move::play(O(2)));
}

TEST(EasyPlayer, PlaysLikeABeginner) {
    struct Case {
        const char* what;
        std::vector<Card> hand;
        Card top;
        int penalty;
        Move expected;
    };
    const std::vector<Case> cases = {
        {"the smallest card of the suit, keeping the high ones",
         {O(11), O(3), C(5)},
         O(5),
         0,
         Move::play(O(3))},
        {"a picture's rank when the suit gives nothing",
         {C(12), B(3)},
         O(12),
         0,
         Move::play(C(12))},
        {"misses the rank of a small card", {C(5), B(12)}, O(5), 0, Move::draw()},
        {"answers a penalty with a 2", {O(3), E(2)}, O(2), 2, Move::play(E(2))},
        {"keeps its 2 back while another card goes", {O(2), O(7)}, O(5), 0, Move::play(O(7))},
        {"plays the 2 when nothing else goes", {O(2), C(7)}, O(5), 0, Move::play(O(2))},
        {"draws when nothing goes", {C(4), B(12)}, O(5), 0, Move::draw()},
    };
    for (const Case& c : cases) {
        Match m(2);
        m.startScripted({c.hand, {E(4)}}, {E(11), E(10)}, {c.top}, c.penalty);
        EXPECT_EQ(easyMove(m), c.expected) << c.what;
        EXPECT_TRUE(m.isLegalMove(easyMove(m))) << c.what;
    }
}

}  // namespace
