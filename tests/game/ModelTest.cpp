/*
 * Checks the computer names held by the one shared ViewState, and how table seats take cards from
 * a pack. The state outlives a single test, so the fixture swaps in a fake names source and
 * rebuilds the default list before each one. The dealing tests seed the random source, shuffle a
 * pack of pointers and let seats remove cards from it, then compare the hands with a copy of the
 * order or with the prepared hands.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <set>

#include "game/Random.h"
#include "game/TableCard.h"
#include "game/TableSeat.h"
#include "game/ViewState.h"

namespace {

// Sits outside the fixture because the names source is a plain function pointer, which can carry
// no state of its own.
std::string remoteValue;
std::string fakeRemote() {
    return remoteValue;
}

class SharedState : public ::testing::Test {
  protected:
    void SetUp() override {
        saved_ = ViewState::cpuNamesSource;
        ViewState::cpuNamesSource = &fakeRemote;
        remoteValue.clear();
        auto* s = ViewState::getInstance();
        s->cpuNames.clear();
        s->initPlayers();
    }
    void TearDown() override {
        // The refresh runs while the fake source is still installed and empty, so the real source
        // is not asked; the pointer goes back last.
        remoteValue.clear();
        ViewState::getInstance()->refreshComputerNames();
        ViewState::cpuNamesSource = saved_;
    }
    std::string (*saved_)() = nullptr;
};

TEST_F(SharedState, DefaultsOnFirstUse) {
    auto* s = ViewState::getInstance();
    ASSERT_EQ(s->cpuNames.size(), 77u);
    EXPECT_NE(std::find(s->cpuNames.begin(), s->cpuNames.end(), "Zarkun"), s->cpuNames.end());
    std::set<std::string> distinct(s->cpuNames.begin(), s->cpuNames.end());
    EXPECT_EQ(distinct.size(), 77u);
    for (const auto& n : s->cpuNames) {
        EXPECT_GE(n.size(), 3u);
        EXPECT_LE(n.size(), 14u);
        EXPECT_TRUE(n[0] >= 'A' && n[0] <= 'Z') << n;
    }
    EXPECT_EQ(s->soundExt, "mp3");
    EXPECT_EQ(s->testDeviceIds.size(), 3u);
    EXPECT_TRUE(s->isMe(0, false));
    EXPECT_FALSE(s->isMe(1, false));
}

TEST_F(SharedState, RemoteNamesReplaceTheList) {
    struct Case {
        const char* value;
        std::vector<std::string> names;  // empty: the defaults
    } cases[] = {
        {"Ali,Omar", {"Ali", "Omar"}},
        {"Ali,,Omar", {"Ali", "", "Omar"}},
        {"Ali,Omar,", {"Ali", "Omar"}},
        {",,,", {}},
        {"Solo", {"Solo"}},
    };
    auto* s = ViewState::getInstance();
    for (const auto& c : cases) {
        // Each row starts from the defaults again, or ",,," would begin with the two names of the
        // row before. An inner empty name is kept, a trailing comma adds none, and commas alone
        // leave the defaults.
        s->cpuNames.clear();
        s->initPlayers();
        remoteValue = c.value;
        s->refreshComputerNames();
        if (c.names.empty()) {
            EXPECT_EQ(s->cpuNames.size(), 77u) << c.value;
        } else {
            EXPECT_EQ(s->cpuNames, c.names) << c.value;
        }
    }
    // An empty value keeps whatever the list holds.
    remoteValue = "";
    s->refreshComputerNames();
    EXPECT_EQ(s->cpuNames, std::vector<std::string>{"Solo"});
}

// The 40 cards, owned by the test.
std::vector<TableCard*> freshPack() {
    // Static, so pointers from earlier calls stay valid while each call adds 40 cards; unique_ptr
    // keeps a card at its address when the vector grows.
    static std::vector<std::unique_ptr<TableCard>> owned;
    std::vector<TableCard*> pack;
    for (Suit su : kSuits)
        for (int r : kRanks) {
            owned.push_back(std::make_unique<TableCard>(std::string(suitKey(su)), r));
            pack.push_back(owned.back().get());
        }
    return pack;
}

TEST_F(SharedState, DispatchDealsFromTheFront) {
    auto pack = freshPack();
    SeededRandom rnd(3);
    ScopedRandomSource scope(rnd);
    clockShuffle(pack);
    auto order = pack;
    std::vector<TableSeat> seats{
        {'y', 'b', 0, 0}, {'o', 'r', 0, 0}, {'o', 't', 0, 0}, {'o', 'l', 0, 0}};
    seats[2].setInMatch(false);
    seats[2].getCards().push_back(order[39]);  // left from an earlier round
    for (auto& seat : seats)
        if (seat.isInMatch()) seat.dealFrom(pack);
    // Three seats take five cards each: 40 - 15 = 25. Seat 2 is passed over, so seat 3 gets
    // positions 10 to 14.
    EXPECT_EQ(pack.size(), 25u);
    EXPECT_EQ(seats[0].getCards(), std::vector<TableCard*>(order.begin(), order.begin() + 5));
    EXPECT_EQ(seats[3].getCards(), std::vector<TableCard*>(order.begin() + 10, order.begin() + 15));
    EXPECT_EQ(seats[2].getCards().size(), 1u);

    // A short pack deals what it has.
    std::vector<TableCard*> three(order.begin(), order.begin() + 3);
    TableSeat late('o', 't', 0, 0);
    late.dealFrom(three);
    EXPECT_EQ(late.getCards().size(), 3u);
    EXPECT_TRUE(three.empty());
}

TEST_F(SharedState, PreparedDealTakesExactlyTheRowWhateverTheOrder) {
    for (std::uint32_t seed : {1u, 99u}) {
        auto pack = freshPack();
        SeededRandom rnd(seed);
        ScopedRandomSource scope(rnd);
        clockShuffle(pack);
        for (char pos : {'b', 'r', 't', 'l'}) {
            TableSeat seat(pos == 'b' ? 'y' : 'o', pos, 0, 0);
            seat.dealFrom(pack, true);
            auto want = preparedHand(pos);
            auto got = seat.hand();
            // Must hold first: this form of is_permutation is given no end for the second range.
            ASSERT_EQ(got.size(), 5u);
            EXPECT_TRUE(std::is_permutation(got.begin(), got.end(), want.begin()));
        }
        EXPECT_EQ(pack.size(), 20u);
    }
    // A position without a prepared row gets no cards, even from a full pack.
    TableSeat nowhere('o', 'x', 0, 0);
    auto pack = freshPack();
    nowhere.dealFrom(pack, true);
    EXPECT_TRUE(nowhere.getCards().empty());
}

}  // namespace
