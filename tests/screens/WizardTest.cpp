// The tutorial: the five pictures with next, previous and leave, and the tour buttons that slide
// away as the scene opens.

#include <gtest/gtest.h>

#include "screens/MenuScene.h"
#include "screens/ScreenFixture.h"
#include "screens/TutorialScene.h"
#include "support/TestServices.h"
#include "ui/SlidingButton.h"

using namespace engine;

namespace {

// Tests call open() before anything else, since wizard is null until then and the helpers use it
// unchecked.
class WizardTest : public ScreenTest {
  protected:
    void open() {
        auto* d = Director::getInstance();
        d->runWithScene(TutorialScene::createScene(testServices()));
        // A frame of zero length makes the new scene the running one without moving time on, so
        // the opening slide has not advanced yet.
        d->mainLoop(0);
        wizard = runningLayer<TutorialScene>();
        ASSERT_NE(wizard, nullptr);
    }
    // The one picture shown, 1 to 5; 0 when none or several are.
    int shownPicture() const {
        // Doubles as the flag for a picture already found: with 2 and 4 both visible it becomes 2
        // at i = 1, and i = 3 then returns 0.
        int shown = 0;
        for (int i = 0; i < 5; ++i) {
            if (!wizard->pageImages[i]->isVisible()) continue;
            if (shown) return 0;
            shown = i + 1;
        }
        return shown;
    }
    void press(Button* b, int times) {
        for (int i = 0; i < times; ++i) tapNode(b);
    }

    // Borrowed from the running scene, so it must not be used once that scene has been replaced or
    // the Director reset.
    TutorialScene* wizard = nullptr;
};

TEST_F(WizardTest, NextWalksThroughTheFivePicturesAndWraps) {
    open();
    ASSERT_EQ(wizard->pageImages.size(), 5u);
    EXPECT_EQ(shownPicture(), 1);
    // Steps 8 to 12 go with pictures 1 to 5, so four presses give 8 + 4 = 12 and the fifth returns
    // to 8.
    EXPECT_EQ(wizard->getStep(), 8);
    // The navigation buttons sit under the pictures yet take the touches.
    press(wizard->nextButton(), 4);
    EXPECT_EQ(shownPicture(), 5);
    EXPECT_EQ(wizard->getStep(), 12);
    press(wizard->nextButton(), 1);
    EXPECT_EQ(shownPicture(), 1);
    EXPECT_EQ(wizard->getStep(), 8);
}

// The tutorial from the keyboard: Tab walks previous, next and leave, Enter presses the one with
// the focus; the arrows turn the pages.
TEST_F(WizardTest, TabAndEnterPressTheNavigation) {
    open();
    auto* keys = Director::getInstance()->getEventDispatcher();
    auto key = [&](KeyCode k) {
        keys->dispatchKey(k, true);
        keys->dispatchKey(k, false);
        Director::getInstance()->mainLoop(0.1f);
    };
    key(KeyCode::KEY_TAB);  // previous
    key(KeyCode::KEY_TAB);  // next
    // Enter leaves the focus on next, so pressing it twice goes from picture 1 to 3. The arrows
    // then lead to 4 and back to 2 without moving the focus.
    key(KeyCode::KEY_RETURN);
    key(KeyCode::KEY_RETURN);
    EXPECT_EQ(shownPicture(), 3);
    key(KeyCode::KEY_RIGHT_ARROW);
    EXPECT_EQ(shownPicture(), 4);
    key(KeyCode::KEY_LEFT_ARROW);
    key(KeyCode::KEY_LEFT_ARROW);
    EXPECT_EQ(shownPicture(), 2);
    key(KeyCode::KEY_SPACE);  // the focus stayed on next
    EXPECT_EQ(shownPicture(), 3);
}

TEST_F(WizardTest, PreviousStepsBackAndStopsAtTheFirstPicture) {
    open();
    press(wizard->previousButton(), 1);
    EXPECT_EQ(shownPicture(), 1);
    EXPECT_EQ(wizard->getStep(), 8);
    press(wizard->nextButton(), 3);
    press(wizard->previousButton(), 1);
    EXPECT_EQ(shownPicture(), 3);
    // Two of the five presses reach picture 1 and the other three change nothing. If previous
    // wrapped as next does, the walk would be 2, 1, 5, 4, 3 and end where it began.
    press(wizard->previousButton(), 5);
    EXPECT_EQ(shownPicture(), 1);
}

TEST_F(WizardTest, LeaveButtonAndBackKeyBothBuildANewMenu) {
    for (bool key : {false, true}) {
        SCOPED_TRACE(key);
        // Drops the menu left by the first pass, so the second one also starts without a scene and
        // the count below means the same in both.
        Director::getInstance()->reset();
        open();
        if (key) {
            releaseBack();
        } else {
            tapNode(wizard->leaveButton());
        }
        run(0.6);
        EXPECT_NE(runningLayer<MenuScene>(), nullptr);
        // A count of one shows that the menu took the tutorial's place instead of being pushed on
        // top of it.
        EXPECT_EQ(Director::getInstance()->getSceneCount(), 1u);
        EXPECT_FALSE(store()->hasKey("smartwizard"));
    }
}

TEST_F(WizardTest, TourButtonsSlideOffTheBottomAndFadeOut) {
    open();
    ASSERT_EQ(wizard->tourButtons.size(), 7u);
    run(1.0);
    for (SlidingButton* b : wizard->tourButtons) {
        SCOPED_TRACE(b->getTag());
        // The buttons stay flagged visible after the slide; zero opacity and the position are what
        // take them out of sight.
        EXPECT_TRUE(b->isVisible());
        EXPECT_EQ(b->getOpacity(), 0);
        // A button 40 high ends at y = -80, so even its top edge lies below the screen.
        EXPECT_FLOAT_EQ(b->getPositionY(), -2 * b->getContentSize().height);
        EXPECT_FLOAT_EQ(b->getPositionX(), b->initialPosition.x);
    }
}

TEST_F(WizardTest, NavigationSitsInTheCornersWithItsCaptions) {
    open();
    // Placement is checked on the parents, because it is they, not the buttons inside, that stand
    // at the screen's edges.
    Node* nextBack = wizard->nextButton()->getParent();
    Node* prevBack = wizard->previousButton()->getParent();
    Node* leaveBack = wizard->leaveButton()->getParent();
    EXPECT_EQ(wizard->nextButton()->getTitleText(), "Next >");
    EXPECT_EQ(wizard->previousButton()->getTitleText(), "< Previous");
    EXPECT_EQ(wizard->leaveButton()->getTitleText(), "Pass this to play");
    const Rect n = nextBack->getBoundingBox(), p = prevBack->getBoundingBox(),
               l = leaveBack->getBoundingBox();
    EXPECT_FLOAT_EQ(n.getMaxX(), 480 - 5);
    EXPECT_FLOAT_EQ(n.getMaxY(), 320 - 5);
    // The next panel's left edge is at 475 minus its width, so ending at 470 minus that width
    // leaves a gap of 5 between the two.
    EXPECT_FLOAT_EQ(p.getMaxX(), 480 - n.size.width - 10);
    EXPECT_FLOAT_EQ(l.getMinX(), 5);
    EXPECT_FLOAT_EQ(l.getMinY(), 5);
    EXPECT_LT(nextBack->getLocalZOrder(), wizard->pageImages[0]->getLocalZOrder());
}

}  // namespace
