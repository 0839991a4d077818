// The blinking turn bar marks the seat on turn and no other.

#include "TableFixture.h"
#include "game/CardShorthand.h"

using namespace cards;

namespace {

TEST_F(TableTest, OnlyTheSeatOnTurnShowsItsBar) {
    openTable(3);
    arrange({{O(4), C(6)}, {B(5), E(6), O(1)}, {B(1), E(7)}}, {B(3), C(1), C(2)}, {O(3)});
    auto barsShown = [] {
        std::vector<int> shown;
        for (int i = 0; i < 3; ++i)
            if (seat(i)->getTurnBar()->isVisible() ||
                seat(i)->getTurnBar()->getNumberOfRunningActions() > 0)
                shown.push_back(i);
        return shown;
    };
    // Some way into the human's blink, so that its bar is showing when the turn moves on.
    run(0.2);
    EXPECT_EQ(barsShown(), std::vector<int>{0});
    ASSERT_TRUE(tabledriver::playHumanByRule());
    for (int frames = 0; frames < 30; ++frames) {
        frame();
        if (F()->turnShown() == 1) break;
    }
    ASSERT_EQ(F()->turnShown(), 1);
    EXPECT_EQ(barsShown(), std::vector<int>{1});
    run(1.6);  // seat 1 plays its 1 of oros; seat 2 thinks
    ASSERT_EQ(F()->turnShown(), 2);
    EXPECT_EQ(barsShown(), std::vector<int>{2});
}

}  // namespace
