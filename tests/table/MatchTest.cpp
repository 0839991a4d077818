/*
 * Plays one seeded four-seat match until the game-over or no-cards board shows, tapping each
 * next-round board away.
 */
#include "TableFixture.h"

using namespace engine;

namespace {

TEST_F(TableTest, AMatchPlaysToItsEndThroughTouchesAlone) {
    openTable(4, 11);
    int guard = 0;
    while (tabledriver::board() != tabledriver::Board::GameOver &&
           tabledriver::board() != tabledriver::Board::NoCards) {
        if (tabledriver::board() == tabledriver::Board::NextRound) {
            run(0.5);
            tabledriver::tap(tabledriver::boardButton(404));
        } else {
            tabledriver::playHumanByRule();
        }
        frame();
        // Counts passes of the loop, so a stalled match fails here instead of looping forever.
        ASSERT_LT(++guard, 200000);
    }
    EXPECT_GE(guard, 10);
}

}  // namespace
