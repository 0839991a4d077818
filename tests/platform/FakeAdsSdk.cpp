/*
 * Plays the part of the ads SDK: its ads follow a script and note what was asked of them. A step
 * completes at once, by the test's hand or on a thread of the ad, and its result is stored in a
 * record the test can read. The record is shared with the control block and outlives the ad, so
 * counts and the destroyed mark stay readable. If the script asks for chaos, a further thread
 * fires listener events until they run out or the ad is destroyed.
 */
#include "FakeAdsSdk.h"

#include <random>

namespace fake {

using platform::AdError;
using platform::PendingResult;

// Random failure is decided once per ad. A draw from 0 to 99 below the percentage replaces the
// scripted error: at 30, draws 0 to 29 fail, and at 0 the script stands. The seed is the object's
// address, so runs can differ. The chaos thread starts last, when the script is final.
FakeAd::FakeAd(AdScript script, std::shared_ptr<AdRecord> record)
    : script_(script), record_(std::move(record)) {
    std::minstd_rand rng(static_cast<unsigned>(reinterpret_cast<std::uintptr_t>(this) >> 4));
    if (static_cast<int>(rng() % 100) < script_.initFailPercent) script_.init.error = 9;
    if (static_cast<int>(rng() % 100) < script_.loadFailPercent) script_.load.error = 3;
    if (script_.chaosEvents > 0) {
        const int events = script_.chaosEvents;
        onThread([this, events] { chaos(events); });
    }
}

// The stop flag goes up first so that chaos ends early. Threads are moved out under the lock but
// joined without it, so the join cannot block one that needs the lock. The listener is cleared and
// destroyed set only after the joins.
FakeAd::~FakeAd() {
    stopping_ = true;
    std::vector<std::thread> threads;
    {
        std::lock_guard lock(threadsMutex_);
        threads.swap(threads_);
    }
    for (auto& t : threads) t.join();
    record_->listener = nullptr;
    record_->destroyed = true;
}

void FakeAd::onThread(std::function<void()> fn) {
    std::lock_guard lock(threadsMutex_);
    threads_.emplace_back(std::move(fn));
}

// Code 0 means success. The delay counts only in Thread mode; in Manual mode the scripted error is
// unused, as the test supplies the outcome.
PendingResult FakeAd::start(const Step& step) {
    const AdError error{step.error, step.error ? "scripted failure" : "", "fake"};
    switch (step.mode) {
        case Mode::Immediate:
            return PendingResult::makeCompleted(error);
        case Mode::Manual:
            return PendingResult::makePending();
        case Mode::Thread: {
            PendingResult r = PendingResult::makePending();
            const auto delay = step.delay;
            // Captured by value: step is a reference and the caller goes on before the thread
            // ends. The copy of r completes the result that was returned.
            onThread([r, error, delay] {
                std::this_thread::sleep_for(delay);
                r.complete(error);
            });
            return r;
        }
    }
    return {};
}

PendingResult FakeAd::initialize() {
    PendingResult r = start(script_.init);
    std::lock_guard lock(record_->mutex);
    ++record_->initCalls;
    record_->init = r;
    return r;
}

PendingResult FakeAd::initializeLastResult() const {
    std::lock_guard lock(record_->mutex);
    return record_->init;
}

// Unit and request are noted even if the load fails, so the lists hold attempts, not successes.
PendingResult FakeAd::loadAd(const std::string& adUnit, const platform::AdRequest& request) {
    PendingResult r = start(script_.load);
    std::lock_guard lock(record_->mutex);
    record_->loadedUnits.push_back(adUnit);
    record_->requests.push_back(request);
    record_->load = r;
    return r;
}

PendingResult FakeAd::loadAdLastResult() const {
    std::lock_guard lock(record_->mutex);
    return record_->load;
}

// Fires no listener event, so a test has to report the dismissal or failure itself.
PendingResult FakeAd::show() {
    PendingResult r = start(script_.show);
    std::lock_guard lock(record_->mutex);
    ++record_->showCalls;
    record_->show = r;
    return r;
}

PendingResult FakeAd::showLastResult() const {
    std::lock_guard lock(record_->mutex);
    return record_->show;
}

void FakeAd::setFullScreenContentListener(platform::FullScreenContentListener* listener) {
    record_->listener = listener;
}

// Picks one of five events per round and sleeps 0 to 199 microseconds. The listener is read anew
// each round because it can be set or cleared meanwhile; a round without one still uses up an
// event.
void FakeAd::chaos(int events) {
    std::minstd_rand rng(static_cast<unsigned>(reinterpret_cast<std::uintptr_t>(this)));
    for (int i = 0; i < events && !stopping_; ++i) {
        if (auto* l = record_->listener.load()) {
            switch (rng() % 5) {
                case 0:
                    l->OnAdDismissedFullScreenContent();
                    break;
                case 1:
                    l->OnAdFailedToShowFullScreenContent(AdError{7, "chaos", "fake"});
                    break;
                case 2:
                    l->OnAdClicked();
                    break;
                case 3:
                    l->OnAdImpression();
                    break;
                default:
                    l->OnAdShowedFullScreenContent();
                    break;
            }
        }
        std::this_thread::sleep_for(std::chrono::microseconds(rng() % 200));
    }
}

void FakeAdsSdk::createApp() {
    std::lock_guard lock(control_->mutex);
    ++control_->createAppCalls;
}

// The outcome is given through result, which may be null. The returned PendingResult is still
// pending.
PendingResult FakeAdsSdk::initialize(platform::InitResult* result) {
    std::lock_guard lock(control_->mutex);
    ++control_->initializeCalls;
    if (result) {
        *result = control_->missingDependency ? platform::InitResult::FailedMissingDependency
                                              : platform::InitResult::Success;
    }
    init_ = PendingResult::makePending();
    return init_;
}

void FakeAdsSdk::setRequestConfiguration(const platform::RequestConfiguration& configuration) {
    std::lock_guard lock(control_->mutex);
    control_->configurations.push_back(configuration);
}

// Records are added in creation order, which gives ad(i) its index. The script is copied under the
// lock, so a later change does not touch this ad.
std::unique_ptr<platform::InterstitialAd> FakeAdsSdk::createInterstitialAd() {
    auto record = std::make_shared<AdRecord>();
    AdScript script;
    {
        std::lock_guard lock(control_->mutex);
        control_->ads.push_back(record);
        script = control_->script;
    }
    return std::make_unique<FakeAd>(script, record);
}

}  // namespace fake
