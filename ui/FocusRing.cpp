/*
 * Gives a screen keyboard focus: Tab and the arrows move it among registered nodes, Return, Enter
 * or Space presses the focused one, and a gold and ink ring is drawn around it. Key events go
 * through handleKey() to step(), moveToward() or pressFocused(), and moves end in setFocused(),
 * which reports changes to onFocusChanged. Items live in a stack of scopes, so a dialog can have
 * its own list and hand the focus back when it closes. Nodes are held weakly and checked at each
 * use, so one that is destroyed, hidden or disabled stops being focused without being removed.
 */
#include "ui/FocusRing.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "engine/core/Director.h"
#include "engine/core/Renderer.h"

using namespace engine;

namespace {

// The game's gold on a dark ink edge, as on the menu's frame and titles: seen on the green felt,
// on the blue tiles and on the wooden dialogs alike.
constexpr Color4B kGold{243, 197, 74, 255};
constexpr Color4B kInk{42, 33, 24, 255};
constexpr float kGap = 2;      // between the piece and the ring
constexpr float kLine = 2;     // width of the gold line
constexpr float kEdge = 1.5f;  // width of the ink on each side of it

// Shown on the screen: visible with its ancestors, on the stage, and not faded out.
bool isShown(const Node* node) {
    if (!node->isRunning() || !node->isVisibleInTree() || node->getOpacity() == 0) return false;
    // A transparent ancestor hides the node only if it passes its opacity on to its children.
    for (const Node* p = node->getParent(); p; p = p->getParent())
        if (p->getOpacity() == 0 && p->isCascadeOpacityEnabled()) return false;
    return true;
}

// In world points, so nodes under different parents can be compared.
Vec2 centreOf(const Node* node) {
    const Rect r = node->getWorldBoundingBox();
    return {r.getMidX(), r.getMidY()};
}

void frame(Renderer& renderer, const Affine& world, Rect r, float width, Color4B color) {
    auto bar = [&](float x, float y, float w, float h) {
        const Affine at = world * Affine{1, 0, 0, 1, x, y};
        renderer.drawRect(at, {w, h}, color);
    };
    bar(r.getMinX(), r.getMinY(), r.size.width, width);
    bar(r.getMinX(), r.getMaxY() - width, r.size.width, width);
    // The side bars leave out the corners that the top and bottom bars cover; painted twice, a
    // translucent colour would be darker there.
    bar(r.getMinX(), r.getMinY() + width, width, r.size.height - 2 * width);
    bar(r.getMaxX() - width, r.getMinY() + width, width, r.size.height - 2 * width);
}

}  // namespace

std::shared_ptr<FocusRing> FocusRing::create() {
    return createNode<FocusRing>();
}

bool FocusRing::init() {
    auto keys = EventListenerKeyboard::create();
    keys->onKeyPressed = [this](KeyCode k, Event* e) {
        // Stops the event only when the key was used, so other listeners still get the rest.
        if (handleKey(k, true)) e->stopPropagation();
    };
    keys->onKeyReleased = [this](KeyCode k, Event* e) {
        if (handleKey(k, false)) e->stopPropagation();
    };
    Director::getInstance()->getEventDispatcher()->addEventListenerWithSceneGraphPriority(keys,
                                                                                          this);
    return true;
}

void FocusRing::addButton(Button* button) {
    if (!button) return;
    Button* b = button;
    // The press holds the button weakly: the list does not keep it alive, and a press after it is
    // gone does nothing.
    std::weak_ptr<Node> weak = b->weak_from_this();
    addItem(button, [weak] {
        if (auto node = weak.lock()) static_cast<Button*>(node.get())->activate();
    });
}

void FocusRing::addItem(Node* node, Press press) {
    if (!node) return;
    current().items.push_back({node->weak_from_this(), std::move(press)});
}

void FocusRing::openScope() {
    // Read before the push, because focused() looks at the current scope and the new one starts
    // without items or focus.
    Node* before = focused();
    scopes_.push_back(Scope{});
    Node::noteDrawChange();
    if (before && onFocusChanged) onFocusChanged(nullptr, before);
}

void FocusRing::closeScope() {
    // The bottom scope is emptied rather than removed, so there is always a current one.
    if (scopes_.size() <= 1) {
        clear();
        return;
    }
    Node* before = focused();
    scopes_.pop_back();
    Node::noteDrawChange();
    // The scope below kept its focus, which returns here if its node can still take it.
    Node* now = focused();
    if (now != before && onFocusChanged) onFocusChanged(now, before);
}

void FocusRing::clear() {
    Node* before = focused();
    scopes_.assign(1, Scope{});
    Node::noteDrawChange();
    if (before && onFocusChanged) onFocusChanged(nullptr, before);
}

bool FocusRing::canTakeFocus(const Item& item) {
    auto node = item.node.lock();
    if (!node || !isShown(node.get())) return false;
    if (auto* b = dynamic_cast<Button*>(node.get())) return b->isEnabled() && b->isTouchEnabled();
    return true;
}

// The focus is stored as a node, not as an index, so it is looked up in the list; -1 means none,
// destroyed or not in this scope.
int FocusRing::focusedIndex() const {
    auto f = current().focused.lock();
    if (!f) return -1;
    const auto& items = current().items;
    for (size_t i = 0; i < items.size(); ++i)
        if (items[i].node.lock() == f) return static_cast<int>(i);
    return -1;
}

Node* FocusRing::focused() const {
    const int i = focusedIndex();
    // A node that cannot take focus now counts as unfocused, but the stored focus stays and comes
    // back once the node is shown or enabled again.
    if (i < 0 || !canTakeFocus(current().items[static_cast<size_t>(i)])) return nullptr;
    return current().items[static_cast<size_t>(i)].node.lock().get();
}

void FocusRing::setFocused(const std::shared_ptr<Node>& node) {
    // Taken before the change, so that the callback gets both nodes and is skipped when the focus
    // stays where it was.
    Node* before = focused();
    current().focused = node;
    Node::noteDrawChange();  // the ring moves
    Node* now = focused();
    if (now != before && onFocusChanged) onFocusChanged(now, before);
}

void FocusRing::focus(Node* node) {
    if (!node) {
        setFocused(nullptr);
        return;
    }
    // A node that is not in the current scope, or cannot take focus, leaves the focus as it is.
    for (const auto& item : current().items) {
        auto n = item.node.lock();
        if (n.get() == node && canTakeFocus(item)) {
            setFocused(n);
            return;
        }
    }
}

void FocusRing::step(int direction) {
    const auto& items = current().items;
    const int n = static_cast<int>(items.size());
    if (n == 0) return;
    // Uses the index rather than focused(), so Tab goes on from the place of a piece that has just
    // been hidden.
    int at = focusedIndex();
    // From nothing, Tab starts at the first piece and Shift+Tab at the last.
    if (at < 0) at = direction > 0 ? -1 : n;
    for (int k = 1; k <= n; ++k) {
        // Wraps at both ends. The remainder of a negative number is negative, hence the added n:
        // with 4 items, from 0 backwards, -1 becomes 3. At k = n the search is back at its start,
        // so a sole piece keeps the focus.
        const int i = ((at + direction * k) % n + n) % n;
        if (canTakeFocus(items[static_cast<size_t>(i)])) {
            setFocused(items[static_cast<size_t>(i)].node.lock());
            return;
        }
    }
}

void FocusRing::moveToward(Vec2 direction) {
    Node* from = focused();
    if (!from) {
        step(1);
        return;
    }
    const Vec2 origin = centreOf(from);
    std::shared_ptr<Node> best;
    float bestScore = std::numeric_limits<float>::max();
    for (const auto& item : current().items) {
        auto node = item.node.lock();
        if (!node || node.get() == from || !canTakeFocus(item)) continue;
        const Vec2 d = centreOf(node.get()) - origin;
        // The direction has length 1, so this is the distance toward the arrow and the next value
        // the distance to its side.
        const float along = d.x * direction.x + d.y * direction.y;
        const float across = std::fabs(d.x * direction.y - d.y * direction.x);
        // On that side, within 60 degrees of the arrow; straight ahead counts more than aside.
        if (along <= 0.5f || across > along * 1.8f) continue;
        // Lower is better: 100 ahead and 10 aside scores 120 and beats 60 ahead and 40 aside,
        // which scores 140. On a tie the piece added first wins.
        const float score = along + 2 * across;
        if (score < bestScore) {
            bestScore = score;
            best = node;
        }
    }
    if (best) setFocused(best);
}

bool FocusRing::pressFocused() {
    const int i = focusedIndex();
    if (i < 0 || !canTakeFocus(current().items[static_cast<size_t>(i)])) return false;
    // The press may close this scope or remove the ring: keep what it needs.
    Press press = current().items[static_cast<size_t>(i)].press;
    std::shared_ptr<Node> keep = shared_from_this();
    if (press) press();
    return true;
}

bool FocusRing::handleKey(KeyCode key, bool pressed) {
    switch (key) {
        case KeyCode::KEY_LEFT_SHIFT:
        case KeyCode::KEY_RIGHT_SHIFT:
            // Shift is only noted for the next Tab and passed on to other listeners.
            shiftDown_ = pressed;
            return false;
        case KeyCode::KEY_TAB:
            if (pressed) step(shiftDown_ ? -1 : 1);
            return true;
        case KeyCode::KEY_LEFT_ARROW:
        case KeyCode::KEY_RIGHT_ARROW:
        case KeyCode::KEY_UP_ARROW:
        case KeyCode::KEY_DOWN_ARROW: {
            if (current().items.empty()) return false;
            // The release is taken like its press, though it moves nothing.
            if (!pressed) return true;
            const Vec2 d = key == KeyCode::KEY_LEFT_ARROW    ? Vec2(-1, 0)
                           : key == KeyCode::KEY_RIGHT_ARROW ? Vec2(1, 0)
                           : key == KeyCode::KEY_UP_ARROW    ? Vec2(0, 1)
                                                             : Vec2(0, -1);
            moveToward(d);
            return true;
        }
        case KeyCode::KEY_RETURN:
        case KeyCode::KEY_ENTER:
        case KeyCode::KEY_SPACE:
            if (pressed) {
                // The press only arms and the release acts, so a release whose press found no
                // focus does nothing.
                pressArmed_ = focused() != nullptr;
                return pressArmed_;
            }
            if (!pressArmed_) return false;
            // Disarmed before the press runs, since the ring may be gone when pressFocused()
            // returns.
            pressArmed_ = false;
            return pressFocused();
        default:
            return false;
    }
}

Rect FocusRing::ringRect() const {
    Node* f = focused();
    if (!f) return {};
    const Rect r = f->getWorldBoundingBox();
    // 2 + 2 + 3 = 7 points on each side, so a piece 40 wide gets a ring 54 wide.
    const float out = kGap + kLine + 2 * kEdge;
    float x0 = r.getMinX() - out, y0 = r.getMinY() - out;
    float x1 = r.getMaxX() + out, y1 = r.getMaxY() + out;
    // A piece at the edge of the screen keeps its whole ring in view.
    const Size v = Director::getInstance()->getVisibleSize();
    x0 = std::max(0.f, x0);
    y0 = std::max(0.f, y0);
    x1 = std::min(v.width, x1);
    y1 = std::min(v.height, y1);
    // Nothing is left after clipping when the piece lies off the screen; draw() then sees a width
    // of 0 and stops.
    if (x1 <= x0 || y1 <= y0) return {};
    return {x0, y0, x1 - x0, y1 - y0};
}

void FocusRing::draw(Renderer& renderer, const Affine& world, Color4B color) const {
    const Rect r = ringRect();
    if (r.size.width <= 0) return;
    // The ring is placed in world points: undo wherever the ring node itself sits.
    const Affine toWorld = world * getNodeToWorldTransform().inverse();
    auto tint = [&](Color4B c) {
        // Scales the alpha by that of the node, so the ring fades with it.
        return Color4B{c.r, c.g, c.b, static_cast<std::uint8_t>(c.a * color.a / 255)};
    };
    // Ink first, 5 points wide, then gold 2 wide set in by 1.5, which leaves 1.5 of ink on both
    // sides of it.
    frame(renderer, toWorld, r, 2 * kEdge + kLine, tint(kInk));
    const Rect inner(r.origin.x + kEdge, r.origin.y + kEdge, r.size.width - 2 * kEdge,
                     r.size.height - 2 * kEdge);
    frame(renderer, toWorld, inner, kLine, tint(kGold));
}
