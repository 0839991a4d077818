/*
 * Draws a picture, part of one, or a plain rectangle. The setters record the file name and source
 * rectangle, and setTextureRect also makes that rectangle's size the node's size; draw() then
 * chooses the renderer call from whether a file name is set.
 */
#include "engine/core/Sprite.h"

#include "engine/core/Log.h"
#include "engine/core/TextureCache.h"

namespace engine {

Sprite::Sprite() {
    anchor_ = {0.5f, 0.5f};
}

bool Sprite::init() {
    return true;
}

std::shared_ptr<Sprite> Sprite::create() {
    auto s = std::make_shared<Sprite>();
    s->init();
    return s;
}

std::shared_ptr<Sprite> Sprite::create(const std::string& file) {
    auto s = std::make_shared<Sprite>();
    s->initWithFile(file);
    return s;
}

std::shared_ptr<Sprite> Sprite::create(const std::string& file, const Rect& rect) {
    auto s = std::make_shared<Sprite>();
    s->initWithFile(file, rect);
    return s;
}

bool Sprite::initWithFile(const std::string& file) {
    setTexture(file);
    return true;
}

bool Sprite::initWithFile(const std::string& file, const Rect& rect) {
    file_ = file;
    // The lookup only serves the log line; the size comes from the rect as given.
    if (!TextureCache::getInstance()->getSize(file))
        log("sprite: picture %s not found", file.c_str());
    setTextureRect(rect);
    return true;
}

void Sprite::setTexture(const std::string& file) {
    file_ = file;
    auto size = TextureCache::getInstance()->getSize(file);
    if (!size) {
        log("sprite: picture %s not found", file.c_str());
        // Filling in a zero size keeps the dereference below valid and makes draw() skip the
        // sprite.
        size = Size();
    }
    setTextureRect(Rect(0, 0, size->width, size->height));
}

void Sprite::setTextureRect(const Rect& rect) {
    rect_ = rect;
    contentSize_ = rect.size;
    noteDrawChange();
}

void Sprite::draw(Renderer& renderer, const Affine& world, Color4B color) const {
    if (contentSize_.width <= 0 || contentSize_.height <= 0) return;
    if (file_.empty()) {
        renderer.drawRect(world, contentSize_, color);
    } else {
        // Source rectangle and drawn size are passed separately, since the node's size can be
        // changed without touching rect_.
        renderer.drawTexture(file_, rect_, world, contentSize_, color, blend_, greyed_);
    }
}

}  // namespace engine
