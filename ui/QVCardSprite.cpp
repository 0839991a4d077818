/*
 * Creates card sprites, giving null when init() fails.
 */
#include "ui/QVCardSprite.h"

std::shared_ptr<QVCardSprite> QVCardSprite::create() {
    auto sprite = std::make_shared<QVCardSprite>();
    if (!sprite->init()) return nullptr;
    return sprite;
}

QVCardSprite::~QVCardSprite() = default;
