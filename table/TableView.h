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

inline std::shared_ptr<engine::Node> asNode(const std::shared_ptr<CardSprite>& s) {
    return std::static_pointer_cast<engine::Node>(std::static_pointer_cast<engine::Sprite>(s));
}

inline bool odd(int n) {
    return (n % 2) != 0;
}

}  // namespace tableview
