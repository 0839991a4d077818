/*
 * Passes the game's calls on to one process-wide platform host and brings that host's reward
 * callbacks back into the game. Two function-local slots hold the shared state: the host, a
 * desktop one until setHost replaces it, and the handler that opens the table. A reward coming in
 * is queued on the Director and reaches that handler through openTable.
 */
#include "platform/QVJNIHelper.h"

#include <utility>

#include "engine/core/Director.h"
#include "engine/core/Log.h"
#include "platform/AdmobHelper.h"
#include "platform/DesktopHost.h"
#include "platform/FirebaseHelper.h"
#ifdef VK_HAVE_JNI
#include "platform/JniHost.h"
#endif

namespace {

// Filled on first use, so even when setHost is the first call a desktop host is built here and
// then replaced.
std::unique_ptr<platform::Host>& hostSlot() {
    static std::unique_ptr<platform::Host> host = platform::createDesktopHost();
    return host;
}

std::function<void()>& openTableSlot() {
    static std::function<void()> handler;
    return handler;
}

}  // namespace

// Null brings a new desktop host instead of emptying the slot. The previous host is destroyed
// here, so a reference taken earlier from host() must not be used afterwards.
void QVJNIHelper::setHost(std::unique_ptr<platform::Host> host) {
    hostSlot() = host ? std::move(host) : platform::createDesktopHost();
}

platform::Host& QVJNIHelper::host() {
    return *hostSlot();
}

void QVJNIHelper::setOpenTableHandler(std::function<void()> handler) {
    openTableSlot() = std::move(handler);
}

void QVJNIHelper::openTable() {
    if (openTableSlot()) {
        openTableSlot()();
    } else {
        engine::logDebug(" QUORIV: no table opener installed");
    }
}

jobject QVJNIHelper::getActivity() {
#ifdef VK_HAVE_JNI
    // Only the JNI host has an activity, hence the cast; any other host gives null. The result is
    // a new local reference that the caller must delete.
    if (auto* jni = dynamic_cast<platform::JniHost*>(hostSlot().get())) return jni->getActivity();
#endif
    return nullptr;
}

bool QVJNIHelper::isRewardEnabled() {
    return host().isRewardEnabled();
}
bool QVJNIHelper::isGooglePlayServicesAvailable() {
    return host().isGooglePlayServicesAvailable();
}

std::string QVJNIHelper::getAdsNetworkKey() {
    std::string key = host().getAdsNetworkKey();
    // An empty answer from the host becomes this fixed text, so callers do not receive an empty
    // key.
    return key.empty() ? std::string("g_ads_network") : key;
}

bool QVJNIHelper::isDebugMode() {
    return host().isDebugMode();
}
int QVJNIHelper::getRewardTime() {
    return host().getRewardTime();
}
bool QVJNIHelper::isConnected() {
    return host().isConnected();
}
bool QVJNIHelper::isRewardVideoLoaded() {
    return host().isRewardVideoLoaded();
}
void QVJNIHelper::showHInterstitial() {
    host().showHInterstitial();
}
void QVJNIHelper::showHRewardedVideo() {
    host().showHRewardedVideo();
}
void QVJNIHelper::rewardAdIsNotShowing() {
    host().rewardAdIsNotShowing();
}
bool QVJNIHelper::stepBackForBannerAd() {
    return host().stepBackForBannerAd();
}
void QVJNIHelper::rateGame() {
    host().rateGame();
}
void QVJNIHelper::consent() {
    host().consent();
}

bool QVJNIHelper::removeDirectory(const std::string& path, bool flag) {
    return host().removeDirectory(path, flag);
}

void QVJNIHelper::saveToFile(const std::string& name, const std::string& payload,
                             const std::string& bucket, const std::string& kind) {
    engine::logDebug(" QUORIV: saveToFile %s (%zu characters) bucket %s kind %s", name.c_str(),
                     payload.size(), bucket.c_str(), kind.c_str());
    host().saveToFile(name, payload, bucket, kind);
    // Written only after the host has returned, so a first line without this one points to a save
    // that did not come back.
    engine::logDebug(" QUORIV: saveToFile %s done", name.c_str());
}

void QVJNIHelper::saveToFileBsq(const std::string& name, const std::string& payload,
                                const std::string& bucket, const std::string& kind) {
    host().saveToFile(name, payload, bucket, kind);
}

std::string QVJNIHelper::getPrivacyUrl() {
    return FirebaseHelper::getInstance()->getPrivacyLink();
}

// Returns before the table opens; the handler is looked up when the queued function runs, not when
// the reward arrives.
void QVJNIHelper::onHRewarded() {
    // The host's thread must not touch the scene: the opening runs before the next frame.
    engine::Director::getInstance()->performFunctionInMainThread([] { QVJNIHelper::openTable(); });
}

void QVJNIHelper::onHRewardedLoaded() {
    AdmobHelper::rewardedVideoAdReady = true;
}
