/*
 * Runs the ad helper's static calls against a scripted SDK and checks the resulting flags, ad
 * objects, shows and requests. A test usually puts a script on control, starts an ad, then
 * completes a result or calls the listener by hand, at times from a second thread. A script is
 * copied when an ad object is created, so setScript has to come before the call that creates it.
 * Work meant for the main thread waits until frames() or runFor() turns the engine loop, so
 * several checks come in pairs, before and after a frame. Ads are numbered by creation: ad(0) is
 * the first, ad(1) the next.
 */
#include <gtest/gtest.h>

#include <thread>

#include "AdsFixture.h"

using fake::Mode;
using platform::AdError;

namespace {

// Keeps a load pending until the test calls load.complete() on the ad's record; the other steps
// keep the script's defaults.
fake::AdScript manualLoad() {
    fake::AdScript s;
    s.load.mode = Mode::Manual;
    return s;
}

class AdmobHelperTest : public AdsFixture {};

TEST_F(AdmobHelperTest, StartingTheSdkSetsTheTestDevicesUnlessADependencyIsMissing) {
    AdmobHelper::setTestDeviceIds({"DEVICE-A", "DEVICE-B"});
    AdmobHelper::initAdmob();
    // An ASSERT, since the next check reads element 0 and must not run on an empty list.
    ASSERT_EQ(control->configurations.size(), 1u);
    EXPECT_EQ(control->configurations[0].testDeviceIds,
              (std::vector<std::string>{"DEVICE-A", "DEVICE-B"}));
    EXPECT_EQ(control->createAppCalls, 1);

    // The double still counts this second call but reports FailedMissingDependency, so
    // initializeCalls reaches 2 while the list of configurations stays at 1.
    control->missingDependency = true;
    AdmobHelper::initAdmob();
    EXPECT_EQ(control->initializeCalls, 2);
    EXPECT_EQ(control->configurations.size(), 1u) << "nothing is configured without the SDK";
}

TEST_F(AdmobHelperTest, InterstitialShowsOncePerLoadedAdAndReloadsAfterDismissal) {
    AdmobHelper::initInterstitial();
    ASSERT_EQ(control->adCount(), 1u);
    EXPECT_EQ(ad(0).loadedUnits,
              std::vector<std::string>{FirebaseHelper::builtInInterstitialAdUnit()});

    AdmobHelper::showInterstitial(0);
    AdmobHelper::showInterstitial(0);
    EXPECT_EQ(ad(0).shows(), 1) << "a second show before the dismissal does nothing";
    EXPECT_TRUE(AdmobHelper::interstitialAdShown);

    // The SDK reports the dismissal on its own thread; the flag changes there, the new object
    // is made on the main thread.
    control->setScript(manualLoad());
    // The join makes the thread's writes visible to the checks below. No frame has run by then, so
    // a count of 1 proves the listener did not create the new object itself.
    std::thread sdkThread([&] { ad(0).listener.load()->OnAdDismissedFullScreenContent(); });
    sdkThread.join();
    EXPECT_FALSE(AdmobHelper::interstitialAdShown);
    EXPECT_EQ(control->adCount(), 1u);
    frames();
    ASSERT_EQ(control->adCount(), 2u);

    // Object 1 was created under the manual script and its load is pending. The refused show must
    // also leave the shown flag down, or the ad would count as on screen.
    AdmobHelper::showInterstitial(0);
    EXPECT_EQ(ad(1).shows(), 0) << "the new object has not loaded yet";
    EXPECT_FALSE(AdmobHelper::interstitialAdShown);

    // Completing without an error makes the same call go through. Object 0 stays at one show, so
    // the call reached the replacement.
    ad(1).load.complete();
    AdmobHelper::showInterstitial(0);
    EXPECT_EQ(ad(1).shows(), 1);
    EXPECT_EQ(ad(0).shows(), 1);
}

// One reason for refusing a show. An error code of 0 means success. The text in what becomes part
// of the test's name, so it must be unique in the list and hold nothing but letters, digits and
// spaces.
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
    // Both objects are created before the switches are set, so ad(0) and ad(1) exist in each case
    // and the refusal has to come from the show calls.
    AdmobHelper::initInterstitial();
    AdmobHelper::initInterstitialReward();
    AdmobHelper::SHOW_ADS = c.showAds;
    AdmobHelper::SHOW_INTERSTITIAL_ADS = c.showInterstitials;

    AdmobHelper::showInterstitial(0);
    AdmobHelper::showInterstitialReward(0);
    // ad() fails the test when the object is missing, so a zero here cannot simply mean that
    // nothing was created.
    EXPECT_EQ(ad(0).shows(), 0);
    EXPECT_EQ(ad(1).shows(), 0);
    EXPECT_FALSE(AdmobHelper::interstitialAdShown);
    EXPECT_FALSE(AdmobHelper::interstitialRewardAdShown);
}

// Each row spoils one thing and leaves the rest healthy. "load failed", for example, has both
// switches on and init code 0, but its load ends with code 3.
INSTANTIATE_TEST_SUITE_P(
    Cases, RefusedShowTest,
    ::testing::Values(RefusedShow{"ads off", false, true, 0, 0, Mode::Immediate},
                      RefusedShow{"interstitials off", true, false, 0, 0, Mode::Immediate},
                      RefusedShow{"init failed", true, true, 1, 0, Mode::Immediate},
                      RefusedShow{"load failed", true, true, 0, 3, Mode::Immediate},
                      RefusedShow{"still loading", true, true, 0, 0, Mode::Manual}),
    [](const auto& info) {
        // GoogleTest takes only letters, digits and underscores in these names, so "still loading"
        // becomes still_loading.
        std::string name = info.param.what;
        for (char& ch : name) {
            if (ch == ' ') ch = '_';
        }
        return name;
    });

TEST_F(AdmobHelperTest, NoAdObjectMeansNothingToShow) {
    // Raised by hand, so that finding it false afterwards shows the call cleared it even with no
    // ad object.
    AdmobHelper::interstitialRewardAdReady = true;
    AdmobHelper::showInterstitial(0);
    AdmobHelper::showInterstitialReward(0);
    EXPECT_FALSE(AdmobHelper::interstitialRewardAdReady) << "cleared before any check";
    EXPECT_EQ(control->adCount(), 0u);
}

TEST_F(AdmobHelperTest, ConsentNonPersonalizedAddsTheNpaExtraToEveryRequest) {
    struct Case {
        const char* stored;  // null: nothing stored
        bool npa;
    };
    // The match is exact: a different case or one trailing space is enough to leave the request
    // without the extra, just like an absent key.
    const Case cases[] = {{nullptr, false},
                          {"UNKNOWN", false},
                          {"PERSONALIZED", false},
                          {"non_personalized", false},
                          {"NON_PERSONALIZED ", false},
                          {"NON_PERSONALIZED", true}};
    for (const Case& c : cases) {
        auto* store = director()->getStore();
        // The store is shared by all rows. Deleting the key first makes the null row mean "absent"
        // wherever it stands in the list.
        store->deleteValueForKey("CONSENT_NPA");
        if (c.stored) store->setStringForKey("CONSENT_NPA", c.stored);
        const platform::AdRequest r = AdmobHelper::createAdRequest();
        SCOPED_TRACE(c.stored ? c.stored : "(absent)");
        if (c.npa) {
            ASSERT_EQ(r.extras.size(), 1u);
            EXPECT_EQ(r.extras.at("com/google/ads/mediation/admob/AdMobAdapter"),
                      (std::map<std::string, std::string>{{"npa", "1"}}));
        } else {
            EXPECT_FALSE(r.hasExtras());
        }
    }

    // The loop built requests directly. This part checks that both kinds of ad hand such a request
    // to their own load.
    director()->getStore()->setStringForKey("CONSENT_NPA", "NON_PERSONALIZED");
    AdmobHelper::initInterstitial();
    AdmobHelper::initInterstitialReward();
    ASSERT_EQ(ad(0).requests.size(), 1u);
    ASSERT_EQ(ad(1).requests.size(), 1u);
    EXPECT_TRUE(ad(0).requests[0].hasExtras());
    EXPECT_TRUE(ad(1).requests[0].hasExtras());
}

TEST_F(AdmobHelperTest, UpdateStateCountsAPendingLoadAsReadyAndRestartsAFailedOne) {
    AdmobHelper::interstitialRewardAdReady = true;
    AdmobHelper::updateState();
    EXPECT_FALSE(AdmobHelper::interstitialRewardAdReady) << "no object yet";

    // The script stays in force, so the replacement created further down is pending too and needs
    // its own complete().
    control->setScript(manualLoad());
    AdmobHelper::initInterstitialReward();
    AdmobHelper::updateState();
    EXPECT_TRUE(AdmobHelper::interstitialRewardAdReady) << "pending load";
    EXPECT_EQ(control->adCount(), 1u);

    ad(0).load.complete(AdError{3, "no fill", "test"});
    // Raised by hand to show that restarting after a failed load lowers this flag as well as the
    // ready flag.
    AdmobHelper::interstitialRewardAdShown = true;
    // No frame runs between this call and the count of 2, so the replacement is created inside
    // updateState itself.
    AdmobHelper::updateState();
    EXPECT_FALSE(AdmobHelper::interstitialRewardAdReady);
    EXPECT_FALSE(AdmobHelper::interstitialRewardAdShown);
    ASSERT_EQ(control->adCount(), 2u) << "a new rewarded interstitial";
    EXPECT_EQ(ad(1).loads(), 1);

    ad(1).load.complete();
    AdmobHelper::updateState();
    EXPECT_TRUE(AdmobHelper::interstitialRewardAdReady);
}

// The desktop without ads: the start-up sequence, the menu's shows and the state refresh all
// return before the SDK, so it never creates an app, an ad object or an error to report.
TEST_F(AdmobHelperTest, SwitchedOffTheManagerNeverReachesTheSdk) {
    AdmobHelper::setEnabled(false);
    AdmobHelper::interstitialRewardAdReady = true;
    AdmobHelper::initAdmob();
    AdmobHelper::initInterstitial();
    AdmobHelper::initInterstitialReward();
    AdmobHelper::loadInterstitial();
    AdmobHelper::showInterstitial(0);
    AdmobHelper::showInterstitialReward(0);
    AdmobHelper::updateState();
    // 600 frames of 1/60 second are ten seconds of engine time, long enough to expose work put off
    // to a later frame.
    frames(600);
    EXPECT_EQ(control->createAppCalls, 0);
    EXPECT_EQ(control->initializeCalls, 0);
    EXPECT_EQ(control->adCount(), 0u);
    EXPECT_FALSE(AdmobHelper::interstitialRewardAdReady);

    // The same double is still installed, so the one object created below confirms that the zeros
    // above came from the switch.
    AdmobHelper::reset();
    EXPECT_TRUE(AdmobHelper::isEnabled()) << "reset switches it back on";
    AdmobHelper::initInterstitial();
    EXPECT_EQ(control->adCount(), 1u);
}

TEST_F(AdmobHelperTest, DismissingTheRewardedInterstitialOpensTheTableOnTheMainThread) {
    AdmobHelper::SHOW_REWARDED_ADS = false;  // the menu stops offering it; it still loads
    AdmobHelper::initInterstitialReward();
    AdmobHelper::updateState();
    ASSERT_TRUE(AdmobHelper::interstitialRewardAdReady);
    AdmobHelper::showInterstitialReward(0);
    EXPECT_EQ(ad(0).shows(), 1);
    EXPECT_FALSE(AdmobHelper::interstitialRewardAdReady);
    EXPECT_TRUE(AdmobHelper::interstitialRewardAdShown);

    // The shown flag falls on this thread, while the table and the next object wait for a frame.
    // The fixture's handler also checks which thread calls it.
    std::thread sdkThread([&] { ad(0).listener.load()->OnAdDismissedFullScreenContent(); });
    sdkThread.join();
    EXPECT_FALSE(AdmobHelper::interstitialRewardAdShown);
    EXPECT_EQ(tablesOpened, 0) << "nothing of the scene on the SDK's thread";
    frames();
    EXPECT_EQ(tablesOpened, 1);
    EXPECT_EQ(control->adCount(), 2u) << "a fresh rewarded interstitial for the next time";
    EXPECT_EQ(ad(1).loads(), 1);
}

TEST_F(AdmobHelperTest, AnAdReplacedInsideItsOwnListenerLivesUntilTheCallBackHasReturned) {
    AdmobHelper::initInterstitialReward();
    AdmobHelper::showInterstitialReward(0);
    // The listener runs on the main thread, from inside the ad object (as the desktop
    // simulation does); the ad must survive the call and go only later.
    ad(0).listener.load()->OnAdDismissedFullScreenContent();
    EXPECT_FALSE(ad(0).destroyed);
    // The two frames do different work: the first creates object 1 and retires object 0, the
    // second destroys object 0. The record outlives its ad, so destroyed can still be read
    // afterwards.
    frames();
    EXPECT_EQ(control->adCount(), 2u);
    EXPECT_FALSE(ad(0).destroyed) << "retired, not destroyed, by the re-initialisation";
    frames();
    EXPECT_TRUE(ad(0).destroyed);
    EXPECT_FALSE(ad(1).destroyed);
    EXPECT_EQ(tablesOpened, 1);
}

TEST_F(AdmobHelperTest, AFailedShowClearsTheShownFlagAndStartsAFreshObject) {
    AdmobHelper::initInterstitial();
    AdmobHelper::showInterstitial(0);
    ASSERT_TRUE(AdmobHelper::interstitialAdShown);
    // A failed show ends like a dismissal: the flag falls before any frame has run, and the next
    // frame brings the new object.
    ad(0).listener.load()->OnAdFailedToShowFullScreenContent(AdError{1, "no window", "test"});
    EXPECT_FALSE(AdmobHelper::interstitialAdShown);
    frames();
    ASSERT_EQ(control->adCount(), 2u);
    AdmobHelper::showInterstitial(0);
    EXPECT_EQ(ad(1).shows(), 1);
}

TEST_F(AdmobHelperTest, AnImmediateInitialisationFailureRetriesLaterAndGivesUp) {
    fake::AdScript s;
    s.init.error = 5;
    control->setScript(s);
    AdmobHelper::interstitialRewardAdReady = true;
    AdmobHelper::initInterstitialReward();
    EXPECT_EQ(control->adCount(), 1u) << "no recursion inside the call";
    EXPECT_FALSE(AdmobHelper::interstitialRewardAdReady);
    // Initialisation had already failed when the call went on, so no load was attempted on this
    // object.
    EXPECT_EQ(ad(0).loads(), 0);

    // Retries come after growing delays of engine time, never within one frame.
    director()->runFor(600);
    // The first attempt plus kMaxInitRetries more. The second, equally long run must add nothing,
    // which tells giving up from merely waiting longer.
    EXPECT_EQ(control->adCount(), 1u + AdmobHelper::kMaxInitRetries);
    EXPECT_FALSE(AdmobHelper::isInterstitialRewardRetrying());
    director()->runFor(600);
    EXPECT_EQ(control->adCount(), 1u + AdmobHelper::kMaxInitRetries) << "gave up";

    // The menu's refresh starts the cycle again; with a healthy SDK it loads.
    control->setScript(fake::AdScript{});
    AdmobHelper::updateState();
    frames(2);
    // The index of the newest object depends on kMaxInitRetries, so it is taken from the count.
    const size_t last = control->adCount() - 1;
    EXPECT_EQ(ad(last).loads(), 1);
    AdmobHelper::updateState();
    EXPECT_TRUE(AdmobHelper::interstitialRewardAdReady);
}

TEST_F(AdmobHelperTest, AnInitialisationFailingLaterOnAnSdkThreadIsRetried) {
    fake::AdScript s;
    s.init.mode = Mode::Manual;
    control->setScript(s);
    AdmobHelper::initInterstitial();
    EXPECT_EQ(ad(0).loads(), 1) << "a pending initialisation loads at once";
    // Raised by hand, as no show took place; the false below can then only come from the failed
    // initialisation.
    AdmobHelper::interstitialAdShown = true;
    // Changed before the failure arrives, so the retry gets a healthy object. Object 0 keeps its
    // own copy of the manual script.
    control->setScript(fake::AdScript{});
    std::thread sdkThread([&] { ad(0).init.complete(AdError{8, "internal", "test"}); });
    sdkThread.join();
    EXPECT_FALSE(AdmobHelper::interstitialAdShown);
    frames();
    EXPECT_TRUE(AdmobHelper::isInterstitialRetrying());
    // Slightly more than the first delay, enough for one retry: the count goes from 1 to 2.
    director()->runFor(AdmobHelper::kInitRetryDelay + 0.1);
    ASSERT_EQ(control->adCount(), 2u);
    AdmobHelper::showInterstitial(0);
    EXPECT_EQ(ad(1).shows(), 1);
}

TEST_F(AdmobHelperTest, ResultsCompletingOnSdkThreadsReachTheMainThread) {
    fake::AdScript s;
    s.init = {Mode::Thread, 0, std::chrono::microseconds(200)};
    s.load = {Mode::Thread, 0, std::chrono::microseconds(200)};
    control->setScript(s);
    AdmobHelper::initInterstitial();
    // The load starts at once on a pending initialisation; wait for both threads to finish.
    for (int i = 0; i < 1000 && ad(0).load.status() != platform::ResultStatus::Complete; ++i) {
        // At most 1000 rounds of a millisecond or more, so a load that never completes ends in a
        // failed check and not in a hang.
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        frames();
    }
    // The load may complete after the loop's last frame, so the main loop gets further turns to
    // handle the result before the show.
    frames(2);
    AdmobHelper::showInterstitial(0);
    EXPECT_EQ(ad(0).shows(), 1);
}

TEST_F(AdmobHelperTest, PlayersNamesComeFromRemoteConfiguration) {
    EXPECT_EQ(AdmobHelper::getPlayersNames(), "");
    // The next call returns the new text, so the earlier empty answer must not be cached.
    FirebaseHelper::getInstance()->cpuNamesText = "Ana,Bel";
    EXPECT_EQ(AdmobHelper::getPlayersNames(), "Ana,Bel");
}

}  // namespace
