#pragma once
// An image button that remembers its home position so that it can slide off the bottom of the
// screen and come back, and whose enabling also drives the ad badge (child tag 101) that the menu
// puts on the buttons opened by a rewarded ad.

#include <memory>
#include <string>

#include "engine/core/Button.h"
#include "engine/core/Types.h"

class SlidingButton : public engine::Button {
  public:
    // Where the pictures come from. The engine loads files only; sprite frames are refused.
    enum class ResourceKind { FileImage, SpriteFrame };

    // The tag of the ad badge child that setEnable shows or hides.
    static constexpr int kAdBadgeTag = 101;

    // A button that takes touches from the start; null when the base refuses to initialise (a
    // missing picture does not make it refuse). An empty disabled picture draws the normal one
    // greyed.
    static std::shared_ptr<SlidingButton> create(const std::string& normal,
                                                 const std::string& pressed,
                                                 const std::string& disabled,
                                                 ResourceKind kind = ResourceKind::FileImage);
    // Without pictures, for a title-only button.
    static std::shared_ptr<SlidingButton> create();

    SlidingButton() = default;
    ~SlidingButton() override;

    using engine::Button::init;
    bool init() override;
    virtual bool init(const std::string& normal, const std::string& pressed,
                      const std::string& disabled, ResourceKind kind);

    void initOptions();
    // Stores the home position and places the button there at once.
    void initPosition(float x, float y);
    // Slides 0.3 s down to two own heights below the parent's origin, then fades out in 0.4 s.
    // It stays visible and touchable where it lies; only its opacity falls to 0.
    void disappear();
    // Visible at once, then slides 0.3 s back to initialPosition and fades in over 0.4 s.
    void reappear();

    bool isEnable() const { return enabled; }
    // Enables (and brightens) or disables (and greys) the button. The ad badge, if any, is shown
    // unless a rewarded free-play period runs (the caller says whether one does), whatever the
    // flag.
    void setEnable(bool flag, bool rewardPeriodRuns);

    engine::Vec2 initialPosition{0, 0};
    bool enabled = false;
};
