// A match beyond its table: saved after each move and found again after a restart (at each kind
// of moment a player may close the game), refused whole when damaged, never saved during the
// tutorial's prepared deal, and counted in the statistics as it was won, lost or left.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "game/CardShorthand.h"
#include "game/Match.h"
#include "game/Random.h"
#include "game/SavedMatch.h"
#include "platform/MatchSaveStore.h"
#include "platform/SettingsFileTest.h"
#include "platform/StatsStore.h"
#include "table/MatchKeeper.h"

namespace {

using namespace cards;
using platform::MatchSaveStore;
using platform::StatsStore;
using platform::TableFigures;

using Hands = std::vector<std::vector<Card>>;
using Cards = std::vector<Card>;

const std::vector<std::string> kNames4{"You", "Zarkun", "Lina", "Omar"};

std::vector<std::string> namesFor(int seats) {
    return {kNames4.begin(), kNames4.begin() + seats};
}

// Plays a match on by the computer's rule (for every seat, the human's too) to its end.
void playOut(Match& m) {
    for (int guard = 0; guard < 100000 && !m.legalMoves().empty(); ++guard) m.apply(classicMove(m));
}

class MatchKeeperTest : public SettingsFileTest {
  protected:
    // The stores as a new start of the game opens them.
    void restart() {
        keeper.reset();
        saves = std::make_unique<MatchSaveStore>(file());
        stats = std::make_unique<StatsStore>(file());
        keeper = std::make_unique<MatchKeeper>(saves.get(), stats.get());
    }
    void SetUp() override {
        SettingsFileTest::SetUp();
        restart();
    }
    // One move through the keeper, as the table reports it.
    Events move(Match& m, const Move& mv) {
        Events ev = m.apply(mv);
        keeper->afterMove(m, ev, namesFor(m.seats()));
        return ev;
    }

    std::unique_ptr<MatchSaveStore> saves;
    std::unique_ptr<StatsStore> stats;
    std::unique_ptr<MatchKeeper> keeper;
};

TEST_F(MatchKeeperTest, SavedAtEachKindOfMomentComesBackEqualAndPlaysOnToTheSameEnd) {
    const struct {
        const char* moment;
        int seats;
        bool (*is)(const Match&);
    } moments[] = {
        {"a penalty pending", 4,
         [](const Match& m) { return m.phase() == Match::Phase::Turn && m.penalty() >= 4; }},
        {"the human to name a suit", 3,
         [](const Match& m) { return m.phase() == Match::Phase::NamingSuit && m.current() == 0; }},
        {"the next-round board", 4,
         [](const Match& m) { return m.phase() == Match::Phase::RoundOver; }},
        {"a computer seat on turn", 2,
         [](const Match& m) { return m.phase() == Match::Phase::Turn && m.current() != 0; }},
    };
    for (const auto& c : moments) {
        SCOPED_TRACE(c.moment);
        // The first moment of its kind in seeded play, every move reported to the keeper.
        Match m(c.seats);
        bool found = false;
        for (std::uint32_t seed = 1; !found && seed < 200; ++seed) {
            SeededRandom rnd(seed);
            ScopedRandomSource scope(rnd);
            m = Match(c.seats);
            Events dealt = m.startAndDeal();
            keeper->afterMove(m, dealt, namesFor(c.seats));
            for (int i = 0; i < 400 && !(found = c.is(m)) && !m.legalMoves().empty(); ++i)
                move(m, classicMove(m));
        }
        ASSERT_TRUE(found);

        restart();
        const auto saved = keeper->findSaved();
        ASSERT_TRUE(saved);
        EXPECT_TRUE(saved->match == m);
        EXPECT_EQ(saved->names, namesFor(c.seats));

        // Both go on with the same shuffles from here.
        Match original = m, resumed = saved->match;
        {
            SeededRandom rnd(77);
            ScopedRandomSource scope(rnd);
            playOut(original);
        }
        {
            SeededRandom rnd(77);
            ScopedRandomSource scope(rnd);
            playOut(resumed);
        }
        EXPECT_TRUE(resumed == original);
        EXPECT_TRUE(original.legalMoves().empty());
        saves->clear();
    }
}

TEST_F(MatchKeeperTest, ADamagedSaveIsDiscardedWithOneWarningLine) {
    Match m(3);
    {
        SeededRandom rnd(5);
        ScopedRandomSource scope(rnd);
        m.startAndDeal();
    }
    const std::string good = m.serialize();
    Match over = m;
    over.newMatch();  // a match not dealt: nothing to continue
    const struct {
        const char* what;
        platform::SavedRecord record;
    } cases[] = {
        {"truncated", {3, good.substr(0, good.size() / 2), namesFor(3)}},
        {"another version", {3, "vkmatch/9" + good.substr(9), namesFor(3)}},
        {"one character changed",
         {3, good.substr(0, 40) + (good[40] == '1' ? '2' : '1') + good.substr(41), namesFor(3)}},
        {"seats that disagree", {4, good, namesFor(4)}},
        {"a seat without a name", {3, good, {"You", "", "Lina"}}},
        {"a seat name of one NUL byte", {3, good, {"You", std::string(1, '\0'), "Lina"}}},
        {"a seat name with a line break", {3, good, {"You", "Li\nna", "Lina"}}},
        {"nothing to continue", {3, over.serialize(), namesFor(3)}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(saves->save(c.record));
        logged.clear();
        restart();
        EXPECT_FALSE(keeper->findSaved());
        ASSERT_EQ(logged.size(), 1u);
        EXPECT_EQ(logged[0].rfind("resume: the saved match was discarded: ", 0), 0u) << logged[0];
        // Gone for good: the next look finds nothing and says nothing.
        EXPECT_FALSE(saves->hasSave());
        EXPECT_FALSE(keeper->findSaved());
        EXPECT_EQ(logged.size(), 1u);
    }
    ASSERT_TRUE(saves->save({3, good, namesFor(3)}));
    EXPECT_TRUE(keeper->findSaved());
}

// A new player's first match (the tutorial's prepared deal) is the one most likely to be cut
// short: it is saved from its deal on and comes back as it stood.
TEST_F(MatchKeeperTest, TheTutorialsPreparedDealIsSavedAndAnEndedMatchClearsTheSave) {
    Match m(2);
    Events ev = m.startAndDeal(true);
    keeper->afterMove(m, ev, namesFor(2));
    EXPECT_TRUE(saves->hasSave());
    move(m, classicMove(m));
    restart();
    auto saved = keeper->findSaved();
    ASSERT_TRUE(saved);
    EXPECT_TRUE(saved->match == m);

    // A match that goes on is saved; once it has ended the save is gone.
    Match won(2);
    won.startScripted(Hands{{O(5)}, {B(1), B(3)}}, Cards{C(1)}, Cards{O(3)});
    keeper->afterMove(won, {}, namesFor(2));
    EXPECT_TRUE(saves->hasSave());
    move(won, Move::play(O(5)));
    EXPECT_TRUE(won.matchOver());
    EXPECT_FALSE(saves->hasSave());
}

TEST_F(MatchKeeperTest, StatisticsOfScriptedMatchesOfEachKindAddUp) {
    // Won at two seats: the human goes out first.
    auto winAtTwo = [&] {
        Match m(2);
        m.startScripted(Hands{{O(5)}, {B(1), B(3)}}, Cards{C(1)}, Cards{O(3)});
        move(m, Move::play(O(5)));
        ASSERT_TRUE(m.matchOver());
    };
    winAtTwo();
    winAtTwo();
    {
        // Lost at three seats: a computer seat goes out and the human holds the most (12 + 11).
        Match m(3);
        m.startScripted(Hands{{C(12), C(11)}, {O(4)}, {B(1)}}, Cards{C(1)}, Cards{O(3)});
        ASSERT_TRUE(m.setTurn(1));
        move(m, Move::play(O(4)));
        ASSERT_TRUE(m.matchOver());
    }
    {
        // Four seats: seat 1 goes out, seat 2 (12 + 11) holds the most and leaves, the human
        // (3 + 1 points) is still in; the player then leaves from the next-round board.
        Match m(4);
        m.startScripted(Hands{{C(3), B(1)}, {O(4)}, {E(12), E(11)}, {B(2), E(1)}}, Cards{C(1)},
                        Cards{O(3)});
        ASSERT_TRUE(m.setTurn(1));
        move(m, Move::play(O(4)));
        ASSERT_EQ(m.phase(), Match::Phase::RoundOver);
        EXPECT_TRUE(saves->hasSave());
        keeper->leftTable(m);
        EXPECT_FALSE(saves->hasSave());
    }
    winAtTwo();
    {
        // A saved match given up for a new one counts as left at its own table size.
        Match m(3);
        {
            SeededRandom rnd(3);
            ScopedRandomSource scope(rnd);
            Events ev = m.startAndDeal();
            keeper->afterMove(m, ev, namesFor(3));
        }
        restart();
        keeper->abandonSaved();
        EXPECT_FALSE(saves->hasSave());
    }

    const auto s = stats->read();
    // size, played, won, lost, left, rounds, streak, best, points total, rounds with points
    EXPECT_EQ(s.forSize(2), (TableFigures{2, 3, 3, 0, 0, 3, 3, 3, 0, 3}));
    EXPECT_EQ(s.forSize(3), (TableFigures{3, 2, 0, 1, 1, 1, 0, 0, 23, 1}));
    EXPECT_EQ(s.forSize(4), (TableFigures{4, 1, 0, 0, 1, 1, 0, 0, 4, 1}));
    const TableFigures all = s.total();
    EXPECT_EQ(all.played, all.won + all.lost + all.left);
}

}  // namespace
