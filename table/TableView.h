#pragma once
// Small pieces shared by the files of the table's controller.

#include <memory>

#include "engine/core/Director.h"
#include "engine/core/Node.h"
#include "engine/core/Sprite.h"
#include "game/ViewState.h"
#include "ui/CardSprite.h"

namespace tableview {

inline constexpr const char* kFont = "font/DKHobgoblin.otf";
// The computer character with a voice of his own.
inline constexpr const char* kVoiced = "Zarkun";
inline constexpr engine::Color4B kGreyName{153, 153, 153, 150};
inline constexpr engine::Color4B kActiveName{0, 255, 0, 255};

inline ViewState* S() {
    return ViewState::getInstance();
}
inline engine::Director* D() {
    return engine::Director::getInstance();
}

// Whether what only shows (the move log's sentences, the marks by the pile, the name plates) is
// worth making: false in a simulation, where nothing is ever drawn.
inline bool shown() {
    return !engine::Director::getInstance()->isUnseen();
}

// Where the pack lies: two cards right of the middle, or closer where a narrow window puts the
// right-hand seat there (set by TableController::placePack).
inline engine::Vec2& packPlace() {
    static engine::Vec2 place;
    return place;
}
inline engine::Vec2 packPosition() {
    const engine::Vec2 p = packPlace();
    if (p.x > 0) return p;
    return {S()->centerX + 2 * S()->cardWidth, S()->centerY};
}

inline std::shared_ptr<engine::Node> asNode(const std::shared_ptr<CardSprite>& s) {
    return std::static_pointer_cast<engine::Node>(std::static_pointer_cast<engine::Sprite>(s));
}

inline bool odd(int n) {
    return (n % 2) != 0;
}

}  // namespace tableview
