/*
 * Holds the scene tree: child lists, running state, transforms and the walks that draw it. Parents
 * own their children through shared pointers, while parent_ is a plain back pointer, set on
 * attaching and cleared on detaching or when the parent is destroyed. Attaching to a running node
 * enters the child's subtree and detaching exits it; these hooks resume and pause timers and
 * actions, while cleanup removes them. Children are sorted on demand, by z and then by arrival.
 * Transforms are worked out from the fields at each request, parent times child up to the root.
 */
#include "engine/core/Node.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <numbers>

#include "engine/core/Director.h"
#include "engine/core/Event.h"
#include "engine/core/Renderer.h"

namespace engine {
namespace {
// Later calls give larger numbers, which is what lets equal z orders fall back to the order of
// adding.
unsigned long long nextArrival() {
    static unsigned long long counter = 0;
    return ++counter;
}
}  // namespace

std::shared_ptr<Node> Node::create() {
    auto n = std::make_shared<Node>();
    n->init();
    return n;
}

Node::Node() = default;

Node::~Node() {
    // Children may be held elsewhere and outlive this node, so their back pointers must not keep
    // pointing at it.
    for (auto& child : children_) child->parent_ = nullptr;
    // A node that outlives the Director has nothing left to unregister from.
    auto* d = Director::installed();
    if (!d) return;
    d->getActionManager()->removeAllActionsFromTarget(this);
    d->getScheduler()->unscheduleAllForTarget(this);
    d->getEventDispatcher()->removeEventListenersForTarget(this);
}

void Node::addChild(std::shared_ptr<Node> child) {
    // Read before the move below empties the pointer; the child keeps the z order and tag it
    // already has.
    int z = child ? child->localZOrder_ : 0;
    attachChild(std::move(child), z, 0, false);
}
void Node::addChild(std::shared_ptr<Node> child, int localZOrder) {
    attachChild(std::move(child), localZOrder, 0, false);
}
void Node::addChild(std::shared_ptr<Node> child, int localZOrder, int tag) {
    attachChild(std::move(child), localZOrder, tag, true);
}

void Node::attachChild(std::shared_ptr<Node> child, int localZOrder, int tag, bool setTag) {
    if (!child || child.get() == this) return;
    // A node has one parent: adding it elsewhere moves it (without stopping its actions).
    if (child->parent_) child->removeFromParentAndCleanup(false);
    // Set after the removal above, which would otherwise clear parent_ again. Re-adding a node to
    // its present parent also goes through that removal, so it gets a new arrival number and lands
    // behind siblings of equal z.
    child->parent_ = this;
    child->localZOrder_ = localZOrder;
    child->orderOfArrival_ = nextArrival();
    if (setTag) child->tag_ = tag;
    Node* raw = child.get();
    children_.push_back(std::move(child));
    childrenDirty_ = true;
    noteDrawChange();
    noteTreeChange();
    // Last, so that the child's onEnter already finds itself in the tree. The raw pointer is
    // needed because child was moved into the list.
    if (running_) raw->onEnter();
}

// Looks at direct children without sorting first, so when several share a tag the result depends
// on the list's present order.
Node* Node::getChildByTag(int tag) const {
    for (auto& c : children_)
        if (c->tag_ == tag) return c.get();
    return nullptr;
}

Node* Node::getChildByName(const std::string& name) const {
    for (auto& c : children_)
        if (c->name_ == name) return c.get();
    return nullptr;
}

// The reference is to the live list: adding, removing or reordering children while looping over it
// can invalidate the loop.
const std::vector<std::shared_ptr<Node>>& Node::getChildren() const {
    sortChildrenIfNeeded();
    return children_;
}

void Node::sortChildrenIfNeeded() const {
    if (!childrenDirty_) return;
    // Children with z 0, 0, -1 that arrived as 1, 2, 3 come out as 3, 1, 2.
    std::stable_sort(children_.begin(), children_.end(), [](const auto& a, const auto& b) {
        return a->localZOrder_ != b->localZOrder_ ? a->localZOrder_ < b->localZOrder_
                                                  : a->orderOfArrival_ < b->orderOfArrival_;
    });
    childrenDirty_ = false;
}

void Node::removeFromParentAndCleanup(bool cleanup) {
    if (parent_) parent_->removeChild(this, cleanup);
}

// The child leaves the list before its hooks run, yet parent_ stays set until they are done, so
// onExit and cleanup can still reach the parent. Erasing keeps the others in order, so no new sort
// is needed.
void Node::detachChild(std::vector<std::shared_ptr<Node>>::iterator it, bool cleanup) {
    std::shared_ptr<Node> keep = *it;  // alive until this call returns
    children_.erase(it);
    noteDrawChange();
    noteTreeChange();
    if (keep->running_) keep->onExit();
    if (cleanup) keep->cleanup();
    keep->parent_ = nullptr;
}

// A null pointer or a node that is not a direct child matches nothing, and the call does nothing.
void Node::removeChild(Node* child, bool cleanup) {
    auto it = std::find_if(children_.begin(), children_.end(),
                           [&](const auto& c) { return c.get() == child; });
    if (it != children_.end()) detachChild(it, cleanup);
}

void Node::removeChildByTag(int tag, bool cleanup) {
    auto it = std::find_if(children_.begin(), children_.end(),
                           [&](const auto& c) { return c->tag_ == tag; });
    if (it != children_.end()) detachChild(it, cleanup);
}

void Node::removeAllChildrenWithCleanup(bool cleanup) {
    // The loop works on a list of its own, so hooks that change this node's children do not
    // disturb it, and a child added by a hook stays.
    auto children = std::move(children_);
    children_.clear();
    noteDrawChange();
    noteTreeChange();
    for (auto& c : children) {
        if (c->running_) c->onExit();
        if (cleanup) c->cleanup();
        c->parent_ = nullptr;
    }
}

void Node::reorderChild(Node* child, int localZOrder) {
    if (!child || child->parent_ != this) return;
    child->localZOrder_ = localZOrder;
    // The new number puts the child behind siblings of the same z, even when its z did not change.
    child->orderOfArrival_ = nextArrival();
    childrenDirty_ = true;
    noteDrawChange();
    noteTreeChange();
}

void Node::setLocalZOrder(int z) {
    if (parent_) {
        // Goes through the parent because its list has to be marked for sorting; a node without a
        // parent stores the value for a later addChild that names no z order.
        parent_->reorderChild(this, z);
    } else {
        localZOrder_ = z;
        noteDrawChange();
        noteTreeChange();
    }
}

void Node::onEnter() {
    // Set before the children are entered: a child added by a hook during the loop is then entered
    // by attachChild at once, and the running_ test below stops a second onEnter.
    running_ = true;
    noteTreeChange();
    auto* d = Director::getInstance();
    if (mayHaveTimers_) d->getScheduler()->resumeTarget(this);
    if (actionEntry_) d->getActionManager()->resumeTarget(this);
    // A copy, since a child's onEnter may add or remove siblings; it also keeps them alive through
    // the loop.
    auto children = children_;
    for (auto& c : children)
        if (!c->running_) c->onEnter();
}

// Pauses rather than removes, so a node taken out without cleanup picks up its timers and actions
// when it is added again.
void Node::onExit() {
    running_ = false;
    noteTreeChange();
    auto* d = Director::getInstance();
    if (mayHaveTimers_) d->getScheduler()->pauseTarget(this);
    if (actionEntry_) d->getActionManager()->pauseTarget(this);
    auto children = children_;
    for (auto& c : children)
        if (c->running_) c->onExit();
}

// Runs through the whole subtree whether it is running or not. The flags and actionEntry_ spare
// nodes that registered nothing the calls to the managers.
void Node::cleanup() {
    auto* d = Director::getInstance();
    if (actionEntry_) d->getActionManager()->removeAllActionsFromTarget(this);
    if (mayHaveTimers_) d->getScheduler()->unscheduleAllForTarget(this);
    if (mayHaveListeners_) d->getEventDispatcher()->removeEventListenersForTarget(this);
    auto children = children_;
    for (auto& c : children) c->cleanup();
}

void Node::setRotation(float degrees) {
    if (degrees == rotation_) return;
    rotation_ = degrees;
    // Cards turn between the same few angles over and over: the last angles' cosines and sines
    // are kept (the same values as computed anew; angles compared bit for bit).
    struct Turn {
        std::uint32_t degrees;
        float cos, sin;
    };
    constexpr std::uint32_t kNone = 0xFFFFFFFFu;  // a NaN, which no call looks up
    thread_local Turn kept[4] = {{kNone, 1, 0}, {kNone, 1, 0}, {kNone, 1, 0}, {kNone, 1, 0}};
    thread_local unsigned next = 0;
    std::uint32_t bits;
    std::memcpy(&bits, &degrees, sizeof bits);
    // Comparing bits rather than values means 0 and -0 take separate slots. The extra test on
    // kNone stops a NaN with that very pattern from matching an unfilled slot.
    for (const Turn& t : kept)
        if (t.degrees == bits && bits != kNone) {
            rotationCos_ = t.cos;
            rotationSin_ = t.sin;
            noteDrawChange();
            return;
        }
    const double rad = rotation_ * std::numbers::pi / 180.0;
    rotationCos_ = static_cast<float>(std::cos(rad));
    rotationSin_ = static_cast<float>(std::sin(rad));
    // The slots are refilled in turn: after four new angles the fifth replaces the first. The
    // counter may wrap, as its range is a multiple of 4.
    kept[next++ % 4] = {bits, rotationCos_, rotationSin_};
    noteDrawChange();
}

Affine Node::getNodeToParentTransform() const {
    const float c = rotationCos_;
    const float s = rotationSin_;
    // Clockwise rotation in a y-up space, after scaling; the anchor is the pivot.
    Affine t{c * scaleX_, -s * scaleX_, s * scaleY_, c * scaleY_, position_.x, position_.y};
    if (!ignoreAnchor_) {
        // Shifts the origin so that the anchor lands on position_. With the anchor at (50, 20),
        // scale 2, no rotation and position (200, 100), tx = 200 - 100 = 100 and ty = 100 - 40 =
        // 60. When the anchor is ignored, position_ places the node's origin and rotation turns
        // about it.
        Vec2 a = getAnchorPointInPoints();
        t.tx -= t.a * a.x + t.c * a.y;
        t.ty -= t.b * a.x + t.d * a.y;
    }
    return t;
}

Affine Node::getNodeToWorldTransform() const {
    Affine t = getNodeToParentTransform();
    // The parent goes on the left, as in visit, so a point passes through the node's own transform
    // first and the root's last.
    for (const Node* p = parent_; p; p = p->parent_) t = p->getNodeToParentTransform() * t;
    return t;
}

Vec2 Node::convertToNodeSpace(Vec2 worldPoint) const {
    return getWorldToNodeTransform().apply(worldPoint);
}

Vec2 Node::convertToWorldSpace(Vec2 nodePoint) const {
    return getNodeToWorldTransform().apply(nodePoint);
}

Vec2 Node::convertTouchToNodeSpace(const Touch& touch) const {
    return convertToNodeSpace(touch.getLocation());
}

Rect Node::getBoundingBox() const {
    return boundsUnder(getNodeToParentTransform());
}

Rect Node::getWorldBoundingBox() const {
    return boundsUnder(getNodeToWorldTransform());
}

Rect Node::boundsUnder(const Affine& t) const {
    // All four corners are needed, because rotation or a negative scale can make any of them the
    // extreme one. A 100 by 40 node turned by 90 degrees gives a box 40 by 100.
    Vec2 p[4] = {t.apply({0, 0}), t.apply({contentSize_.width, 0}),
                 t.apply({0, contentSize_.height}),
                 t.apply({contentSize_.width, contentSize_.height})};
    float minX = p[0].x, maxX = p[0].x, minY = p[0].y, maxY = p[0].y;
    for (auto& q : p) {
        minX = std::min(minX, q.x);
        maxX = std::max(maxX, q.x);
        minY = std::min(minY, q.y);
        maxY = std::max(maxY, q.y);
    }
    return {minX, minY, maxX - minX, maxY - minY};
}

bool Node::hitTest(Vec2 worldPoint) const {
    // A node scaled to nothing covers no point; its transform has no inverse to map one back.
    const Affine world = getNodeToWorldTransform();
    if (world.a * world.d - world.b * world.c == 0) return false;
    // The point is taken into the node's space, so a rotated node is tested on its true outline
    // and not on its larger world box. Visibility plays no part here.
    Vec2 p = world.inverse().apply(worldPoint);
    return Rect(0, 0, contentSize_.width, contentSize_.height).containsPoint(p);
}

// One hidden ancestor is enough to hide the node. Being attached to a scene is not required.
bool Node::isVisibleInTree() const {
    for (const Node* n = this; n; n = n->parent_)
        if (!n->visible_) return false;
    return true;
}

Action* Node::runAction(ActionPtr action) {
    Action* raw = action.get();
    // On a node that is not running the action starts paused, and onEnter resumes it. The raw
    // pointer is taken first because the action itself is moved away.
    Director::getInstance()->getActionManager()->addAction(std::move(action), this, !running_);
    return raw;
}

void Node::stopAllActions() {
    // A node without an entry in the action manager runs nothing (most nodes, most of the time).
    if (!actionEntry_) return;
    Director::getInstance()->getActionManager()->removeAllActionsFromTarget(this);
}

void Node::stopAction(Action* action) {
    Director::getInstance()->getActionManager()->removeAction(action);
}

void Node::stopActionByTag(int tag) {
    Director::getInstance()->getActionManager()->removeActionByTag(tag, this);
}

size_t Node::getNumberOfRunningActions() const {
    if (!actionEntry_) return 0;
    return Director::getInstance()->getActionManager()->getNumberOfRunningActionsInTarget(this);
}

void Node::scheduleUpdate() {
    // Without this flag onEnter, onExit and cleanup would pass the scheduler by.
    mayHaveTimers_ = true;
    // The scheduler's callback does not keep the node alive; locking holds it just for the length
    // of the call. The node must be owned by a shared_ptr, or the weak pointer is empty and update
    // does not run.
    std::weak_ptr<Node> weak = weak_from_this();
    Director::getInstance()->getScheduler()->scheduleUpdate(
        [weak](float dt) {
            if (auto self = weak.lock()) self->update(dt);
        },
        this, 0, !running_);
}

void Node::unscheduleUpdate() {
    Director::getInstance()->getScheduler()->unscheduleUpdate(this);
}

void Node::schedule(Scheduler::Callback callback, float interval, const std::string& key) {
    schedule(std::move(callback), interval, Scheduler::kRepeatForever, 0.f, key);
}

void Node::schedule(Scheduler::Callback callback, float interval, unsigned repeat, float delay,
                    const std::string& key) {
    mayHaveTimers_ = true;
    std::weak_ptr<Node> weak = weak_from_this();
    Director::getInstance()->getScheduler()->schedule(
        [weak, callback = std::move(callback)](float dt) {
            // The node is locked although callback does not use it: this skips the call once the
            // node is gone and keeps the node alive while callback runs.
            if (auto self = weak.lock()) callback(dt);
        },
        this, interval, repeat, delay, !running_, key);
}

void Node::scheduleOnce(Scheduler::Callback callback, float delay, const std::string& key) {
    // Zero repeats with an interval of 0 leaves one run, after the delay.
    schedule(std::move(callback), 0.f, 0, delay, key);
}

void Node::unschedule(const std::string& key) {
    Director::getInstance()->getScheduler()->unschedule(key, this);
}

void Node::unscheduleAllCallbacks() {
    Director::getInstance()->getScheduler()->unscheduleAllForTarget(this);
}

// Draws the subtree back to front, handing down the combined transform, opacity and colour. A
// hidden node hides everything beneath it.
void Node::visit(Renderer& renderer, const Affine& parentWorld, std::uint8_t parentOpacity,
                 Color3B parentColor) const {
    if (!visible_) return;
    Affine world = parentWorld * getNodeToParentTransform();
    std::uint8_t opacity = opacity_;
    // The parent's flag decides, not the node's own. With it set, 128 under 128 gives 16384 / 255
    // = 64; without it, the node starts afresh from its own opacity and the ancestors' values stop
    // there. Colour works the same way.
    if (parent_ && parent_->cascadeOpacity_)
        opacity = static_cast<std::uint8_t>(opacity_ * parentOpacity / 255);
    Color3B color = color_;
    if (parent_ && parent_->cascadeColor_) {
        color = {static_cast<std::uint8_t>(color_.r * parentColor.r / 255),
                 static_cast<std::uint8_t>(color_.g * parentColor.g / 255),
                 static_cast<std::uint8_t>(color_.b * parentColor.b / 255)};
    }
    // The split below relies on sorted children: those with negative z are drawn behind the node's
    // own content, the rest over it.
    sortChildrenIfNeeded();
    size_t i = 0;
    for (; i < children_.size() && children_[i]->localZOrder_ < 0; ++i)
        children_[i]->visit(renderer, world, opacity, color);
    draw(renderer, world, Color4B{color.r, color.g, color.b, opacity});
    for (; i < children_.size(); ++i) children_[i]->visit(renderer, world, opacity, color);
}

// Must keep the same order as visit, so that later entries are the ones drawn on top. Hidden nodes
// are listed too, and out is appended to without being cleared.
void Node::collectInDrawOrder(std::vector<Node*>& out) {
    sortChildrenIfNeeded();
    size_t i = 0;
    for (; i < children_.size() && children_[i]->localZOrder_ < 0; ++i)
        children_[i]->collectInDrawOrder(out);
    out.push_back(this);
    for (; i < children_.size(); ++i) children_[i]->collectInDrawOrder(out);
}

std::shared_ptr<Layer> Layer::create() {
    return createNode<Layer>();
}

bool Layer::init() {
    // Position then places the layer's lower left corner instead of its centre. The size is read
    // once here and does not follow later changes of the visible size.
    ignoreAnchor_ = true;
    anchor_ = {0.5f, 0.5f};
    contentSize_ = Director::getInstance()->getVisibleSize();
    return true;
}

std::shared_ptr<Scene> Scene::create() {
    return createNode<Scene>();
}

bool Scene::init() {
    ignoreAnchor_ = true;
    anchor_ = {0.5f, 0.5f};
    contentSize_ = Director::getInstance()->getVisibleSize();
    return true;
}

std::shared_ptr<LayerColor> LayerColor::create(Color4B color) {
    auto l = std::make_shared<LayerColor>();
    l->initWithColor(color);
    return l;
}

std::shared_ptr<LayerColor> LayerColor::create(Color4B color, float width, float height) {
    auto l = std::make_shared<LayerColor>();
    l->initWithColor(color, width, height);
    return l;
}

bool LayerColor::initWithColor(Color4B color) {
    Size s = Director::getInstance()->getVisibleSize();
    return initWithColor(color, s.width, s.height);
}

bool LayerColor::initWithColor(Color4B color, float width, float height) {
    // Has to come first, because it sets contentSize_ to the visible size, which the given size
    // then replaces.
    Layer::init();
    color_ = {color.r, color.g, color.b};
    // Alpha is kept as the node's opacity, so fading the node and the parent's cascade act on it.
    opacity_ = color.a;
    contentSize_ = {width, height};
    return true;
}

void LayerColor::draw(Renderer& renderer, const Affine& world, Color4B color) const {
    // Uses the colour passed in, not color_: visit has already worked the node's own colour and
    // opacity into it.
    renderer.drawRect(world, contentSize_, color);
}

}  // namespace engine
