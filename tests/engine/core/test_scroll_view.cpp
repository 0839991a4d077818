// The vertical scroll view of long texts: dragging moves the content, the ends hold, and content
// dragged past an end slides back when released.

#include "CoreFixture.h"

namespace {

using namespace engine;

class ScrollViewTest : public coretest::CoreTest {
  protected:
    void SetUp() override {
        CoreTest::SetUp();
        scene = runScene();
        view = ScrollView::create({300, 200});
        view->setPosition(50, 20);
        view->setDirection(ScrollView::Direction::VERTICAL);
        view->setContentSize({300, 1000});
        view->setContentOffset({0, 200 - 1000});  // the top of the content at the top of the view
        scene->addChild(view);
    }
    void drag(Vec2 from, Vec2 to, int steps = 4) {
        dispatcher()->dispatchTouchBegan(0, from);
        for (int i = 1; i <= steps; ++i)
            dispatcher()->dispatchTouchMoved(0,
                                             from + (to - from) * (static_cast<float>(i) / steps));
        dispatcher()->dispatchTouchEnded(0, to);
    }
    std::shared_ptr<Scene> scene;
    std::shared_ptr<ScrollView> view;
};

TEST_F(ScrollViewTest, DragMovesTheContentVerticallyOnly) {
    drag({100, 50}, {160, 150});
    EXPECT_EQ(view->getContentOffset(), Vec2(0, -800 + 100));
    EXPECT_FALSE(view->isDragging());
    frames(30);
    EXPECT_EQ(view->getContentOffset(), Vec2(0, -700));
}

TEST_F(ScrollViewTest, TouchOutsideTheViewDoesNotScroll) {
    drag({100, 250}, {100, 300});
    drag({10, 100}, {10, 150});
    EXPECT_EQ(view->getContentOffset(), Vec2(0, -800));
}

// Past an end the content follows the finger while bouncing is on and slides back to the end when
// released; without bouncing it stops at the end.
TEST_F(ScrollViewTest, EndsHoldWithAndWithoutBouncing) {
    drag({100, 150}, {100, 50});  // pulls the content down, past its top end
    EXPECT_EQ(view->getContentOffset(), Vec2(0, -900));
    frames(12);
    EXPECT_EQ(view->getContentOffset(), Vec2(0, -800));

    for (int i = 0; i < 6; ++i) drag({100, 50}, {100, 190});  // past the bottom end
    frames(12);
    EXPECT_EQ(view->getContentOffset(), Vec2(0, 0));

    view->setBounceable(false);
    drag({100, 50}, {100, 190});
    EXPECT_EQ(view->getContentOffset(), Vec2(0, 0));
    view->setContentOffset({0, -800});
    drag({100, 150}, {100, 20});
    EXPECT_EQ(view->getContentOffset(), Vec2(0, -800));
}

}  // namespace
