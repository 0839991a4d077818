#pragma once
// A scroll view: a clipped window of `viewSize` onto a larger container that the finger drags.
// The content offset is the container's position; it ranges from (viewW - contentW,
// viewH - contentH) to (0, 0). With bouncing the container may be dragged past its ends and
// slides back when released.

#include <memory>

#include "engine/core/Node.h"

namespace engine {

class ScrollView : public Layer {
  public:
    enum class Direction { HORIZONTAL, VERTICAL, BOTH };
    static std::shared_ptr<ScrollView> create(Size viewSize, std::shared_ptr<Node> container = {});
    ~ScrollView() override;
    bool initWithViewSize(Size viewSize, std::shared_ptr<Node> container);

    void setViewSize(Size size) {
        viewSize_ = size;
        noteDrawChange();
    }
    Size getViewSize() const { return viewSize_; }
    void setContainer(std::shared_ptr<Node> container);
    Node* getContainer() const { return container_.get(); }
    // The scrolled content's size (the container's content size).
    void setContentSize(Size size) override;
    Size getContentSize() const;
    void setDirection(Direction d) { direction_ = d; }
    Direction getDirection() const { return direction_; }
    void setBounceable(bool on) { bounceable_ = on; }
    bool isBounceable() const { return bounceable_; }
    void setContentOffset(Vec2 offset, bool animated = false);
    Vec2 getContentOffset() const;
    Vec2 minContainerOffset() const;
    Vec2 maxContainerOffset() const;
    // Moves the content by `delta` points (positive y shows what lies further down), stopping at
    // the ends; what the wheel and the keys do.
    void scrollBy(Vec2 delta);
    bool isDragging() const { return dragging_; }

  private:
    bool onTouchBegan(Touch* touch);
    void onTouchMoved(Touch* touch);
    void onTouchEnded();
    Vec2 clampOffset(Vec2 offset) const;
    Rect viewRectInWorld() const;
    void visit(Renderer& renderer, const Affine& parentWorld, std::uint8_t parentOpacity,
               Color3B parentColor) const override;

    Size viewSize_;
    std::shared_ptr<Node> container_;
    Direction direction_ = Direction::VERTICAL;
    bool bounceable_ = true;
    bool dragging_ = false;
    int touchId_ = -1;
};

}  // namespace engine
