#pragma once
// The ads SDK as the ads manager sees it. This is our own interface, free of any vendor's types:
// an Android build wraps the vendor SDK behind it, the desktop has a backend that never loads an
// ad and a simulation that shows a placeholder, and the tests have a double whose results complete
// on its own threads.
//
// Threads. Results complete and listeners are called on whatever thread the implementation
// chooses (possibly the main thread, possibly during the call that started the work). Callers
// must treat every call-back as foreign: change atomics, queue main-thread work, nothing else.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace platform {

struct AdError {
    // 0: no error. The manager reads -1 as "there is no result at all".
    int code = 0;
    std::string message;
    std::string domain;
};

enum class ResultStatus { Invalid, Pending, Complete };

// The result of an asynchronous SDK operation. Copies share one state; an implementation keeps a
// copy and completes it from any thread. A default-constructed result is Invalid ("no operation
// started"), whose error code reads as -1.
class PendingResult {
  public:
    using Completion = std::function<void(const PendingResult&)>;

    PendingResult() = default;
    static PendingResult makePending();
    static PendingResult makeCompleted(AdError error = {});

    bool valid() const { return state_ != nullptr; }
    ResultStatus status() const;
    // The error of a completed result; 0 while pending; -1 when invalid.
    int errorCode() const;
    std::string errorMessage() const;
    AdError error() const;
    // Runs `completion` once the result completes: at once, on this thread, when it already has;
    // otherwise on the thread that completes it. Registering on an invalid result does nothing.
    void onCompletion(Completion completion) const;
    // Completes a pending result (the first call wins) and runs the registered completions outside
    // the lock, so a completion may register on or read this same result.
    void complete(AdError error = {}) const;

  private:
    struct State {
        mutable std::mutex mutex;
        ResultStatus status = ResultStatus::Pending;
        AdError error;
        std::vector<Completion> completions;
    };
    std::shared_ptr<State> state_;
};

// A request for an ad. Extras are grouped by the mediation adapter class that reads them.
struct AdRequest {
    std::map<std::string, std::map<std::string, std::string>> extras;
    void addExtra(const std::string& adapterClass, const std::string& key,
                  const std::string& value) {
        extras[adapterClass][key] = value;
    }
    bool hasExtras() const { return !extras.empty(); }
};

struct RequestConfiguration {
    std::vector<std::string> testDeviceIds;
};

// Events of a full-screen ad. The SDK keeps the pointer for the life of the ad object it was given
// to; calls may come from any thread.
class FullScreenContentListener {
  public:
    virtual ~FullScreenContentListener() = default;
    virtual void OnAdClicked() {}
    virtual void OnAdDismissedFullScreenContent() {}
    virtual void OnAdFailedToShowFullScreenContent(const AdError& /*error*/) {}
    virtual void OnAdImpression() {}
    virtual void OnAdShowedFullScreenContent() {}
};

// One full-screen interstitial. It is initialised once, loaded, shown once, and then replaced by a
// new object. Destroying it must be safe from the main thread at any time after its listener's
// call-back has returned; an implementation whose call-backs run on its own threads waits for
// them in the destructor.
class InterstitialAd {
  public:
    virtual ~InterstitialAd() = default;
    virtual PendingResult initialize() = 0;
    virtual PendingResult initializeLastResult() const = 0;
    virtual PendingResult loadAd(const std::string& adUnit, const AdRequest& request) = 0;
    virtual PendingResult loadAdLastResult() const = 0;
    virtual PendingResult show() = 0;
    virtual PendingResult showLastResult() const = 0;
    virtual void setFullScreenContentListener(FullScreenContentListener* listener) = 0;
};

enum class InitResult { Success, FailedMissingDependency };

class AdsSdk {
  public:
    virtual ~AdsSdk() = default;
    // Creates the SDK's app object (on Android from the engine's JNI environment and activity).
    virtual void createApp() = 0;
    // Starts the SDK without waiting; `result` tells at once whether a dependency is missing.
    virtual PendingResult initialize(InitResult* result) = 0;
    virtual PendingResult initializeLastResult() const = 0;
    virtual void setRequestConfiguration(const RequestConfiguration& configuration) = 0;
    virtual std::unique_ptr<InterstitialAd> createInterstitialAd() = 0;
};

// The desktop default: initialisation succeeds, no ad ever loads (every load completes with a
// "no fill" error), so every show request is refused and the game stays fully playable.
std::unique_ptr<AdsSdk> createDesktopAdsSdk();

// The desktop simulation (`--ads simulated`): ads load after `loadDelay` seconds of engine time and
// a show puts a full-screen placeholder over the running scene; a click after one second dismisses
// it and reports the dismissal to the listener. Everything runs on the engine's main thread.
std::unique_ptr<AdsSdk> createSimulatedAdsSdk(float loadDelay = 1.0f);

}  // namespace platform
