#pragma once
// The ads manager: the interstitial and the rewarded interstitial, each in a cycle of create,
// initialise, load, show and, after the player dismisses it, create again; and the process-wide
// ad flags that the menu reads.
//
// Threads. The game calls every operation on the engine's main thread. The SDK's completion
// call-backs and listeners run on its threads and only change the atomic flags and queue work for
// the main thread, so every ad object is created, re-initialised, shown, loaded and destroyed on
// the main thread, never while a show or load of it runs. A replaced object is retired and freed
// by a later main-thread task, so an object is never destroyed inside its own call-back.

#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "platform/AdsSdk.h"

// What the listeners of both ads share: clicks, impressions and shows are logged, and a failed show
// is handled on the ad's own slot. Each ad says what its dismissal does.
class AdContentListener : public platform::FullScreenContentListener {
  public:
    AdContentListener(unsigned long long generation, bool rewarded)
        : generation_(generation), rewarded_(rewarded) {}
    void OnAdClicked() override;
    void OnAdFailedToShowFullScreenContent(const platform::AdError& error) override;
    void OnAdImpression() override;
    void OnAdShowedFullScreenContent() override;

  protected:
    const char* what() const { return rewarded_ ? "rewarded interstitial" : "interstitial"; }
    unsigned long long generation_;
    bool rewarded_;
};

class InterstFullScreenContentListener : public AdContentListener {
  public:
    explicit InterstFullScreenContentListener(unsigned long long generation)
        : AdContentListener(generation, false) {}
    void OnAdDismissedFullScreenContent() override;
};

class InterstRewardFullScreenContentListener : public AdContentListener {
  public:
    explicit InterstRewardFullScreenContentListener(unsigned long long generation)
        : AdContentListener(generation, true) {}
    void OnAdDismissedFullScreenContent() override;
};

class AdsManager {
  public:
    static inline std::atomic<bool> SHOW_ADS{true};
    static inline std::atomic<bool> SHOW_INTERSTITIAL_ADS{true};
    static inline std::atomic<bool> SHOW_REWARDED_ADS{true};
    static inline std::atomic<bool> TIME_REWARDED_ADS{false};
    static inline std::atomic<bool> interstitialAdShown{false};
    static inline std::atomic<bool> interstitialRewardAdShown{false};
    static inline std::atomic<bool> interstitialRewardAdReady{false};
    static inline std::atomic<bool> rewardedVideoAdReady{false};

    // The current ad objects (null until the first initialisation). Main thread only.
    static inline std::unique_ptr<platform::InterstitialAd> interstitialAd;
    static inline std::unique_ptr<platform::InterstitialAd> interstitialRewardAd;

    // The SDK behind the manager (the desktop default until start-up installs another).
    // Start-up and tests only, on the main thread.
    static void setSdk(std::unique_ptr<platform::AdsSdk> sdk);
    static platform::AdsSdk& sdk();
    // Off (a desktop without ads): every entry that would reach the SDK returns at once, so no
    // ad object is made, loaded or shown and nothing is retried. On by default and after reset.
    static void setEnabled(bool on);
    static bool isEnabled();
    // The test devices for the request configuration; the app passes ViewState::testDeviceIds.
    static void setTestDeviceIds(std::vector<std::string> ids);
    // Frees the ad objects and sets every flag to its start value. Tests only.
    static void reset();

    static void initAds();
    static void initInterstitial();
    static void initInterstitialReward();
    static void loadInterstitial();
    static void loadInterstitialReward();

    static void showInterstitial(int n);
    static void showHInterstitial();
    static void showInterstitialReward(int n);
    static void showHRewardedVideo();
    static void updateState();

    static platform::AdRequest createAdRequest();
    static std::string getPlayersNames();

    // A failed initialisation starts a new one after a delay that grows with each consecutive
    // failure; after kMaxInitRetries in a row the cycle stops until something starts it again
    // (the menu's refresh for the rewarded interstitial, a dismissal for the interstitial).
    static constexpr int kMaxInitRetries = 5;
    static constexpr float kInitRetryDelay = 2.0f;

    // For the listeners and the SDK's call-backs: which generation of an ad object is current.
    static unsigned long long interstitialGeneration();
    static unsigned long long interstitialRewardGeneration();
    // True while a failed initialisation waits for its retry, false once it has given up.
    static bool isInterstitialRetrying();
    static bool isInterstitialRewardRetrying();
};
