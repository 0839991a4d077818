// The main menu, headless with virtual time: the players buttons with and without rewarded ads,
// the watch-ad dialog, the sound switch, consent, privacy, the back key, and the way to the table
// and back.

#include <gtest/gtest.h>

#include <algorithm>

#include "engine/core/Sprite.h"
#include "game/Match.h"
#include "game/Random.h"
#include "platform/AdsManager.h"
#include "platform/HostBridge.h"
#include "platform/MatchSaveStore.h"
#include "platform/RewardTimer.h"
#include "platform/StatsStore.h"
#include "screens/MenuScene.h"
#include "screens/RulesScene.h"
#include "screens/ScreenFixture.h"
#include "screens/ScreenFrame.h"
#include "screens/TutorialScene.h"
#include "support/TestServices.h"
#include "table/TableController.h"
#include "table/TableDriver.h"
#include "table/TableScene.h"
#include "ui/FocusRing.h"
#include "ui/LanguageManager.h"
#include "ui/SlidingButton.h"

using namespace engine;

namespace {

class MenuTest : public ScreenTest {
  protected:
    MenuScene* openMenu() {
        auto* d = Director::getInstance();
        d->runWithScene(MenuScene::createScene(testServices()));
        d->mainLoop(0);
        menu = runningLayer<MenuScene>();
        return menu;
    }
    SlidingButton* playersButton(int players) const {
        return players == 2   ? menu->twoPlayersButton
               : players == 3 ? menu->threePlayersButton
                              : menu->fourPlayersButton;
    }
    static Node* badge(SlidingButton* b) { return b->getChildByTag(MenuScene::kBadgeTag); }
    Node* overlay() const {
        return menu->getChildByTag(MenuScene::kDialogLayer)->getChildByTag(MenuScene::kOverlayTag);
    }
    bool tableIsRunning() const {
        return TableScene::running(*engine::Director::getInstance()) != nullptr;
    }
    void tapDialogButton(int tag) {
        Node* sprite = menu->adPanel->getChildByTag(tag);
        ASSERT_NE(sprite, nullptr);
        // The sprite is anchored on its left or right edge; its middle is what a finger hits.
        tapNode(sprite);
    }

    MenuScene* menu = nullptr;
};

// A touch screen has no pointer: a round button names itself while a finger holds it, and the
// name goes when the finger leaves without pressing it; a mouse's name follows the pointer.
TEST_F(MenuTest, ARoundButtonHeldByAFingerNamesItselfUntilTheFingerLifts) {
    openMenu();
    ASSERT_NE(menu, nullptr);
    auto* input = Director::getInstance()->getEventDispatcher();
    const Rect r = menu->rulesButton->getWorldBoundingBox();
    const Vec2 on{r.getMidX(), r.getMidY()};
    const Vec2 away{Director::getInstance()->getVisibleSize().width / 2, 5};
    input->dispatchTouchBegan(1, on);
    ASSERT_TRUE(menu->captionLabel->isVisible());
    EXPECT_FALSE(menu->captionLabel->getString().empty());
    input->dispatchTouchMoved(1, away);
    input->dispatchTouchEnded(1, away);
    EXPECT_FALSE(menu->captionLabel->isVisible());
    EXPECT_EQ(RulesScene::running(*engine::Director::getInstance()), nullptr);

    // With a mouse over the button, its name stays after a press that slides off.
    input->dispatchMouseMove(on);
    input->dispatchTouchBegan(0, on);
    input->dispatchTouchMoved(0, away);
    input->dispatchTouchEnded(0, away);
    EXPECT_TRUE(menu->captionLabel->isVisible());
}

TEST_F(MenuTest, WithoutRewardedAdsEveryPlayersButtonStartsItsTable) {
    for (int players : {2, 3, 4}) {
        SCOPED_TRACE(players);
        Director::getInstance()->reset();
        // The table before saved its match: that one would be asked about first.
        platform::MatchSaveStore::getInstance()->clear();
        AdsManager::SHOW_REWARDED_ADS = false;
        openMenu();
        run(2.1);  // past the first tick: it must not disable anything
        SlidingButton* b = playersButton(players);
        EXPECT_EQ(badge(b), nullptr);
        EXPECT_TRUE(b->isEnabled());

        tapNode(b);
        EXPECT_EQ(store()->getIntegerForKey("nbusers", 0), players);
        run(0.5);
        EXPECT_TRUE(tableIsRunning());
        EXPECT_EQ(Director::getInstance()->getSceneCount(), 2u);
        EXPECT_FALSE(menu->adPanel->isVisible());
    }
}

TEST_F(MenuTest, RewardedAdsWithoutAnAdGreyTheButtonsAndIgnoreTheirTouches) {
    AdsManager::SHOW_REWARDED_ADS = true;
    AdsManager::interstitialRewardAdReady = false;
    openMenu();
    run(2.1);
    for (int players : {3, 4}) {
        SCOPED_TRACE(players);
        SlidingButton* b = playersButton(players);
        ASSERT_NE(badge(b), nullptr);
        EXPECT_TRUE(badge(b)->isVisible());
        EXPECT_FALSE(b->isEnabled());
        EXPECT_FALSE(b->isBright());
        tapNode(b);
        run(0.5);
        EXPECT_FALSE(tableIsRunning());
        EXPECT_FALSE(menu->adPanel->isVisible());
        EXPECT_EQ(store()->getIntegerForKey("nbusers", 0), 0);
    }
    // The two-player game never depends on an ad.
    tapNode(menu->twoPlayersButton);
    run(0.5);
    EXPECT_TRUE(tableIsRunning());
    EXPECT_EQ(store()->getIntegerForKey("nbusers", 0), 2);
}

TEST_F(MenuTest, ButtonsTakeTheirAdStateAtTheFirstTickTwoSecondsAfterBuilding) {
    AdsManager::interstitialRewardAdReady = true;
    openMenu();
    run(1.95);
    EXPECT_FALSE(menu->threePlayersButton->isEnabled());
    run(0.1);
    EXPECT_TRUE(menu->threePlayersButton->isEnabled());
    EXPECT_TRUE(menu->fourPlayersButton->isEnabled());
    // A ready ad enables the buttons but keeps the badge: the release opens the dialog.
    EXPECT_TRUE(badge(menu->threePlayersButton)->isVisible());

    // The ad goes away again: the next tick greys them once more.
    AdsManager::interstitialRewardAdReady = false;
    run(2.0);
    EXPECT_FALSE(menu->fourPlayersButton->isEnabled());
}

TEST_F(MenuTest, DuringARewardPeriodThreePlayersStartsAtOnceWithoutTheDialog) {
    AdsManager::TIME_REWARDED_ADS = true;
    openMenu();
    run(2.1);
    EXPECT_TRUE(menu->threePlayersButton->isEnabled());
    EXPECT_FALSE(badge(menu->threePlayersButton)->isVisible());

    tapNode(menu->threePlayersButton);
    EXPECT_FALSE(menu->adPanel->isVisible());
    EXPECT_EQ(overlay(), nullptr);
    EXPECT_EQ(store()->getIntegerForKey("nbusers", 0), 3);
    run(0.5);
    EXPECT_TRUE(tableIsRunning());
}

TEST_F(MenuTest, AcceptingTheDialogStoresThePlayersBeforeTheAdAndStartsTheRewardPeriod) {
    host->adsNetworkKey = "h_ads_network";  // the host's own rewarded video: observable here
    AdsManager::interstitialRewardAdReady = true;
    openMenu();
    run(2.1);
    tapNode(menu->fourPlayersButton);
    run(0.3);  // the panel's slide-in
    ASSERT_TRUE(menu->adPanel->isVisible());
    ASSERT_NE(overlay(), nullptr);
    EXPECT_FLOAT_EQ(menu->adPanel->getPositionY(), 160);
    EXPECT_EQ(menu->adPanel->getTag(), MenuScene::kPanelTag);

    tapDialogButton(MenuScene::kAcceptTag);
    EXPECT_EQ(host->rewardedVideoCalls, 1);
    EXPECT_EQ(host->playersAtRewardedVideo, 4);
    EXPECT_TRUE(AdsManager::TIME_REWARDED_ADS);
    EXPECT_FALSE(AdsManager::interstitialRewardAdReady);
    EXPECT_TRUE(RewardTimer::getInstance()->isScheduled());
    EXPECT_FALSE(menu->adPanel->isVisible());
    EXPECT_EQ(overlay(), nullptr);
    // The table opens when the reward is reported, not on accepting.
    run(0.5);
    EXPECT_FALSE(tableIsRunning());

    // Meanwhile the 3- and 4-player buttons start games directly, until the 300 s are over.
    run(2.0);
    EXPECT_FALSE(badge(menu->threePlayersButton)->isVisible());
    run(300);
    EXPECT_FALSE(AdsManager::TIME_REWARDED_ADS);
    run(2.0);
    EXPECT_FALSE(menu->threePlayersButton->isEnabled());
}

// The reward's report from the host carries no size: the dialog tells the bridge the seats before
// the ad is shown, and the opener gets them (the size is stored as well, as the menu always did).
TEST_F(MenuTest, TheRewardOpensATableOfTheSeatsOfTheAcceptedDialog) {
    host->adsNetworkKey = "h_ads_network";
    for (int players : {3, 4}) {
        SCOPED_TRACE(players);
        Director::getInstance()->reset();
        AdsManager::TIME_REWARDED_ADS = false;  // the reward period of the case before
        RewardTimer::getInstance()->unschedule();
        store()->setIntegerForKey("nbusers", 2);
        int opened = 0;
        HostBridge::setOpenTableHandler([&opened](int seats) { opened = seats; });
        AdsManager::interstitialRewardAdReady = true;
        openMenu();
        run(2.1);
        tapNode(playersButton(players));
        run(0.3);
        ASSERT_TRUE(menu->adPanel->isVisible());
        tapDialogButton(MenuScene::kAcceptTag);
        EXPECT_EQ(host->rewardedSeatsAtRewardedVideo, players);
        EXPECT_EQ(store()->getIntegerForKey("nbusers", 0), players);
        HostBridge::onHRewarded();
        run(0.1);
        EXPECT_EQ(opened, players);
    }
}

TEST_F(MenuTest, CancelCloseAndTheBackKeyDismissTheDialogWithoutStoringAnything) {
    constexpr int kBackKey = -1;
    for (int tag : {MenuScene::kCancelTag, MenuScene::kCloseTag, kBackKey}) {
        SCOPED_TRACE(tag);
        Director::getInstance()->reset();
        AdsManager::interstitialRewardAdReady = true;
        openMenu();
        run(2.1);
        tapNode(menu->threePlayersButton);
        run(0.3);
        ASSERT_TRUE(menu->adPanel->isVisible());
        if (tag == kBackKey) {
            releaseBack();
            EXPECT_FALSE(Director::getInstance()->isEnded()) << "the back key ended the program";
        } else if (tag == MenuScene::kCloseTag) {
            tapNode(menu->adPanel->getChildByTag(tag));
        } else {
            tapDialogButton(tag);
        }
        EXPECT_FALSE(menu->adPanel->isVisible());
        EXPECT_LT(menu->adPanel->getPositionY(), 0);
        EXPECT_EQ(overlay(), nullptr);
        EXPECT_EQ(store()->getIntegerForKey("nbusers", 0), 0);
        EXPECT_FALSE(AdsManager::TIME_REWARDED_ADS);
        EXPECT_TRUE(AdsManager::interstitialRewardAdReady);
        run(0.5);
        EXPECT_FALSE(tableIsRunning());
    }
}

TEST_F(MenuTest, OpeningTheDialogTwiceLeavesOneOverlayAndOneSetOfButtons) {
    // The overlay does not block the buttons under it, so a second tap opens the dialog again.
    AdsManager::interstitialRewardAdReady = true;
    openMenu();
    run(2.1);
    menu->watchAdDialog(3);
    menu->watchAdDialog(4);
    run(0.3);
    Node* dialog = menu->getChildByTag(MenuScene::kDialogLayer);
    int overlays = 0;
    for (const auto& c : dialog->getChildren()) overlays += c->getTag() == MenuScene::kOverlayTag;
    EXPECT_EQ(overlays, 1);
    int accepts = 0;
    for (const auto& c : menu->adPanel->getChildren())
        accepts += c->getTag() == MenuScene::kAcceptTag;
    EXPECT_EQ(accepts, 1);
    tapDialogButton(MenuScene::kAcceptTag);
    EXPECT_EQ(store()->getIntegerForKey("nbusers", 0), 4);
}

// The keyboard alone: Tab walks the tiles, the round buttons and the links in reading order and
// skips what cannot be pressed; Enter presses as a tap does; the dialog keeps the focus to itself
// and gives it back when it closes.
TEST_F(MenuTest, TheKeyboardReachesAndPressesEveryButtonAndStaysInTheDialog) {
    AdsManager::SHOW_REWARDED_ADS = true;
    AdsManager::interstitialRewardAdReady = false;
    openMenu();
    run(2.1);  // the 3- and 4-player tiles are greyed: no ad
    auto* e = Director::getInstance()->getEventDispatcher();
    auto press = [&](KeyCode k) {
        e->dispatchKey(k, true);
        e->dispatchKey(k, false);
    };
    ASSERT_NE(menu->focusRing, nullptr);
    EXPECT_EQ(menu->focusRing->focused(), nullptr);
    const std::vector<Node*> order{menu->twoPlayersButton, menu->wizardButton, menu->rateButton,
                                   menu->rulesButton,      menu->soundButton,  menu->optionsButton,
                                   menu->statsButton,      menu->privacyButton};
    for (Node* expected : order) {
        press(KeyCode::KEY_TAB);
        EXPECT_EQ(menu->focusRing->focused(), expected);
    }
    press(KeyCode::KEY_TAB);  // round again
    EXPECT_EQ(menu->focusRing->focused(), menu->twoPlayersButton);
    // Shift+Tab goes back, past the start to the last piece.
    e->dispatchKey(KeyCode::KEY_LEFT_SHIFT, true);
    press(KeyCode::KEY_TAB);
    e->dispatchKey(KeyCode::KEY_LEFT_SHIFT, false);
    EXPECT_EQ(menu->focusRing->focused(), menu->privacyButton);

    // The round button under focus shows its caption; Enter on the sound button toggles it.
    menu->focusRing->focus(menu->soundButton);
    EXPECT_TRUE(menu->captionLabel->isVisible());
    EXPECT_EQ(menu->captionLabel->getString(),
              LanguageManager::getInstance()->getStringForKey("wizardm3"));
    const bool sound = store()->getBoolForKey("sndeffects", true);
    press(KeyCode::KEY_RETURN);
    EXPECT_EQ(store()->getBoolForKey("sndeffects", true), !sound);
    // A release without its press (the key went down on another screen) presses nothing.
    e->dispatchKey(KeyCode::KEY_RETURN, false);
    EXPECT_EQ(store()->getBoolForKey("sndeffects", true), !sound);

    // With an ad ready, Enter on the 4 tile opens the dialog, whose accept button takes the
    // focus; Tab stays among the dialog's three buttons.
    AdsManager::interstitialRewardAdReady = true;
    run(2.0);
    menu->focusRing->focus(menu->fourPlayersButton);
    press(KeyCode::KEY_RETURN);
    run(0.3);
    ASSERT_TRUE(menu->adPanel->isVisible());
    Node* accept = menu->adPanel->getChildByTag(MenuScene::kAcceptTag);
    EXPECT_EQ(menu->focusRing->focused(), accept);
    for (int i = 0; i < 3; ++i) press(KeyCode::KEY_TAB);
    EXPECT_EQ(menu->focusRing->focused(), accept);
    press(KeyCode::KEY_TAB);  // cancel
    press(KeyCode::KEY_SPACE);
    EXPECT_FALSE(menu->adPanel->isVisible());
    EXPECT_EQ(store()->getIntegerForKey("nbusers", 0), 0);
    EXPECT_EQ(menu->focusRing->focused(), menu->fourPlayersButton);
}

TEST_F(MenuTest, SoundButtonTwiceReturnsTheSettingAndThePictures) {
    openMenu();
    SlidingButton* sound = menu->soundButton;
    ASSERT_EQ(sound->getNormalFile(), "img/soundon.png");
    tapNode(sound);
    EXPECT_FALSE(store()->getBoolForKey("sndeffects", true));
    EXPECT_EQ(sound->getNormalFile(), "img/soundoff.png");
    EXPECT_EQ(sound->getPressedFile(), "img/soundoffp.png");
    tapNode(sound);
    EXPECT_TRUE(store()->getBoolForKey("sndeffects", false));
    EXPECT_EQ(sound->getNormalFile(), "img/soundon.png");
    EXPECT_EQ(sound->getPressedFile(), "img/soundonp.png");

    // A menu built with the sound off shows the off pictures.
    store()->setBoolForKey("sndeffects", false);
    Director::getInstance()->reset();
    openMenu();
    EXPECT_EQ(menu->soundButton->getNormalFile(), "img/soundoff.png");
}

TEST_F(MenuTest, ConsentButtonExistsOnlyInTheEea) {
    for (bool inEea : {false, true}) {
        SCOPED_TRACE(inEea);
        Director::getInstance()->reset();
        store()->setBoolForKey("IN_EEA", inEea);
        openMenu();
        Node* consent = menu->getChildByTag(MenuScene::kConsentTag);
        EXPECT_EQ(consent != nullptr, inEea);
        if (consent) {
            // Beside the privacy link on the bottom row, the pair centred between the card fans
            // and neither covering the other.
            EXPECT_FLOAT_EQ(consent->getPositionY(), menu->privacyButton->getPositionY());
            const Rect c = consent->getBoundingBox(), p = menu->privacyButton->getBoundingBox();
            EXPECT_GT(c.getMinX(), p.getMaxX());
            EXPECT_NEAR((p.getMinX() + c.getMaxX()) / 2, 240, 0.5f);
            const int before = host->consentCalls;
            tapNode(consent);
            EXPECT_EQ(host->consentCalls, before + 1);
        }
    }
}

TEST_F(MenuTest, RatePrivacyAndBackKey) {
    openMenu();
    tapNode(menu->rateButton);
    EXPECT_EQ(host->rateCalls, 1);

    tapNode(menu->privacyButton);
    const auto& opened = Director::getInstance()->getDevice()->openedUrls;
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0], HostBridge::getPrivacyUrl());
    EXPECT_FALSE(opened[0].empty());

    EXPECT_FALSE(Director::getInstance()->isEnded());
    releaseBack();
    EXPECT_TRUE(Director::getInstance()->isEnded());
}

// The players tiles answer the pointer and the keyboard: the one under the pointer or the focus
// shows its lit picture, and only that one.
TEST_F(MenuTest, ThePlayersTileUnderThePointerOrTheFocusIsLit) {
    openMenu();
    auto lit = [this] {
        std::vector<bool> on;
        for (SlidingButton* b :
             {menu->twoPlayersButton, menu->threePlayersButton, menu->fourPlayersButton})
            on.push_back(b->isLit());
        return on;
    };
    EXPECT_EQ(lit(), (std::vector<bool>{false, false, false}));
    const Rect three = menu->threePlayersButton->getWorldBoundingBox();
    menu->hoverAt({three.getMidX(), three.getMidY()});
    EXPECT_EQ(lit(), (std::vector<bool>{false, true, false}));
    menu->hoverAt({1, 1});
    EXPECT_EQ(lit(), (std::vector<bool>{false, false, false}));
    menu->focusRing->focus(menu->twoPlayersButton);
    EXPECT_EQ(lit(), (std::vector<bool>{true, false, false}));
    EXPECT_FALSE(menu->twoPlayersButton->isHighlighted()) << "lit, not pressed";
}

TEST_F(MenuTest, OnTheDesktopRateOpensTheProjectPageThroughTheUrlOpener) {
    HostBridge::setHost(std::make_unique<platform::DesktopHost>());
    openMenu();
    const auto& opened = Director::getInstance()->getDevice()->openedUrls;
    const size_t before = opened.size();
    tapNode(menu->rateButton);
    ASSERT_EQ(opened.size(), before + 1);
    EXPECT_EQ(opened.back(), platform::projectPage());
    EXPECT_EQ(opened.back().rfind("https://", 0), 0u);
}

TEST_F(MenuTest, LeavingTheTableReturnsToTheSameMenuWhichStartsAgain) {
    openMenu();
    Scene* menuScene = runningScene();
    tapNode(menu->twoPlayersButton);
    // A second tap during the fade must not push a second table.
    tapNode(menu->twoPlayersButton);
    run(1.0);
    ASSERT_TRUE(tableIsRunning());
    EXPECT_EQ(Director::getInstance()->getSceneCount(), 2u);

    releaseBack();  // the table asks whether to leave
    run(0.5);
    ASSERT_EQ(tabledriver::board(), tabledriver::Board::Leave);
    tapNode(tabledriver::boardButton(5015));
    run(0.5);
    EXPECT_EQ(runningScene(), menuScene);
    EXPECT_EQ(Director::getInstance()->getSceneCount(), 1u);

    tapNode(menu->twoPlayersButton);
    run(0.5);
    EXPECT_TRUE(tableIsRunning());
}

TEST_F(MenuTest, RulesArePushedOverTheMenuAndTheTutorialReplacesIt) {
    openMenu();
    Scene* menuScene = runningScene();
    tapNode(menu->rulesButton);
    run(0.6);
    ASSERT_NE(runningLayer<RulesScene>(), nullptr);
    EXPECT_EQ(Director::getInstance()->getSceneCount(), 2u);
    tapNode(runningLayer<RulesScene>()->getChildByTag(RulesScene::kBackTag));
    run(0.1);
    EXPECT_EQ(runningScene(), menuScene);

    tapNode(menu->wizardButton);
    run(0.6);
    EXPECT_NE(runningLayer<TutorialScene>(), nullptr);
    EXPECT_EQ(Director::getInstance()->getSceneCount(), 1u);
}

// A match saved by an earlier run is offered under the players buttons; the offer opens its
// table as it was; a players button instead gives it up (counted as left); a damaged one is not
// offered and is reported once.
TEST_F(MenuTest, ASavedMatchIsOfferedContinuedOrGivenUp) {
    auto* saves = platform::MatchSaveStore::getInstance();
    openMenu();
    EXPECT_EQ(menu->continueButton, nullptr);

    Match m(3);
    {
        SeededRandom rnd(12);
        ScopedRandomSource scope(rnd);
        m.startAndDeal();
    }
    const std::vector<std::string> names{"You", "Zarkun", "Lina"};
    ASSERT_TRUE(saves->save({3, m.serialize(), names}));
    Director::getInstance()->reset();
    openMenu();
    ASSERT_NE(menu->continueButton, nullptr);
    EXPECT_NE(menu->continueButton->getTitleText().find("(3 players)"), std::string::npos);
    tapNode(menu->continueButton);
    run(0.35);
    ASSERT_TRUE(tableIsRunning());
    EXPECT_EQ(store()->getIntegerForKey("nbusers", 0), 3);
    EXPECT_TRUE(tabledriver::table()->match() == m);
    EXPECT_EQ(tabledriver::table()->seatNames()[1], "Zarkun");
    EXPECT_EQ(tabledriver::table()->seatNames()[2], "Lina");

    // The game is closed with the table open; at the next start a players button asks before
    // giving the saved match up. "No", the back key (also when the keyboard brought the player
    // there) and a tap beside the question keep it, and the menu as it was.
    Director::getInstance()->reset();
    openMenu();
    ASSERT_NE(menu->continueButton, nullptr);
    auto question = [this] {
        return menu->getChildByTag(MenuScene::kDialogLayer)->getChildByTag(screens::kQuestionTag);
    };
    for (const char* answer : {"no", "back key", "back key after the keyboard", "beside"}) {
        SCOPED_TRACE(answer);
        const bool byKeyboard = std::string(answer) == "back key after the keyboard";
        if (byKeyboard) menu->focusRing->focus(menu->twoPlayersButton);
        tapNode(menu->twoPlayersButton);
        ASSERT_NE(question(), nullptr);
        if (byKeyboard) {
            EXPECT_EQ(menu->focusRing->focused(),
                      question()->getChildByTag(screens::kQuestionNoTag))
                << "the keyboard starts on the safe answer";
        }
        if (std::string(answer) == "no")
            tapNode(question()->getChildByTag(screens::kQuestionNoTag));
        else if (std::string(answer) == "beside")
            tapNode(menu->threePlayersButton);
        else
            releaseBack();
        run(0.35);
        if (std::string(answer) == "beside") {
            EXPECT_NE(question(), nullptr) << "the buttons under the question take no touch";
            releaseBack();
        }
        EXPECT_EQ(question(), nullptr);
        EXPECT_FALSE(tableIsRunning());
        EXPECT_EQ(runningLayer<MenuScene>(), menu) << "the back key did not leave";
        EXPECT_TRUE(saves->hasSave());
        EXPECT_EQ(platform::StatsStore::getInstance()->read().forSize(3).left, 0);
    }
    EXPECT_EQ(menu->focusRing->scopeCount(), 1u) << "the question's keyboard scope is closed";
    // "Yes": the saved match counts as left, and the new table opens.
    tapNode(menu->twoPlayersButton);
    ASSERT_NE(question(), nullptr);
    tapNode(question()->getChildByTag(screens::kQuestionYesTag));
    EXPECT_EQ(question(), nullptr);
    EXPECT_FALSE(saves->hasSave());
    EXPECT_EQ(platform::StatsStore::getInstance()->read().forSize(3).left, 1);
    run(0.35);
    ASSERT_TRUE(tableIsRunning());
    EXPECT_EQ(tabledriver::table()->match().seats(), 2);

    // A damaged save: no offer, one line.
    ASSERT_TRUE(saves->save({3, m.serialize().substr(0, 50), names}));
    std::vector<std::string> lines;
    auto previous = engine::setLogSink([&lines](const std::string& l) { lines.push_back(l); });
    Director::getInstance()->reset();
    openMenu();
    engine::setLogSink(previous);
    EXPECT_EQ(menu->continueButton, nullptr);
    EXPECT_FALSE(saves->hasSave());
    ASSERT_EQ(std::count_if(lines.begin(), lines.end(),
                            [](const std::string& l) { return l.rfind("resume:", 0) == 0; }),
              1);
}

}  // namespace
