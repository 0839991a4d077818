#include <gtest/gtest.h>

#include <algorithm>

#include "game/CardShorthand.h"
#include "game/Expert.h"
#include "game/Random.h"
#include "game/SeatView.h"

namespace {

using namespace cards;

// Every state of seeded matches in which a seat is to move (a card, a draw or a suit), the seats
// playing the classic rule.
template <class Visit>
void forStatesToMove(int seats, std::uint32_t seed, int matches, Visit visit) {
    SeededRandom rnd(seed);
    ScopedRandomSource scope(rnd);
    Match m(seats);
    for (int k = 0; k < matches; ++k) {
        m.newMatch();
        m.startAndDeal();
        for (int step = 0; step < 2000; ++step) {
            if (m.phase() == Match::Phase::RoundOver) {
                m.apply(Move::nextRound());
                continue;
            }
            if (m.phase() != Match::Phase::Turn && m.phase() != Match::Phase::NamingSuit) break;
            visit(m);
            m.apply(classicMove(m));
        }
    }
}

TEST(SeatView, TheClassicRuleDecidesFromTheViewAsFromTheMatch) {
    int suits = 0, penalties = 0, checked = 0;
    for (int seats = 2; seats <= 4; ++seats)
        forStatesToMove(seats, 40u + static_cast<std::uint32_t>(seats), 8, [&](const Match& m) {
            const SeatView v = seatView(m, m.current());
            ASSERT_EQ(classicMove(v), classicMove(m)) << m.serialize();
            suits += m.phase() == Match::Phase::NamingSuit;
            penalties += m.penalty() > 0;
            ++checked;
        });
    // The sweep went through suits to name and penalties to answer, not only plain turns.
    EXPECT_GT(suits, 10);
    EXPECT_GT(penalties, 10);
    EXPECT_GT(checked, 500);
}

// One view written over again and again, for every seat of every state, is each time the view
// made anew: nothing of an earlier, longer hand or another seat stays in it.
TEST(SeatView, AViewWrittenOverIsTheViewMadeAnew) {
    SeatView kept;
    std::size_t longest = 0;
    int checked = 0;
    for (int seats = 2; seats <= 4; ++seats)
        forStatesToMove(seats, 70u + static_cast<std::uint32_t>(seats), 3, [&](const Match& m) {
            for (int seat : {m.current(), (m.current() + 1) % m.seats(), -1}) {
                fillSeatView(kept, m, seat);
                ASSERT_EQ(kept, seatView(m, seat)) << m.serialize() << " seat " << seat;
                longest = std::max(longest, kept.hand.size());
                ++checked;
            }
        });
    EXPECT_GT(longest, 8u);
    EXPECT_GT(checked, 300);
}

TEST(SeatView, AnotherSeatsViewOrAStateWithoutATurnDraws) {
    forStatesToMove(3, 5, 1, [&](const Match& m) {
        const int other = (m.current() + 1) % m.seats();
        EXPECT_EQ(classicMove(seatView(m, other)), Move::draw());
    });
    Match idle(2);
    EXPECT_EQ(seatView(idle, 0).turn, -1);
    EXPECT_EQ(classicMove(seatView(idle, 0)), Move::draw());
}

TEST(SeatView, TheMatchSeenByASeatDoesNotDependOnWhatItCannotSee) {
    int checked = 0;
    forStatesToMove(4, 9, 3, [&](const Match& m) {
        const int seat = m.current();
        const Match seen = matchSeenBy(m, seat);
        // What the seat sees stays: its hand, the pile, the card to match, the sizes.
        EXPECT_EQ(seen.hand(seat), m.hand(seat));
        EXPECT_EQ(seen.pile(), m.pile());
        EXPECT_EQ(seen.top(), m.top());
        EXPECT_EQ(seen.pack().size(), m.pack().size());
        for (int i = 0; i < m.seats(); ++i) EXPECT_EQ(seen.hand(i).size(), m.hand(i).size());
        EXPECT_EQ(seatView(seen, seat), seatView(m, seat));
        // The hidden cards dealt otherwise: the very same match seen.
        std::vector<Card> reversed = hiddenCards(m, seat).vector();
        std::reverse(reversed.begin(), reversed.end());
        Match other = m;
        ASSERT_TRUE(other.redistributeHidden(seat, reversed));
        ASSERT_TRUE(matchSeenBy(other, seat) == seen) << m.serialize();
        ++checked;
    });
    EXPECT_GT(checked, 100);
}

TEST(SeatView, EventsShowOnlyTheSeatsOwnDealtAndDrawnCards) {
    Events dealt;
    MatchEvent mine{MatchEvent::Kind::CardDealt, 0};
    mine.card = B(1);
    MatchEvent theirs{MatchEvent::Kind::CardDrawn, 2};
    theirs.card = C(7);
    MatchEvent played{MatchEvent::Kind::CardPlayed, 2};
    played.card = C(6);
    dealt.push_back(mine);
    dealt.push_back(theirs);
    dealt.push_back(played);
    const Events seen0 = eventsSeenBy(dealt, 0);
    ASSERT_EQ(seen0.size(), 3u);
    EXPECT_EQ(seen0[0].card, B(1));
    EXPECT_EQ(seen0[1].card, Card{});
    EXPECT_EQ(seen0[1].seat, 2);
    EXPECT_EQ(seen0[2].card, C(6));
    const Events seen2 = eventsSeenBy(dealt, 2);
    EXPECT_EQ(seen2[0].card, Card{});
    EXPECT_EQ(seen2[1].card, C(7));
}

}  // namespace
