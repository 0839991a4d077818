/*
 * Shows a container through a clipped window and moves it by touch, wheel or keys. The container's
 * position is the only record of the scroll offset: drags, scrollBy and the slide back all read
 * and write it, and clampOffset supplies the limits. A touch that begins inside the window owns
 * the drag until it ends or is cancelled, and a container left past its limits then slides back.
 * Drawing wraps the normal node visit in a clip rectangle.
 */
#include "engine/core/ScrollView.h"

#include <algorithm>

#include "engine/core/Director.h"
#include "engine/core/Event.h"
#include "engine/core/Renderer.h"

namespace engine {
namespace {
constexpr int kRelocateTag = 0x5C011;
}

std::shared_ptr<ScrollView> ScrollView::create(Size viewSize, std::shared_ptr<Node> container) {
    auto v = std::make_shared<ScrollView>();
    v->initWithViewSize(viewSize, std::move(container));
    return v;
}

ScrollView::~ScrollView() = default;

bool ScrollView::initWithViewSize(Size viewSize, std::shared_ptr<Node> container) {
    Layer::init();
    viewSize_ = viewSize;
    setContainer(container ? std::move(container) : Layer::create());
    auto listener = EventListenerTouchOneByOne::create();
    listener->onTouchBegan = [this](Touch* t, Event*) { return onTouchBegan(t); };
    listener->onTouchMoved = [this](Touch* t, Event*) { onTouchMoved(t); };
    listener->onTouchEnded = [this](Touch*, Event*) { onTouchEnded(); };
    // A cancelled touch is handled like a lifted finger; otherwise dragging_ would stay set and
    // every later touch would be refused.
    listener->onTouchCancelled = [this](Touch*, Event*) { onTouchEnded(); };
    Director::getInstance()->getEventDispatcher()->addEventListenerWithSceneGraphPriority(listener,
                                                                                          this);
    return true;
}

void ScrollView::setContainer(std::shared_ptr<Node> container) {
    if (container_) removeChild(container_.get());
    container_ = std::move(container);
    // Anchor and position are fixed so that the container's position is the offset itself, with
    // (0, 0) as its upper limit. The container must not be null here.
    container_->setIgnoreAnchorPointForPosition(false);
    container_->setAnchorPoint({0, 0});
    container_->setPosition(0, 0);
    addChild(container_);
}

void ScrollView::setContentSize(Size size) {
    if (container_) container_->setContentSize(size);
}

Size ScrollView::getContentSize() const {
    return container_ ? container_->getContentSize() : Size();
}

Vec2 ScrollView::minContainerOffset() const {
    Size c = getContentSize();
    // The scale counts: a view 200 high with content 500 high gives -300, and -800 when the
    // container is scaled by 2.
    return {viewSize_.width - c.width * container_->getScaleX(),
            viewSize_.height - c.height * container_->getScaleY()};
}

Vec2 ScrollView::maxContainerOffset() const {
    return {0, 0};
}

Vec2 ScrollView::clampOffset(Vec2 o) const {
    Vec2 lo = minContainerOffset(), hi = maxContainerOffset();
    // Content smaller than the view would give a lower limit above the upper one (200 - 120 = 80),
    // which std::clamp does not allow; the min turns the range into 0 to 0.
    return {std::clamp(o.x, std::min(lo.x, hi.x), hi.x),
            std::clamp(o.y, std::min(lo.y, hi.y), hi.y)};
}

void ScrollView::setContentOffset(Vec2 offset, bool animated) {
    // A slide still under way would compete with the new offset. The offset is used as given,
    // without clamping.
    container_->stopActionByTag(kRelocateTag);
    if (animated) {
        auto move = MoveTo::create(0.15f, offset);
        move->setTag(kRelocateTag);
        container_->runAction(move);
    } else {
        container_->setPosition(offset);
    }
}

void ScrollView::scrollBy(Vec2 delta) {
    container_->stopActionByTag(kRelocateTag);
    // Starting from the clamped offset makes a step count in full during a bounce: from 40 past
    // the end, a y step of -30 gives -30 instead of being used up by the overshoot.
    Vec2 o = clampOffset(getContentOffset());
    if (direction_ != Direction::VERTICAL) o.x -= delta.x;
    if (direction_ != Direction::HORIZONTAL) o.y += delta.y;
    container_->setPosition(clampOffset(o));
}

Vec2 ScrollView::getContentOffset() const {
    return container_->getPosition();
}

Rect ScrollView::viewRectInWorld() const {
    Affine t = getNodeToWorldTransform();
    Vec2 a = t.apply({0, 0}), b = t.apply({viewSize_.width, viewSize_.height});
    // A negative scale swaps the corners, so the origin is the smaller of each pair and the size
    // is made positive.
    return {std::min(a.x, b.x), std::min(a.y, b.y), std::abs(b.x - a.x), std::abs(b.y - a.y)};
}

bool ScrollView::onTouchBegan(Touch* touch) {
    // While one finger drags, a second is turned away, so touchId_ keeps naming the finger that
    // moves the content.
    if (!isVisibleInTree() || dragging_) return false;
    if (!viewRectInWorld().containsPoint(touch->getLocation())) return false;
    dragging_ = true;
    touchId_ = touch->getID();
    // Catches content that is still sliding, so it stays under the finger.
    container_->stopActionByTag(kRelocateTag);
    return true;
}

void ScrollView::onTouchMoved(Touch* touch) {
    if (!dragging_ || touch->getID() != touchId_) return;
    Vec2 d = touch->getDelta();
    Vec2 o = getContentOffset();
    if (direction_ != Direction::VERTICAL) o.x += d.x;
    if (direction_ != Direction::HORIZONTAL) o.y += d.y;
    // With bouncing on, the offset may leave its range here; onTouchEnded brings it back.
    if (!bounceable_) o = clampOffset(o);
    container_->setPosition(o);
}

void ScrollView::onTouchEnded() {
    dragging_ = false;
    touchId_ = -1;
    Vec2 o = getContentOffset();
    Vec2 c = clampOffset(o);
    if (!(c == o)) setContentOffset(c, true);
}

void ScrollView::visit(Renderer& renderer, const Affine& parentWorld, std::uint8_t parentOpacity,
                       Color3B parentColor) const {
    if (!visible_) return;
    Affine world = parentWorld * getNodeToParentTransform();
    Vec2 a = world.apply({0, 0}), b = world.apply({viewSize_.width, viewSize_.height});
    // The clip must be in place before the children are drawn, and each push needs its pop; the
    // early return for a hidden view comes before both.
    renderer.pushClip(
        {std::min(a.x, b.x), std::min(a.y, b.y), std::abs(b.x - a.x), std::abs(b.y - a.y)});
    Node::visit(renderer, parentWorld, parentOpacity, parentColor);
    renderer.popClip();
}

}  // namespace engine
