#pragma once
// The host of the desktop build: every query answers its default (no rewarded ads, no Google Play
// services, not connected, no banner), the consent form does nothing, rating opens the game's
// project page in the browser (there is no store on the desktop), and the resource files are
// really written under the engine's writable directory.

#include <memory>
#include <string>

#include "platform/Host.h"

namespace platform {

// Where the desktop's rate button sends the player: the project page (a setting of the build,
// the same address as the launcher entry's home page).
const char* projectPage();

class DesktopHost : public Host {
  public:
    bool isRewardEnabled() override { return false; }
    bool isGooglePlayServicesAvailable() override { return false; }
    std::string getAdsNetworkKey() override { return {}; }
    bool isDebugMode() override { return false; }
    int getRewardTime() override { return 0; }
    bool isConnected() override { return false; }
    bool isRewardVideoLoaded() override { return false; }
    void showHInterstitial() override {}
    void showHRewardedVideo() override {}
    void rewardAdIsNotShowing() override {}
    bool stepBackForBannerAd() override { return false; }
    // Through the device's URL opener, which opens only http and https addresses.
    void rateGame() override;
    void consent() override {}
    bool removeDirectory(const std::string& path, bool flag) override;
    void saveToFile(const std::string& name, const std::string& payload, const std::string& bucket,
                    const std::string& kind) override;
};

std::unique_ptr<Host> createDesktopHost();

}  // namespace platform
