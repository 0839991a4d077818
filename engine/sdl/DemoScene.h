#pragma once
// A small scene that shows the backend at work: a card-sized picture that moves, turns and fades
// in a loop, an outlined TrueType label, and a chip that follows a drag.

#include <memory>

#include "engine/core/Node.h"

namespace engine {

std::shared_ptr<Scene> createDemoScene();

}  // namespace engine
