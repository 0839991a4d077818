/*
 * Turns touches on a node into BEGAN, MOVED, ENDED and CANCELED calls to one callback, and draws
 * the picture that fits the current state with an optional title on top. init() registers a touch
 * listener whose handlers update highlighted_ and then call send(), while draw() reads that flag
 * to choose the picture. Changes to the normal picture or the title go through updateSize(),
 * because the node's size is derived from them.
 */
#include "engine/core/Button.h"

#include "engine/core/Director.h"
#include "engine/core/Event.h"
#include "engine/core/TextureCache.h"

namespace engine {

Button::Button() {
    anchor_ = {0.5f, 0.5f};
}

Button::~Button() = default;

std::shared_ptr<Button> Button::create() {
    return createNode<Button>();
}

std::shared_ptr<Button> Button::create(const std::string& normal, const std::string& pressed,
                                       const std::string& disabled) {
    auto b = std::make_shared<Button>();
    if (!b->init(normal, pressed, disabled)) return nullptr;
    return b;
}

bool Button::init() {
    return init("", "", "");
}

bool Button::init(const std::string& normal, const std::string& pressed,
                  const std::string& disabled) {
    loadTextures(normal, pressed, disabled);
    setTouchEnabled(true);
    auto listener = EventListenerTouchOneByOne::create();
    listener->setSwallowTouches(true);
    // The dispatcher keeps this node alive while a handler runs; capture it raw.
    listener->onTouchBegan = [this](Touch* t, Event*) { return onTouchBegan(t); };
    listener->onTouchMoved = [this](Touch* t, Event*) { onTouchMoved(t); };
    listener->onTouchEnded = [this](Touch* t, Event*) { onTouchEnded(t); };
    listener->onTouchCancelled = [this](Touch*, Event*) { onTouchCancelled(); };
    Director::getInstance()->getEventDispatcher()->addEventListenerWithSceneGraphPriority(listener,
                                                                                          this);
    return true;
}

void Button::loadTextures(const std::string& normal, const std::string& pressed,
                          const std::string& disabled) {
    normal_ = normal;
    pressed_ = pressed;
    disabled_ = disabled;
    updateSize();
}

void Button::loadTextureNormal(const std::string& file) {
    normal_ = file;
    updateSize();
}

// Needs no updateSize(): the size comes from the normal picture or the title, never from the
// pressed one.
void Button::loadTexturePressed(const std::string& file) {
    pressed_ = file;
    noteDrawChange();
}

// The normal picture decides the size, and the title does so only when no such picture is named. A
// named picture whose size can't be found gives a zero size, even if there is a title.
void Button::updateSize() {
    if (!normal_.empty()) {
        auto size = TextureCache::getInstance()->getSize(normal_);
        contentSize_ = size ? *size : Size();
    } else if (title_) {
        contentSize_ = title_->getContentSize();
    } else {
        contentSize_ = {};
    }
    // Half the size in each direction: a 200 by 80 button puts its title at (100, 40).
    if (title_) title_->setPosition(contentSize_.width * 0.5f, contentSize_.height * 0.5f);
    noteDrawChange();
}

void Button::setTitleText(const std::string& text) {
    if (!title_) {
        // A dot in the font name marks a font file; a name without one is a system font, and an
        // empty name falls back to Arial.
        title_ = titleFont_.empty() || titleFont_.find('.') == std::string::npos
                     ? Label::createWithSystemFont(text, titleFont_.empty() ? "Arial" : titleFont_,
                                                   titleSize_)
                     : Label::createWithTTF(text, titleFont_, titleSize_);
        title_->setTextColor({titleColor_.r, titleColor_.g, titleColor_.b, 255});
    } else {
        title_->setString(text);
    }
    updateSize();
}

std::string Button::getTitleText() const {
    return title_ ? title_->getString() : std::string();
}

void Button::setTitleFontName(const std::string& font) {
    titleFont_ = font;
    if (title_) {
        if (font.find('.') != std::string::npos) {
            title_->setTTFFont(font, titleSize_);
        } else {
            title_->setSystemFont(font, titleSize_);
        }
        updateSize();
    }
}

void Button::setTitleFontSize(float size) {
    titleSize_ = size;
    if (title_) {
        title_->setSystemFontSize(size);
        updateSize();
    }
}

void Button::setTitleColor(Color3B color) {
    // Kept even without a title, so that a label made later by setTitleText() starts in this
    // color.
    titleColor_ = color;
    if (title_) title_->setTextColor({color.r, color.g, color.b, 255});
}

bool Button::onTouchBegan(Touch* touch) {
    if (!touchEnabled_ || !enabled_ || !isVisibleInTree() || !isRunning()) return false;
    if (!hitTest(touch->getLocation())) return false;
    highlighted_ = true;
    noteDrawChange();
    send(TouchEventType::BEGAN);
    return true;
}

// Presses the button from code: the same state checks as a touch but no hit test, and highlighted_
// stays as it was. ENDED follows even if the BEGAN callback disables the button.
bool Button::activate() {
    if (!touchEnabled_ || !enabled_ || !isVisibleInTree() || !isRunning()) return false;
    std::shared_ptr<Node> keep = shared_from_this();  // the callback may remove the button
    send(TouchEventType::BEGAN);
    send(TouchEventType::ENDED);
    return true;
}

void Button::onTouchMoved(Touch* touch) {
    // The highlight follows the finger, so sliding off and back on before release still counts as
    // a press.
    const bool highlighted = hitTest(touch->getLocation());
    if (highlighted != highlighted_) noteDrawChange();
    highlighted_ = highlighted;
    send(TouchEventType::MOVED);
}

void Button::onTouchEnded(Touch* touch) {
    // Reset the highlight before send(): the callback may remove the button, so no member is
    // touched afterwards.
    bool inside = highlighted_ && hitTest(touch->getLocation());
    highlighted_ = false;
    noteDrawChange();
    send(inside ? TouchEventType::ENDED : TouchEventType::CANCELED);
}

void Button::onTouchCancelled() {
    highlighted_ = false;
    noteDrawChange();
    send(TouchEventType::CANCELED);
}

void Button::send(TouchEventType type) {
    auto callback = callback_;  // the callback may replace itself or remove the button
    if (callback) callback(this, type);
}

void Button::draw(Renderer& renderer, const Affine& world, Color4B color) const {
    std::string file = normal_;
    bool greyed = false;
    if (!bright_ || !enabled_) {
        if (!disabled_.empty()) {
            file = disabled_;
        } else {
            // Without a disabled picture the normal one is used, greyed only when bright_ is off;
            // a button that is merely not enabled looks unchanged.
            greyed = !bright_;
        }
    } else if ((highlighted_ || lit_) && !pressed_.empty()) {
        file = pressed_;
    }
    if (!file.empty()) {
        auto size = TextureCache::getInstance()->getSize(file);
        if (size) {
            Affine w = world;
            if (highlighted_ && zoomOnPress_) {
                // Scales by 1.1 about the center: at width 200 the shift is -10, so x = 100 stays
                // at 100 and the edges land on -10 and 210. The title below uses the unzoomed
                // transform.
                Affine zoom{
                    1.1f, 0, 0, 1.1f, -contentSize_.width * 0.05f, -contentSize_.height * 0.05f};
                w = world * zoom;
            }
            renderer.drawTexture(file, Rect(0, 0, size->width, size->height), w, contentSize_,
                                 color, BlendMode::Normal, greyed);
        }
    }
    if (title_) title_->visit(renderer, world, color.a, {color.r, color.g, color.b});
}

}  // namespace engine
