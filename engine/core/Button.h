#pragma once
// An image button widget: normal, pressed and disabled pictures, an optional title, enabled and
// bright states and a touch callback. It listens to touches on itself, takes a touch that begins
// inside it while it is enabled and visible (with all its ancestors), shows the pressed picture
// while the finger stays on it, and reports ENDED when the finger is lifted on it, CANCELED when
// lifted elsewhere.

#include <functional>
#include <memory>
#include <string>

#include "engine/core/Label.h"
#include "engine/core/Node.h"
#include "engine/core/Sprite.h"

namespace engine {

class Button : public Node {
  public:
    enum class TouchEventType { BEGAN, MOVED, ENDED, CANCELED };
    using Callback = std::function<void(Node* sender, TouchEventType type)>;

    // Without pictures: the title alone makes the button.
    static std::shared_ptr<Button> create();
    static std::shared_ptr<Button> create(const std::string& normal,
                                          const std::string& pressed = "",
                                          const std::string& disabled = "");
    Button();
    ~Button() override;
    bool init() override;
    virtual bool init(const std::string& normal, const std::string& pressed,
                      const std::string& disabled);
    void loadTextures(const std::string& normal, const std::string& pressed,
                      const std::string& disabled);
    void loadTextureNormal(const std::string& file);
    void loadTexturePressed(const std::string& file);
    const std::string& getNormalFile() const { return normal_; }
    const std::string& getPressedFile() const { return pressed_; }

    void setTitleText(const std::string& text);
    std::string getTitleText() const;
    void setTitleFontName(const std::string& font);
    void setTitleFontSize(float size);
    void setTitleColor(Color3B color);
    Color3B getTitleColor() const { return titleColor_; }
    Label* getTitleLabel() const { return title_.get(); }

    void setEnabled(bool on) {
        if (on == enabled_) return;
        enabled_ = on;
        noteDrawChange();
    }
    bool isEnabled() const { return enabled_; }
    // A button that is not bright is drawn greyed.
    void setBright(bool on) {
        if (on == bright_) return;
        bright_ = on;
        noteDrawChange();
    }
    bool isBright() const { return bright_; }
    void setTouchEnabled(bool on) { touchEnabled_ = on; }
    bool isTouchEnabled() const { return touchEnabled_; }
    bool isHighlighted() const { return highlighted_; }
    // Shown with the pressed picture while the pointer is over it or the keyboard's focus is on
    // it (the screen says which); it is not pressed for that.
    void setLit(bool on) {
        if (on == lit_) return;
        lit_ = on;
        noteDrawChange();
    }
    bool isLit() const { return lit_; }
    void addTouchEventListener(Callback callback) { callback_ = std::move(callback); }
    // A press from the keyboard: BEGAN then ENDED, as a tap on the button would report, when the
    // button would take a tap (enabled, touchable, shown). Returns whether it was pressed.
    bool activate();
    // Zoom the button slightly while pressed (off by default).
    void setPressedActionEnabled(bool on) { zoomOnPress_ = on; }

    void draw(Renderer& renderer, const Affine& world, Color4B color) const override;

  private:
    void updateSize();
    bool onTouchBegan(Touch* touch);
    void onTouchMoved(Touch* touch);
    void onTouchEnded(Touch* touch);
    void onTouchCancelled();
    void send(TouchEventType type);

    std::string normal_, pressed_, disabled_;
    std::shared_ptr<Label> title_;
    std::string titleFont_;
    float titleSize_ = 12;
    Color3B titleColor_ = kWhite;
    bool enabled_ = true;
    bool bright_ = true;
    bool touchEnabled_ = false;
    bool highlighted_ = false;
    bool lit_ = false;
    bool zoomOnPress_ = false;
    Callback callback_;
};

}  // namespace engine
