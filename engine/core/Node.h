#pragma once
// The scene graph: nodes, layers and scenes.
//
// Ownership. A node is owned by its parent through a shared_ptr; the running scene is owned by the
// Director's scene stack. Anybody else who needs a node to outlive its place in the tree (a card
// that keeps its face and back sprites while they are off the table) holds another shared_ptr to
// it: removing a node from its parent only drops the parent's reference. Every other reference
// that the engine keeps is weak or raw and is cleared when the node is destroyed: the action
// manager and the scheduler key their entries by node and hold the node weakly, and event
// listeners are dropped by the node's cleanup and its destructor.
//
// Removal during a call-back. Touch handlers, actions and timers run from snapshots taken before
// the calls start, and each call holds a strong reference to its node, so a handler may remove or
// clean up its own node (or its parent) and the node lives until the call returns. Removing a node
// with cleanup stops its actions, timers and listeners and those of its descendants.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/Action.h"
#include "engine/core/Scheduler.h"
#include "engine/core/Types.h"

namespace engine {

class Renderer;
class Touch;

class Node : public std::enable_shared_from_this<Node> {
  public:
    static std::shared_ptr<Node> create();
    Node();
    virtual ~Node();
    Node(const Node&) = delete;
    Node& operator=(const Node&) = delete;
    virtual bool init() { return true; }

    // Tree. A child keeps the z-order it had unless one is given; equal z-orders draw in the order
    // the children were added.
    void addChild(std::shared_ptr<Node> child);
    void addChild(std::shared_ptr<Node> child, int localZOrder);
    void addChild(std::shared_ptr<Node> child, int localZOrder, int tag);
    Node* getChildByTag(int tag) const;
    Node* getChildByName(const std::string& name) const;
    const std::vector<std::shared_ptr<Node>>& getChildren() const;
    size_t getChildrenCount() const { return children_.size(); }
    Node* getParent() const { return parent_; }
    std::shared_ptr<Node> getSharedPtr() { return shared_from_this(); }
    void removeFromParent() { removeFromParentAndCleanup(true); }
    void removeFromParentAndCleanup(bool cleanup);
    void removeChild(Node* child, bool cleanup = true);
    void removeChildByTag(int tag, bool cleanup = true);
    void removeAllChildren() { removeAllChildrenWithCleanup(true); }
    void removeAllChildrenWithCleanup(bool cleanup);
    void reorderChild(Node* child, int localZOrder);

    // Running means attached to the running scene; only running nodes get touches and step their
    // actions and timers.
    bool isRunning() const { return running_; }
    virtual void onEnter();
    virtual void onExit();
    // Stops actions, timers and listeners of this node and its descendants.
    virtual void cleanup();

    // Properties.
    virtual void setPosition(Vec2 p) {
        if (p == position_) return;
        position_ = p;
        noteDrawChange();
    }
    void setPosition(float x, float y) { setPosition(Vec2(x, y)); }
    Vec2 getPosition() const { return position_; }
    float getPositionX() const { return position_.x; }
    float getPositionY() const { return position_.y; }
    void setPositionX(float x) { setPosition(Vec2(x, position_.y)); }
    void setPositionY(float y) { setPosition(Vec2(position_.x, y)); }
    void setAnchorPoint(Vec2 a) {
        anchor_ = a;
        noteDrawChange();
    }
    Vec2 getAnchorPoint() const { return anchor_; }
    Vec2 getAnchorPointInPoints() const {
        return {anchor_.x * contentSize_.width, anchor_.y * contentSize_.height};
    }
    virtual void setContentSize(Size s) {
        contentSize_ = s;
        noteDrawChange();
    }
    Size getContentSize() const { return contentSize_; }
    void setScale(float s) { setScale(s, s); }
    void setScale(float sx, float sy) {
        if (sx == scaleX_ && sy == scaleY_) return;
        scaleX_ = sx, scaleY_ = sy;
        noteDrawChange();
    }
    void setScaleX(float s) { setScale(s, scaleY_); }
    void setScaleY(float s) { setScale(scaleX_, s); }
    float getScale() const { return scaleX_; }
    float getScaleX() const { return scaleX_; }
    float getScaleY() const { return scaleY_; }
    // Degrees, clockwise on the screen.
    void setRotation(float degrees);
    float getRotation() const { return rotation_; }
    virtual void setOpacity(std::uint8_t o) {
        if (o == opacity_) return;
        opacity_ = o;
        noteDrawChange();
    }
    std::uint8_t getOpacity() const { return opacity_; }
    // Children multiply their opacity (colour) by this node's when cascading is on.
    void setCascadeOpacityEnabled(bool on) {
        cascadeOpacity_ = on;
        noteDrawChange();
    }
    bool isCascadeOpacityEnabled() const { return cascadeOpacity_; }
    void setCascadeColorEnabled(bool on) {
        cascadeColor_ = on;
        noteDrawChange();
    }
    bool isCascadeColorEnabled() const { return cascadeColor_; }
    virtual void setColor(Color3B c) {
        color_ = c;
        noteDrawChange();
    }
    Color3B getColor() const { return color_; }
    virtual void setVisible(bool v) {
        if (v == visible_) return;
        visible_ = v;
        noteDrawChange();
    }
    bool isVisible() const { return visible_; }
    void setTag(int tag) { tag_ = tag; }
    int getTag() const { return tag_; }
    void setName(std::string name) { name_ = std::move(name); }
    const std::string& getName() const { return name_; }
    void setLocalZOrder(int z);
    int getLocalZOrder() const { return localZOrder_; }
    // Among siblings of the same z order, the later arrival is drawn later.
    unsigned long long getOrderOfArrival() const { return orderOfArrival_; }
    // Layers and scenes are placed by their lower-left corner whatever their anchor.
    void setIgnoreAnchorPointForPosition(bool ignore) {
        ignoreAnchor_ = ignore;
        noteDrawChange();
    }
    bool isIgnoreAnchorPointForPosition() const { return ignoreAnchor_; }

    // Geometry.
    Affine getNodeToParentTransform() const;
    Affine getNodeToWorldTransform() const;
    Affine getWorldToNodeTransform() const { return getNodeToWorldTransform().inverse(); }
    Vec2 convertToNodeSpace(Vec2 worldPoint) const;
    Vec2 convertToWorldSpace(Vec2 nodePoint) const;
    Vec2 convertTouchToNodeSpace(const Touch& touch) const;
    // The content rectangle in the parent's co-ordinates (axis-aligned bounds when rotated).
    Rect getBoundingBox() const;
    // The content rectangle on the screen, in world points (axis-aligned bounds).
    Rect getWorldBoundingBox() const;
    // True when the world point lies inside the content rectangle (0, 0, width, height).
    bool hitTest(Vec2 worldPoint) const;
    // This node and all its ancestors are visible.
    bool isVisibleInTree() const;

    // Actions. An action run on a node that is not running waits until the node enters the stage.
    Action* runAction(ActionPtr action);
    void stopAllActions();
    void stopAction(Action* action);
    void stopActionByTag(int tag);
    size_t getNumberOfRunningActions() const;

    // Scheduling on this node (paused while the node is not running). A node's timers and update
    // are scheduled through these calls, not on the scheduler with the node as the target.
    void scheduleUpdate();
    void unscheduleUpdate();
    virtual void update(float /*dt*/) {}
    void schedule(Scheduler::Callback callback, float interval, const std::string& key);
    void schedule(Scheduler::Callback callback, float interval, unsigned repeat, float delay,
                  const std::string& key);
    void scheduleOnce(Scheduler::Callback callback, float delay, const std::string& key);
    void unschedule(const std::string& key);
    void unscheduleAllCallbacks();

    // Every change that can alter what is drawn (a property, the tree, a picture, a text) counts
    // here, for all nodes together; the frame loop draws again only when the count has moved since
    // its last drawing. Nodes live on the main thread only.
    static unsigned long long getDrawChanges() { return drawChanges_; }
    static void noteDrawChange() { ++drawChanges_; }
    // Changes of the tree's shape and order and of which nodes run (children added, removed or
    // re-ordered, a node entering or leaving the stage), for all nodes together: what an order
    // of nodes computed from the tree depends on.
    static unsigned long long getTreeChanges() { return treeChanges_; }
    static void noteTreeChange() { ++treeChanges_; }

    // Drawing: visit draws children of negative z first, then this node, then the others.
    virtual void visit(Renderer& renderer, const Affine& parentWorld, std::uint8_t parentOpacity,
                       Color3B parentColor) const;
    virtual void draw(Renderer& /*renderer*/, const Affine& /*world*/, Color4B /*color*/) const {}
    // Depth-first in drawing order, including invisible nodes (the touch order is its reverse).
    void collectInDrawOrder(std::vector<Node*>& out);

  protected:
    Rect boundsUnder(const Affine& transform) const;
    void sortChildrenIfNeeded() const;
    void attachChild(std::shared_ptr<Node> child, int localZOrder, int tag, bool setTag);
    void detachChild(std::vector<std::shared_ptr<Node>>::iterator it, bool cleanup);

    Vec2 position_;
    Vec2 anchor_{0, 0};
    Size contentSize_;
    float scaleX_ = 1, scaleY_ = 1;
    float rotation_ = 0;
    // The cosine and sine of the rotation, computed when it is set (transforms are asked for far
    // more often than a node turns).
    float rotationCos_ = 1, rotationSin_ = 0;
    std::uint8_t opacity_ = 255;
    Color3B color_ = kWhite;
    bool cascadeOpacity_ = false;
    bool cascadeColor_ = false;
    bool visible_ = true;
    bool ignoreAnchor_ = false;
    bool running_ = false;
    int tag_ = -1;
    int localZOrder_ = 0;
    unsigned long long orderOfArrival_ = 0;
    std::string name_;
    Node* parent_ = nullptr;
    mutable std::vector<std::shared_ptr<Node>> children_;
    mutable bool childrenDirty_ = false;

  private:
    friend class ActionManager;
    friend class EventDispatcher;
    // The action manager's entry for this node's actions (its own bookkeeping); null when none.
    void* actionEntry_ = nullptr;
    // Set when a listener is bound to this node, cleared once the dispatcher has removed every
    // listener of the node: a node that never had one leaves the stage without a search.
    mutable bool mayHaveListeners_ = false;
    // Set once the node schedules a timer or its update (always through its own calls below):
    // a node that never did leaves and joins the stage without asking the scheduler.
    bool mayHaveTimers_ = false;
    inline static unsigned long long drawChanges_ = 0;
    inline static unsigned long long treeChanges_ = 0;
};

// A full-screen container: content size = the visible size, placed by its lower-left corner.
class Layer : public Node {
  public:
    static std::shared_ptr<Layer> create();
    bool init() override;
};

// The root of a screen. The Director owns the scenes of its stack.
class Scene : public Node {
  public:
    static std::shared_ptr<Scene> create();
    bool init() override;
};

// A layer filled with one colour (content size = the visible size unless given).
class LayerColor : public Layer {
  public:
    static std::shared_ptr<LayerColor> create(Color4B color);
    static std::shared_ptr<LayerColor> create(Color4B color, float width, float height);
    bool initWithColor(Color4B color);
    bool initWithColor(Color4B color, float width, float height);
    void draw(Renderer& renderer, const Affine& world, Color4B color) const override;
};

// Creates a node of type T, runs its init() and returns null when init() refuses.
template <typename T, typename... Args>
std::shared_ptr<T> createNode(Args&&... args) {
    auto node = std::make_shared<T>();
    if (!node->init(std::forward<Args>(args)...)) return nullptr;
    return node;
}

}  // namespace engine
