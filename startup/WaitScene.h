#pragma once
// The first scene: a "please wait" panel while the resources are extracted (during its creation),
// then, on the first frame that finds them ready, the card measures and the four hand anchors in
// the shared state, and the main menu in its place.

#include <memory>

#include "engine/core/Event.h"
#include "engine/core/Node.h"

class Services;

class WaitScene : public engine::Layer {
  public:
    static std::shared_ptr<engine::Scene> createScene(Services& services);

    bool init() override;
    bool init(Services& services);
    void update(float dt) override;
    // Keys are ignored while the scene is shown; no listener is registered.
    void onKeyReleased(engine::KeyCode /*key*/, engine::Event* /*event*/) {}
    void menuCloseCallback(engine::Node* /*sender*/) {}

    // Stores the card size and the hand anchors measured from the card sheet in the shared state.
    static void measureTable();

  private:
    Services* services_ = nullptr;
    bool done_ = false;
};
