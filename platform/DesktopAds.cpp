// The two desktop ads backends: one that never fills a request, and a simulation that shows a
// placeholder in the game window so that the rewarded flow can be seen and tried.

#include <memory>
#include <utility>

#include "engine/core/Director.h"
#include "engine/core/Event.h"
#include "engine/core/Label.h"
#include "engine/core/Log.h"
#include "engine/core/Node.h"
#include "platform/AdsSdk.h"

namespace platform {
namespace {

const AdError kNoFill{3, "no fill: ads are not served on the desktop", "desktop"};

class NoFillAd : public InterstitialAd {
  public:
    PendingResult initialize() override { return init_ = PendingResult::makeCompleted(); }
    PendingResult initializeLastResult() const override { return init_; }
    PendingResult loadAd(const std::string&, const AdRequest&) override {
        return load_ = PendingResult::makeCompleted(kNoFill);
    }
    PendingResult loadAdLastResult() const override { return load_; }
    PendingResult show() override { return show_ = PendingResult::makeCompleted(kNoFill); }
    PendingResult showLastResult() const override { return show_; }
    void setFullScreenContentListener(FullScreenContentListener*) override {}

  private:
    PendingResult init_, load_, show_;
};

class NoFillSdk : public AdsSdk {
  public:
    void createApp() override {}
    PendingResult initialize(InitResult* result) override {
        if (result) *result = InitResult::Success;
        return init_ = PendingResult::makeCompleted();
    }
    PendingResult initializeLastResult() const override { return init_; }
    void setRequestConfiguration(const RequestConfiguration&) override {}
    std::unique_ptr<InterstitialAd> createInterstitialAd() override {
        return std::make_unique<NoFillAd>();
    }

  private:
    PendingResult init_;
};

// The simulated ad's listener pointer, shared with its placeholder so that a placeholder left on
// screen after its ad object is gone reports to nobody.
struct SimulatedAdState {
    FullScreenContentListener* listener = nullptr;
};

constexpr int kPlaceholderZ = 1 << 20;
constexpr float kCloseAfter = 1.0f;

class Placeholder : public engine::LayerColor {
  public:
    static std::shared_ptr<Placeholder> create(std::shared_ptr<SimulatedAdState> state) {
        auto layer = std::make_shared<Placeholder>();
        layer->state_ = std::move(state);
        if (!layer->initWithColor(engine::Color4B{16, 16, 24, 235})) return nullptr;
        layer->build();
        return layer;
    }

  private:
    void build() {
        const engine::Size size = getContentSize();
        auto title = engine::Label::createWithSystemFont("Advertisement", "sans", 28);
        title->setAnchorPoint({0.5f, 0.5f});
        title->setPosition(size.width / 2, size.height * 0.6f);
        addChild(title);
        hint_ = engine::Label::createWithSystemFont("Click anywhere to close", "sans", 14);
        hint_->setAnchorPoint({0.5f, 0.5f});
        hint_->setPosition(size.width / 2, size.height * 0.35f);
        hint_->setVisible(false);
        addChild(hint_);

        auto touch = engine::EventListenerTouchOneByOne::create();
        touch->setSwallowTouches(true);
        // Every touch is taken, so nothing below the ad reacts while it is up.
        touch->onTouchBegan = [](engine::Touch*, engine::Event*) { return true; };
        touch->onTouchEnded = [this](engine::Touch*, engine::Event*) { close(); };
        engine::Director::getInstance()
            ->getEventDispatcher()
            ->addEventListenerWithSceneGraphPriority(touch, this);
        // Keys too: the ad is the topmost thing on screen, so no key reaches the game under it
        // (the back key would leave the menu, Enter would press the button under the ad). Back,
        // Enter and Space close it as a click does, on their release, which is when the screens
        // below would have acted.
        auto keys = engine::EventListenerKeyboard::create();
        keys->onKeyPressed = [](engine::KeyCode, engine::Event* e) { e->stopPropagation(); };
        keys->onKeyReleased = [this](engine::KeyCode key, engine::Event* e) {
            e->stopPropagation();
            using engine::KeyCode;
            if (key == KeyCode::KEY_BACK || key == KeyCode::KEY_ESCAPE ||
                key == KeyCode::KEY_RETURN || key == KeyCode::KEY_ENTER ||
                key == KeyCode::KEY_SPACE)
                close();
        };
        engine::Director::getInstance()
            ->getEventDispatcher()
            ->addEventListenerWithSceneGraphPriority(keys, this);
        scheduleOnce(
            [this](float) {
                closable_ = true;
                hint_->setVisible(true);
            },
            kCloseAfter, "closable");
    }

    void close() {
        if (!closable_) return;
        closable_ = false;
        auto state = state_;
        // The engine keeps this node alive until the touch handler returns.
        removeFromParent();
        engine::logInfo(" QUORIV: simulated ad dismissed");
        if (state->listener) state->listener->OnAdDismissedFullScreenContent();
    }

    std::shared_ptr<SimulatedAdState> state_;
    std::shared_ptr<engine::Label> hint_;
    bool closable_ = false;
};

class SimulatedAd : public InterstitialAd {
  public:
    explicit SimulatedAd(float loadDelay) : loadDelay_(loadDelay) {}
    ~SimulatedAd() override {
        state_->listener = nullptr;
        engine::Director::getInstance()->getScheduler()->unschedule("load", this);
    }
    PendingResult initialize() override { return init_ = PendingResult::makeCompleted(); }
    PendingResult initializeLastResult() const override { return init_; }
    PendingResult loadAd(const std::string&, const AdRequest&) override {
        load_ = PendingResult::makePending();
        PendingResult load = load_;
        engine::Director::getInstance()->getScheduler()->schedule(
            [load](float) { load.complete(); }, this, loadDelay_, 0, 0.f, false, "load");
        return load_;
    }
    PendingResult loadAdLastResult() const override { return load_; }
    PendingResult show() override {
        auto* scene = engine::Director::getInstance()->getRunningScene();
        const bool loaded = load_.status() == ResultStatus::Complete && load_.errorCode() == 0;
        if (!scene || !loaded) {
            const AdError error{1, loaded ? "no scene to show on" : "not loaded", "simulated"};
            show_ = PendingResult::makeCompleted(error);
            if (state_->listener) state_->listener->OnAdFailedToShowFullScreenContent(error);
            return show_;
        }
        scene->addChild(Placeholder::create(state_), kPlaceholderZ);
        show_ = PendingResult::makeCompleted();
        if (state_->listener) {
            state_->listener->OnAdShowedFullScreenContent();
            state_->listener->OnAdImpression();
        }
        return show_;
    }
    PendingResult showLastResult() const override { return show_; }
    void setFullScreenContentListener(FullScreenContentListener* listener) override {
        state_->listener = listener;
    }

  private:
    float loadDelay_;
    std::shared_ptr<SimulatedAdState> state_ = std::make_shared<SimulatedAdState>();
    PendingResult init_, load_, show_;
};

class SimulatedSdk : public NoFillSdk {
  public:
    explicit SimulatedSdk(float loadDelay) : loadDelay_(loadDelay) {}
    std::unique_ptr<InterstitialAd> createInterstitialAd() override {
        return std::make_unique<SimulatedAd>(loadDelay_);
    }

  private:
    float loadDelay_;
};

}  // namespace

std::unique_ptr<AdsSdk> createDesktopAdsSdk() {
    return std::make_unique<NoFillSdk>();
}

std::unique_ptr<AdsSdk> createSimulatedAdsSdk(float loadDelay) {
    return std::make_unique<SimulatedSdk>(loadDelay);
}

}  // namespace platform
