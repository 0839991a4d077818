#pragma once
// Remote configuration: installs the defaults, reads the settings once into plain fields, and
// answers the game's questions with fall-backs (ad network, ad units, reward time, privacy link,
// CPU names). Every getter works when remote configuration was never started. Main thread only.

#include <cstdint>
#include <memory>
#include <string>

#include "engine/core/ProcessWide.h"
#include "platform/RemoteConfig.h"

// Process-wide through ProcessObjects (getInstance() is the one it made).
class RemoteSettings : public engine::ProcessWide<RemoteSettings> {
  public:
    static constexpr std::int64_t kDefaultRewardTime = 300;

    // The backend that startApp/startRemoteConfig use (defaults only until the app
    // installs another). Start-up and tests only.
    static void setBackend(std::unique_ptr<platform::RemoteConfig> backend);
    // Back to the state of a new process: fields empty, not started. For tests.
    void reset();

    void startApp();
    void startRemoteConfig();
    void readValues();

    std::string getAdsNetwork();
    std::int64_t getRewardTime();
    std::string getInterstitialAdUnit();
    std::string getInterstitialRewardAdUnit();
    std::string getPrivacyLink() const;
    std::string getCpuNamesText() const { return cpuNamesText; }
    bool isStarted() const { return remoteConfig != nullptr; }

    // The build's settings (compiled-in definitions).
    static const char* builtInInterstitialAdUnit();
    static const char* builtInInterstitialRewardAdUnit();
    static const char* debugInterstitialAdUnit();
    static const char* builtInPrivacyLink();

    std::string cpuNamesText;
    std::string adsNetwork;
    std::string privacyLink;
    std::string interstitialAdUnit;
    std::string interstitialRewardAdUnit;
    std::int64_t rewardTime = 0;

  private:
    platform::RemoteConfig* remoteConfig = nullptr;
};
