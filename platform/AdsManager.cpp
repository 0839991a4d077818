/*
 * Runs two full-screen ad formats, an interstitial and a rewarded interstitial, through one cycle:
 * create and initialise an ad object, load it, show it, and replace it once it is dismissed or
 * fails. Each format has a Slot, and the shared functions below work on either. SDK results may
 * arrive on other threads, so their handlers touch only atomic flags and post the rest to the main
 * thread. Each new object gets a higher generation number; a result or task that carries an older
 * one belongs to a replaced object and leaves the slot alone.
 */
#include "platform/AdsManager.h"

#include <utility>

#include "engine/core/Director.h"
#include "engine/core/KeyValueStore.h"
#include "engine/core/Log.h"
#include "platform/HostBridge.h"
#include "platform/RemoteSettings.h"

using platform::AdError;
using platform::PendingResult;
using platform::ResultStatus;

namespace {

// What belongs to one ad format. Everything but `generation` is touched on the main thread only;
// the SDK's threads read `generation` to tell whether their ad object is still the current one.
struct Slot {
    Slot(const char* n, const char* key, std::unique_ptr<platform::InterstitialAd>& a,
         std::atomic<bool>& s, void (*i)(), void (*l)())
        : name(n), retryKey(key), ad(a), shown(s), init(i), load(l) {}
    const char* name;
    // With the slot's address as target, this key identifies the waiting retry, so that it can be
    // cancelled.
    const char* retryKey;
    // Refers to the static member of AdsManager, as `shown` does: the slot and the class see the
    // same object.
    std::unique_ptr<platform::InterstitialAd>& ad;
    std::atomic<bool>& shown;
    void (*init)();
    void (*load)();
    std::unique_ptr<platform::FullScreenContentListener> listener;
    // Only ever goes up, by one for each new object and for each reset().
    std::atomic<unsigned long long> generation{0};
    // Failed initialisations in a row; a success or an initialisation that is not a retry sets it
    // back to 0.
    int failures = 0;
    // True from the moment a retry is scheduled until the next initSlot() or reset().
    bool retrying = false;
};

// Replaced objects wait here until a later main-thread task frees them. The listener is declared
// first so that the ad (which may still hold the listener's pointer) goes first.
struct Retired {
    std::unique_ptr<platform::FullScreenContentListener> listener;
    std::unique_ptr<platform::InterstitialAd> ad;
};

// The slot is static, so tasks and call-backs may keep its address after the function that made
// them has returned.
Slot& interstitialSlot() {
    static Slot slot{"interstitial",
                     "AdmobRetryInterstitial",
                     AdsManager::interstitialAd,
                     AdsManager::interstitialAdShown,
                     &AdsManager::initInterstitial,
                     &AdsManager::loadInterstitial};
    return slot;
}

Slot& rewardSlot() {
    static Slot slot{"rewarded interstitial",
                     "AdmobRetryInterstitialReward",
                     AdsManager::interstitialRewardAd,
                     AdsManager::interstitialRewardAdShown,
                     &AdsManager::initInterstitialReward,
                     &AdsManager::loadInterstitialReward};
    return slot;
}

std::unique_ptr<platform::AdsSdk>& sdkSlot() {
    static std::unique_ptr<platform::AdsSdk> sdk = platform::createDesktopAdsSdk();
    return sdk;
}

// On by default. The init, load and show functions that work on the slots check it first and do
// nothing when it is off.
std::atomic<bool>& enabledFlag() {
    static std::atomic<bool> on{true};
    return on;
}

std::vector<std::string>& testDevices() {
    static std::vector<std::string> ids;
    return ids;
}

std::vector<Retired>& retired() {
    static std::vector<Retired> list;
    return list;
}

void postToMain(std::function<void()> task) {
    engine::Director::getInstance()->performFunctionInMainThread(std::move(task));
}

void freeRetired() {
    retired().clear();
}

void retire(Slot& slot) {
    if (!slot.ad && !slot.listener) return;
    // Must come before the push: only the first object in an empty list posts the freeing task,
    // and those added before it runs are freed with it.
    if (retired().empty()) postToMain(freeRetired);
    retired().push_back(Retired{std::move(slot.listener), std::move(slot.ad)});
}

bool isCurrent(const Slot& slot, unsigned long long generation) {
    return slot.generation.load() == generation;
}

void logError(const Slot& slot, const char* what, const PendingResult& result) {
    const AdError e = result.error();
    engine::logInfo(" QUORIV: %s %s error %d: %s (%s)", slot.name, what, e.code, e.message.c_str(),
                    e.domain.c_str());
}

// Main thread: the initialisation of the current object failed.
void retryLater(Slot& slot) {
    // The wait grows with each failure: kInitRetryDelay after the first, twice that after the
    // second. With a limit of 3, failures 1 to 3 each schedule a retry and the fourth gives up.
    ++slot.failures;
    if (slot.failures > AdsManager::kMaxInitRetries) {
        engine::logInfo(" QUORIV: %s gave up after %d failed initialisations", slot.name,
                        slot.failures - 1);
        // Once this is clear, updateState() may start the rewarded ad over, and the zeroed count
        // gives it a full set of retries.
        slot.retrying = false;
        slot.failures = 0;
        return;
    }
    slot.retrying = true;
    const float delay = AdsManager::kInitRetryDelay * static_cast<float>(slot.failures);
    engine::Director::getInstance()->getScheduler()->schedule(
        [&slot](float) {
            // Still marked as retrying, so that the new object keeps the count of failures.
            slot.init();
        },
        &slot, delay, 0, 0.f, false, slot.retryKey);
}

// Any thread: an initialisation result has completed.
void onInitCompleted(Slot& slot, unsigned long long generation, const PendingResult& result,
                     bool loadOnSuccess) {
    // Tested here and again inside the posted task, since the main thread may replace the ad
    // between the two.
    if (!isCurrent(slot, generation)) return;
    if (result.errorCode() != 0) {
        // The flags are atomic, so they can be cleared at once from this thread; the count and the
        // retry have to wait for the main thread.
        slot.shown = false;
        if (&slot == &rewardSlot()) AdsManager::interstitialRewardAdReady = false;
        postToMain([&slot, generation, result] {
            if (!isCurrent(slot, generation)) return;
            logError(slot, "initialisation", result);
            retryLater(slot);
        });
        return;
    }
    postToMain([&slot, generation, loadOnSuccess] {
        if (!isCurrent(slot, generation)) return;
        slot.failures = 0;
        // Skipped when initSlot() already started the load while the initialisation was pending.
        if (loadOnSuccess) slot.load();
    });
}

// Replaces the slot's ad with a new object; main thread only. The order matters: the waiting retry
// is cancelled, the old object retired and the generation raised before the new ad exists, so
// nothing late from the old one can act on it.
template <typename Listener>
void initSlot(Slot& slot) {
    auto* scheduler = engine::Director::getInstance()->getScheduler();
    // A retry left waiting would fire later and replace the object made here.
    scheduler->unschedule(slot.retryKey, &slot);
    const bool wasRetrying = slot.retrying;
    slot.retrying = false;
    // An initialisation that takes over from a waiting retry carries on its count, so the limit is
    // reached in the end.
    if (!wasRetrying) slot.failures = 0;
    retire(slot);
    // fetch_add returns the value before the addition: from 4 it stores 5, and 5 is this object's
    // number.
    const unsigned long long generation = slot.generation.fetch_add(1) + 1;

    slot.ad = sdkSlot()->createInterstitialAd();
    if (!slot.ad) {
        engine::logInfo(" QUORIV: %s could not be created", slot.name);
        return;
    }
    slot.ad->initialize();
    const PendingResult init = slot.ad->initializeLastResult();
    if (!init.valid()) {
        engine::logInfo(" QUORIV: %s has no initialisation result", slot.name);
        retryLater(slot);
    } else if (init.errorCode() != 0) {
        // The result goes through onCompletion() even with an error already set; should it
        // complete without one, the load starts there.
        init.onCompletion([&slot, generation](const PendingResult& r) {
            onInitCompleted(slot, generation, r, true);
        });
    } else {
        if (init.status() == ResultStatus::Complete) slot.failures = 0;
        // Also reached while the initialisation is pending: loadSlot() turns back only on an
        // error, so the load need not wait.
        slot.load();
        // A pending initialisation that fails later gets the same retry as an immediate failure.
        if (init.status() == ResultStatus::Pending) {
            init.onCompletion([&slot, generation](const PendingResult& r) {
                onInitCompleted(slot, generation, r, false);
            });
        }
    }
    if (!slot.ad) return;
    // The listener carries this object's number, by which its events are later judged. The ad gets
    // only a plain pointer; the slot owns the listener and retires it together with the ad.
    slot.listener = std::make_unique<Listener>(generation);
    slot.ad->setFullScreenContentListener(slot.listener.get());
}

void loadSlot(Slot& slot, const std::string& adUnit) {
    if (!slot.ad) return;
    const PendingResult init = slot.ad->initializeLastResult();
    if (init.errorCode() != 0) {
        logError(slot, "not initialised, no load", init);
        return;
    }
    const PendingResult load = slot.ad->loadAd(adUnit, AdsManager::createAdRequest());
    if (load.errorCode() != 0) {
        // A failed load is only logged here. For the rewarded ad, updateState() later sees the
        // same error and makes a new object.
        logError(slot, "load", load);
    } else {
        engine::logDebug(" QUORIV: %s load %s", slot.name,
                         load.status() == ResultStatus::Complete ? "complete" : "pending");
    }
}

// Main thread. Returns true when the SDK was asked to show.
bool showSlot(Slot& slot) {
    if (!AdsManager::SHOW_ADS || !AdsManager::SHOW_INTERSTITIAL_ADS) return false;
    if (!slot.ad) return false;
    if (slot.ad->initializeLastResult().errorCode() != 0) return false;
    // Only a finished load can be shown: a show asked of an ad still loading would set the shown
    // flag with no dismissal ever coming to clear it.
    const PendingResult load = slot.ad->loadAdLastResult();
    if (load.status() != ResultStatus::Complete || load.errorCode() != 0) return false;
    if (slot.shown) return false;
    // Set before show(), because a dismissal or failure may clear it from another thread before
    // show() returns; set afterwards, it could overwrite that and block later shows.
    slot.shown = true;
    const PendingResult shown = slot.ad->show();
    if (shown.status() == ResultStatus::Complete && shown.errorCode() == 0) slot.load();
    const unsigned long long generation = slot.generation.load();
    shown.onCompletion([&slot, generation](const PendingResult& r) {
        if (r.errorCode() == 0 || !isCurrent(slot, generation)) return;
        slot.shown = false;
        postToMain([&slot, generation, r] {
            // A failed show can also be reported through onFailedToShow(). Whichever task runs
            // first replaces the ad and raises the generation, so the other stops here and only
            // one new object is made.
            if (!isCurrent(slot, generation)) return;
            logError(slot, "show", r);
            slot.init();
        });
    });
    return true;
}

// Any thread: the SDK could not show the current ad. The object is spent either way, so a fresh
// one is made; otherwise the shown flag would stay set for the rest of the process.
void onFailedToShow(Slot& slot, unsigned long long generation, const AdError& error) {
    engine::logInfo(" QUORIV: %s failed to show, error %d", slot.name, error.code);
    if (!isCurrent(slot, generation)) return;
    slot.shown = false;
    postToMain([&slot, generation] {
        if (isCurrent(slot, generation)) slot.init();
    });
}

}  // namespace

void AdContentListener::OnAdClicked() {
    engine::logDebug(" QUORIV: %s clicked", what());
}
void AdContentListener::OnAdFailedToShowFullScreenContent(const platform::AdError& error) {
    // Both formats share this base class, so `rewarded_` picks the slot that the generation is
    // compared with.
    onFailedToShow(rewarded_ ? rewardSlot() : interstitialSlot(), generation_, error);
}
void AdContentListener::OnAdImpression() {
    engine::logDebug(" QUORIV: %s impression", what());
}
void AdContentListener::OnAdShowedFullScreenContent() {
    engine::logDebug(" QUORIV: %s shown", what());
}

void InterstFullScreenContentListener::OnAdDismissedFullScreenContent() {
    engine::logDebug(" QUORIV: interstitial dismissed");
    Slot& slot = interstitialSlot();
    if (!isCurrent(slot, generation_)) return;
    // Cleared at once on the calling thread; making the next ad touches main-thread state and is
    // posted.
    AdsManager::interstitialAdShown = false;
    // Copied out of the listener, which may be retired and freed before the task runs; the task
    // must not reach back into it.
    const auto generation = generation_;
    postToMain([generation] {
        if (isCurrent(interstitialSlot(), generation)) AdsManager::initInterstitial();
    });
}

void InterstRewardFullScreenContentListener::OnAdDismissedFullScreenContent() {
    engine::logDebug(" QUORIV: rewarded interstitial dismissed");
    const bool current = isCurrent(rewardSlot(), generation_);
    if (current) AdsManager::interstitialRewardAdShown = false;
    const auto generation = generation_;
    // The reward: the table opens whether or not the ad was watched to the end.
    postToMain([generation] {
        if (isCurrent(rewardSlot(), generation)) AdsManager::initInterstitialReward();
        // Outside the generation check on purpose of the flow: the dismissal of an ad replaced
        // meanwhile makes no new object but still opens the table.
        HostBridge::openTable();
    });
}

void AdsManager::setSdk(std::unique_ptr<platform::AdsSdk> sdk) {
    // Null brings in a new desktop SDK instead of leaving the slot empty, which sdk() and
    // initAds() would dereference.
    sdkSlot() = sdk ? std::move(sdk) : platform::createDesktopAdsSdk();
}

platform::AdsSdk& AdsManager::sdk() {
    return *sdkSlot();
}

void AdsManager::setEnabled(bool on) {
    enabledFlag() = on;
}

bool AdsManager::isEnabled() {
    return enabledFlag();
}

void AdsManager::setTestDeviceIds(std::vector<std::string> ids) {
    testDevices() = std::move(ids);
}

// Puts slots, flags and switches back to their starting values and frees the ads at once instead
// of retiring them. The SDK and the test device ids stay as they are.
void AdsManager::reset() {
    for (Slot* slot : {&interstitialSlot(), &rewardSlot()}) {
        engine::Director::getInstance()->getScheduler()->unschedule(slot->retryKey, slot);
        // Raised, not set back to 0: a restarted count could give a new object the number that a
        // late result of an old one still carries.
        slot->generation.fetch_add(1);
        // The ad goes before the listener because it may still hold the listener's pointer.
        slot->ad.reset();
        slot->listener.reset();
        slot->failures = 0;
        slot->retrying = false;
    }
    retired().clear();
    enabledFlag() = true;
    SHOW_ADS = true;
    SHOW_INTERSTITIAL_ADS = true;
    SHOW_REWARDED_ADS = true;
    TIME_REWARDED_ADS = false;
    interstitialAdShown = false;
    interstitialRewardAdShown = false;
    interstitialRewardAdReady = false;
    rewardedVideoAdReady = false;
}

void AdsManager::initAds() {
    if (!isEnabled()) return;
    auto& sdk = *sdkSlot();
    sdk.createApp();
    // Preset to success, so only an SDK that reports a missing dependency stops the start here.
    platform::InitResult result = platform::InitResult::Success;
    sdk.initialize(&result);
    if (result == platform::InitResult::FailedMissingDependency) {
        engine::logInfo(" QUORIV: ads SDK is missing a dependency");
        return;
    }
    sdk.setRequestConfiguration(platform::RequestConfiguration{testDevices()});
    engine::logInfo(" QUORIV: ads SDK started, %zu test devices", testDevices().size());
}

void AdsManager::initInterstitial() {
    if (!isEnabled()) return;
    initSlot<InterstFullScreenContentListener>(interstitialSlot());
}

void AdsManager::initInterstitialReward() {
    if (!isEnabled()) return;
    initSlot<InterstRewardFullScreenContentListener>(rewardSlot());
}

void AdsManager::loadInterstitial() {
    if (!isEnabled()) return;
    loadSlot(interstitialSlot(), RemoteSettings::getInstance()->getInterstitialAdUnit());
}

void AdsManager::loadInterstitialReward() {
    if (!isEnabled()) return;
    loadSlot(rewardSlot(), RemoteSettings::getInstance()->getInterstitialRewardAdUnit());
}

void AdsManager::showInterstitial(int /*n*/) {
    if (!isEnabled()) return;
    showSlot(interstitialSlot());
}

void AdsManager::showHInterstitial() {
    // Goes straight to the host: neither isEnabled() nor the slots play a part, and the same is
    // true of showHRewardedVideo().
    HostBridge::showHInterstitial();
}

void AdsManager::showInterstitialReward(int /*n*/) {
    // Cleared even when ads are off or the show is refused; only a later updateState() sets it
    // again.
    interstitialRewardAdReady = false;
    if (!isEnabled()) return;
    showSlot(rewardSlot());
}

void AdsManager::showHRewardedVideo() {
    HostBridge::showHRewardedVideo();
}

// Brings interstitialRewardAdReady in line with the rewarded ad's last load, and starts a new
// object when that load failed or never began. Because it can replace the ad, it belongs on the
// main thread.
void AdsManager::updateState() {
    Slot& slot = rewardSlot();
    if (!slot.ad || !isEnabled()) {
        interstitialRewardAdReady = false;
        return;
    }
    const PendingResult load = slot.ad->loadAdLastResult();
    engine::logDebug(" QUORIV: rewarded interstitial load state, error %d", load.errorCode());
    if (!load.valid()) {
        // No load was started: the initialisation failed. Start over unless a retry is waiting.
        interstitialRewardAdReady = false;
        if (!slot.retrying) initInterstitialReward();
        return;
    }
    if (load.errorCode() != 0) {
        interstitialRewardAdShown = false;
        interstitialRewardAdReady = false;
        // The failed object is not loaded again; a new one goes through initialisation and load
        // from the start.
        initInterstitialReward();
        return;
    }
    // Stands for a load with no error reported; showSlot() makes its own test that the load is
    // complete.
    interstitialRewardAdReady = true;
}

platform::AdRequest AdsManager::createAdRequest() {
    platform::AdRequest request;
    auto* store = engine::Director::getInstance()->getStore();
    // Only the exact value "NON_PERSONALIZED" asks for non-personalised ads. A missing key reads
    // as "UNKNOWN" and, like a missing store, leaves the request without extras.
    if (store && store->getStringForKey("CONSENT_NPA", "UNKNOWN") == "NON_PERSONALIZED") {
        request.addExtra("com/google/ads/mediation/admob/AdMobAdapter", "npa", "1");
    }
    return request;
}

std::string AdsManager::getPlayersNames() {
    return RemoteSettings::getInstance()->cpuNamesText;
}

// A changed number tells a caller that the ad object was replaced or reset since the last look.
unsigned long long AdsManager::interstitialGeneration() {
    return interstitialSlot().generation.load();
}
unsigned long long AdsManager::interstitialRewardGeneration() {
    return rewardSlot().generation.load();
}
bool AdsManager::isInterstitialRetrying() {
    return interstitialSlot().retrying;
}
bool AdsManager::isInterstitialRewardRetrying() {
    return rewardSlot().retrying;
}
