// The double fires thousands of listener events and completions from its threads while the main
// thread shows, loads, refreshes and reads the flags. Meant for ThreadSanitizer.

#include <gtest/gtest.h>

#include <chrono>

#include "AdsFixture.h"

namespace {

class AdsStressTest : public AdsFixture {};

TEST_F(AdsStressTest, CallBacksFromSdkThreadsRaceWithTheMainThread) {
    fake::AdScript s;
    s.init = {fake::Mode::Thread, 0, std::chrono::microseconds(50)};
    s.load = {fake::Mode::Thread, 0, std::chrono::microseconds(80)};
    s.chaosEvents = 400;
    s.initFailPercent = 30;
    s.loadFailPercent = 30;
    control->setScript(s);
    AdsManager::initInterstitial();
    AdsManager::initInterstitialReward();

    // A fixed amount of work rather than a stretch of wall time: the same race on a loaded machine.
    for (int i = 0; i < 4000; ++i) {
        AdsManager::showInterstitial(0);
        AdsManager::showInterstitialReward(0);
        if (i % 3 == 0) AdsManager::updateState();
        if (i % 7 == 0) AdsManager::loadInterstitial();
        // The menu's reads.
        if (AdsManager::interstitialRewardAdReady && AdsManager::TIME_REWARDED_ADS) break;
        frames();
    }
    const size_t objects = control->adCount();
    AdsManager::reset();  // joins every thread of the double
    frames(2);
    RecordProperty("adObjects", static_cast<int>(objects));
    EXPECT_GT(objects, 10u) << "dismissals from SDK threads kept replacing the objects";
    EXPECT_GT(tablesOpened, 0);
}

}  // namespace
