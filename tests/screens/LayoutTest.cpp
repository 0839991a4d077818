// Every screen outside the table, built as it is in a real window of each shape the game must fit,
// with the real fonts and in each language: nothing a player must see or reach overlaps another
// piece or leaves the window.

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

#include "engine/core/Director.h"
#include "engine/core/KeyValueStore.h"
#include "engine/core/Label.h"
#include "engine/core/ScrollView.h"
#include "game/ViewState.h"
#include "platform/AdsManager.h"
#include "screens/MenuScene.h"
#include "screens/RulesScene.h"
#include "screens/ScreenFixture.h"
#include "screens/TutorialScene.h"
#include "support/LayoutCheck.h"
#include "support/ProcessTempDir.h"
#include "support/ScreenShape.h"
#include "support/TestServices.h"
#include "ui/LanguageManager.h"
#include "ui/SlidingButton.h"

using namespace engine;

namespace {

enum class Language { English, French, Arabic };

const char* languageName(Language l) {
    return l == Language::French ? "fr" : l == Language::Arabic ? "ar" : "en";
}

void useLanguage(Language l) {
    auto* strings = LanguageManager::getInstance();
    switch (l) {
        case Language::English:
            strings->fillENValues();
            break;
        case Language::French:
            strings->fillFRValues();
            break;
        case Language::Arabic:
            strings->fillARValues();
            break;
    }
}

class ScreenLayoutTest : public ScreenTest {
  protected:
    void SetUp() override {
        ScreenTest::SetUp();
        root_ = testsupport::processTempDir("vk-layout-");
    }
    void TearDown() override {
        useLanguage(Language::English);
        ScreenTest::TearDown();
        // The real fonts stay with the Director across resets; later tests expect estimates.
        Director::getInstance()->setFontMetrics(std::make_unique<EstimatedFontMetrics>());
    }

    // Every shape in every language; `check` builds the screen and returns its report.
    template <class Check>
    void everywhere(Check check) {
        for (const WindowShape& shape : windowShapes()) {
            for (Language l : {Language::English, Language::French, Language::Arabic}) {
                SCOPED_TRACE(shapeName(shape) + " " + languageName(l));
                Director::getInstance()->reset();
                useLanguage(l);
                ASSERT_TRUE(useWindow(shape, root_)) << "the game's fonts are not installed";
                check(Director::getInstance()->getVisibleSize());
                if (HasFatalFailure()) return;
            }
        }
    }

    MenuScene* openMenu() {
        auto* d = Director::getInstance();
        d->runWithScene(MenuScene::createScene(testServices()));
        d->mainLoop(0);
        return runningLayer<MenuScene>();
    }

    std::string root_;
};

// The menu's pieces, with the background's card fans kept clear of every text.
LayoutCheck menuCheck(MenuScene* menu, Size v) {
    LayoutCheck check(v);
    check.collect(menu);
    for (const Rect& fan : MenuScene::cardFanAreas(v.width, v.height))
        for (const auto& p : check.pieces())
            if (p.kind == LayoutCheck::Kind::Label || p.node == menu->privacyButton) {
                EXPECT_FALSE(p.rect.intersectsRect(fan)) << p.name << " covers a card fan";
            }
    return check;
}

TEST_F(ScreenLayoutTest, MenuFitsEveryShapeWithBadgesConsentAndTheGameName) {
    everywhere([&](Size v) {
        AdsManager::SHOW_REWARDED_ADS = true;
        store()->setBoolForKey("IN_EEA", true);
        MenuScene* menu = openMenu();
        ASSERT_NE(menu, nullptr);
        LayoutCheck check = menuCheck(menu, v);
        // The badges are pictures on the tiles: they must not cover the tile's number or word,
        // which lie in its left and bottom parts.
        for (SlidingButton* tile : {menu->threePlayersButton, menu->fourPlayersButton}) {
            Node* badge = tile->getChildByTag(MenuScene::kBadgeTag);
            ASSERT_NE(badge, nullptr);
            const Rect b = badge->getWorldBoundingBox(), t = tile->getWorldBoundingBox();
            EXPECT_GE(b.getMinX(), t.getMinX() + 0.25f * t.size.width);
            EXPECT_GE(b.getMinY(), t.getMinY() + 0.25f * t.size.height);
        }
        // The name of the game is part of the menu wherever there is room for it, and is at
        // every listed size.
        ASSERT_NE(menu->titleLabel, nullptr);
        EXPECT_EQ(check.report(), "");
    });
}

TEST_F(ScreenLayoutTest, MenuCaptionsAndTheWatchAdDialogFit) {
    everywhere([&](Size v) {
        AdsManager::SHOW_REWARDED_ADS = true;
        MenuScene* menu = openMenu();
        ASSERT_NE(menu, nullptr);
        // Each caption in turn, shown by hovering over its button.
        for (Node* b :
             {static_cast<Node*>(menu->wizardButton), static_cast<Node*>(menu->rateButton),
              static_cast<Node*>(menu->rulesButton), static_cast<Node*>(menu->soundButton)}) {
            const Rect r = b->getWorldBoundingBox();
            menu->hoverAt({r.getMidX(), r.getMidY()});
            ASSERT_TRUE(menu->captionLabel->isVisible());
            EXPECT_EQ(menuCheck(menu, v).report(), "");
        }
        menu->hoverAt({-100, -100});
        EXPECT_FALSE(menu->captionLabel->isVisible());

        AdsManager::interstitialRewardAdReady = true;
        run(2.1);
        tapNode(menu->fourPlayersButton);
        run(0.5);
        ASSERT_TRUE(menu->adPanel->isVisible());
        // With the dialog open only the dialog counts: the menu lies under its overlay.
        LayoutCheck dialog(v);
        dialog.collect(menu->adPanel).add(menu->adPanel, LayoutCheck::Kind::Box, "ad panel");
        for (int tag : {MenuScene::kAcceptTag, MenuScene::kCancelTag})
            dialog.add(menu->adPanel->getChildByTag(tag), LayoutCheck::Kind::Button, "");
        EXPECT_EQ(dialog.report(), "");
    });
}

TEST_F(ScreenLayoutTest, RulesFitEveryShapeAtTheTopAndAtTheEnd) {
    everywhere([&](Size v) {
        auto* d = Director::getInstance();
        d->runWithScene(MenuScene::createScene(testServices()));
        d->pushScene(RulesScene::createScene(testServices()));
        d->mainLoop(0);
        auto* rules = runningLayer<RulesScene>();
        ASSERT_NE(rules, nullptr);
        ScrollView* scroll = rules->scrollView();
        ASSERT_NE(scroll, nullptr);
        for (bool atEnd : {false, true}) {
            SCOPED_TRACE(atEnd ? "at the end" : "at the top");
            if (atEnd) scroll->setContentOffset(scroll->maxContainerOffset(), false);
            LayoutCheck check(v);
            check.collect(rules);
            EXPECT_EQ(check.report(), "");
        }
    });
}

// The window changes shape while the rules lie over the menu: the rules are laid out again at
// the same place in the text, and the menu uncovered afterwards is one built for the new shape.
TEST_F(ScreenLayoutTest, RulesAndTheMenuUnderThemFollowAResize) {
    Director::getInstance()->reset();
    ASSERT_TRUE(useWindow({1280, 720}, root_));
    auto* d = Director::getInstance();
    d->runWithScene(MenuScene::createScene(testServices()));
    d->mainLoop(0);
    Scene* firstMenu = runningScene();
    d->pushScene(RulesScene::createScene(testServices()));
    d->mainLoop(0);
    auto* rules = runningLayer<RulesScene>();
    ASSERT_NE(rules, nullptr);
    ScrollView* scroll = rules->scrollView();
    const float travel = scroll->maxContainerOffset().y - scroll->minContainerOffset().y;
    ASSERT_GT(travel, 0);
    scroll->setContentOffset({0, scroll->minContainerOffset().y + travel / 2}, false);

    ASSERT_TRUE(useWindow({480, 320}, root_));
    rules->followResize();
    scroll = rules->scrollView();
    const float newTravel = scroll->maxContainerOffset().y - scroll->minContainerOffset().y;
    EXPECT_NEAR(scroll->getContentOffset().y - scroll->minContainerOffset().y, newTravel / 2, 1);
    LayoutCheck check(d->getVisibleSize());
    check.collect(rules);
    EXPECT_EQ(check.report(), "");

    tapNode(rules->getChildByTag(RulesScene::kBackTag));
    run(0.2);
    auto* menu = runningLayer<MenuScene>();
    ASSERT_NE(menu, nullptr);
    EXPECT_NE(runningScene(), firstMenu);
    EXPECT_NEAR(menu->twoPlayersButton->getPositionX(), d->getVisibleSize().width / 6, 0.5f);
}

TEST_F(ScreenLayoutTest, TheTutorialFollowsAResizeOnTheSamePage) {
    Director::getInstance()->reset();
    ASSERT_TRUE(useWindow({2560, 1080}, root_));
    auto* d = Director::getInstance();
    d->runWithScene(TutorialScene::createScene(testServices()));
    d->mainLoop(0);
    run(1.0);
    auto* wizard = runningLayer<TutorialScene>();
    ASSERT_NE(wizard, nullptr);
    for (int i = 0; i < 2; ++i) wizard->touchNextEvent(nullptr, Button::TouchEventType::ENDED);
    ASSERT_EQ(wizard->getStep(), TutorialScene::kFirstPage + 2);

    ASSERT_TRUE(useWindow({480, 320}, root_));
    wizard->followResize();
    EXPECT_EQ(wizard->getStep(), TutorialScene::kFirstPage + 2);
    LayoutCheck check(d->getVisibleSize());
    check.collect(wizard);
    int shown = 0;
    for (Sprite* picture : wizard->pageImages) {
        check.add(picture, LayoutCheck::Kind::Hand, "tutorial picture");
        shown += picture->isVisible() ? 1 : 0;
    }
    EXPECT_EQ(shown, 1);
    EXPECT_TRUE(wizard->pageImages[2]->isVisible());
    EXPECT_EQ(check.report(), "");
    // Still answers: next goes on to the fourth picture.
    tapNode(wizard->nextButton());
    EXPECT_EQ(wizard->getStep(), TutorialScene::kFirstPage + 3);
}

TEST_F(ScreenLayoutTest, TutorialFitsEveryShapeOnEveryPage) {
    everywhere([&](Size v) {
        auto* d = Director::getInstance();
        d->runWithScene(TutorialScene::createScene(testServices()));
        d->mainLoop(0);
        run(1.0);  // the tour buttons have slid away
        auto* wizard = runningLayer<TutorialScene>();
        ASSERT_NE(wizard, nullptr);
        for (int page = 1; page <= 5; ++page) {
            SCOPED_TRACE(page);
            LayoutCheck check(v);
            check.collect(wizard);
            // The picture is drawn over the buttons' layer: it must leave every caption clear.
            for (Sprite* picture : wizard->pageImages)
                check.add(picture, LayoutCheck::Kind::Hand, "tutorial picture");
            EXPECT_EQ(check.report(), "");
            wizard->touchNextEvent(nullptr, Button::TouchEventType::ENDED);
        }
    });
}

}  // namespace
