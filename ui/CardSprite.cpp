/*
 * Creates a card sprite, giving null when its init() fails.
 */
#include "ui/CardSprite.h"

std::shared_ptr<CardSprite> CardSprite::create() {
    auto sprite = std::make_shared<CardSprite>();
    if (!sprite->init()) return nullptr;
    return sprite;
}

CardSprite::~CardSprite() = default;
