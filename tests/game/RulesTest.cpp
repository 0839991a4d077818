#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <numeric>
#include <set>

#include "game/CardShorthand.h"
#include "game/Random.h"
#include "game/Rules.h"
#include "game/TableCard.h"

namespace {

using namespace cards;

TEST(Legality, SuitRankAndPenalty) {
    struct Case {
        Card card, top;
        int penalty;
        bool legal;
    } cases[] = {
        {O(3), O(11), 0, true},              // same suit
        {C(11), O(11), 0, true},             // same rank
        {C(7), O(5), 0, false},              // a 7 is not wild
        {O(7), O(5), 0, true},               // a 7 of the suit is played like any card
        {C(7), O(7), 0, true},               // on another 7
        {B(7), {Suit::Copas, 7}, 0, true},   // after a 7 with copas named: any 7
        {C(3), {Suit::Copas, 7}, 0, true},   // or a copas card
        {B(3), {Suit::Copas, 7}, 0, false},  // not a bastos card other than a 7
        {O(7), O(2), 2, false},              // with a 2 pending only a 2
        {E(2), O(2), 2, true},
        {E(2), O(5), 8, true},
        {E(2), O(5), 1, true},
        {O(5), O(5), 1, false},
        {O(5), {Suit::None, 0}, 0, false},  // nothing turned up: nothing matches
    };
    for (const auto& c : cases)
        EXPECT_EQ(isLegal(c.card, c.top, c.penalty), c.legal)
            << suitKey(c.card.suit) << c.card.rank << " on " << suitKey(c.top.suit) << c.top.rank
            << " penalty " << c.penalty;
}

TEST(Legality, SuitKeysRoundTrip) {
    for (Suit s : kSuits) EXPECT_EQ(suitFromKey(suitKey(s)), s);
    EXPECT_EQ(suitFromKey(""), Suit::None);
    EXPECT_EQ(suitFromKey("bastos"), Suit::None);
    EXPECT_EQ(suitKey(Suit::Oros), "oros1");
}

// A table card's suit follows its key, also when the key changes (the pile's top after a 7).
TEST(Legality, ATableCardsSuitFollowsItsKey) {
    TableCard card(std::string(suitKey(Suit::Oros)), 7);
    EXPECT_EQ(card.card(), (Card{Suit::Oros, 7}));
    for (Suit s : kSuits) {
        card.setSuitKey(std::string(suitKey(s)));
        EXPECT_EQ(card.card(), (Card{s, 7}));
        EXPECT_EQ(card.getSuitKey(), suitKey(s));
    }
    card.setSuitKey("");
    EXPECT_EQ(card.card().suit, Suit::None);
}

TEST(Scoring, PointsOfHands) {
    EXPECT_EQ(handPoints(std::vector<Card>{B(2), O(5)}), 25);
    EXPECT_EQ(handPoints(std::vector<Card>{C(12), E(11)}), 23);
    EXPECT_EQ(handPoints(std::vector<Card>{}), 0);
    int all = 0;
    for (int r : kRanks) all += cardPoints(r);
    EXPECT_EQ(all, 1 + 20 + 3 + 4 + 5 + 6 + 7 + 10 + 11 + 12);
}

RoundResult score(std::vector<std::vector<Card>> hands, std::vector<bool> active = {}) {
    static std::vector<std::vector<Card>> keep;
    keep = std::move(hands);
    std::vector<SeatHand> seats;
    for (std::size_t i = 0; i < keep.size(); ++i)
        seats.push_back({active.empty() ? true : bool(active[i]), i == 0, keep[i]});
    return scoreRound(seats);
}

TEST(Scoring, EliminationCases) {
    // The human goes out; 25 beats 23: the first computer leaves, the match goes on.
    auto r = score({{}, {B(2), O(5)}, {C(12), E(11)}});
    EXPECT_TRUE(r.roundOver);
    EXPECT_EQ(r.losers, std::vector<int>{1});
    EXPECT_EQ(r.scores, (std::vector<int>{0, 25, 23}));
    EXPECT_FALSE(r.matchOver);
    EXPECT_FALSE(r.humanLost);

    // Two seats, the computer goes out: the human is eliminated and the match is over.
    r = score({{O(3)}, {}});
    EXPECT_EQ(r.losers, std::vector<int>{0});
    EXPECT_TRUE(r.humanLost);
    EXPECT_TRUE(r.matchOver);

    // A computer goes out, the two others tie at 15: both leave, human included.
    r = score({{O(10), C(5)}, {}, {B(12), E(3)}});
    EXPECT_EQ(r.losers, (std::vector<int>{0, 2}));
    EXPECT_TRUE(r.matchOver);

    // The human goes out and both computers tie: everybody with cards left together.
    r = score({{}, {O(4)}, {E(4)}});
    EXPECT_EQ(r.losers, (std::vector<int>{1, 2}));
    EXPECT_FALSE(r.humanLost);
    EXPECT_TRUE(r.matchOver);

    // Nobody out: scores stored, nobody leaves.
    r = score({{O(4)}, {E(2)}});
    EXPECT_FALSE(r.roundOver);
    EXPECT_TRUE(r.losers.empty());
    EXPECT_EQ(r.scores, (std::vector<int>{4, 20}));

    // An eliminated seat takes no part: it keeps its old score and cannot lose again.
    r = score({{}, {C(12)}, {O(3)}}, {true, false, true});
    EXPECT_EQ(r.losers, std::vector<int>{2});
    EXPECT_EQ(r.scores[1], -1);
    EXPECT_EQ(r.seatsWithCards, 1);
    EXPECT_TRUE(r.matchOver);
}

TEST(ComputerChoice, PicksHighestMatchOrFirstTwo) {
    struct Case {
        const char* what;
        std::vector<Card> hand;
        Card top;
        int penalty;
        int expected;
    } cases[] = {
        {"highest matching", {C(5), O(11), O(7)}, O(5), 0, 1},
        {"first of equal rank", {C(5), E(5)}, O(5), 0, 0},
        {"first 2 under penalty", {C(7), B(2), O(2)}, O(2), 4, 1},
        {"no 2 under penalty draws", {C(7), O(5)}, O(2), 2, -1},
        {"named suit", {C(3), E(12)}, {Suit::Copas, 7}, 0, 0},
        {"nothing matches", {C(3), E(12)}, O(5), 0, -1},
        {"a 2 is just a low card", {O(2), O(1)}, O(5), 0, 0},
        {"empty hand draws", {}, O(5), 0, -1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(cpuChoice(c.hand, c.top, c.penalty), c.expected) << c.what;
}

TEST(ComputerChoice, NamesSuitOfFirstCard) {
    EXPECT_EQ(cpuNamedSuit(std::vector<Card>{E(3), C(4), C(5)}), Suit::Espadas);
    EXPECT_EQ(cpuNamedSuit(std::vector<Card>{}), Suit::None);
}

TEST(Turn, NextActiveWrapsAndSkipsInactive) {
    std::vector<bool> four{true, true, true, true};
    EXPECT_EQ(nextActive(std::vector<bool>(four), 10), 0);  // start of a round
    EXPECT_EQ(nextActive(std::vector<bool>(four), 3), 0);
    EXPECT_EQ(nextActive(std::vector<bool>(four), -1), 0);  // the human's 10 went back to -1
    std::vector<bool> some{false, true, false, true};
    EXPECT_EQ(nextActive(some, 10), 1);
    EXPECT_EQ(nextActive(some, 1), 3);
    EXPECT_EQ(nextActive(some, 3), 1);
    EXPECT_EQ(nextActive(std::vector<bool>{false, false}, 0), -1);
    EXPECT_FALSE(twelveSkips(2));
    EXPECT_TRUE(twelveSkips(3));
}

TEST(Names, SplitKeepsInnerEmptiesAndDropsTrailing) {
    using V = std::vector<std::string_view>;
    EXPECT_EQ(splitNames("Ali,Omar"), (V{"Ali", "Omar"}));
    EXPECT_EQ(splitNames("Ali,,Omar"), (V{"Ali", "", "Omar"}));
    EXPECT_EQ(splitNames("Ali,Omar,"), (V{"Ali", "Omar"}));
    EXPECT_EQ(splitNames(" Ali , Omar"), (V{" Ali ", " Omar"}));
    EXPECT_TRUE(splitNames(",,,").empty());
    EXPECT_TRUE(splitNames("").empty());
}

TEST(Names, IndicesStayInsideShortListsAndEnd) {
    // A source that would keep answering the same number forever: with a short list the draw
    // must reuse names instead of waiting for a different one.
    for (std::size_t size : {1u, 2u, 3u, 5u, 7u, 77u}) {
        for (int seats = 1; seats <= 3; ++seats) {
            int calls = 0;
            auto stuck = [&] { return calls++ < 50 ? 4 : calls; };
            auto idx = pickNameIndices(size, seats, stuck);
            ASSERT_EQ(idx.size(), static_cast<std::size_t>(seats));
            std::set<std::size_t> distinct(idx.begin(), idx.end());
            for (auto i : idx) EXPECT_LT(i, std::min<std::size_t>(size, 7)) << size;
            EXPECT_EQ(distinct.size(), std::min<std::size_t>(size, static_cast<std::size_t>(seats)))
                << "list " << size << " seats " << seats;
        }
    }
    EXPECT_TRUE(pickNameIndices(0, 3, [] { return 1; }).empty());
}

TEST(Shuffle, SeedRuleAndRepeatability) {
    EXPECT_EQ(MinStdRandom::seedFromTicks(0), 1u);
    EXPECT_EQ(MinStdRandom::seedFromTicks(2147483647u), 1u);
    EXPECT_EQ(MinStdRandom::seedFromTicks(2147483648u), 1u);
    EXPECT_EQ(MinStdRandom::seedFromTicks(5), 5u);
    MinStdRandom g(1);
    EXPECT_EQ(g.next(), 48271u);
    EXPECT_EQ(g.next(), 182605794u);  // 48271^2 mod (2^31 - 1)

    std::vector<int> a(40), b;
    std::iota(a.begin(), a.end(), 0);
    b = a;
    shuffleWithSeed(a, 12345);
    shuffleWithSeed(b, 12345);
    EXPECT_EQ(a, b);  // same tick, same order
    std::vector<int> sorted = a;
    std::sort(sorted.begin(), sorted.end());
    std::vector<int> ids(40);
    std::iota(ids.begin(), ids.end(), 0);
    EXPECT_EQ(sorted, ids);  // a permutation
    EXPECT_NE(a, ids);

    std::vector<int> one{7}, none;
    shuffleWithSeed(one, 99);
    shuffleWithSeed(none, 99);
    EXPECT_EQ(one, std::vector<int>{7});
}

TEST(Shuffle, ForwardPassIsUniformOverThree) {
    // All 6 orders of three items come up about equally often over many seeds.
    std::map<std::vector<int>, int> seen;
    for (std::uint32_t seed = 1; seed <= 60000; ++seed) {
        std::vector<int> v{0, 1, 2};
        shuffleWithSeed(v, seed * 7919u);
        ++seen[v];
    }
    ASSERT_EQ(seen.size(), 6u);
    for (auto& [order, n] : seen) EXPECT_NEAR(n, 10000, 600);
}

// Every round's shuffles from a stream of its own: what a round deals depends on the seed, the
// match and the round only, not on how many shuffles came before it; nearby seeds are unrelated.
TEST(Shuffle, DealStreamsKeyEveryRoundApart) {
    auto deal = [](DealStreams& d, int match, int round) {
        d.startMatch(match);
        d.startRound(round);
        return d.clockTicks();
    };
    DealStreams a(11), b(11);
    const std::uint32_t first = deal(a, 3, 2);
    // b shuffles a few times elsewhere first (refills in other rounds).
    for (int k = 0; k < 5; ++k) b.clockTicks();
    EXPECT_EQ(deal(b, 3, 2), first);
    // A second shuffle in the same round (a refill) differs from the round's first.
    EXPECT_NE(b.clockTicks(), first);
    std::set<std::uint32_t> seen;
    for (std::uint64_t seed : {1u, 2u, 7u, 8u})
        for (int match = 0; match < 4; ++match)
            for (int round = 0; round < 4; ++round) {
                DealStreams d(seed);
                seen.insert(deal(d, match, round));
            }
    EXPECT_EQ(seen.size(), 4u * 4u * 4u);
    // Seeds 1 and 7 no longer deal the same packs shifted by six shuffles.
    DealStreams one(1), seven(7);
    EXPECT_NE(deal(one, 0, 6), deal(seven, 0, 0));
    EXPECT_NE(deal(one, 6, 0), deal(seven, 0, 0));
}

TEST(Shuffle, SeededSourceRepeatsAndScopes) {
    SeededRandom a(7), b(7);
    EXPECT_EQ(a.clockTicks(), b.clockTicks());
    EXPECT_EQ(a.rand(), b.rand());
    EXPECT_GE(a.rand(), 0);
    RandomSource* before = &randomSource();
    {
        ScopedRandomSource scope(a);
        EXPECT_EQ(&randomSource(), &a);
    }
    EXPECT_EQ(&randomSource(), before);
}

}  // namespace
