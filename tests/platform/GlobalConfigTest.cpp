/*
 * Steps the director's frames by hand to check a countdown that clears
 * AdmobHelper::TIME_REWARDED_ADS once the reward time has run out. The flag, the director and the
 * helpers are shared by the whole process, so the fixture sets them before a test and puts them
 * back after it. Each test schedules the timer, runs some seconds of frames and then reads the
 * flag.
 */
#include <gtest/gtest.h>

#include "RecordingHost.h"
#include "engine/core/Director.h"
#include "platform/AdmobHelper.h"
#include "platform/FirebaseHelper.h"
#include "platform/GlobalConfig.h"
#include "platform/QVJNIHelper.h"

namespace {

class GlobalConfigTest : public ::testing::Test {
  protected:
    void SetUp() override {
        director()->reset();
        FirebaseHelper::getInstance()->reset();
        QVJNIHelper::setHost(nullptr);
        AdmobHelper::TIME_REWARDED_ADS = true;
    }
    void TearDown() override {
        // GlobalConfig outlives the test, so a countdown that is still running is stopped here
        // before the next test schedules its own.
        GlobalConfig::getInstance()->unschedule();
        FirebaseHelper::getInstance()->reset();
        AdmobHelper::TIME_REWARDED_ADS = false;
        director()->reset();
    }
    static engine::Director* director() { return engine::Director::getInstance(); }
    // Steps whole frames of 0.25 s (exact in binary), so boundaries fall on frames.
    static void run(double seconds) { director()->runFor(seconds, 0.25f); }
};

TEST_F(GlobalConfigTest, DefaultRewardTimeClearsTheFlagAfter300SecondsExactlyOnce) {
    GlobalConfig::getInstance()->schedule();
    // 299.75 s is 1199 frames of 0.25 s, one frame short of the 300 s limit, which the next single
    // frame reaches.
    run(299.75);
    EXPECT_TRUE(AdmobHelper::TIME_REWARDED_ADS);
    run(0.25);
    EXPECT_FALSE(AdmobHelper::TIME_REWARDED_ADS);
    EXPECT_FALSE(GlobalConfig::getInstance()->isScheduled());

    AdmobHelper::TIME_REWARDED_ADS = true;  // a later period set by the menu is not touched
    run(900);
    EXPECT_TRUE(AdmobHelper::TIME_REWARDED_ADS);
}

TEST_F(GlobalConfigTest, SchedulingAgainWhileRunningDoesNotExtendThePeriod) {
    GlobalConfig::getInstance()->schedule();
    run(200);
    GlobalConfig::getInstance()->schedule();
    // 200 s + 100 s make 300 s from the first call. Had the second call restarted the countdown,
    // 200 s would be left and the flag would still be true.
    run(100);
    EXPECT_FALSE(AdmobHelper::TIME_REWARDED_ADS);
}

TEST_F(GlobalConfigTest, TimeInTheBackgroundDoesNotCount) {
    FirebaseHelper::getInstance()->rewardTime = 120;
    GlobalConfig::getInstance()->schedule();
    run(60);
    director()->stopAnimation();
    run(600);  // ten minutes in the background: no frame is stepped
    director()->startAnimation();
    director()->mainLoop(600.f);  // the first frame back counts as 0 whatever the clock says
    EXPECT_TRUE(AdmobHelper::TIME_REWARDED_ADS);
    // 60 s before the pause and 59.75 s after it leave one frame of the 120 s, so neither the 600
    // s away nor the 600 s delta was added.
    run(59.75);
    EXPECT_TRUE(AdmobHelper::TIME_REWARDED_ADS);
    run(0.25);
    EXPECT_FALSE(AdmobHelper::TIME_REWARDED_ADS);
}

TEST_F(GlobalConfigTest, UnscheduleStopsTheTimerAndTheFlagStays) {
    GlobalConfig::getInstance()->schedule();
    run(10);
    GlobalConfig::getInstance()->unschedule();
    run(600);
    EXPECT_TRUE(AdmobHelper::TIME_REWARDED_ADS);
}

}  // namespace
