#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <string>

#include "game/CardShorthand.h"
#include "game/Match.h"
#include "game/PreparedDeal.h"
#include "game/Random.h"

namespace {

using namespace cards;

using Hands = std::vector<std::vector<Card>>;
using Cards = std::vector<Card>;

// One move of the seat on turn by the computer's rule; a 7 is named at once, as the table does for
// a computer seat. False once the round has ended.
bool step(Match& m) {
    if (m.phase() != Match::Phase::Turn) return false;
    m.apply(classicMove(m));
    if (m.phase() == Match::Phase::NamingSuit) m.apply(classicMove(m));
    return m.phase() == Match::Phase::Turn;
}

std::vector<int> losers(const Match& m) {
    std::vector<int> v;
    for (int i = 0; i < m.seats(); ++i)
        if (m.lastScore().lost(i)) v.push_back(i);
    return v;
}

std::vector<int> scores(const Match& m) {
    std::vector<int> v;
    for (int i = 0; i < m.seats(); ++i) v.push_back(m.score(i));
    return v;
}

TEST(SpecialCards, FourTwosThenAnEightCardDraw) {
    Match t(4);
    t.startScripted(Hands{{O(2), C(3), C(4)}, {B(2), E(5)}, {C(2), E(6)}, {E(2), B(5)}},
                    Cards{B(1), B(3), B(4), B(6), B(7), B(10), B(11), B(12), O(1)}, Cards{O(5)});
    for (int expected : {2, 4, 6, 8}) {
        ASSERT_TRUE(step(t));
        EXPECT_EQ(t.penalty(), expected);
    }
    EXPECT_EQ(t.current(), 0);
    ASSERT_TRUE(step(t));  // seat 0 has no 2 left: it takes all eight
    EXPECT_EQ(t.hand(0).vector().size(), 10u);
    EXPECT_EQ(t.penalty(), 0);
    EXPECT_EQ(t.pack().vector(), Cards{O(1)});
    EXPECT_EQ(t.current(), 1);  // a seat that drew does not play on
}

TEST(SpecialCards, EightCardDrawRefillsFromTheTable) {
    // Three in the pack, six on the table: the pack runs dry after three cards, the table gives
    // back all but its top card, and the draw goes on to eight.
    Match t(2);
    t.startScripted(Hands{{C(3)}, {E(4)}}, Cards{C(4), C(5), C(6)},
                    Cards{B(1), B(3), B(4), B(5), B(6), O(2)}, 8);
    ASSERT_TRUE(step(t));
    EXPECT_EQ(t.hand(0).vector().size(), 9u);
    EXPECT_TRUE(t.pack().vector().empty());
    EXPECT_EQ(t.pile().vector(), Cards{O(2)});
    EXPECT_EQ(t.current(), 1);
}

TEST(SpecialCards, TenAsLastCardMustDraw) {
    Match t(2);
    t.startScripted(Hands{{O(10)}, {E(4)}}, Cards{C(4), C(5)}, Cards{O(5)});
    ASSERT_TRUE(step(t));
    EXPECT_TRUE(t.hand(0).vector().empty());
    EXPECT_EQ(t.current(), 0);  // same seat again, not gone out
    ASSERT_TRUE(step(t));
    EXPECT_EQ(t.hand(0).vector(), Cards{C(4)});
    EXPECT_EQ(t.current(), 1);
}

TEST(SpecialCards, TenGivesAnotherTurn) {
    Match t(3);
    t.startScripted(Hands{{O(10), O(3)}, {E(4)}, {E(5)}}, Cards{C(4)}, Cards{O(5)});
    ASSERT_TRUE(step(t));
    EXPECT_EQ(t.current(), 0);
    EXPECT_FALSE(step(t));  // plays the 3 and goes out
    EXPECT_EQ(t.phase() == Match::Phase::RoundOver || t.phase() == Match::Phase::MatchOver, true);
}

TEST(SpecialCards, SevenAsLastCardEndsTheRoundWithoutNaming) {
    Match t(3);
    t.startScripted(Hands{{O(7)}, {E(4), C(1)}, {E(6)}}, Cards{C(4)}, Cards{O(5)});
    EXPECT_FALSE(step(t));
    EXPECT_EQ(t.phase() == Match::Phase::RoundOver || t.phase() == Match::Phase::MatchOver, true);
    EXPECT_EQ(t.top(), O(7));
    EXPECT_EQ(losers(t), std::vector<int>{2});  // 6 beats 4 + 1
    EXPECT_FALSE(t.activeFlags()[2]);
    EXPECT_FALSE(t.matchOver());
}

TEST(SpecialCards, SevenNamesTheSuitOfTheFirstCardLeft) {
    Match t(2);
    t.startScripted(Hands{{C(1)}, {O(7), E(3), O(4)}}, Cards{C(4), C(5)}, Cards{O(5)});
    ASSERT_TRUE(step(t));  // seat 0 draws
    ASSERT_TRUE(step(t));  // seat 1 plays its 7 and names espadas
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
        Match t(c.seats);
        if (c.inactive >= 0) t.setActive(c.inactive, false);
        Hands hands(static_cast<std::size_t>(c.seats), Cards{E(4)});
        hands[0] = {O(12), C(3)};
        t.startScripted(hands, Cards{C(4)}, Cards{O(5)});
        ASSERT_TRUE(step(t));
        EXPECT_EQ(t.current(), c.next) << c.seats << " seats, inactive " << c.inactive;
    }
}

TEST(SpecialCards, LastTwoAnsweredByLastTwo) {
    // Both went out; the third seat draws four and is scored alone.
    Match t(3);
    t.startScripted(Hands{{O(2)}, {B(2)}, {C(5), C(6)}}, Cards{E(1), E(3), E(4), E(5), E(6)},
                    Cards{O(5)});
    ASSERT_TRUE(step(t));
    ASSERT_TRUE(step(t));
    EXPECT_EQ(t.penalty(), 4);
    EXPECT_FALSE(step(t));
    EXPECT_EQ(t.hand(2).vector().size(), 6u);
    EXPECT_EQ(losers(t), std::vector<int>{2});
    EXPECT_EQ(scores(t), (std::vector<int>{0, 0, 5 + 6 + 1 + 3 + 4 + 5}));
    EXPECT_TRUE(t.matchOver());  // everybody who held cards left
}

TEST(SpecialCards, TwoSeatsLastTwoAnsweredDrawsAndPlaysOn) {
    Match t(2);
    t.startScripted(Hands{{O(2)}, {B(2), C(5)}}, Cards{E(1), E(3), E(4), E(5), E(6)}, Cards{O(5)});
    ASSERT_TRUE(step(t));
    ASSERT_TRUE(step(t));
    ASSERT_TRUE(step(t));  // seat 0 must take four itself
    EXPECT_EQ(t.hand(0).vector().size(), 4u);
    EXPECT_EQ(t.phase(), Match::Phase::Turn);
    EXPECT_EQ(t.current(), 1);
    EXPECT_EQ(scores(t), (std::vector<int>{1 + 3 + 4 + 5, 5}));
    EXPECT_TRUE(t.activeFlags()[0] && t.activeFlags()[1]);
}

TEST(SpecialCards, LastTwoWinsOnceThePenaltyIsDrawn) {
    Match t(2);
    t.startScripted(Hands{{O(2)}, {C(5)}}, Cards{E(1), E(3)}, Cards{O(5)});
    ASSERT_TRUE(step(t));
    EXPECT_EQ(t.phase(), Match::Phase::Turn);
    EXPECT_FALSE(step(t));
    EXPECT_EQ(losers(t), std::vector<int>{1});
    EXPECT_EQ(scores(t)[1], 9);
    EXPECT_TRUE(t.matchOver());
    EXPECT_FALSE(t.lastScore().humanLost);
}

TEST(Drawing, NothingLeftEndsTheRoundUnscored) {
    Match t(2);
    t.startScripted(Hands{{C(3)}, {E(4)}}, Cards{}, Cards{O(5)});
    EXPECT_FALSE(step(t));
    EXPECT_EQ(t.phase(), Match::Phase::NoCards);
    EXPECT_TRUE(t.activeFlags()[0] && t.activeFlags()[1]);
    EXPECT_EQ(t.penalty(), 0);
}

TEST(Drawing, RefillAfterASevenKeepsTheSevenOnTop) {
    // Top is the 7 of bastos with copas named; the 7 of copas lies deeper in the pile. The card
    // that lies on top stays on the table, whatever suit was named on it.
    Match t(2);
    t.startScripted(Hands{{E(3)}, {E(4)}}, Cards{}, Cards{C(7), O(1), B(7)}, C(7), 0);
    Events ev = t.draw();
    EXPECT_EQ(t.pile().vector(), Cards{B(7)});
    EXPECT_EQ(t.pack().size(), 1u);
    EXPECT_EQ(t.hand(0).size(), 2u);
    EXPECT_EQ(t.top(), C(7));  // play goes on against the named suit
    ASSERT_GE(ev.size(), 2u);
    EXPECT_EQ(ev[0].kind, MatchEvent::Kind::PileReturned);
    EXPECT_EQ(ev[0].count, 2);
}

// The events of one move, in order, for each special card.
TEST(Events, EachMoveSaysWhatHappenedInOrder) {
    using K = MatchEvent::Kind;
    struct Case {
        const char* name;
        int seats;
        Hands hands;
        Cards pile;
        int penalty;
        std::vector<K> kinds;
        int turnTo;
    } cases[] = {
        {"plain card",
         3,
         {{O(3), C(1)}, {E(4)}, {E(5)}},
         {O(5)},
         0,
         {K::CardPlayed, K::TurnGiven},
         1},
        {"two",
         3,
         {{O(2), C(1)}, {E(4)}, {E(5)}},
         {O(5)},
         0,
         {K::CardPlayed, K::PenaltyGrew, K::TurnGiven},
         1},
        {"ten",
         3,
         {{O(10), C(1)}, {E(4)}, {E(5)}},
         {O(5)},
         0,
         {K::CardPlayed, K::AnotherTurn, K::TurnGiven},
         0},
        {"twelve, three seats",
         3,
         {{O(12), C(1)}, {E(4)}, {E(5)}},
         {O(5)},
         0,
         {K::CardPlayed, K::TurnSkipped, K::TurnGiven},
         2},
        {"twelve, two seats",
         2,
         {{O(12), C(1)}, {E(4)}},
         {O(5)},
         0,
         {K::CardPlayed, K::TurnGiven},
         1},
        {"seven", 2, {{O(7), C(1)}, {E(4)}}, {O(5)}, 0, {K::CardPlayed, K::SuitToName}, 0},
        {"last card",
         2,
         {{O(3)}, {E(4)}},
         {O(5)},
         0,
         {K::CardPlayed, K::RoundScored, K::RoundEnded, K::MatchEnded},
         0},
        {"last card, three seats",
         3,
         {{O(3)}, {E(4)}, {E(5), C(1)}},
         {O(5)},
         0,
         {K::CardPlayed, K::RoundScored, K::RoundEnded},
         0},
        {"answering a penalty",
         2,
         {{O(2), C(1)}, {E(4)}},
         {B(2)},
         2,
         {K::CardPlayed, K::PenaltyGrew, K::TurnGiven},
         1},
    };
    for (const auto& c : cases) {
        Match t(c.seats);
        t.startScripted(c.hands, Cards{C(4), C(5)}, c.pile, {}, c.penalty);
        Events ev = t.play(c.hands[0][0]);
        std::vector<K> kinds;
        for (const MatchEvent& e : ev) kinds.push_back(e.kind);
        EXPECT_EQ(kinds, c.kinds) << c.name;
        EXPECT_EQ(t.current(), c.turnTo) << c.name;
        EXPECT_EQ(ev[0].card, c.hands[0][0]) << c.name;
    }
}

TEST(Events, ADrawListsEveryCardAndAnIllegalMoveChangesNothing) {
    Match t(2);
    t.startScripted(Hands{{C(3)}, {E(4)}}, Cards{C(4), C(5), B(1)}, Cards{O(2)}, O(2), 2);
    const Match before = t;
    EXPECT_TRUE(t.play(C(3)).empty());  // a 3 on a pending penalty
    EXPECT_TRUE(t.nameSuit(Suit::Oros).empty());
    EXPECT_TRUE(t.play(E(4)).empty());  // not the seat on turn
    EXPECT_EQ(t, before);
    EXPECT_EQ(t.legalMoves(), std::vector<Move>{Move::draw()});
    Events ev = t.draw();
    ASSERT_EQ(ev.size(), 4u);
    EXPECT_EQ(ev[0].card, C(4));
    EXPECT_EQ(ev[1].card, C(5));
    EXPECT_EQ(ev[2].kind, MatchEvent::Kind::CardsDrawn);
    EXPECT_EQ(ev[2].count, 2);
    EXPECT_EQ(ev[3].kind, MatchEvent::Kind::TurnGiven);
    EXPECT_EQ(t.pack().vector(), Cards{B(1)});
}

TEST(Dealing, ARoundTurnsUpThenDealsAndTheHumanOpens) {
    for (int seats = 2; seats <= 4; ++seats) {
        SeededRandom rnd(5);
        ScopedRandomSource scope(rnd);
        Match t(seats);
        if (seats == 4) t.setActive(2, false);
        Events up = t.startRound();
        ASSERT_EQ(up.size(), 1u);
        EXPECT_EQ(t.phase(), Match::Phase::Dealing);
        EXPECT_EQ(t.pile().vector(), Cards{up[0].card});
        EXPECT_EQ(t.pack().size(), 39u);
        const Card nextFront = t.pack().front();
        Events dealt = t.deal();
        EXPECT_EQ(dealt[0].card, nextFront);
        EXPECT_EQ(t.phase(), Match::Phase::Turn);
        EXPECT_EQ(t.current(), 0);
        EXPECT_EQ(dealt[dealt.size() - 1].kind, MatchEvent::Kind::TurnGiven);
        for (int i = 0; i < seats; ++i) EXPECT_EQ(t.hand(i).size(), t.isActive(i) ? 5u : 0u);
    }
}

TEST(Dealing, ThePreparedDealOfTheTutorial) {
    Match t(4);
    t.startRound(true);
    EXPECT_EQ(t.top(), B(6));
    t.deal();
    for (int i = 0; i < 4; ++i) {
        Cards hand = t.hand(i).vector();
        Cards wanted = preparedHand(seatPosition(i, 4));
        std::sort(hand.begin(), hand.end(), [](Card a, Card b) {
            return std::pair(a.suit, a.rank) < std::pair(b.suit, b.rank);
        });
        std::sort(wanted.begin(), wanted.end(), [](Card a, Card b) {
            return std::pair(a.suit, a.rank) < std::pair(b.suit, b.rank);
        });
        EXPECT_EQ(hand, wanted) << i;
    }
    EXPECT_EQ(t.pack()[0], B(4));
    EXPECT_EQ(t.pack()[1], O(4));
    EXPECT_EQ(t.pack()[2], C(4));
    // The next round is an ordinary one.
    t.startAndDeal();
    EXPECT_EQ(t.hand(0).size(), 5u);
}

// Plays a seeded match by the computer's rule to its end, checking the invariants at every move.
// Returns the phase it ended in.
Match::Phase playOut(Match& t, std::vector<std::string>* texts = nullptr) {
    int guard = 0;
    t.newMatch();
    t.startAndDeal();
    while (true) {
        std::size_t total = t.pack().size() + t.pile().size();
        for (int s = 0; s < t.seats(); ++s) total += t.hand(s).size();
        EXPECT_EQ(total, 40u);
        EXPECT_TRUE(t.penalty() >= 0 && t.penalty() <= 8 && t.penalty() % 2 == 0);
        const auto moves = t.legalMoves();
        if (t.phase() == Match::Phase::MatchOver || t.phase() == Match::Phase::NoCards)
            return t.phase();
        if (t.phase() != Match::Phase::RoundOver) {
            EXPECT_TRUE(t.isActive(t.current()));
        }
        EXPECT_TRUE(t.isActive(0));
        EXPECT_FALSE(moves.empty());
        const Move m = classicMove(t);
        EXPECT_TRUE(t.isLegalMove(m));
        if (texts) texts->push_back(t.serialize());
        EXPECT_FALSE(t.apply(m).empty());
        if (++guard > 100000) {
            ADD_FAILURE() << "match did not end";
            return t.phase();
        }
    }
}

// Many seeded matches by the rules alone: the cards are conserved, the penalty stays in range, the
// turn only reaches active seats and the human stays in while the match goes on.
TEST(RandomPlay, InvariantsHoldOverManyMatches) {
    std::map<Match::Phase, int> endings;
    for (int seats = 2; seats <= 4; ++seats) {
        for (std::uint32_t seed = 1; seed <= 700; ++seed) {
            SeededRandom rnd(seed * 2654435761u + static_cast<std::uint32_t>(seats));
            ScopedRandomSource scope(rnd);
            Match t(seats);
            ++endings[playOut(t)];
            if (::testing::Test::HasFailure()) return;
            EXPECT_GE(t.rounds(), 1);
        }
    }
    EXPECT_GT(endings[Match::Phase::MatchOver], 0);
}

// ---- copies and the text form -------------------------------------------------------------------

// The first state of a seeded match by the computer's rule that satisfies `want`.
template <class Want>
Match stateWhere(int seats, Want want) {
    for (std::uint32_t seed = 1;; ++seed) {
        SeededRandom rnd(seed);
        ScopedRandomSource scope(rnd);
        Match m(seats);
        m.startAndDeal();
        for (int i = 0; i < 400 && !m.legalMoves().empty(); ++i) {
            if (want(m)) return m;
            m.apply(classicMove(m));
        }
    }
}

TEST(Text, EveryStateOfManyMatchesRoundTripsAndPlaysOnTheSame) {
    for (int seats = 2; seats <= 4; ++seats) {
        for (std::uint32_t seed = 1; seed <= 20; ++seed) {
            SeededRandom rnd(seed);
            ScopedRandomSource scope(rnd);
            Match t(seats);
            std::vector<std::string> texts;
            playOut(t, &texts);
            for (const std::string& text : texts) {
                std::string error;
                auto back = Match::deserialize(text, &error);
                ASSERT_TRUE(back) << error << "\n" << text;
                EXPECT_EQ(back->serialize(), text);
            }
        }
    }
    // A copy, restored from text mid-penalty, plays on exactly as the match it was read from.
    Match a = stateWhere(4, [](const Match& m) { return m.penalty() >= 4; });
    auto b = Match::deserialize(a.serialize());
    ASSERT_TRUE(b);
    EXPECT_TRUE(*b == a);
    bool more = true;
    while (more) {
        more = step(a);
        ASSERT_EQ(step(*b), more);
    }
    EXPECT_TRUE(*b == a);
}

TEST(Text, DamagedTruncatedForeignOrInconsistentTextIsRefused) {
    const Match m =
        stateWhere(3, [](const Match& x) { return x.phase() == Match::Phase::NamingSuit; });
    const std::string good = m.serialize();
    ASSERT_TRUE(Match::deserialize(good)) << good;
    // A state with the checksum made anew, so that only the consistency checks can refuse it.
    auto resum = [](std::string body) {
        body = body.substr(0, body.rfind(" sum="));
        std::uint32_t h = 2166136261u;
        for (unsigned char ch : body) h = (h ^ ch) * 16777619u;
        char buf[16];
        std::snprintf(buf, sizeof buf, " sum=%08x", h);
        return body + buf;
    };
    // The text with one field's value replaced, checksum made anew.
    auto field = [&](const std::string& key) {
        const auto at = good.find(" " + key + "=") + key.size() + 2;
        return std::pair(at, good.find(' ', at) - at);
    };
    auto with = [&](const std::string& key, const std::string& value) {
        auto [at, n] = field(key);
        std::string s = good;
        s.replace(at, n, value);
        return resum(s);
    };
    auto valueOf = [&](const std::string& key) {
        auto [at, n] = field(key);
        return good.substr(at, n);
    };
    const std::string pile = valueOf("pile"), h1 = valueOf("h1");
    const std::string bad[] = {
        "",
        "hello",
        good.substr(0, good.size() / 2),
        good.substr(0, good.size() - 1),
        "vkmatch/2" + good.substr(9),
        with("cur", "9"),
        with("cur", "x"),
        with("pen", "3"),
        with("pile", pile + pile.substr(0, 2)),       // a card twice
        with("pile", pile.substr(2)),                 // a card missing
        with("act", "0" + valueOf("act").substr(1)),  // the human out, the match going on
        with("h1", h1 + "x9"),                        // not a card
        with("phase", "N pen=0"),                     // a field twice
        with("phase", "Q"),
        with("phase", "T") == good ? "" : with("pile", pile.substr(0, pile.size() - 2) + "b2"),
        resum(good.substr(0, good.find(" plays=")) + good.substr(good.find(" top="))),
        [&] {  // one character changed, checksum kept
            std::string s = good;
            char& ch = s[s.find("h0=") + 4];
            ch = ch == '1' ? '3' : '1';
            return s;
        }(),
    };
    for (const std::string& text : bad) {
        std::string error;
        EXPECT_FALSE(Match::deserialize(text, &error)) << text;
        EXPECT_FALSE(error.empty()) << text;
    }
}

// `text` with one field's value replaced and the checksum made anew, so that only the reader's
// range and consistency checks can refuse it.
std::string withField(const std::string& text, const std::string& key, const std::string& value) {
    const auto at = text.find(" " + key + "=") + key.size() + 2;
    std::string body = text;
    body.replace(at, text.find(' ', at) - at, value);
    body = body.substr(0, body.rfind(" sum="));
    std::uint32_t h = 2166136261u;
    for (unsigned char ch : body) h = (h ^ ch) * 16777619u;
    char buf[16];
    std::snprintf(buf, sizeof buf, " sum=%08x", h);
    return body + buf;
}

// A match only goes on with the human and another seat in it: a round's end that is not the match's
// end with the human out, or with one seat left, would have the computers play on without the
// human (or one seat alone, for ever), and the states it then reaches no reader takes.
TEST(Text, AMatchThatGoesOnWithoutTheHumanOrWithOneSeatIsRefused) {
    const Match roundOver = stateWhere(4, [](const Match& m) {
        return m.phase() == Match::Phase::RoundOver && m.activeSeats() == 3 && m.isActive(0);
    });
    const std::string good = roundOver.serialize();
    ASSERT_TRUE(Match::deserialize(good)) << good;
    std::string act;
    for (int i = 0; i < 4; ++i) act += roundOver.isActive(i) ? '1' : '0';
    std::string humanOut = act, alone = "1000";
    humanOut[0] = '0';
    std::string lastOther = "0000";
    lastOther[static_cast<std::size_t>(act.rfind('1'))] = '1';
    const struct {
        const char* what;
        std::string text;
    } cases[] = {
        {"a round's end with the human out", withField(good, "act", humanOut)},
        {"a round's end with one seat left", withField(good, "act", alone)},
        {"a round's end with one seat left, not the human", withField(good, "act", lastOther)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::string error;
        EXPECT_FALSE(Match::deserialize(c.text, &error)) << c.text;
        EXPECT_NE(error.find("goes on"), std::string::npos) << error;
    }
}

// The text with its checksum made anew after `edit` changed its body.
template <class Edit>
std::string edited(const std::string& text, Edit edit) {
    std::string body = text.substr(0, text.rfind(" sum="));
    edit(body);
    std::uint32_t h = 2166136261u;
    for (unsigned char ch : body) h = (h ^ ch) * 16777619u;
    char buf[16];
    std::snprintf(buf, sizeof buf, " sum=%08x", h);
    return body + buf;
}

// Who played the card on top is part of the match and its text; a text written before it was
// (no "by") reads as the turned-up card, and a newer build's trailing field does not stop this
// reader.
TEST(Text, WhoPlayedTheTopCardIsKeptAndOlderAndNewerTextsRead) {
    // Through whole matches: the seat of the last card played, none after a card turned up.
    for (std::uint32_t seed = 1; seed <= 5; ++seed) {
        SeededRandom rnd(seed);
        ScopedRandomSource scope(rnd);
        Match t(4);
        int by = -1;
        for (int i = 0; i < 2000 && !t.matchOver(); ++i) {
            const Events ev = t.legalMoves().empty() ? t.startAndDeal() : t.apply(classicMove(t));
            if (t.phase() == Match::Phase::NoCards) break;
            for (const MatchEvent& e : ev) {
                if (e.kind == MatchEvent::Kind::CardTurnedUp) by = -1;
                if (e.kind == MatchEvent::Kind::CardPlayed) by = e.seat;
            }
            ASSERT_EQ(t.playedBy(), by);
        }
    }
    const Match m = stateWhere(
        3, [](const Match& x) { return x.phase() == Match::Phase::Turn && x.playedBy() == 1; });
    const std::string text = m.serialize();
    ASSERT_NE(text.find(" by=1 sum="), std::string::npos) << text;
    auto back = Match::deserialize(text);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->playedBy(), 1);
    EXPECT_TRUE(*back == m);

    const auto without = [](std::string& body) { body.erase(body.find(" by=")); };
    auto older = Match::deserialize(edited(text, without));
    ASSERT_TRUE(older);
    EXPECT_EQ(older->playedBy(), -1);
    EXPECT_EQ(older->hand(0), m.hand(0));
    auto newer = Match::deserialize(edited(text, [](std::string& b) { b += " zz2=ab,3 q=-"; }));
    ASSERT_TRUE(newer);
    EXPECT_TRUE(*newer == m);
    for (const auto& bad :
         {edited(text, [](std::string& b) { b.replace(b.find("by=1"), 4, "by=3"); }),
          edited(text, [](std::string& b) { b += " by=1"; }),
          edited(text, [](std::string& b) { b += " Zz=1"; }),
          edited(text, [](std::string& b) { b += " junk"; }),
          edited(text, [](std::string& b) { b.insert(b.find(" pack="), " zz=1"); })})
        EXPECT_FALSE(Match::deserialize(bad)) << bad;

    // A new round's turned-up card was played by nobody.
    Match r = stateWhere(3, [](const Match& x) { return x.phase() == Match::Phase::RoundOver; });
    EXPECT_GE(r.playedBy(), 0);
    r.apply(Move::nextRound());
    EXPECT_EQ(r.playedBy(), -1);
    EXPECT_EQ(r.serialize().find(" by="), std::string::npos);
    EXPECT_TRUE(Match::deserialize(r.serialize()));
}

// At the largest counters the reader takes, the counters stop: the next round and the next card
// are saved in a text that reads back, and one past them is still refused.
TEST(Text, CountersAtTheirLargestStayReadable) {
    Match m = stateWhere(3, [](const Match& x) { return x.phase() == Match::Phase::RoundOver; });
    std::string text = withField(m.serialize(), "rounds", std::to_string(Match::kMaxRounds));
    text = withField(text, "plays", std::to_string(Match::kMaxPlays));
    auto at = Match::deserialize(text);
    ASSERT_TRUE(at) << text;
    at->apply(Move::nextRound());
    while (at->phase() == Match::Phase::Dealing || at->phase() == Match::Phase::Turn ||
           at->phase() == Match::Phase::NamingSuit) {
        const std::string now = at->serialize();
        std::string error;
        auto back = Match::deserialize(now, &error);
        ASSERT_TRUE(back) << error << "\n" << now;
        EXPECT_TRUE(*back == *at);
        at->apply(classicMove(*at));
    }
    EXPECT_EQ(at->rounds(), Match::kMaxRounds);
    EXPECT_EQ(at->plays(), Match::kMaxPlays);
    EXPECT_TRUE(Match::deserialize(at->serialize()));
    for (const auto& [key, past] :
         {std::pair<std::string, std::string>{"rounds", std::to_string(Match::kMaxRounds + 1LL)},
          {"plays", std::to_string(Match::kMaxPlays + 1)}}) {
        SCOPED_TRACE(key);
        EXPECT_FALSE(Match::deserialize(withField(at->serialize(), key, past)));
    }
}

}  // namespace
