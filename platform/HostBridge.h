#pragma once
// The one place through which the game talks to its host (the Android activity over JNI, or the
// desktop). Static wrappers over the installed platform::Host; the desktop host is installed until
// start-up chooses another. All wrappers are called on the engine's main thread, except the two
// native entries onHRewarded/onHRewardedLoaded/onHConsent, which the host may call on any thread.

#include <functional>
#include <memory>
#include <string>

#include "platform/Host.h"

// The JNI object handle, declared the way the JDK's header declares it for C++, so that this
// header does not need the JDK.
class _jobject;
using jobject = _jobject*;

class HostBridge {
  public:
    // Installs the host (null restores the desktop host). Start-up only, on the main thread.
    static void setHost(std::unique_ptr<platform::Host> host);
    static platform::Host& host();

    // What opens the table when the host reports a watched rewarded video or the rewarded
    // interstitial is dismissed; the app installs it (a push of the table scene with a 0.3 s fade).
    // It gets the seat count of the table the reward was asked for.
    static void setOpenTableHandler(std::function<void(int seats)> handler);
    // The seat count of the table that the next reward opens, told by whoever asks for the ad
    // before the host shows it (the host's report of the reward carries none). Main thread; 4
    // until told.
    static void setRewardedSeats(int seats);
    static int rewardedSeats();
    // Runs the installed opener now with the rewarded seat count (main thread); does nothing when
    // none is installed.
    static void openTable();

    // The running activity as a new local reference (the caller deletes it), or null when the host
    // is not the JNI host or the activity cannot be obtained.
    static jobject getActivity();

    static bool isRewardEnabled();
    static bool isGooglePlayServicesAvailable();
    // Never empty: "g_ads_network" when the host gives no key.
    static std::string getAdsNetworkKey();
    static bool isDebugMode();
    static int getRewardTime();
    static bool isConnected();
    static bool isRewardVideoLoaded();
    static void showHInterstitial();
    static void showHRewardedVideo();
    static void rewardAdIsNotShowing();
    static bool stepBackForBannerAd();
    static void rateGame();
    static void consent();
    static bool removeDirectory(const std::string& path, bool flag);
    // Both write one resource file through the host; saveToFile logs before and after the call.
    static void saveToFile(const std::string& name, const std::string& payload,
                           const std::string& bucket, const std::string& kind);
    static void saveToFileBsq(const std::string& name, const std::string& payload,
                              const std::string& bucket, const std::string& kind);
    // The privacy-policy link held by remote configuration (no host call).
    static std::string getPrivacyUrl();

    // Native entries, safe from any thread. onHRewarded queues the opening of the table for the
    // main thread; onHRewardedLoaded only sets AdsManager::rewardedVideoAdReady.
    static void onHRewarded();
    static void onHRewardedLoaded();
    // The answer of the host's consent form: "NON_PERSONALIZED" or "PERSONALIZED", kept under
    // CONSENT_NPA in the store (on the main thread), which the ad requests read. Anything else is
    // ignored.
    static void onHConsent(const std::string& choice);
};
