#pragma once
// Sprites: a picture, a sub-rectangle of a picture, or (without a picture) a plain rectangle of
// the node's colour. Pictures are found through FileUtils; a missing picture gives an empty sprite
// (size 0) and a log line rather than a failure.

#include <memory>
#include <string>

#include "engine/core/Node.h"
#include "engine/core/Renderer.h"

namespace engine {

class Sprite : public Node {
  public:
    // A plain rectangle; give it a size with setTextureRect or setContentSize.
    static std::shared_ptr<Sprite> create();
    static std::shared_ptr<Sprite> create(const std::string& file);
    // `rect` is in points, origin at the picture's top-left corner.
    static std::shared_ptr<Sprite> create(const std::string& file, const Rect& rect);
    Sprite();
    bool init() override;
    bool initWithFile(const std::string& file);
    bool initWithFile(const std::string& file, const Rect& rect);

    void setTexture(const std::string& file);
    const std::string& getTextureFile() const { return file_; }
    bool hasTexture() const { return !file_.empty(); }
    void setTextureRect(const Rect& rect);
    Rect getTextureRect() const { return rect_; }
    void setBlendFunc(BlendMode mode) {
        blend_ = mode;
        noteDrawChange();
    }
    BlendMode getBlendFunc() const { return blend_; }
    // Drawn in shades of grey (a button without a disabled picture).
    void setGreyed(bool on) {
        if (on == greyed_) return;
        greyed_ = on;
        noteDrawChange();
    }
    bool isGreyed() const { return greyed_; }

    void draw(Renderer& renderer, const Affine& world, Color4B color) const override;

  private:
    std::string file_;
    Rect rect_;
    BlendMode blend_ = BlendMode::Normal;
    bool greyed_ = false;
};

}  // namespace engine
