/*
 * Passes the game's static calls on to one installed host and brings the host's reports back into
 * the game. The host, the table opener and the rewarded seat count live in function-local statics,
 * so they exist from their first use whatever the order of static initialisation. Calls outward
 * run directly on the caller's thread. A reward or consent report is instead queued on the
 * Director, because it touches the scene or the store, and is dropped with a warning when no
 * Director is installed.
 */
#include "platform/HostBridge.h"

#include <utility>

#include "engine/core/Director.h"
#include "engine/core/KeyValueStore.h"
#include "engine/core/Log.h"
#include "platform/AdsManager.h"
#include "platform/DesktopHost.h"
#include "platform/RemoteSettings.h"
#ifdef VK_HAVE_JNI
#include "platform/JniHost.h"
#endif

namespace {

// Returns a reference to the slot itself, so setHost() can replace what it holds.
std::unique_ptr<platform::Host>& hostSlot() {
    static std::unique_ptr<platform::Host> host = platform::createDesktopHost();
    return host;
}

std::function<void(int)>& openTableSlot() {
    static std::function<void(int)> handler;
    return handler;
}

// Main thread only, as the opener.
int& rewardedSeatsSlot() {
    static int seats = 4;
    return seats;
}

}  // namespace

void HostBridge::setHost(std::unique_ptr<platform::Host> host) {
    // The assignment destroys the previous host, so a reference obtained earlier from host() must
    // not be used after this.
    hostSlot() = host ? std::move(host) : platform::createDesktopHost();
}

platform::Host& HostBridge::host() {
    return *hostSlot();
}

void HostBridge::setOpenTableHandler(std::function<void(int seats)> handler) {
    openTableSlot() = std::move(handler);
}

void HostBridge::setRewardedSeats(int seats) {
    rewardedSeatsSlot() = seats;
}

int HostBridge::rewardedSeats() {
    return rewardedSeatsSlot();
}

void HostBridge::openTable() {
    if (openTableSlot()) {
        openTableSlot()(rewardedSeatsSlot());
    } else {
        engine::logDebug(" QUORIV: no table opener installed");
    }
}

jobject HostBridge::getActivity() {
#ifdef VK_HAVE_JNI
    // Only the JNI host has an activity to give; for another host the cast yields null and the
    // function falls through to the null return.
    if (auto* jni = dynamic_cast<platform::JniHost*>(hostSlot().get())) return jni->getActivity();
#endif
    return nullptr;
}

bool HostBridge::isRewardEnabled() {
    return host().isRewardEnabled();
}
bool HostBridge::isGooglePlayServicesAvailable() {
    return host().isGooglePlayServicesAvailable();
}

std::string HostBridge::getAdsNetworkKey() {
    std::string key = host().getAdsNetworkKey();
    return key.empty() ? std::string("g_ads_network") : key;
}

bool HostBridge::isDebugMode() {
    return host().isDebugMode();
}
int HostBridge::getRewardTime() {
    return host().getRewardTime();
}
bool HostBridge::isConnected() {
    return host().isConnected();
}
bool HostBridge::isRewardVideoLoaded() {
    return host().isRewardVideoLoaded();
}
void HostBridge::showHInterstitial() {
    host().showHInterstitial();
}
void HostBridge::showHRewardedVideo() {
    host().showHRewardedVideo();
}
void HostBridge::rewardAdIsNotShowing() {
    host().rewardAdIsNotShowing();
}
bool HostBridge::stepBackForBannerAd() {
    return host().stepBackForBannerAd();
}
void HostBridge::rateGame() {
    host().rateGame();
}
void HostBridge::consent() {
    host().consent();
}

bool HostBridge::removeDirectory(const std::string& path, bool flag) {
    return host().removeDirectory(path, flag);
}

void HostBridge::saveToFile(const std::string& name, const std::string& payload,
                            const std::string& bucket, const std::string& kind) {
    engine::logDebug(" QUORIV: saveToFile %s (%zu characters) bucket %s kind %s", name.c_str(),
                     payload.size(), bucket.c_str(), kind.c_str());
    host().saveToFile(name, payload, bucket, kind);
    engine::logDebug(" QUORIV: saveToFile %s done", name.c_str());
}

// Makes the same host call as saveToFile(), without the two log lines.
void HostBridge::saveToFileBsq(const std::string& name, const std::string& payload,
                               const std::string& bucket, const std::string& kind) {
    host().saveToFile(name, payload, bucket, kind);
}

std::string HostBridge::getPrivacyUrl() {
    return RemoteSettings::getInstance()->getPrivacyLink();
}

void HostBridge::onHRewarded() {
    // The host's thread must not touch the scene: the opening runs before the next frame. Outside
    // the game's run (its objects not made yet, or gone) there is no frame to run it in.
    engine::Director* d = engine::Director::installed();
    if (!d) {
        engine::logWarning(" QUORIV: a reward arrived while the game is not running; ignored");
        return;
    }
    // The seat count is read when the queued function runs, not when the reward arrives, so a
    // setRewardedSeats() in between decides the table.
    d->performFunctionInMainThread([] { HostBridge::openTable(); });
}

void HostBridge::onHRewardedLoaded() {
    AdsManager::rewardedVideoAdReady = true;
}

void HostBridge::onHConsent(const std::string& choice) {
    // The comparison is exact: an empty string or a different letter case is ignored, and the
    // stored choice stays as it was.
    if (choice != "NON_PERSONALIZED" && choice != "PERSONALIZED") {
        engine::logWarning(" QUORIV: consent answer '%s' ignored", choice.c_str());
        return;
    }
    engine::Director* d = engine::Director::installed();
    if (!d) {
        engine::logWarning(
            " QUORIV: a consent answer arrived while the game is not running; "
            "ignored");
        return;
    }
    // The choice is captured by value because the caller's string may be gone by the time the main
    // thread runs this.
    d->performFunctionInMainThread([d, choice] {
        // Without a store the answer is dropped silently.
        if (auto* store = d->getStore()) store->setStringForKey("CONSENT_NPA", choice);
    });
}
