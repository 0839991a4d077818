#include <gtest/gtest.h>

#include <algorithm>

#include "game/CardShorthand.h"
#include "game/Random.h"
#include "game/ShadowMatch.h"

namespace {

using namespace cards;

std::span<const MatchEvent> span(const Events& e) {
    return {e.begin(), e.size()};
}

// A match played "elsewhere" (open table, seats as the server numbers them) and one copy kept
// by each seat, fed only with what that seat sees, seats turned.
struct Followers {
    Match remote;
    std::vector<Match> copies;
    std::vector<SeatTurn> turns;

    explicit Followers(int seats) : remote(seats) {
        remote.setOpenTable(true);
        for (int k = 0; k < seats; ++k) {
            turns.push_back({k, seats});
            Match copy(seats);
            copy.setOpenTable(true);
            copy.setFirstSeat(turns.back().toLocal(0));
            copies.push_back(copy);
        }
    }
    // Every copy follows one remote call's events; each copy's view must be its seat's.
    void follow(const Events& ev) {
        for (std::size_t k = 0; k < copies.size(); ++k) {
            const int seat = static_cast<int>(k);
            const Events seen = turnedEvents(eventsSeenBy(ev, seat), turns[k]);
            const auto made = ::follow(copies[k], span(seen));
            ASSERT_TRUE(made) << "seat " << seat << " of " << remote.serialize();
            ASSERT_EQ(made->size(), seen.size());
            for (std::size_t i = 0; i < seen.size(); ++i)
                ASSERT_TRUE(sameAsSeen((*made)[i], seen[i], kMaxSeats)) << "event " << i;
            ASSERT_EQ(seatView(copies[k], 0), turnedView(seatView(remote, seat), turns[k]))
                << "seat " << seat << " of " << remote.serialize();
        }
    }
};

// A legal move of the remote match: mostly the classic rule, sometimes any legal move (a person
// who draws with a card to play, or names any suit).
Move someMove(const Match& m, unsigned& r) {
    r = r * 1103515245u + 12345u;
    const auto moves = m.legalMoves();
    if (((r >> 16) & 3) == 0)
        return moves[static_cast<std::size_t>((r >> 8) & 0x7fff) % moves.size()];
    return classicMove(m);
}

TEST(ShadowMatch, EveryCopyFollowsTheMatchFromWhatItsSeatSees) {
    int rounds = 0, returns = 0, drawnTwos = 0, scored = 0;
    for (int seats = 2; seats <= 4; ++seats) {
        SeededRandom rnd(900u + static_cast<std::uint32_t>(seats));
        ScopedRandomSource scope(rnd);
        auto r = static_cast<unsigned>(seats);
        for (int match = 0; match < 6; ++match) {
            Followers f(seats);
            Events ev = f.remote.startAndDeal();
            ASSERT_NO_FATAL_FAILURE(f.follow(ev));
            for (int step = 0; step < 3000; ++step) {
                const auto phase = f.remote.phase();
                if (phase == Match::Phase::MatchOver || phase == Match::Phase::NoCards) break;
                ev = f.remote.apply(someMove(f.remote, r));
                for (const MatchEvent& e : ev) {
                    rounds += e.kind == MatchEvent::Kind::CardTurnedUp;
                    returns += e.kind == MatchEvent::Kind::PileReturned;
                    drawnTwos += e.kind == MatchEvent::Kind::CardsDrawn && e.count >= 2;
                    scored += e.kind == MatchEvent::Kind::RoundScored;
                }
                ASSERT_NO_FATAL_FAILURE(f.follow(ev));
            }
        }
    }
    // The sweep saw later rounds, the pile going back under the pack, penalties drawn and scores.
    EXPECT_GT(rounds, 10);
    EXPECT_GT(returns, 3);
    EXPECT_GT(drawnTwos, 10);
    EXPECT_GT(scored, 18);
}

TEST(ShadowMatch, ACopyLaidOutFromAViewAloneFollowsToTheEnd) {
    int laidOut = 0;
    for (int seats = 2; seats <= 4; ++seats) {
        SeededRandom rnd(70u + static_cast<std::uint32_t>(seats));
        ScopedRandomSource scope(rnd);
        auto r = 3u * static_cast<unsigned>(seats);
        Match remote(seats);
        remote.setOpenTable(true);
        remote.startAndDeal();
        const int me = seats - 1;
        const SeatTurn turn{me, seats};
        std::optional<Match> copy;
        for (int step = 0; step < 3000; ++step) {
            const auto phase = remote.phase();
            if (phase == Match::Phase::MatchOver || phase == Match::Phase::NoCards) break;
            // A fresh copy every 40 moves, as after a reconnect: the pile under the top is made
            // of stand-ins too, and a card played from there must still be found.
            if (step % 40 == 5) {
                copy = matchFromView(turnedView(seatView(remote, me), turn), turn.toLocal(0));
                ASSERT_TRUE(copy) << remote.serialize();
                ASSERT_EQ(seatView(*copy, 0), turnedView(seatView(remote, me), turn));
                ++laidOut;
            }
            const Events ev = remote.apply(someMove(remote, r));
            if (!copy) continue;
            const Events seen = turnedEvents(eventsSeenBy(ev, me), turn);
            ASSERT_TRUE(follow(*copy, span(seen))) << remote.serialize();
            ASSERT_EQ(seatView(*copy, 0), turnedView(seatView(remote, me), turn));
        }
    }
    EXPECT_GT(laidOut, 6);
}

TEST(ShadowMatch, AMoveTheCopyCannotMakeIsRefused) {
    Match copy(3);
    copy.setOpenTable(true);
    copy.startScripted({{B(1), B(2)}, {O(4), O(5)}, {C(4), C(5)}}, {E(1), E(2), E(3)}, {B(6)});
    ASSERT_EQ(copy.current(), 0);
    auto events = [](std::initializer_list<MatchEvent> list) {
        Events e;
        for (const MatchEvent& x : list) e.push_back(x);
        return e;
    };
    const MatchEvent played1{MatchEvent::Kind::CardPlayed, 1, Suit::None, 0, O(6)};
    const MatchEvent played0{MatchEvent::Kind::CardPlayed, 0, Suit::None, 0, B(1)};
    const MatchEvent turn1{MatchEvent::Kind::TurnGiven, 1};
    const MatchEvent turn2{MatchEvent::Kind::TurnGiven, 2};
    struct Case {
        const char* what;
        Events seen;
    };
    const Case cases[] = {
        {"no events", {}},
        {"a seat out of turn", events({played1, turn2})},
        {"the turn given elsewhere", events({played0, turn2})},
        {"more events than the move makes", events({played0, turn1, turn2})},
        {"the next round in the middle of one",
         events({{MatchEvent::Kind::CardTurnedUp, -1, Suit::None, 0, O(1)}})},
    };
    for (const Case& c : cases) {
        Match m = copy;
        EXPECT_FALSE(follow(m, span(c.seen))) << c.what;
    }
    // A card known to be in seat 0's hand cannot be another seat's, nor the card on top.
    copy.setTurn(1);
    EXPECT_FALSE(swapsBefore(copy, {1, Move::play(B(2))}));
    EXPECT_FALSE(swapsBefore(copy, {1, Move::play(B(6))}));
    const auto fromPack = swapsBefore(copy, {1, Move::play(E(2))});
    ASSERT_TRUE(fromPack);
    ASSERT_EQ(fromPack->size(), 1u);
    ASSERT_TRUE(applySwaps(copy, *fromPack));
    EXPECT_GE(copy.hand(1).find(E(2)), 0);
    EXPECT_EQ(copy.hand(1).size(), 2u);
    EXPECT_EQ(copy.pack().size(), 3u);
}

TEST(Match, ExchangeSwapsTwoCardsThatAreNotOnTop) {
    Match m(3);
    m.startScripted({{B(1), B(2)}, {O(4), O(5)}, {C(4)}}, {E(1), E(2)}, {B(3), B(6)});
    struct Case {
        const char* what;
        Card a, b;
        bool taken;
    };
    const Case cases[] = {
        {"two hands", O(4), C(4), true},
        {"a hand and the pack", O(5), E(2), true},
        {"the pile under its top and a hand", B(3), O(4), true},
        {"seat 0's hand and the pack", B(1), E(1), true},
        {"the card on top", B(6), E(1), false},
        {"a card twice", O(4), O(4), false},
        {"a card not in the match", O(4), Card{}, false},
    };
    for (const Case& c : cases) {
        Match x = m;
        const int beforeA = x.hand(1).find(c.a);
        EXPECT_EQ(x.exchange(c.a, c.b), c.taken) << c.what;
        if (!c.taken) {
            EXPECT_EQ(x, m) << c.what;
            continue;
        }
        EXPECT_NE(x, m) << c.what;
        // Undone by the same swap; sizes never change.
        Match y = x;
        EXPECT_TRUE(y.exchange(c.a, c.b));
        EXPECT_EQ(y, m) << c.what;
        for (int i = 0; i < 3; ++i) EXPECT_EQ(x.hand(i).size(), m.hand(i).size());
        if (beforeA >= 0) {
            EXPECT_EQ(x.hand(1)[static_cast<std::size_t>(beforeA)], c.b);
        }
    }
    // The card just turned up may change while the round is still to be dealt.
    Match dealing(2);
    dealing.startRound();
    const Card up = dealing.top();
    const Card other = dealing.pack()[7];
    ASSERT_TRUE(dealing.exchange(up, other));
    EXPECT_EQ(dealing.top(), other);
    EXPECT_EQ(dealing.pile().back(), other);
    EXPECT_GE(dealing.pack().find(up), 0);
}

TEST(Match, TheFirstSeatStartsEveryDealAndIsKeptInTheText) {
    Match m(4);
    m.setFirstSeat(2);
    m.startAndDeal();
    EXPECT_EQ(m.current(), 2);
    m.setActive(2, false);
    m.setActive(3, false);
    m.startAndDeal();
    EXPECT_EQ(m.current(), 0);
    const std::string text = m.serialize();
    EXPECT_NE(text.find(" first=2 "), std::string::npos);
    const auto back = Match::deserialize(text);
    ASSERT_TRUE(back);
    EXPECT_EQ(*back, m);
    // A match dealt from seat 0 writes what it always wrote.
    EXPECT_EQ(Match(2).serialize().find("first="), std::string::npos);
}

TEST(Match, AToldScoreDecidesTheRoundEnd) {
    // Seat 1 goes out; the hands left would make seat 2 the loser (more points), but the round
    // is told to have put seat 0 out.
    Match m(3);
    m.setOpenTable(true);
    m.startScripted({{B(1)}, {O(4)}, {C(12), C(11)}}, {E(1), E(2)}, {O(6)});
    ASSERT_TRUE(m.setTurn(1));
    Match counted = m;
    const Events byCount = counted.play(O(4));
    ASSERT_TRUE(counted.roundOver());
    EXPECT_FALSE(counted.isActive(2));
    EXPECT_TRUE(counted.isActive(0));

    m.tellNextScore({5, 0, 3, 0}, 0b001);
    const Events told = m.play(O(4));
    ASSERT_EQ(m.phase(), Match::Phase::RoundOver);
    EXPECT_FALSE(m.isActive(0));
    EXPECT_TRUE(m.isActive(2));
    EXPECT_EQ(m.score(0), 5);
    EXPECT_EQ(m.score(2), 3);
    EXPECT_EQ(m.lastScore().losers, 0b001);
    // Told once: the next check counts the hands again.
    EXPECT_EQ(byCount.size(), told.size());
    // Told that every seat with cards left together, the match is over.
    Match all = counted;
    all.newMatch();
    all.setOpenTable(true);
    all.startScripted({{B(1)}, {O(4)}, {C(12), C(11)}}, {E(1), E(2)}, {O(6)});
    ASSERT_TRUE(all.setTurn(1));
    all.tellNextScore({1, 0, 23, 0}, 0b101);
    all.play(O(4));
    EXPECT_EQ(all.phase(), Match::Phase::MatchOver);
}

}  // namespace
