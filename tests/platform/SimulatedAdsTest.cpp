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
        AdsManager::reset();
        AdsManager::setSdk(platform::createSimulatedAdsSdk(1.0f));
        HostBridge::setOpenTableHandler([this] { ++tablesOpened; });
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
    }
    void TearDown() override {
        AdsManager::reset();
        AdsManager::setSdk(nullptr);
        HostBridge::setOpenTableHandler({});
        director()->reset();
    }
    static engine::Director* director() { return engine::Director::getInstance(); }
    static void click() {
        director()->getEventDispatcher()->dispatchTouchBegan(1, {100, 100});
        director()->getEventDispatcher()->dispatchTouchEnded(1, {100, 100});
    }
    engine::Node* placeholder() const {
        for (const auto& child : scene->getChildren()) {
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
    director()->runFor(0.6);
    click();
    EXPECT_EQ(placeholder(), nullptr);
    EXPECT_EQ(touchesBelow, 0) << "the ad takes every touch while it is up";
    director()->mainLoop(1.f / 60);
    EXPECT_EQ(tablesOpened, 1);
    EXPECT_FALSE(AdsManager::interstitialRewardAdShown);

    click();
    EXPECT_EQ(touchesBelow, 1) << "touches reach the game again";
}

TEST_F(SimulatedAdsTest, InterstitialCycleReloadsAfterDismissal) {
    AdsManager::initInterstitial();
    director()->runFor(1.1);
    AdsManager::showInterstitial(0);
    ASSERT_NE(placeholder(), nullptr);
    director()->runFor(1.1);
    click();
    director()->runFor(0.5);
    AdsManager::showInterstitial(0);
    EXPECT_EQ(placeholder(), nullptr) << "the new ad is still loading";
    director()->runFor(0.6);
    AdsManager::showInterstitial(0);
    EXPECT_NE(placeholder(), nullptr);
    EXPECT_EQ(tablesOpened, 0);
}

TEST(DesktopAdsTest, TheDefaultBackendNeverShowsAnAd) {
    engine::Director::getInstance()->reset();
    AdsManager::reset();
    AdsManager::setSdk(nullptr);
    AdsManager::initAds();
    AdsManager::initInterstitial();
    AdsManager::initInterstitialReward();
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
