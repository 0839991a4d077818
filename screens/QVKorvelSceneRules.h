#pragma once
// The rules of the game as one long, vertically scrolling English text, with a localized back
// button in the top-right corner. Pushed by the menu.

#include <memory>
#include <string>

#include "engine/core/Button.h"
#include "engine/core/Event.h"
#include "engine/core/Node.h"

class QVKorvelSceneRules : public engine::Layer {
  public:
    static constexpr int kBackTag = 1001;

    static std::shared_ptr<engine::Scene> createScene();
    // The whole rules text, line breaks included.
    static std::string rulesText();

    ~QVKorvelSceneRules() override;
    bool init() override;
    void gamerules();
    void touchBackEvent(engine::Node* sender, engine::Button::TouchEventType type);
    void onKeyReleased(engine::KeyCode key, engine::Event* event);
};
