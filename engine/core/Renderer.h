#pragma once
// What a backend draws. The core walks the node tree and hands every visible piece to a Renderer
// with its world transform (points) and its final colour; the backend turns points into pixels.

#include <string>

#include "engine/core/Types.h"

namespace engine {

class Label;

enum class BlendMode { Normal, NonPremultiplied, Additive };

class Renderer {
public:
    virtual ~Renderer() = default;
    // A picture, or the sub-rectangle `textureRect` (points, origin top-left of the picture) of it,
    // stretched over the local rectangle (0, 0, size) under `world`.
    virtual void drawTexture(const std::string& file, const Rect& textureRect, const Affine& world,
                             Size size, Color4B color, BlendMode blend, bool greyed) = 0;
    // An untextured rectangle (0, 0, size) under `world`.
    virtual void drawRect(const Affine& world, Size size, Color4B color) = 0;
    // A label's text laid out in its content rectangle under `world`.
    virtual void drawLabel(const Label& label, const Affine& world, Color4B color) = 0;
    // Clip everything drawn until the matching popClip to an axis-aligned world rectangle.
    virtual void pushClip(const Rect& worldRect) = 0;
    virtual void popClip() = 0;
};

}  // namespace engine
