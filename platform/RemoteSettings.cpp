/*
 * Copies the backend's settings into plain fields and answers later questions from those fields.
 * startRemoteConfig() installs the defaults, has readValues() fill the fields and only then starts
 * the fetch, so whatever the fetch brings reaches the fields at a later readValues() call. An
 * empty or zero field means "not set", and most getters then store a fall-back from the host or
 * the build in it. The backend itself lives in one process-wide slot, and the object only borrows
 * a pointer to it.
 */
#include "platform/RemoteSettings.h"

#include <utility>

#include "engine/core/Log.h"
#include "platform/HostBridge.h"

#ifndef VK_AD_UNIT_INTERSTITIAL
#error "VK_AD_UNIT_INTERSTITIAL must be set by the build"
#endif
#ifndef VK_AD_UNIT_INTERSTITIAL_REWARD
#error "VK_AD_UNIT_INTERSTITIAL_REWARD must be set by the build"
#endif
#ifndef VK_AD_UNIT_DEBUG_INTERSTITIAL
#error "VK_AD_UNIT_DEBUG_INTERSTITIAL must be set by the build"
#endif
#ifndef VK_PRIVACY_URL
#error "VK_PRIVACY_URL must be set by the build"
#endif

namespace {

// Built on first use. setBackend() swaps a null for the defaults-only backend, so callers use the
// slot without a null check.
std::unique_ptr<platform::RemoteConfig>& backendSlot() {
    static std::unique_ptr<platform::RemoteConfig> backend =
        platform::createDefaultsOnlyRemoteConfig();
    return backend;
}

// The menu hands this link to the system's browser, and it may come from the server: only a
// plain https address is opened, anything else (file:, intent:, javascript:, control characters)
// falls back to the build's link.
bool isSafeLink(const std::string& link) {
    constexpr std::string_view kScheme = "https://";
    if (link.size() <= kScheme.size() || link.compare(0, kScheme.size(), kScheme) != 0)
        return false;
    // The bytes are read as unsigned: as signed values, the UTF-8 bytes from 0x80 up would be
    // negative and fail the test below.
    for (unsigned char c : link) {
        if (c <= 0x20 || c == 0x7f) return false;
    }
    return true;
}

}  // namespace

void RemoteSettings::setBackend(std::unique_ptr<platform::RemoteConfig> backend) {
    // The borrowed pointer has to go before the assignment below destroys the backend it points
    // to. isStarted() is then false until startRemoteConfig() runs again, while the values already
    // read stay.
    if (auto* self = installed(); self && self->remoteConfig == backendSlot().get())
        self->remoteConfig = nullptr;
    backendSlot() = backend ? std::move(backend) : platform::createDefaultsOnlyRemoteConfig();
}

// The backend in the slot stays installed; only the borrowed pointer to it is dropped.
void RemoteSettings::reset() {
    cpuNamesText.clear();
    adsNetwork.clear();
    privacyLink.clear();
    interstitialAdUnit.clear();
    interstitialRewardAdUnit.clear();
    rewardTime = 0;
    remoteConfig = nullptr;
}

void RemoteSettings::startApp() {
    backendSlot()->createApp();
    engine::logDebug(" QUORIV FB: app created");
}

void RemoteSettings::startRemoteConfig() {
    remoteConfig = backendSlot().get();
    remoteConfig->setDefaults({
        {"privacy_link", std::string(VK_PRIVACY_URL)},
        {"g_ads_network", std::string("admob")},
        {"h_ads_network", std::string("huawei")},
        {"rewardTime", std::int64_t{kDefaultRewardTime}},
    });
    readValues();
    remoteConfig->fetch(0);
    engine::logDebug(" QUORIV FB: remote config started, fetch under way");
}

void RemoteSettings::readValues() {
    if (!remoteConfig) return;
    adsNetwork = remoteConfig->getString(HostBridge::getAdsNetworkKey());
    privacyLink = remoteConfig->getString("privacy_link");
    // Zero is kept here: getRewardTime() takes it as not set and asks the host.
    rewardTime = remoteConfig->getLong("rewardTime");
    if (rewardTime < 0) {
        // A negative time would leave free play on for the rest of the process: it counts as
        // never delivered, which reads as the default.
        engine::logInfo(" QUORIV FB: rewardTime %lld ignored", static_cast<long long>(rewardTime));
        rewardTime = kDefaultRewardTime;
    }
    interstitialAdUnit = remoteConfig->getString("AD_ID_INTERSTITIAL");
    interstitialRewardAdUnit = remoteConfig->getString("INTERSTITIAL_REWARD_ID");
    cpuNamesText = remoteConfig->getString("CPU_NAMES");
    engine::logInfo(" QUORIV FB: network %s, rewardTime %lld", adsNetwork.c_str(),
                    static_cast<long long>(rewardTime));
}

std::string RemoteSettings::getAdsNetwork() {
    if (adsNetwork.empty()) {
        // The same pairing of key and network as in the defaults of startRemoteConfig().
        adsNetwork = HostBridge::getAdsNetworkKey() == "h_ads_network" ? "huawei" : "admob";
    }
    return adsNetwork;
}

std::int64_t RemoteSettings::getRewardTime() {
    if (rewardTime != 0) return rewardTime;
    // With nothing stored, a host answer of 120 gives 120, and 0 or -5 gives 300. The result is
    // stored, so the host is not asked again while the field stays non-zero.
    const int fromHost = HostBridge::getRewardTime();
    // The host's answer gets the same check as the remote one.
    rewardTime = fromHost > 0 ? fromHost : kDefaultRewardTime;
    return rewardTime;
}

std::string RemoteSettings::getInterstitialAdUnit() {
    // Tested before the field and never stored in it, so the debug unit cannot linger once debug
    // mode is off.
    if (HostBridge::isDebugMode()) return debugInterstitialAdUnit();
    if (interstitialAdUnit.empty()) interstitialAdUnit = builtInInterstitialAdUnit();
    return interstitialAdUnit;
}

std::string RemoteSettings::getInterstitialRewardAdUnit() {
    if (HostBridge::isDebugMode()) return debugInterstitialAdUnit();
    if (interstitialRewardAdUnit.empty())
        interstitialRewardAdUnit = builtInInterstitialRewardAdUnit();
    return interstitialRewardAdUnit;
}

// Checks the link at each call and leaves the field as it was read.
std::string RemoteSettings::getPrivacyLink() const {
    if (privacyLink.empty()) return builtInPrivacyLink();
    if (!isSafeLink(privacyLink)) {
        engine::logInfo(" QUORIV FB: privacy link refused, using the built-in one");
        return builtInPrivacyLink();
    }
    return privacyLink;
}

const char* RemoteSettings::builtInInterstitialAdUnit() {
    return VK_AD_UNIT_INTERSTITIAL;
}
const char* RemoteSettings::builtInInterstitialRewardAdUnit() {
    return VK_AD_UNIT_INTERSTITIAL_REWARD;
}
const char* RemoteSettings::debugInterstitialAdUnit() {
    return VK_AD_UNIT_DEBUG_INTERSTITIAL;
}
const char* RemoteSettings::builtInPrivacyLink() {
    return VK_PRIVACY_URL;
}
