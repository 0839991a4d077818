// The table as the player finds it again: a match closed at each kind of moment (the game killed
// with nothing written after the last completed move) comes back on the next start exactly as it
// stood and plays on; leaving clears it; and the table counts every round and the match's end in
// the statistics.

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "TableFixture.h"
#include "game/MoveLog.h"
#include "game/SavedMatch.h"
#include "platform/MatchSaveStore.h"
#include "platform/StatsStore.h"
#include "support/TestServices.h"
#include "table/MatchKeeper.h"

using namespace engine;
using tabledriver::Board;

namespace {

platform::GameOptions GameOptionsOf(KeyValueStore* store) {
    return platform::GameOptions::load(store);
}

class ResumeTest : public TableTest {
  protected:
    void SetUp() override {
        TableTest::SetUp();
        platform::MatchSaveStore::setInstance(
            std::make_unique<platform::MatchSaveStore>(":memory:"));
        platform::StatsStore::setInstance(std::make_unique<platform::StatsStore>(":memory:"));
    }
    void TearDown() override {
        TableTest::TearDown();
        platform::MatchSaveStore::setInstance(nullptr);
        platform::StatsStore::setInstance(nullptr);
    }

    // Plays on as the stand-in human (continuing past next-round boards unless `want` asks for
    // one, and replaying after a match's end) until `want` holds once a move is complete.
    bool playUntil(const std::function<bool(const Match&)>& want) {
        bool hit = false;
        F()->onCheckpoint = [&](const char*) {
            if (hit || !want(F()->match())) return;
            hit = true;
            logAtHit.assign(F()->moveLog().begin(), F()->moveLog().end());
        };
        for (int guard = 0; guard < 200000 && !hit; ++guard) {
            const Board b = tabledriver::board();
            if (b == Board::NextRound) {
                run(0.5);
                tabledriver::tap(tabledriver::boardButton(404));
            } else if (b == Board::GameOver || b == Board::NoCards) {
                run(0.5);
                tabledriver::tap(tabledriver::boardButton(b == Board::GameOver ? 606 : 505));
            } else {
                tabledriver::playHumanByRule();
            }
            frame();
        }
        F()->onCheckpoint = nullptr;
        return hit;
    }

    // The move log when `want` held.
    std::vector<std::string> logAtHit;

    // The game is gone without leaving the table; at the next start the menu's continue button
    // opens the table again.
    void killAndContinue() {
        Director::getInstance()->reset();
        tabledriver::installHeadless(testServices(), pictures_);
        store()->setIntegerForKey("smartwizard", 0);
        auto saved = MatchKeeper().findSaved();
        ASSERT_TRUE(saved);
        const int players = saved->tableSize();
        ASSERT_GT(players, 0);
        store()->setIntegerForKey("nbusers", players);
        auto* d = Director::getInstance();
        d->runWithScene(Scene::create());
        d->pushScene(TableScene::createScene(
            testServices(), {players, platform::GameOptions::load(store()), std::move(saved)}));
        d->mainLoop(0);
    }

    // The view shows the model: each hand's cards in order, the pile, the pack, who is in.
    static std::string viewDiffers(const Match& m) {
        auto* s = S();
        for (int i = 0; i < m.seats(); ++i) {
            const auto& shown = seat(i)->getCards();
            const CardList& held = m.hand(i);
            if (shown.size() != held.size()) return "seat " + std::to_string(i) + " hand size";
            for (std::size_t k = 0; k < shown.size(); ++k)
                if (!(shown[k]->card() == held[k])) return "seat " + std::to_string(i) + " card";
            if (seat(i)->isInMatch() != m.isActive(i)) return "seat " + std::to_string(i) + " in";
        }
        if (s->tablePile.size() != m.pile().size()) return "pile";
        if (!m.pile().empty() && !(s->tablePile.back()->card() == m.pile().back())) return "top";
        if (s->pack.size() != m.pack().size()) return "pack";
        if (s->topCard->getRank() != m.top().rank) return "top rank";
        return {};
    }
};

TEST_F(ResumeTest, AMatchKilledAtEachKindOfMomentIsContinuedAsItStood) {
    const struct {
        const char* moment;
        int players;
        bool (*is)(const Match&);
        Board board;
    } moments[] = {
        {"a computer seat thinking", 3,
         [](const Match& m) {
             return m.phase() == Match::Phase::Turn && m.current() != 0 && m.plays() > 3;
         },
         Board::None},
        {"the human to answer a penalty", 4,
         [](const Match& m) {
             return m.phase() == Match::Phase::Turn && m.current() == 0 && m.penalty() > 0;
         },
         Board::None},
        {"the human to name a suit", 2,
         [](const Match& m) { return m.phase() == Match::Phase::NamingSuit && m.current() == 0; },
         Board::SuitChoice},
        {"the next-round board", 4,
         [](const Match& m) { return m.phase() == Match::Phase::RoundOver; }, Board::NextRound},
    };
    for (const auto& c : moments) {
        SCOPED_TRACE(c.moment);
        openTable(c.players, 21);
        ASSERT_TRUE(playUntil(c.is));
        const Match before = F()->match();
        const std::vector<std::string> names = F()->seatNames();
        const std::string headline = F()->outcomeLine(false);

        killAndContinue();
        // The next-round board keeps its headline (who left at that round's end).
        if (before.phase() == Match::Phase::RoundOver && !headline.empty()) {
            bool shown = false;
            ASSERT_NE(S()->nextRoundPanel, nullptr);
            for (const auto& c : S()->nextRoundPanel->getChildren())
                if (auto* l = dynamic_cast<Label*>(c.get()))
                    shown = shown || l->getString() == headline;
            EXPECT_TRUE(shown) << headline;
        }
        EXPECT_TRUE(F()->match() == before);
        EXPECT_EQ(F()->seatNames(), names);
        // The move log comes back with its last lines, then says (and --log-moves with it) where
        // the match stands.
        const std::vector<std::string> log(F()->moveLog().begin(), F()->moveLog().end());
        const std::size_t kept = std::min<std::size_t>(logAtHit.size(), 8);
        ASSERT_GT(kept, 0u);
        ASSERT_GT(log.size(), kept);
        EXPECT_EQ(
            std::vector<std::string>(log.begin(), log.begin() + static_cast<long>(kept)),
            std::vector<std::string>(logAtHit.end() - static_cast<long>(kept), logAtHit.end()));
        EXPECT_EQ(log[kept], "The match goes on: " + cardName(before.top(), LogLanguage::English) +
                                 " to match");
        // Who played the card on top is marked at once (and the suit a 7 named).
        ASSERT_GE(before.playedBy(), 0);
        std::string mark =
            playedByMark(before.playedBy() == 0, names[static_cast<std::size_t>(before.playedBy())],
                         LogLanguage::English);
        if (before.top().rank == 7 && before.phase() == Match::Phase::Turn)
            mark += ": " + suitName(before.top().suit, LogLanguage::English);
        EXPECT_EQ(F()->topMark()->getString(), mark);
        EXPECT_TRUE(c.board == Board::None || !F()->topMark()->isVisible());
        EXPECT_EQ(viewDiffers(F()->match()), "");
        if (before.phase() != Match::Phase::RoundOver) {
            // The seat on turn has its blinking bar, and only it.
            for (int i = 0; i < before.seats(); ++i)
                EXPECT_EQ(seat(i)->getTurnBar()->getNumberOfRunningActions() > 0,
                          i == before.current())
                    << i;
        }
        run(0.5);
        EXPECT_EQ(tabledriver::board(), c.board);
        if (c.board == Board::NextRound) {
            // The hands still held are turned face up where they rest, the backs gone.
            for (int i = 1; i < before.seats(); ++i)
                for (TableCard* card : seat(i)->getCards()) {
                    const auto& face = card->getFaceSprite();
                    EXPECT_TRUE(face->getParent() && face->isVisible()) << i;
                    EXPECT_EQ(face->getPosition(), Vec2(card->getHomeX(), card->getHomeY()))
                        << "seat " << i;
                    EXPECT_FALSE(card->getBackSprite()->getParent()) << i;
                }
        }

        // And the game goes on to the match's end.
        bool over = false;
        for (int guard = 0; guard < 200000 && !over; ++guard) {
            const Board b = tabledriver::board();
            over = b == Board::GameOver || b == Board::NoCards;
            if (b == Board::NextRound) {
                run(0.5);
                tabledriver::tap(tabledriver::boardButton(404));
            } else {
                tabledriver::playHumanByRule();
            }
            frame();
        }
        EXPECT_TRUE(over);
        EXPECT_FALSE(platform::MatchSaveStore::getInstance()->hasSave());
        Director::getInstance()->reset();
        tabledriver::installHeadless(testServices(), pictures_);
        store()->setIntegerForKey("smartwizard", 0);
    }
}

TEST_F(ResumeTest, TheTableCountsItsRoundsAndItsEndAndLeavingClearsTheSave) {
    openTable(3, 8);
    int roundsSeen = 0, humanPoints = 0;
    F()->onEvent = [&](const MatchEvent& e) {
        if (e.kind == MatchEvent::Kind::RoundEnded) {
            ++roundsSeen;
            humanPoints += e.score.scores[0];
        }
    };
    ASSERT_TRUE(playUntil([](const Match& m) { return m.matchOver(); }));
    F()->onEvent = nullptr;
    const Match ended = F()->match();
    EXPECT_FALSE(platform::MatchSaveStore::getInstance()->hasSave());
    auto figures = platform::StatsStore::getInstance()->read().forSize(3);
    EXPECT_EQ(figures.played, 1);
    EXPECT_EQ(figures.won, ended.lastScore().humanLost ? 0 : 1);
    EXPECT_EQ(figures.lost, ended.lastScore().humanLost ? 1 : 0);
    EXPECT_EQ(figures.rounds, roundsSeen);
    EXPECT_EQ(figures.pointsRounds, roundsSeen);
    EXPECT_EQ(figures.pointsTotal, humanPoints);
    EXPECT_GE(roundsSeen, 1);

    // A new match from the game-over board, a few moves, then back to the menu: a match left.
    run(1.5);
    ASSERT_EQ(tabledriver::board(), Board::GameOver);
    tabledriver::tap(tabledriver::boardButton(606));
    ASSERT_TRUE(playUntil([](const Match& m) { return m.plays() >= 4; }));
    EXPECT_TRUE(platform::MatchSaveStore::getInstance()->hasSave());
    F()->backMenu();
    frame();
    EXPECT_FALSE(platform::MatchSaveStore::getInstance()->hasSave());
    figures = platform::StatsStore::getInstance()->read().forSize(3);
    EXPECT_EQ(figures.played, 2);
    EXPECT_EQ(figures.left, 1);
    EXPECT_EQ(figures.played, figures.won + figures.lost + figures.left);
}

// The table is made with what it is handed: its seat count (whatever the store last held) and,
// when continuing, the saved match, which brings its own seat count.
TEST_F(ResumeTest, TheTableIsMadeWithTheSeatsAndTheMatchHandedToIt) {
    auto* d = Director::getInstance();
    auto open = [&](TableSetup setup) {
        d->runWithScene(Scene::create());
        d->pushScene(TableScene::createScene(testServices(), std::move(setup)));
        d->mainLoop(0);
    };
    store()->setIntegerForKey("nbusers", 2);
    open({3, GameOptionsOf(store()), std::nullopt});
    EXPECT_EQ(F()->match().seats(), 3);
    EXPECT_EQ(S()->players.size(), 3u);
    ASSERT_TRUE(playUntil([](const Match& m) { return m.plays() >= 3 && m.current() == 0; }));
    const Match before = F()->match();
    auto saved = MatchKeeper().findSaved();
    ASSERT_TRUE(saved);
    ASSERT_TRUE(saved->match == before);

    d->reset();
    tabledriver::installHeadless(testServices(), pictures_);
    store()->setIntegerForKey("smartwizard", 0);
    store()->setIntegerForKey("nbusers", 4);
    open({2, GameOptionsOf(store()), std::move(saved)});
    EXPECT_EQ(S()->players.size(), 3u);
    EXPECT_TRUE(F()->match() == before);
    EXPECT_EQ(viewDiffers(F()->match()), "");
    // Nothing else holds the match for a table opened later: the next one deals a new match.
    d->reset();
    tabledriver::installHeadless(testServices(), pictures_);
    store()->setIntegerForKey("smartwizard", 0);
    open({3, GameOptionsOf(store()), std::nullopt});
    EXPECT_EQ(F()->match().plays(), 0);
}

// The first match of a new player (the tutorial's prepared deal) is saved and continued like any
// other; its hints need not come back.
TEST_F(ResumeTest, TheTutorialsFirstMatchIsSavedAndContinued) {
    store()->setIntegerForKey("smartwizard", 1);
    openTable(2, 4);
    ASSERT_GT(S()->tutorialDeal, 0);
    EXPECT_TRUE(platform::MatchSaveStore::getInstance()->hasSave()) << "saved from its deal";
    ASSERT_TRUE(playUntil([](const Match& m) { return m.plays() >= 3 && m.current() == 0; }));
    const Match before = F()->match();
    killAndContinue();
    EXPECT_TRUE(F()->match() == before);
    EXPECT_EQ(viewDiffers(F()->match()), "");
    EXPECT_EQ(S()->tutorialDeal, 0);
    ASSERT_TRUE(playUntil([&](const Match& m) { return m.plays() > before.plays(); }));
}

}  // namespace
