#pragma once
// The opaque light-grey layer that fills the screen behind the menu and the tutorial. It has no
// touch listener, so touches pass through it.

#include <memory>

#include "engine/core/Node.h"
#include "engine/core/Types.h"

class BackdropLayer : public engine::LayerColor {
  public:
    static constexpr engine::Color4B kColor{239, 239, 239, 255};

    // Null when the base refuses to initialise.
    static std::shared_ptr<BackdropLayer> createLayer();
    ~BackdropLayer() override;
    bool init() override;
};
