/*
 * Adds to the engine's button a slide out below its place with a fade, and the way back.
 * initPosition() has to run before reappear(), since it stores the place to return to. Both
 * create() functions give null when init() fails.
 */
#include "ui/SlidingButton.h"

#include "engine/core/Action.h"
#include "engine/core/Log.h"

namespace {
// Tag of the slide-and-fade sequence, so that a new one replaces a run still in progress instead of
// fighting it for the position (reappear must end at the home position).
constexpr int kSlideActionTag = 0x51B7;
constexpr float kSlideSeconds = 0.3f;
constexpr float kFadeSeconds = 0.4f;
}  // namespace

SlidingButton::~SlidingButton() = default;

std::shared_ptr<SlidingButton> SlidingButton::create(const std::string& normal,
                                                     const std::string& pressed,
                                                     const std::string& disabled,
                                                     ResourceKind kind) {
    auto button = std::make_shared<SlidingButton>();
    if (!button->init(normal, pressed, disabled, kind)) return nullptr;
    return button;
}

std::shared_ptr<SlidingButton> SlidingButton::create() {
    auto button = std::make_shared<SlidingButton>();
    if (!button->init()) return nullptr;
    // Only this variant switches touch on explicitly; the one with pictures leaves it as the base
    // init() set it.
    button->initOptions();
    return button;
}

bool SlidingButton::init() {
    return engine::Button::init();
}

bool SlidingButton::init(const std::string& normal, const std::string& pressed,
                         const std::string& disabled, ResourceKind kind) {
    // Refused before the base class loads anything, so create() returns null for this kind and the
    // caller must check.
    if (kind == ResourceKind::SpriteFrame) {
        engine::log("QVButton: sprite frames are not supported (\"%s\")", normal.c_str());
        return false;
    }
    return engine::Button::init(normal, pressed, disabled);
}

void SlidingButton::initOptions() {
    setTouchEnabled(true);
}

void SlidingButton::initPosition(float x, float y) {
    initialPosition = {x, y};
    setPosition(initialPosition);
}

void SlidingButton::disappear() {
    stopActionByTag(kSlideActionTag);
    // Keeps x and goes two heights below the parent's zero line: a height of 80 gives y = -160.
    const engine::Vec2 below(getPositionX(), -2 * getContentSize().height);
    // A sequence runs its steps in turn, so the fade starts after the 0.3 s slide and the whole
    // takes 0.7 s.
    auto slide = engine::Sequence::create(
        {engine::MoveTo::create(kSlideSeconds, below), engine::FadeOut::create(kFadeSeconds)});
    slide->setTag(kSlideActionTag);
    runAction(slide);
}

void SlidingButton::reappear() {
    stopActionByTag(kSlideActionTag);
    // Shown before the slide starts, because a hidden node would move unseen.
    setVisible(true);
    auto slide = engine::Sequence::create({engine::MoveTo::create(kSlideSeconds, initialPosition),
                                           engine::FadeIn::create(kFadeSeconds)});
    slide->setTag(kSlideActionTag);
    runAction(slide);
}

void SlidingButton::setEnable(bool flag, bool rewardPeriodRuns) {
    enabled = flag;
    setEnabled(flag);
    setBright(flag);
    // The badge is optional. Its visibility depends only on rewardPeriodRuns, not on flag, so a
    // disabled button can still show it.
    if (engine::Node* badge = getChildByTag(kAdBadgeTag)) {
        badge->setVisible(true);
        if (rewardPeriodRuns) badge->setVisible(false);
    }
}
