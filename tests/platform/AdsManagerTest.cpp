/*
 * Checks how the ads manager starts, shows, replaces and retries its two kinds of interstitial,
 * using a double that does what its script says. The manager's state is static, so the fixture
 * resets it around each test, and a test may raise a flag by hand to see which call lowers it.
 * Listener events and completions can come from a second thread; their effects on ad objects and
 * the scene are looked for after the engine loop has turned. New scripts affect only ads created
 * afterwards, which lets a test fail one object and let its replacement succeed.
 */
#include <gtest/gtest.h>

#include <thread>

#include "AdsFixture.h"

using fake::Mode;
using platform::AdError;

namespace {

// Used where a test must see the time between the start of a load and its end: the result stays
// pending until load.complete() is called.
fake::AdScript manualLoad() {
    fake::AdScript s;
    s.load.mode = Mode::Manual;
    return s;
}

class AdsManagerTest : public AdsFixture {};

TEST_F(AdsManagerTest, StartingTheSdkSetsTheTestDevicesUnlessADependencyIsMissing) {
    AdsManager::setTestDeviceIds({"DEVICE-A", "DEVICE-B"});
    AdsManager::initAds();
    // Stops the test here on a wrong count, because the next line indexes the list.
    ASSERT_EQ(control->configurations.size(), 1u);
    EXPECT_EQ(control->configurations[0].testDeviceIds,
              (std::vector<std::string>{"DEVICE-A", "DEVICE-B"}));
    EXPECT_EQ(control->createAppCalls, 1);

    // From here the double answers FailedMissingDependency. The attempt is counted, giving 2, but
    // setRequestConfiguration must not be reached again.
    control->missingDependency = true;
    AdsManager::initAds();
    EXPECT_EQ(control->initializeCalls, 2);
    EXPECT_EQ(control->configurations.size(), 1u) << "nothing is configured without the SDK";
}

TEST_F(AdsManagerTest, InterstitialShowsOncePerLoadedAdAndReloadsAfterDismissal) {
    AdsManager::initInterstitial();
    ASSERT_EQ(control->adCount(), 1u);
    EXPECT_EQ(ad(0).loadedUnits,
              std::vector<std::string>{RemoteSettings::builtInInterstitialAdUnit()});

    AdsManager::showInterstitial(0);
    AdsManager::showInterstitial(0);
    EXPECT_EQ(ad(0).shows(), 1) << "a second show before the dismissal does nothing";
    EXPECT_TRUE(AdsManager::interstitialAdShown);

    // The SDK reports the dismissal on its own thread; the flag changes there, the new object
    // is made on the main thread.
    control->setScript(manualLoad());
    // Joined at once, so the test is not a race: the flag is read after the listener has returned,
    // and before a frame could create the second object.
    std::thread sdkThread([&] { ad(0).listener.load()->OnAdDismissedFullScreenContent(); });
    sdkThread.join();
    EXPECT_FALSE(AdsManager::interstitialAdShown);
    EXPECT_EQ(control->adCount(), 1u);
    frames();
    ASSERT_EQ(control->adCount(), 2u);

    // The replacement's load is pending under the manual script. If this refused call raised the
    // shown flag, later shows would be taken for repeats.
    AdsManager::showInterstitial(0);
    EXPECT_EQ(ad(1).shows(), 0) << "the new object has not loaded yet";
    EXPECT_FALSE(AdsManager::interstitialAdShown);

    // With the load finished, an identical call succeeds on object 1, and object 0 keeps its
    // single show.
    ad(1).load.complete();
    AdsManager::showInterstitial(0);
    EXPECT_EQ(ad(1).shows(), 1);
    EXPECT_EQ(ad(0).shows(), 1);
}

// A set-up in which neither ad may be shown. Code 0 stands for success in both error fields, and
// what must give a unique test name once its spaces are replaced.
struct RefusedShow {
    const char* what;
    bool showAds;
    bool showInterstitials;
    int initError;
    int loadError;
    Mode loadMode;
};

class RefusedShowTest : public AdsFixture, public ::testing::WithParamInterface<RefusedShow> {};

TEST_P(RefusedShowTest, ShowDoesNothing) {
    const RefusedShow c = GetParam();
    fake::AdScript s;
    s.init.error = c.initError;
    s.load.error = c.loadError;
    s.load.mode = c.loadMode;
    control->setScript(s);
    // The order fixes the numbering: ad(0) is the interstitial and ad(1) the rewarded one. Both
    // are created before the switches change, so the switches act on the show alone.
    AdsManager::initInterstitial();
    AdsManager::initInterstitialReward();
    AdsManager::SHOW_ADS = c.showAds;
    AdsManager::SHOW_INTERSTITIAL_ADS = c.showInterstitials;

    AdsManager::showInterstitial(0);
    AdsManager::showInterstitialReward(0);
    EXPECT_EQ(ad(0).shows(), 0);
    EXPECT_EQ(ad(1).shows(), 0);
    // A refused show must not leave a flag up, since no dismissal would follow to lower it.
    EXPECT_FALSE(AdsManager::interstitialAdShown);
    EXPECT_FALSE(AdsManager::interstitialRewardAdShown);
}

// One fault per row, so a failing row names its cause. "init failed" has code 1 for the
// initialisation, with both switches on and a load that would succeed.
INSTANTIATE_TEST_SUITE_P(
    Cases, RefusedShowTest,
    ::testing::Values(RefusedShow{"ads off", false, true, 0, 0, Mode::Immediate},
                      RefusedShow{"interstitials off", true, false, 0, 0, Mode::Immediate},
                      RefusedShow{"init failed", true, true, 1, 0, Mode::Immediate},
                      RefusedShow{"load failed", true, true, 0, 3, Mode::Immediate},
                      RefusedShow{"still loading", true, true, 0, 0, Mode::Manual}),
    [](const auto& info) {
        // Spaces are not allowed in a GoogleTest parameter name; "ads off" turns into ads_off.
        std::string name = info.param.what;
        for (char& ch : name) {
            if (ch == ' ') ch = '_';
        }
        return name;
    });

TEST_F(AdsManagerTest, NoAdObjectMeansNothingToShow) {
    // Starts from true, so the false below is the work of the show call and not a leftover
    // default.
    AdsManager::interstitialRewardAdReady = true;
    AdsManager::showInterstitial(0);
    AdsManager::showInterstitialReward(0);
    EXPECT_FALSE(AdsManager::interstitialRewardAdReady) << "cleared before any check";
    EXPECT_EQ(control->adCount(), 0u);
}

TEST_F(AdsManagerTest, ConsentNonPersonalizedAddsTheNpaExtraToEveryRequest) {
    struct Case {
        const char* stored;  // null: nothing stored
        bool npa;
    };
    // Only the last row matches. The lower-case row and the one with a trailing space guard
    // against a comparison that ignores case or trims.
    const Case cases[] = {{nullptr, false},
                          {"UNKNOWN", false},
                          {"PERSONALIZED", false},
                          {"non_personalized", false},
                          {"NON_PERSONALIZED ", false},
                          {"NON_PERSONALIZED", true}};
    for (const Case& c : cases) {
        auto* store = director()->getStore();
        // Clears what the previous row stored, so a null row really tests an absent key.
        store->deleteValueForKey("CONSENT_NPA");
        if (c.stored) store->setStringForKey("CONSENT_NPA", c.stored);
        const platform::AdRequest r = AdsManager::createAdRequest();
        // Adds the row's value to a failure message. The null pointer is swapped for text, as it
        // cannot be printed as a string.
        SCOPED_TRACE(c.stored ? c.stored : "(absent)");
        if (c.npa) {
            ASSERT_EQ(r.extras.size(), 1u);
            EXPECT_EQ(r.extras.at("com/google/ads/mediation/admob/AdMobAdapter"),
                      (std::map<std::string, std::string>{{"npa", "1"}}));
        } else {
            EXPECT_FALSE(r.hasExtras());
        }
    }

    // Here the consent value has to travel the whole way, through each ad's load and into the
    // request that the double recorded.
    director()->getStore()->setStringForKey("CONSENT_NPA", "NON_PERSONALIZED");
    AdsManager::initInterstitial();
    AdsManager::initInterstitialReward();
    ASSERT_EQ(ad(0).requests.size(), 1u);
    ASSERT_EQ(ad(1).requests.size(), 1u);
    EXPECT_TRUE(ad(0).requests[0].hasExtras());
    EXPECT_TRUE(ad(1).requests[0].hasExtras());
}

TEST_F(AdsManagerTest, UpdateStateCountsAPendingLoadAsReadyAndRestartsAFailedOne) {
    AdsManager::interstitialRewardAdReady = true;
    AdsManager::updateState();
    EXPECT_FALSE(AdsManager::interstitialRewardAdReady) << "no object yet";

    // Also applies to the replacement made later in this test, so that one stays pending until it
    // is completed by hand.
    control->setScript(manualLoad());
    AdsManager::initInterstitialReward();
    AdsManager::updateState();
    EXPECT_TRUE(AdsManager::interstitialRewardAdReady) << "pending load";
    EXPECT_EQ(control->adCount(), 1u);

    // The failure alone creates nothing that is checked here; updateState, called next without a
    // frame between, has to notice it and start again.
    ad(0).load.complete(AdError{3, "no fill", "test"});
    AdsManager::interstitialRewardAdShown = true;
    AdsManager::updateState();
    EXPECT_FALSE(AdsManager::interstitialRewardAdReady);
    EXPECT_FALSE(AdsManager::interstitialRewardAdShown);
    ASSERT_EQ(control->adCount(), 2u) << "a new rewarded interstitial";
    EXPECT_EQ(ad(1).loads(), 1);

    ad(1).load.complete();
    AdsManager::updateState();
    EXPECT_TRUE(AdsManager::interstitialRewardAdReady);
}

// The desktop without ads: the start-up sequence, the menu's shows and the state refresh all
// return before the SDK, so it never creates an app, an ad object or an error to report.
TEST_F(AdsManagerTest, SwitchedOffTheManagerNeverReachesTheSdk) {
    AdsManager::setEnabled(false);
    AdsManager::interstitialRewardAdReady = true;
    AdsManager::initAds();
    AdsManager::initInterstitial();
    AdsManager::initInterstitialReward();
    AdsManager::loadInterstitial();
    AdsManager::showInterstitial(0);
    AdsManager::showInterstitialReward(0);
    AdsManager::updateState();
    // Ten seconds of engine time at 60 frames a second, so delayed work would have had its chance
    // to reach the SDK.
    frames(600);
    EXPECT_EQ(control->createAppCalls, 0);
    EXPECT_EQ(control->initializeCalls, 0);
    EXPECT_EQ(control->adCount(), 0u);
    EXPECT_FALSE(AdsManager::interstitialRewardAdReady);

    // Going from 0 objects to 1 with the same double shows that the switch, and nothing else in
    // the set-up, kept the SDK out of reach.
    AdsManager::reset();
    EXPECT_TRUE(AdsManager::isEnabled()) << "reset switches it back on";
    AdsManager::initInterstitial();
    EXPECT_EQ(control->adCount(), 1u);
}

TEST_F(AdsManagerTest, DismissingTheRewardedInterstitialOpensTheTableOnTheMainThread) {
    AdsManager::SHOW_REWARDED_ADS = false;  // the menu stops offering it; it still loads
    AdsManager::initInterstitialReward();
    AdsManager::updateState();
    ASSERT_TRUE(AdsManager::interstitialRewardAdReady);
    AdsManager::showInterstitialReward(0);
    EXPECT_EQ(ad(0).shows(), 1);
    EXPECT_FALSE(AdsManager::interstitialRewardAdReady);
    EXPECT_TRUE(AdsManager::interstitialRewardAdShown);

    // Splits the effects by thread: the flag is already down after the join, but the table count
    // stays 0 until the main loop turns.
    std::thread sdkThread([&] { ad(0).listener.load()->OnAdDismissedFullScreenContent(); });
    sdkThread.join();
    EXPECT_FALSE(AdsManager::interstitialRewardAdShown);
    EXPECT_EQ(tablesOpened, 0) << "nothing of the scene on the SDK's thread";
    frames();
    EXPECT_EQ(tablesOpened, 1);
    EXPECT_EQ(control->adCount(), 2u) << "a fresh rewarded interstitial for the next time";
    EXPECT_EQ(ad(1).loads(), 1);
}

TEST_F(AdsManagerTest, AnAdReplacedInsideItsOwnListenerLivesUntilTheCallBackHasReturned) {
    AdsManager::initInterstitialReward();
    AdsManager::showInterstitialReward(0);
    // The listener runs on the main thread, from inside the ad object (as the desktop
    // simulation does); the ad must survive the call and go only later.
    ad(0).listener.load()->OnAdDismissedFullScreenContent();
    EXPECT_FALSE(ad(0).destroyed);
    // Frame one creates the replacement and only retires object 0; frame two destroys it.
    // Destroying it sooner could free an ad whose listener call is still on the stack.
    frames();
    EXPECT_EQ(control->adCount(), 2u);
    EXPECT_FALSE(ad(0).destroyed) << "retired, not destroyed, by the re-initialisation";
    frames();
    EXPECT_TRUE(ad(0).destroyed);
    EXPECT_FALSE(ad(1).destroyed);
    EXPECT_EQ(tablesOpened, 1);
}

TEST_F(AdsManagerTest, AFailedShowClearsTheShownFlagAndStartsAFreshObject) {
    AdsManager::initInterstitial();
    AdsManager::showInterstitial(0);
    ASSERT_TRUE(AdsManager::interstitialAdShown);
    // Called on the main thread, yet the new object still waits for a frame; only the flag changes
    // within the call.
    ad(0).listener.load()->OnAdFailedToShowFullScreenContent(AdError{1, "no window", "test"});
    EXPECT_FALSE(AdsManager::interstitialAdShown);
    frames();
    ASSERT_EQ(control->adCount(), 2u);
    AdsManager::showInterstitial(0);
    EXPECT_EQ(ad(1).shows(), 1);
}

TEST_F(AdsManagerTest, AnImmediateInitialisationFailureRetriesLaterAndGivesUp) {
    fake::AdScript s;
    s.init.error = 5;
    control->setScript(s);
    AdsManager::interstitialRewardAdReady = true;
    AdsManager::initInterstitialReward();
    EXPECT_EQ(control->adCount(), 1u) << "no recursion inside the call";
    EXPECT_FALSE(AdsManager::interstitialRewardAdReady);
    // The load is skipped after an initialisation that failed at once, unlike one that is still
    // pending.
    EXPECT_EQ(ad(0).loads(), 0);

    // Retries come after growing delays of engine time, never within one frame.
    director()->runFor(600);
    // With n for kMaxInitRetries, n + 1 objects exist: the first and one for each retry. The count
    // must be the same after the second run.
    EXPECT_EQ(control->adCount(), 1u + AdsManager::kMaxInitRetries);
    EXPECT_FALSE(AdsManager::isInterstitialRewardRetrying());
    director()->runFor(600);
    EXPECT_EQ(control->adCount(), 1u + AdsManager::kMaxInitRetries) << "gave up";

    // The menu's refresh starts the cycle again; with a healthy SDK it loads.
    control->setScript(fake::AdScript{});
    // Giving up is not final: this call begins a new attempt, and the two frames let its results
    // arrive.
    AdsManager::updateState();
    frames(2);
    const size_t last = control->adCount() - 1;
    EXPECT_EQ(ad(last).loads(), 1);
    AdsManager::updateState();
    EXPECT_TRUE(AdsManager::interstitialRewardAdReady);
}

TEST_F(AdsManagerTest, AnInitialisationFailingLaterOnAnSdkThreadIsRetried) {
    fake::AdScript s;
    s.init.mode = Mode::Manual;
    control->setScript(s);
    AdsManager::initInterstitial();
    EXPECT_EQ(ad(0).loads(), 1) << "a pending initialisation loads at once";
    // No ad was shown, so the flag is set by hand to prove that a late initialisation failure
    // lowers it.
    AdsManager::interstitialAdShown = true;
    // Object 0 has its own copy of the old script, so its initialisation stays pending while the
    // next object will succeed.
    control->setScript(fake::AdScript{});
    std::thread sdkThread([&] { ad(0).init.complete(AdError{8, "internal", "test"}); });
    sdkThread.join();
    EXPECT_FALSE(AdsManager::interstitialAdShown);
    frames();
    EXPECT_TRUE(AdsManager::isInterstitialRetrying());
    // The margin of 0.1 carries the clock past the first retry, which creates object 1.
    director()->runFor(AdsManager::kInitRetryDelay + 0.1);
    ASSERT_EQ(control->adCount(), 2u);
    AdsManager::showInterstitial(0);
    EXPECT_EQ(ad(1).shows(), 1);
}

TEST_F(AdsManagerTest, ResultsCompletingOnSdkThreadsReachTheMainThread) {
    fake::AdScript s;
    // Both steps end on threads of their own after at least 200 microseconds, so the load can
    // finish before the initialisation.
    s.init = {Mode::Thread, 0, std::chrono::microseconds(200)};
    s.load = {Mode::Thread, 0, std::chrono::microseconds(200)};
    control->setScript(s);
    AdsManager::initInterstitial();
    // The load starts at once on a pending initialisation; wait for both threads to finish.
    for (int i = 0; i < 1000 && ad(0).load.status() != platform::ResultStatus::Complete; ++i) {
        // The wait gives up after 1000 rounds, so a lost completion shows as a failed check below.
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        frames();
    }
    // The loop watches only the load's status; these frames let the main thread act on a result
    // that came after its last turn.
    frames(2);
    AdsManager::showInterstitial(0);
    EXPECT_EQ(ad(0).shows(), 1);
}

TEST_F(AdsManagerTest, PlayersNamesComeFromRemoteConfiguration) {
    EXPECT_EQ(AdsManager::getPlayersNames(), "");
    // Changed between two calls to show that the text is read afresh each time.
    RemoteSettings::getInstance()->cpuNamesText = "Ana,Bel";
    EXPECT_EQ(AdsManager::getPlayersNames(), "Ana,Bel");
}

}  // namespace
