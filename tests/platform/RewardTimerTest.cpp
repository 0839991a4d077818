/*
 * Drives the reward timer with stepped frames and watches the flag it clears,
 * AdsManager::TIME_REWARDED_ADS. Timer, settings, director and flag are shared by the whole
 * process, so the fixture puts them back around each test. With no host and nothing delivered the
 * period is 300 s, which is 1200 frames of 0.25 s.
 */
#include <gtest/gtest.h>

#include "RecordingHost.h"
#include "engine/core/Director.h"
#include "platform/AdsManager.h"
#include "platform/HostBridge.h"
#include "platform/RemoteSettings.h"
#include "platform/RewardTimer.h"

namespace {

class RewardTimerTest : public ::testing::Test {
  protected:
    void SetUp() override {
        director()->reset();
        RemoteSettings::getInstance()->reset();
        HostBridge::setHost(nullptr);
        AdsManager::TIME_REWARDED_ADS = true;
    }
    void TearDown() override {
        RewardTimer::getInstance()->unschedule();
        RemoteSettings::getInstance()->reset();
        AdsManager::TIME_REWARDED_ADS = false;
        director()->reset();
    }
    static engine::Director* director() { return engine::Director::getInstance(); }
    // Steps whole frames of 0.25 s (exact in binary), so boundaries fall on frames.
    static void run(double seconds) { director()->runFor(seconds, 0.25f); }
};

TEST_F(RewardTimerTest, DefaultRewardTimeClearsTheFlagAfter300SecondsExactlyOnce) {
    RewardTimer::getInstance()->schedule();
    // 1199 frames, one short of the end.
    run(299.75);
    EXPECT_TRUE(AdsManager::TIME_REWARDED_ADS);
    run(0.25);
    EXPECT_FALSE(AdsManager::TIME_REWARDED_ADS);
    EXPECT_FALSE(RewardTimer::getInstance()->isScheduled());

    AdsManager::TIME_REWARDED_ADS = true;  // a later period set by the menu is not touched
    run(900);
    EXPECT_TRUE(AdsManager::TIME_REWARDED_ADS);
}

TEST_F(RewardTimerTest, SchedulingAgainWhileRunningDoesNotExtendThePeriod) {
    RewardTimer::getInstance()->schedule();
    run(200);
    RewardTimer::getInstance()->schedule();
    // 200 + 100 = 300, so the first period ends here; a restart at 200 would leave 200 s to go.
    run(100);
    EXPECT_FALSE(AdsManager::TIME_REWARDED_ADS);
}

TEST_F(RewardTimerTest, TimeInTheBackgroundDoesNotCount) {
    RemoteSettings::getInstance()->rewardTime = 120;
    RewardTimer::getInstance()->schedule();
    run(60);
    director()->stopAnimation();
    run(600);  // ten minutes in the background: no frame is stepped
    director()->startAnimation();
    // Counting these 600 s would pass the 120 s limit at once. Instead 60 + 0 + 59.75 leaves one
    // frame to go, and the last 0.25 s ends the period.
    director()->mainLoop(600.f);  // the first frame back counts as 0 whatever the clock says
    EXPECT_TRUE(AdsManager::TIME_REWARDED_ADS);
    run(59.75);
    EXPECT_TRUE(AdsManager::TIME_REWARDED_ADS);
    run(0.25);
    EXPECT_FALSE(AdsManager::TIME_REWARDED_ADS);
}

TEST_F(RewardTimerTest, UnscheduleStopsTheTimerAndTheFlagStays) {
    RewardTimer::getInstance()->schedule();
    run(10);
    RewardTimer::getInstance()->unschedule();
    // Well past 300 s in total, so a timer still running would have cleared the flag.
    run(600);
    EXPECT_TRUE(AdsManager::TIME_REWARDED_ADS);
}

}  // namespace
