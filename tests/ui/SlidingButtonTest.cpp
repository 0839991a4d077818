/*
 * Drives a SlidingButton in a running scene by simulated frames and touches. The fixture gives a
 * new button its home position and records its touch events. The tests start a slide or change the
 * enabled state, advance time with run(), then compare position and opacity through expectAt() and
 * ask through tap() whether the button still answers. The timings rest on a slide of 0.3 s and a
 * fade of 0.4 s, one after the other.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <vector>

#include "engine/core/Director.h"
#include "engine/core/Sprite.h"
#include "engine/core/TextureCache.h"
#include "support/ProcessTempDir.h"
#include "ui/SlidingButton.h"

namespace {

using engine::Director;
using engine::Vec2;
using TouchType = engine::Button::TouchEventType;

// Writes the header of a w x h PNG: all the engine reads of a picture. The folder is the
// process's own: CTest runs the cases of this file in parallel processes.
std::string writePng(const std::string& name, unsigned w, unsigned h) {
    auto path = std::filesystem::path(testsupport::processTempDir("vk-ui-button-")) / name;
    const unsigned char sig[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n',
                                 0,    0,   0,   13,  'I',  'H',  'D',  'R'};
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(sig), sizeof sig);
    // PNG stores width and height with the highest byte first: 40 is written as 0, 0, 0, 40.
    for (unsigned v : {w, h}) {
        const char be[] = {static_cast<char>(v >> 24), static_cast<char>(v >> 16),
                           static_cast<char>(v >> 8), static_cast<char>(v)};
        out.write(be, 4);
    }
    const char rest[] = {8, 6, 0, 0, 0, 0, 0, 0, 0};
    out.write(rest, sizeof rest);
    return path.string();
}

// A 40 x 20 button at (100, 100) in a running scene, its touch events recorded.
class SlidingButtonTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // The director and the texture cache are shared singletons, so both are emptied before the
        // new scene and pictures are made.
        Director::getInstance()->reset();
        engine::TextureCache::getInstance()->removeAllTextures();
        scene_ = engine::Scene::create();
        Director::getInstance()->runWithScene(scene_);
        button_ = SlidingButton::create(writePng("vk-ui-button.png", 40, 20),
                                        writePng("vk-ui-button.png", 40, 20), "");
        ASSERT_NE(button_, nullptr);
        button_->addTouchEventListener(
            [this](engine::Node*, TouchType type) { events_.push_back(type); });
        // Sets the home that reappear() returns to as well as the current position; a plain
        // setPosition() leaves the home alone.
        button_->initPosition(100, 100);
        scene_->addChild(button_, 1);
    }
    void TearDown() override { Director::getInstance()->reset(); }

    // Advances in frames of 1/60 s, so 0.15 s is 9 frames.
    static void run(double seconds) { Director::getInstance()->runFor(seconds, 1.f / 60.f); }
    // A tap at a world point; true when the button reported a release on itself.
    bool tap(Vec2 at) {
        // Earlier events are dropped first, so the comparison sees this tap alone. A touch that
        // was not taken leaves the list empty and gives false.
        events_.clear();
        auto* d = Director::getInstance()->getEventDispatcher();
        d->dispatchTouchBegan(7, at);
        d->dispatchTouchEnded(7, at);
        return events_ == std::vector<TouchType>{TouchType::BEGAN, TouchType::ENDED};
    }
    void expectAt(Vec2 p, int opacity) const {
        // Positions are float results of many small frames, hence the tolerance; opacity is a
        // whole number and must match exactly.
        EXPECT_NEAR(button_->getPositionX(), p.x, 1e-3);
        EXPECT_NEAR(button_->getPositionY(), p.y, 1e-3);
        EXPECT_EQ(button_->getOpacity(), opacity);
    }

    std::shared_ptr<engine::Scene> scene_;
    std::shared_ptr<SlidingButton> button_;
    std::vector<TouchType> events_;
};

TEST_F(SlidingButtonTest, CreatedButtonsTakeTouches) {
    EXPECT_EQ(button_->getContentSize().height, 20);
    EXPECT_FALSE(button_->isEnable());  // nothing set yet; the base widget is enabled
    EXPECT_TRUE(button_->isTouchEnabled());
    EXPECT_TRUE(tap({100, 100}));
    // The button is 40 wide around x = 100, so it ends at 120 and 130 misses it.
    EXPECT_FALSE(tap({130, 100}));

    auto plain = SlidingButton::create();
    ASSERT_NE(plain, nullptr);
    EXPECT_TRUE(plain->isTouchEnabled());
    // A sprite frame name that is not loaded gives null, unlike a missing picture file.
    EXPECT_EQ(SlidingButton::create("a.png", "a.png", "", SlidingButton::ResourceKind::SpriteFrame),
              nullptr);
    // A missing picture leaves an empty button rather than a failure.
    EXPECT_NE(SlidingButton::create("no/such.png", "no/such.png", ""), nullptr);
}

TEST_F(SlidingButtonTest, DisappearSlidesDownThenFades) {
    button_->setPosition(150, 100);  // the slide keeps the current x, not the home one
    button_->disappear();
    struct Step {
        double until;
        Vec2 at;
        int opacity;
    };
    // Times count from disappear(). The fade runs from 0.30 to 0.70, so at 0.50 it is half done:
    // 255 / 2 = 127.5, seen as 128. The last row checks that nothing moves after the end.
    const Step steps[] = {
        {0.15, {150, 30}, 255},   // half-way down: 100 + (-40 - 100) / 2
        {0.30, {150, -40}, 255},  // -2 x its height, the fade not started
        {0.50, {150, -40}, 128}, {0.70, {150, -40}, 0}, {1.00, {150, -40}, 0},
    };
    double now = 0;
    for (const auto& s : steps) {
        SCOPED_TRACE(s.until);
        // The steps hold absolute times while run() takes a duration, so the second step runs 0.30
        // - 0.15 s.
        run(s.until - now);
        now = s.until;
        expectAt(s.at, s.opacity);
        EXPECT_TRUE(button_->isVisible());
    }
    // Invisible by opacity only: it still answers where it now lies, not at its home.
    EXPECT_TRUE(tap({150, -40}));
    EXPECT_FALSE(tap({150, 100}));
}

TEST_F(SlidingButtonTest, ReappearReturnsHomeThenFadesIn) {
    button_->disappear();
    run(0.7);
    // Hidden on purpose: disappear() leaves the button visible, so without this line the check
    // below could not tell whether reappear() shows it.
    button_->setVisible(false);
    button_->reappear();
    EXPECT_TRUE(button_->isVisible());  // at once, before any frame
    run(0.15);
    // Half of the way up from -40 to 100 is 30, and the opacity stays 0 until the slide has ended.
    expectAt({100, 30}, 0);
    run(0.15);
    expectAt({100, 100}, 0);
    run(0.4);
    expectAt({100, 100}, 255);
    EXPECT_TRUE(tap({100, 100}));
}

// initPosition() is not called on this button, so its home is still (0, 0) and the position set by
// hand is not taken for one.
TEST_F(SlidingButtonTest, ReappearWithoutHomeGoesToOrigin) {
    auto b = SlidingButton::create();
    b->setPosition(50, 60);
    scene_->addChild(b);
    b->reappear();
    run(0.7);
    EXPECT_EQ(b->getPosition().x, 0);
    EXPECT_EQ(b->getPosition().y, 0);
}

TEST_F(SlidingButtonTest, ReappearDuringDisappearEndsHomeAndOpaque) {
    // One moment in the slide, one where the slide ends and the fade begins, and one within the
    // fade.
    const double switchTimes[] = {0.1, 0.3, 0.45};
    for (double at : switchTimes) {
        SCOPED_TRACE(at);
        // The button is shared by the rounds, so each starts again at home, opaque and with no
        // action running.
        button_->stopAllActions();
        button_->setOpacity(255);
        button_->setPosition(100, 100);
        button_->disappear();
        run(at);
        button_->reappear();
        // Sampled right after the switch. At 0.45 s the fade has reached about 255 x (1 - 0.15 /
        // 0.4) = 159, and the opacity may only rise from there; at the two earlier times it is 255
        // and has to stay so.
        int lowest = 255, previous = button_->getOpacity();
        bool neverFalls = true;
        // 60 frames are one second, longer than the 0.7 s that slide and fade take together.
        for (int frame = 0; frame < 60; ++frame) {
            run(1.0 / 60);
            neverFalls = neverFalls && button_->getOpacity() >= previous;
            previous = button_->getOpacity();
            lowest = std::min(lowest, previous);
        }
        EXPECT_TRUE(neverFalls) << "the old fade-out still runs (lowest " << lowest << ")";
        expectAt({100, 100}, 255);
    }
}

TEST_F(SlidingButtonTest, DisabledButtonIsGreyAndIgnoresTouches) {
    button_->setEnable(false, false);
    // isEnable() is the button's own flag and isEnabled() the base widget's; setEnable() has to
    // move both, and the bright look with them.
    EXPECT_FALSE(button_->isEnable());
    EXPECT_FALSE(button_->isEnabled());
    EXPECT_FALSE(button_->isBright());
    EXPECT_FALSE(tap({100, 100}));
    // Not even BEGAN may arrive; tap() alone would also be false after a press without a release.
    EXPECT_TRUE(events_.empty());

    button_->setEnable(true, false);
    EXPECT_TRUE(button_->isEnable());
    EXPECT_TRUE(button_->isBright());
    EXPECT_TRUE(tap({100, 100}));
}

TEST_F(SlidingButtonTest, AdBadgeFollowsTheRewardPeriodOnly) {
    struct Case {
        bool rewardPeriod;
        bool flag;
        bool badgeBefore;
        bool badgeAfter;
    };
    // The badge must end up as the opposite of the reward period, whatever the flag and its
    // earlier state: a hidden badge is shown outside the period, a shown one is hidden within it.
    const Case cases[] = {
        {false, false, false, true}, {false, true, false, true}, {false, true, true, true},
        {true, false, true, false},  {true, true, true, false},  {true, false, false, false},
    };
    auto badge = engine::Sprite::create();
    auto other = engine::Sprite::create();
    button_->addChild(badge, 2, SlidingButton::kAdBadgeTag);
    button_->addChild(other, 2, 7);
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "period " << c.rewardPeriod << " flag " << c.flag);
        badge->setVisible(c.badgeBefore);
        // Hidden again in each round, so a setEnable() that showed other children too would be
        // caught.
        other->setVisible(false);
        button_->setEnable(c.flag, c.rewardPeriod);
        EXPECT_EQ(badge->isVisible(), c.badgeAfter);
        EXPECT_FALSE(other->isVisible());  // only the tagged child is the badge
        EXPECT_EQ(button_->isEnabled(), c.flag);
    }
}

TEST_F(SlidingButtonTest, SetEnableWithoutBadgeChangesOnlyTheButton) {
    auto other = engine::Sprite::create();
    other->setVisible(false);
    button_->addChild(other, 0, 5);
    // Has no children at all, so the count below proves that setEnable() does not create a badge.
    auto bare = SlidingButton::create();
    for (bool period : {false, true}) {
        button_->setEnable(false, period);
        bare->setEnable(true, period);
        EXPECT_FALSE(other->isVisible());
        EXPECT_EQ(bare->getChildrenCount(), 0u);
        EXPECT_TRUE(bare->isEnable() && bare->isBright());
        EXPECT_FALSE(button_->isEnable() || button_->isBright());
    }
}

}  // namespace
