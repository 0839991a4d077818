#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "game/QVCardBean.h"
#include "game/QVPlayerBean.h"
#include "game/QVShared.h"
#include "game/Random.h"

namespace {

std::string remoteValue;
std::string fakeRemote() {
    return remoteValue;
}

class SharedState : public ::testing::Test {
  protected:
    void SetUp() override {
        saved_ = QVShared::cpuNamesSource;
        QVShared::cpuNamesSource = &fakeRemote;
        remoteValue.clear();
        auto* s = QVShared::getInstance();
        s->cpuNames.clear();
        s->initPlayers();
        s->smartWizard = 0;
    }
    void TearDown() override {
        remoteValue.clear();
        QVShared::getInstance()->init();
        QVShared::cpuNamesSource = saved_;
    }
    std::string (*saved_)() = nullptr;
};

TEST_F(SharedState, DefaultsOnFirstUse) {
    auto* s = QVShared::getInstance();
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
    auto* s = QVShared::getInstance();
    for (const auto& c : cases) {
        s->cpuNames.clear();
        s->initPlayers();
        remoteValue = c.value;
        s->init();
        if (c.names.empty()) {
            EXPECT_EQ(s->cpuNames.size(), 77u) << c.value;
        } else {
            EXPECT_EQ(s->cpuNames, c.names) << c.value;
        }
    }
    // An empty value keeps whatever the list holds.
    remoteValue = "";
    s->init();
    EXPECT_EQ(s->cpuNames, std::vector<std::string>{"Solo"});
}

TEST_F(SharedState, ResetClearsTheRoundAndIsIdempotent) {
    auto* s = QVShared::getInstance();
    s->roundOver = true;
    s->cardsToCatch = 6;
    s->currentPlayer = 3;
    s->finisherIndex = 2;
    s->gameStarting = true;
    s->topCard->setCode(7);
    QVCardBean* c = s->makeCard("oros1", 3);
    s->pack.push_back(c);
    s->tablePile.push_back(c);
    s->init();
    auto once = std::tuple(s->roundOver, s->cardsToCatch, s->currentPlayer, s->finisherIndex,
                           s->gameStarting, s->pack.size(), s->tablePile.size(), s->cpuNames);
    s->init();
    EXPECT_EQ(once, std::tuple(s->roundOver, s->cardsToCatch, s->currentPlayer, s->finisherIndex,
                               s->gameStarting, s->pack.size(), s->tablePile.size(), s->cpuNames));
    EXPECT_EQ(s->finisherIndex, -1);
    EXPECT_EQ(s->topCard->getCode(), 0);
    EXPECT_EQ(s->topCard->getFileName(), "");
    EXPECT_TRUE(s->pack.empty());
}

std::vector<QVCardBean*> freshPack() {
    auto* s = QVShared::getInstance();
    std::vector<QVCardBean*> pack;
    for (Suit su : kSuits)
        for (int r : kRanks) pack.push_back(s->makeCard(std::string(suitKey(su)), r));
    return pack;
}

TEST_F(SharedState, DispatchDealsFromTheFront) {
    auto pack = freshPack();
    SeededRandom rnd(3);
    ScopedRandomSource scope(rnd);
    clockShuffle(pack);
    auto order = pack;
    std::vector<QVPlayerBean> seats{
        {'y', 'b', 0, 0}, {'o', 'r', 0, 0}, {'o', 't', 0, 0}, {'o', 'l', 0, 0}};
    seats[2].setActif(false);
    seats[2].getCards().push_back(order[39]);  // left from an earlier round
    for (auto& seat : seats)
        if (seat.isActif()) seat.dispatch(pack);
    EXPECT_EQ(pack.size(), 25u);
    EXPECT_EQ(seats[0].getCards(), std::vector<QVCardBean*>(order.begin(), order.begin() + 5));
    EXPECT_EQ(seats[3].getCards(),
              std::vector<QVCardBean*>(order.begin() + 10, order.begin() + 15));
    EXPECT_EQ(seats[2].getCards().size(), 1u);

    // A short pack deals what it has.
    std::vector<QVCardBean*> three(order.begin(), order.begin() + 3);
    QVPlayerBean late('o', 't', 0, 0);
    late.dispatch(three);
    EXPECT_EQ(late.getCards().size(), 3u);
    EXPECT_TRUE(three.empty());
}

TEST_F(SharedState, PreparedDealTakesExactlyTheRowWhateverTheOrder) {
    auto* s = QVShared::getInstance();
    s->smartWizard = 1;
    for (std::uint32_t seed : {1u, 99u}) {
        auto pack = freshPack();
        SeededRandom rnd(seed);
        ScopedRandomSource scope(rnd);
        clockShuffle(pack);
        for (char pos : {'b', 'r', 't', 'l'}) {
            QVPlayerBean seat(pos == 'b' ? 'y' : 'o', pos, 0, 0);
            seat.dispatch(pack);
            auto want = preparedHand(pos);
            auto got = seat.hand();
            ASSERT_EQ(got.size(), 5u);
            EXPECT_TRUE(std::is_permutation(got.begin(), got.end(), want.begin()));
        }
        EXPECT_EQ(pack.size(), 20u);
    }
    QVPlayerBean nowhere('o', 'x', 0, 0);
    auto pack = freshPack();
    nowhere.dispatch(pack);
    EXPECT_TRUE(nowhere.getCards().empty());
}

}  // namespace
