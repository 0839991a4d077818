#pragma once
// The host that the game runs inside: the Android activity (reached through JNI) or the desktop.
// One method per host call; every answer is a plain value, and an implementation that cannot reach
// the host returns the documented default (false, 0, "" or nothing).

#include <string>

namespace platform {

class Host {
  public:
    virtual ~Host() = default;

    virtual bool isRewardEnabled() = 0;
    virtual bool isGooglePlayServicesAvailable() = 0;
    virtual std::string getAdsNetworkKey() = 0;
    virtual bool isDebugMode() = 0;
    virtual int getRewardTime() = 0;
    virtual bool isConnected() = 0;
    virtual bool isRewardVideoLoaded() = 0;
    virtual void showHInterstitial() = 0;
    virtual void showHRewardedVideo() = 0;
    virtual void rewardAdIsNotShowing() = 0;
    virtual bool stepBackForBannerAd() = 0;
    virtual void rateGame() = 0;
    virtual void consent() = 0;
    // Removes the directory and everything in it; the answer is informative only.
    virtual bool removeDirectory(const std::string& path, bool flag) = 0;
    // Decodes the Base64 payload and writes the resource file before returning.
    virtual void saveToFile(const std::string& name, const std::string& payload,
                            const std::string& bucket, const std::string& kind) = 0;
};

}  // namespace platform
