/*
 * Plays whole matches for two, three and four seats on one headless table per size, advancing the
 * director's loop by hand and answering whatever board is showing. A checkpoint callback compares
 * the cards, the penalty, the seat on turn and the view with the match, and records the first
 * mismatch as text. The driving loop asserts on that text after each pass. Some matches are
 * abandoned through the leave board, after which the test looks for leftover actions, tasks,
 * sounds and scenes, then plays on at a newly pushed table.
 */
#include <algorithm>
#include <map>

#include "TableFixture.h"
#include "support/TestServices.h"

using namespace engine;
using tabledriver::Board;

namespace {

constexpr float kStep = 0.5f;

// Thousands of seeded matches through the real table, the human's moves made by touches. The table
// is checked every time a card lands, a draw ends or the turn is given.
TEST_F(TableTest, RandomPlayKeepsTheTableConsistent) {
    auto* d = Director::getInstance();
    std::map<Board, int> endings;
    int matches = 0, leaves = 0;
    for (int players = 2; players <= 4; ++players) {
        tabledriver::installHeadless(testServices(), pictures_);
        store()->setIntegerForKey("smartwizard", 0);
        // Each table size gets its own seed, 1002, 1003 and 1004, so a failing run can be
        // repeated.
        openTable(players, 1000u + static_cast<std::uint32_t>(players));
        std::string failure;
        // The callback only records, because a fatal assertion in here would return from the
        // lambda and not from the test. It captures failure by reference, so it must not run once
        // this pass over the table sizes has ended.
        F()->onCheckpoint = [&](const char* moment) {
            if (!failure.empty()) return;
            auto* s = S();
            std::vector<TableCard*> seen(s->pack.begin(), s->pack.end());
            seen.insert(seen.end(), s->tablePile.begin(), s->tablePile.end());
            for (TableSeat* p : s->players)
                seen.insert(seen.end(), p->getCards().begin(), p->getCards().end());
            // Both counts are needed: a card in two places gives 41 places for 40 cards, while one
            // card lost and another doubled gives 40 places for 39 cards.
            const std::size_t total = seen.size();
            // std::unique drops only neighbouring duplicates, so the pointers are sorted first.
            std::sort(seen.begin(), seen.end());
            seen.erase(std::unique(seen.begin(), seen.end()), seen.end());
            if (total != 40 || seen.size() != 40)
                failure = std::string(moment) + ": " + std::to_string(total) + " places for " +
                          std::to_string(seen.size()) + " cards";
            else if (F()->match().penalty() < 0 || F()->match().penalty() > 8)
                failure =
                    std::string(moment) + ": penalty " + std::to_string(F()->match().penalty());
            else if (std::string(moment) == "turn" &&
                     !s->players[static_cast<std::size_t>(F()->match().current())]->isInMatch())
                failure = "turn given to inactive seat " + std::to_string(F()->match().current());
            else if (!s->players[0]->isInMatch() && !F()->match().roundOver())
                failure = std::string(moment) + ": human out while the match goes on";
            else if (std::string d = viewDiffersFromModel(moment); !d.empty())
                failure = std::string(moment) + ": the table shows another match: " + d;
        };
        const int perSeatCount = 700;
        for (int m = 0; m < perSeatCount; ++m) {
            // Every 50th match the human leaves in the middle of it and a new table opens.
            const bool leave = m % 50 == 25;
            int guard = 0;
            bool left = false;
            Board end = Board::None;
            // Each pass advances the table one step, then reads the board again, since the step
            // may have opened or closed one.
            while (end == Board::None) {
                d->mainLoop(kStep);
                Board b = tabledriver::board();
                if (b == Board::GameOver || b == Board::NoCards) {
                    end = b;
                } else if (b == Board::NextRound) {
                    d->runFor(0.5, kStep);
                    tabledriver::tap(tabledriver::boardButton(404));
                } else {
                    tabledriver::playHumanByRule();
                }
                ASSERT_TRUE(failure.empty())
                    << failure << " (players " << players << ", match " << m << ")";
                // A stuck match would loop forever, so the passes are capped and the message
                // prints the state that shows who is being waited for.
                ASSERT_LT(++guard, 20000)
                    << "match did not end: board " << static_cast<int>(tabledriver::board())
                    << " current " << F()->match().current() << " mayMove "
                    << S()->players[static_cast<std::size_t>(F()->match().current()) %
                                    S()->players.size()]
                           ->isOnTurn()
                    << " turnGiven " << F()->isTurnGiven() << " roundOver "
                    << F()->match().roundOver() << " actions "
                    << d->getActionManager()->getNumberOfRunningActions() << " touched "
                    << S()->cardTouched << " hand0 " << S()->players[0]->getCards().size()
                    << " penalty " << F()->match().penalty() << " match " << m << " players "
                    << players;
                // With 700 matches, m is 25, 75 and so on up to 675, so 14 matches per size may be
                // left. One that ends before its 40th pass is not.
                if (leave && !left && guard >= 40 && tabledriver::board() == Board::None) {
                    left = true;
                    tabledriver::pressBack();
                    d->runFor(0.3, 0.1f);
                    ASSERT_EQ(tabledriver::board(), Board::Leave);
                    Node* yes = tabledriver::boardButton(5015);
                    ASSERT_NE(yes, nullptr);
                    tabledriver::tap(yes);
                    d->mainLoop(0.1f);
                    EXPECT_EQ(d->getActionManager()->getNumberOfRunningActions(), 0u)
                        << "scenes " << d->getSceneCount() << " yes at "
                        << tabledriver::worldCenter(yes).x << "," << tabledriver::worldCenter(yes).y
                        << " visible " << S()->woodPanel.get();
                    // The sound count is taken after leaving, so a delayed sound from the closed
                    // table would raise it during the next three seconds.
                    const auto played = audio().total;
                    d->runFor(3.0, 0.1f);
                    EXPECT_EQ(d->getTaskQueue().pending(), 0u);
                    EXPECT_EQ(audio().total, played) << "a sound of the old table";
                    EXPECT_EQ(d->getSceneCount(), 1u);
                    ++leaves;
                    d->pushScene(TableScene::createScene(
                        testServices(),
                        {players, platform::GameOptions::load(store()), std::nullopt}));
                    d->mainLoop(0);
                    d->runFor(0.6, 0.1f);
                    // The new table gets the full allowance of passes, while left stays true so
                    // that this match number is not abandoned twice.
                    guard = 0;
                }
            }
            ++endings[end];
            ++matches;
            d->runFor(0.5, 0.1f);
            tabledriver::tap(tabledriver::boardButton(end == Board::GameOver ? 606 : 505));
        }
        F()->onCheckpoint = nullptr;
    }
    // Three sizes of 700 matches make 2100. An abandoned match adds nothing by itself, because the
    // loop carries on at the new table until an end is reached.
    EXPECT_EQ(matches, 2100);
    EXPECT_GT(endings[Board::GameOver], 0);
    EXPECT_GT(leaves, 0);
}

}  // namespace
