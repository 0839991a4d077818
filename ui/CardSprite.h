#pragma once
// The sprite type of every card picture (a face cut from the card sheet, or a back). The caller
// gives it its texture, rectangle and position.

#include <memory>

#include "engine/core/Sprite.h"

class CardSprite : public engine::Sprite {
  public:
    static std::shared_ptr<CardSprite> create();
    ~CardSprite() override;
};
