#pragma once
// A test double of the ads SDK. Each operation's result completes at once, when the test says so
// (Manual), or on a thread of the double after a short delay (Thread). Listener events can be
// fired from the test's thread or from the double's threads. Every ad object's threads are joined
// when the object is destroyed, as a real SDK must do before its object goes.

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/AdsSdk.h"

namespace fake {

enum class Mode { Immediate, Manual, Thread };

struct Step {
    Mode mode = Mode::Immediate;
    int error = 0;
    std::chrono::microseconds delay{0};
};

struct AdScript {
    Step init;
    Step load;
    Step show;
    // After creation, a thread of the ad fires this many random listener events (stress tests).
    int chaosEvents = 0;
    // Percent of ads whose initialisation / load fails (stress tests), on top of the steps' errors.
    int initFailPercent = 0;
    int loadFailPercent = 0;
};

// What the test sees of one ad object; it stays readable after the object is gone.
struct AdRecord {
    std::mutex mutex;
    std::vector<std::string> loadedUnits;
    std::vector<platform::AdRequest> requests;
    int initCalls = 0;
    int showCalls = 0;
    std::atomic<bool> destroyed{false};
    std::atomic<platform::FullScreenContentListener*> listener{nullptr};
    platform::PendingResult init, load, show;

    int shows() {
        std::lock_guard lock(mutex);
        return showCalls;
    }
    int loads() {
        std::lock_guard lock(mutex);
        return static_cast<int>(loadedUnits.size());
    }
};

class FakeAd : public platform::InterstitialAd {
  public:
    FakeAd(AdScript script, std::shared_ptr<AdRecord> record);
    ~FakeAd() override;

    platform::PendingResult initialize() override;
    platform::PendingResult initializeLastResult() const override;
    platform::PendingResult loadAd(const std::string& adUnit,
                                   const platform::AdRequest& request) override;
    platform::PendingResult loadAdLastResult() const override;
    platform::PendingResult show() override;
    platform::PendingResult showLastResult() const override;
    void setFullScreenContentListener(platform::FullScreenContentListener* listener) override;

    // Runs `fn` on a new thread of this ad (joined by the destructor).
    void onThread(std::function<void()> fn);

  private:
    platform::PendingResult start(const Step& step);
    void chaos(int events);

    AdScript script_;
    std::shared_ptr<AdRecord> record_;
    std::mutex threadsMutex_;
    std::vector<std::thread> threads_;
    std::atomic<bool> stopping_{false};
};

class FakeAdsSdk : public platform::AdsSdk {
  public:
    // Shared with the test, which keeps it after handing the SDK to the manager.
    struct Control {
        std::mutex mutex;
        AdScript script;  // for ads created from now on
        bool missingDependency = false;
        int createAppCalls = 0;
        int initializeCalls = 0;
        std::vector<platform::RequestConfiguration> configurations;
        std::vector<std::shared_ptr<AdRecord>> ads;

        std::shared_ptr<AdRecord> ad(size_t i) {
            std::lock_guard lock(mutex);
            return i < ads.size() ? ads[i] : nullptr;
        }
        size_t adCount() {
            std::lock_guard lock(mutex);
            return ads.size();
        }
        void setScript(const AdScript& s) {
            std::lock_guard lock(mutex);
            script = s;
        }
    };

    explicit FakeAdsSdk(std::shared_ptr<Control> control) : control_(std::move(control)) {}
    void createApp() override;
    platform::PendingResult initialize(platform::InitResult* result) override;
    platform::PendingResult initializeLastResult() const override { return init_; }
    void setRequestConfiguration(const platform::RequestConfiguration& configuration) override;
    std::unique_ptr<platform::InterstitialAd> createInterstitialAd() override;

  private:
    std::shared_ptr<Control> control_;
    platform::PendingResult init_;
};

}  // namespace fake
