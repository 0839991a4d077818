#pragma once
// The rules of the game as one long, vertically scrolling English text on a dark page over the
// menu's felt, with a localized back button in the top-right corner. The finger drags it, the
// wheel turns it, and the arrows, Page Up/Down, Space, Home and End move it. Pushed by the menu.

#include <memory>
#include <string>

#include "engine/core/Button.h"
#include "engine/core/Event.h"
#include "engine/core/Node.h"
#include "engine/core/ScrollView.h"
#include "engine/core/Sprite.h"

namespace engine {
class Director;
}
class Services;

class RulesScene : public engine::Layer {
  public:
    static constexpr int kBackTag = 1001;

    static std::shared_ptr<engine::Scene> createScene(Services& services);
    // The whole rules text, line breaks included.
    static std::string rulesText();
    // The rules layer of the director's running scene, if that is the rules screen.
    static RulesScene* running(engine::Director& director);
    // The window changed shape: the screen is laid out again, at the same place in the text.
    void followResize();

    ~RulesScene() override;
    bool init() override;
    // The process-wide objects it uses, kept for its whole life, then init().
    bool init(Services& services);
    void gamerules();
    void touchBackEvent(engine::Node* sender, engine::Button::TouchEventType type);
    void onKeyReleased(engine::KeyCode key, engine::Event* event);
    // The view onto the text.
    engine::ScrollView* scrollView() const;
    // Moves the text by whole lines (positive: further down), stopping at its ends.
    void scrollLines(float lines);

  private:
    void onKeyPressed(engine::KeyCode key);
    void updateThumb();

    engine::ScrollView* scroll_ = nullptr;
    engine::Sprite* thumb_ = nullptr;
    Services* services_ = nullptr;
};
