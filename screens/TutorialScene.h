#pragma once
// The tutorial: five explanatory pictures of the table shown one at a time over a dimmed
// background, with next, previous and leave buttons. Replaces the menu and builds a new one when
// it ends.

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/core/Button.h"
#include "engine/core/Event.h"
#include "engine/core/Node.h"
#include "engine/core/Sprite.h"

namespace engine {
class Director;
}
class Services;

class SlidingButton;

class TutorialScene : public engine::Layer {
  public:
    // Pages are numbered 8 to 12; page n shows picture n - 7.
    static constexpr std::int32_t kFirstPage = 8;
    static constexpr std::int32_t kLastPage = 12;

    static std::shared_ptr<engine::Scene> createScene(Services& services);
    // The tutorial layer of the director's running scene, if that is the tutorial.
    static TutorialScene* running(engine::Director& director);
    // The window changed shape: the tutorial is laid out again, on the same page.
    void followResize();

    ~TutorialScene() override;
    bool init() override;
    // The process-wide objects it uses, kept for its whole life, then init().
    bool init(Services& services);
    void addPagePictures();
    void addMenuButtons();
    void showStep();
    void touchNextEvent(engine::Node* sender, engine::Button::TouchEventType type);
    void touchPreviousEvent(engine::Node* sender, engine::Button::TouchEventType type);
    void touchCancelEvent(engine::Node* sender, engine::Button::TouchEventType type);
    void onKeyReleased(engine::KeyCode key, engine::Event* event);

    std::int32_t getStep() const { return step; }
    engine::Button* nextButton() const { return next_; }
    engine::Button* previousButton() const { return previous_; }
    engine::Button* leaveButton() const { return leave_; }

    std::vector<engine::Sprite*> pageImages;
    std::int32_t step = 0;
    // The buttons of an earlier menu layout, seen only while they slide away at the opening.
    std::vector<SlidingButton*> tourButtons;

  private:
    // The node tree: backgrounds, navigation, pictures and tour buttons.
    void build();
    engine::Button* addNavigation(const char* key, engine::Color3B titleColor,
                                  engine::Color3B buttonColor, engine::Color3B background,
                                  engine::Vec2 anchor, engine::Vec2 position, bool pulse,
                                  engine::Button::Callback handler);
    void leave();

    engine::Button* next_ = nullptr;
    engine::Button* previous_ = nullptr;
    engine::Button* leave_ = nullptr;
    Services* services_ = nullptr;
};
