/*
 * Runs the ad cycle of AdsManager on a simulated SDK: load, show, dismiss, then reward or reload.
 * Time passes only through the frames the tests step; an ad is still loading after 0.5 s and ready
 * after 1.1 s, and the same waits decide whether it can be dismissed. The placeholder is a child
 * of the running scene, counters below it show whether input leaks through, and the table handler
 * counts rewards. The last test uses the default backend instead.
 */
#include <gtest/gtest.h>

#include "engine/core/Director.h"
#include "engine/core/Event.h"
#include "engine/core/Label.h"
#include "engine/core/Node.h"
#include "platform/AdsManager.h"
#include "platform/HostBridge.h"
#include "platform/RemoteSettings.h"

namespace {

class SimulatedAdsTest : public ::testing::Test {
  protected:
    void SetUp() override {
        director()->reset();
        RemoteSettings::getInstance()->reset();
        // AdsManager keeps its state in static members, so what an earlier test left is cleared
        // before the new SDK goes in.
        AdsManager::reset();
        AdsManager::setSdk(platform::createSimulatedAdsSdk(1.0f));
        HostBridge::setOpenTableHandler([this](int) { ++tablesOpened; });
        scene = engine::Scene::create();
        director()->runWithScene(scene);
        // Something below the ad that would react to a touch.
        auto below = engine::EventListenerTouchOneByOne::create();
        below->onTouchBegan = [this](engine::Touch*, engine::Event*) {
            ++touchesBelow;
            return true;
        };
        director()->getEventDispatcher()->addEventListenerWithSceneGraphPriority(below,
                                                                                 scene.get());
        // And something that would react to a key (the menu leaves on the back key, a board's
        // button is pressed by Enter).
        auto keys = engine::EventListenerKeyboard::create();
        keys->onKeyPressed = [this](engine::KeyCode, engine::Event*) { ++keysBelow; };
        keys->onKeyReleased = [this](engine::KeyCode, engine::Event*) { ++keysBelow; };
        director()->getEventDispatcher()->addEventListenerWithSceneGraphPriority(keys, scene.get());
    }
    void TearDown() override {
        AdsManager::reset();
        AdsManager::setSdk(nullptr);
        // The handler captures this fixture, so it must not stay installed after it.
        HostBridge::setOpenTableHandler({});
        director()->reset();
    }
    static engine::Director* director() { return engine::Director::getInstance(); }
    // One press sends two events, down and up, so it adds 2 to keysBelow if it gets through. A
    // click adds only 1 to touchesBelow, which counts the start of a touch.
    static void press(engine::KeyCode key) {
        director()->getEventDispatcher()->dispatchKey(key, true);
        director()->getEventDispatcher()->dispatchKey(key, false);
    }
    static void click() {
        director()->getEventDispatcher()->dispatchTouchBegan(1, {100, 100});
        director()->getEventDispatcher()->dispatchTouchEnded(1, {100, 100});
    }
    engine::Node* placeholder() const {
        for (const auto& child : scene->getChildren()) {
            // The ad is recognised by its z-order alone, so nothing else in the scene may go above
            // 1000. The scene owns the node: the pointer is good only while the ad is up.
            if (child->getLocalZOrder() > 1000) return child.get();
        }
        return nullptr;
    }
    static bool showsText(const engine::Node* node, const std::string& text) {
        for (const auto& child : node->getChildren()) {
            auto* label = dynamic_cast<engine::Label*>(child.get());
            if (label && label->getString() == text) return true;
        }
        return false;
    }

    std::shared_ptr<engine::Scene> scene;
    int tablesOpened = 0;
    int touchesBelow = 0;
    int keysBelow = 0;
};

TEST_F(SimulatedAdsTest, RewardedFlowShowsAPlaceholderThatOpensTheTableWhenDismissed) {
    AdsManager::initInterstitialReward();
    director()->runFor(0.5);
    AdsManager::showInterstitialReward(0);
    EXPECT_EQ(placeholder(), nullptr) << "not loaded before its delay";

    director()->runFor(0.6);
    AdsManager::updateState();
    EXPECT_TRUE(AdsManager::interstitialRewardAdReady);
    AdsManager::showInterstitialReward(0);
    engine::Node* ad = placeholder();
    ASSERT_NE(ad, nullptr);
    EXPECT_TRUE(showsText(ad, "Advertisement"));

    click();  // too early: the player must look at it for a second
    director()->runFor(0.5);
    EXPECT_NE(placeholder(), nullptr);
    // 0.5 + 0.6 = 1.1 s on screen, past the second that has to go by.
    director()->runFor(0.6);
    click();
    EXPECT_EQ(placeholder(), nullptr);
    EXPECT_EQ(touchesBelow, 0) << "the ad takes every touch while it is up";
    // The table need not open within the click itself, so one frame is stepped before counting.
    director()->mainLoop(1.f / 60);
    EXPECT_EQ(tablesOpened, 1);
    EXPECT_FALSE(AdsManager::interstitialRewardAdShown);

    click();
    EXPECT_EQ(touchesBelow, 1) << "touches reach the game again";
}

// Keys go to the ad alone while it is up: none reaches the game under it, and back, Enter and Space
// close it as a click does once it can be closed (the reward is kept).
TEST_F(SimulatedAdsTest, KeysGoToTheAdAloneAndCloseItLikeAClick) {
    using engine::KeyCode;
    for (KeyCode key : {KeyCode::KEY_BACK, KeyCode::KEY_ESCAPE, KeyCode::KEY_RETURN,
                        KeyCode::KEY_ENTER, KeyCode::KEY_SPACE}) {
        SCOPED_TRACE(static_cast<int>(key));
        // The table count runs on through the loop, so each round compares with its own start.
        const int opened = tablesOpened;
        keysBelow = 0;
        AdsManager::initInterstitialReward();
        director()->runFor(1.1);
        AdsManager::updateState();
        AdsManager::showInterstitialReward(0);
        ASSERT_NE(placeholder(), nullptr);
        press(key);  // too early
        press(KeyCode::KEY_LEFT_ARROW);
        EXPECT_NE(placeholder(), nullptr);
        director()->runFor(1.1);
        press(KeyCode::KEY_TAB);
        EXPECT_NE(placeholder(), nullptr) << "only the keys that close do";
        // The release follows a press that may already have closed the ad, and it must not reach
        // the game either: keysBelow has to stay 0, not become 1.
        press(key);
        EXPECT_EQ(placeholder(), nullptr);
        EXPECT_EQ(keysBelow, 0) << "the ad takes every key while it is up";
        director()->mainLoop(1.f / 60);
        EXPECT_EQ(tablesOpened, opened + 1) << "the reward is kept";
        press(key);
        EXPECT_EQ(keysBelow, 2) << "keys reach the game again";
    }
}

TEST_F(SimulatedAdsTest, InterstitialCycleReloadsAfterDismissal) {
    AdsManager::initInterstitial();
    director()->runFor(1.1);
    AdsManager::showInterstitial(0);
    ASSERT_NE(placeholder(), nullptr);
    director()->runFor(1.1);
    click();
    // No second init call follows, so the dismissal itself must start the next load.
    director()->runFor(0.5);
    AdsManager::showInterstitial(0);
    EXPECT_EQ(placeholder(), nullptr) << "the new ad is still loading";
    director()->runFor(0.6);
    AdsManager::showInterstitial(0);
    EXPECT_NE(placeholder(), nullptr);
    // A plain interstitial carries no reward, unlike the rewarded one.
    EXPECT_EQ(tablesOpened, 0);
}

TEST(DesktopAdsTest, TheDefaultBackendNeverShowsAnAd) {
    // This test has no fixture, so it clears the shared director and ads state itself, before and
    // after.
    engine::Director::getInstance()->reset();
    AdsManager::reset();
    AdsManager::setSdk(nullptr);
    AdsManager::initAds();
    AdsManager::initInterstitial();
    AdsManager::initInterstitialReward();
    // Far longer than the simulated ad needs, so that an absent ad can't be one that is still
    // loading.
    engine::Director::getInstance()->runFor(5);
    AdsManager::showInterstitial(0);
    AdsManager::showInterstitialReward(0);
    EXPECT_FALSE(AdsManager::interstitialAdShown);
    EXPECT_FALSE(AdsManager::interstitialRewardAdShown);
    AdsManager::updateState();
    EXPECT_FALSE(AdsManager::interstitialRewardAdReady);
    AdsManager::reset();
    engine::Director::getInstance()->reset();
}

}  // namespace
