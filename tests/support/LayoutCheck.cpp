/*
 * Gathers the rectangles of the shown pieces of a node tree in world points and turns geometric
 * faults among them into lines of text. The walk and the pieces named by hand go into one list,
 * with one entry per node, each rectangle already cut to the scroll views around it. Kept-out
 * areas and allowed pairs are only recorded, and all comparing waits until the problems are asked
 * for. Rectangles and names are copied when gathered, so a node that moves later must be added
 * again. The node pointers are kept and followed during the comparison, so the tree must still be
 * alive then.
 */
#include "support/LayoutCheck.h"

#include <algorithm>
#include <cstdio>
#include <sstream>

#include "engine/core/Button.h"
#include "engine/core/Label.h"
#include "engine/core/ScrollView.h"
#include "engine/core/Sprite.h"

using namespace engine;

namespace {

// Less than this (points) is rounding, not a fault.
constexpr float kSlack = 0.5f;

const char* kindName(LayoutCheck::Kind k) {
    switch (k) {
        case LayoutCheck::Kind::Button:
            return "button";
        case LayoutCheck::Kind::Label:
            return "label";
        case LayoutCheck::Kind::Hand:
            return "hand";
        // Leaves the switch for the return below, which also covers a value outside the enum, so
        // every path yields a string.
        case LayoutCheck::Kind::Box:
            break;
    }
    return "box";
}

// `out` is written only on success, and the corners are worked out first, so it may point at `a`
// or `b`, as the clipping callers do. Sharing no more than the slack in either direction is no
// overlap: x ranges 0 to 100 and 99.6 to 150 share 0.4 and give false.
bool intersect(const Rect& a, const Rect& b, Rect* out) {
    const float x0 = std::max(a.getMinX(), b.getMinX()), x1 = std::min(a.getMaxX(), b.getMaxX());
    const float y0 = std::max(a.getMinY(), b.getMinY()), y1 = std::min(a.getMaxY(), b.getMaxY());
    if (x1 - x0 <= kSlack || y1 - y0 <= kSlack) return false;
    if (out) *out = Rect(x0, y0, x1 - x0, y1 - y0);
    return true;
}

// Each side may stick out by the slack: on a screen 569 wide a right edge at 569.4 is inside, one
// at 569.6 is not.
bool within(const Rect& inner, const Rect& outer) {
    return inner.getMinX() >= outer.getMinX() - kSlack &&
           inner.getMaxX() <= outer.getMaxX() + kSlack &&
           inner.getMinY() >= outer.getMinY() - kSlack &&
           inner.getMaxY() <= outer.getMaxY() + kSlack;
}

std::string rectText(const Rect& r) {
    char buf[96];
    std::snprintf(buf, sizeof buf, "(%.1f, %.1f, %.1f x %.1f)", r.origin.x, r.origin.y,
                  r.size.width, r.size.height);
    return buf;
}

// Starts at the parent, so a node is not its own ancestor.
bool isAncestor(const Node* a, const Node* b) {
    for (const Node* p = b->getParent(); p; p = p->getParent())
        if (p == a) return true;
    return false;
}

// Converts two opposite corners and sorts them, so that a mirrored scale still gives a positive
// width and height.
Rect viewOf(const ScrollView* scroll) {
    const Vec2 o = scroll->convertToWorldSpace({0, 0});
    const Vec2 e =
        scroll->convertToWorldSpace({scroll->getViewSize().width, scroll->getViewSize().height});
    return {std::min(o.x, e.x), std::min(o.y, e.y), std::abs(e.x - o.x), std::abs(e.y - o.y)};
}

}  // namespace

bool LayoutCheck::isShown(const Node* node) {
    if (!node || !node->isVisibleInTree() || node->getOpacity() == 0) return false;
    // Visibility has been asked for the whole chain above, but opacity has not: a faded ancestor
    // hides the node only if it passes its opacity down.
    for (const Node* p = node->getParent(); p; p = p->getParent())
        if (p->getOpacity() == 0 && p->isCascadeOpacityEnabled()) return false;
    return true;
}

// `node` must not be null: the casts would let null through, but the last line reads its tag.
std::string LayoutCheck::describe(const Node* node) {
    if (auto* l = dynamic_cast<const Label*>(node)) {
        std::string s = l->getString();
        // Keeps a text of several lines on one line, as each fault is one line of the report.
        std::replace(s.begin(), s.end(), '\n', ' ');
        // Counted in bytes: 37 of the text and three dots make 40 again.
        if (s.size() > 40) s = s.substr(0, 37) + "...";
        return "\"" + s + "\"";
    }
    if (auto* b = dynamic_cast<const Button*>(node)) {
        if (!b->getTitleText().empty()) return "button \"" + b->getTitleText() + "\"";
        if (!b->getNormalFile().empty()) return b->getNormalFile();
    }
    if (auto* s = dynamic_cast<const Sprite*>(node); s && s->hasTexture())
        return s->getTextureFile();
    return "tag " + std::to_string(node->getTag());
}

// Returns whether a scroll view lies above the node, and sets `clip` only then. Nested views
// narrow one another: x ranges 0 to 100 and 50 to 200 leave 50 to 100. The node's own view is not
// counted.
bool LayoutCheck::clipFor(const Node* node, Rect& clip) const {
    bool clipped = false;
    for (const Node* p = node->getParent(); p; p = p->getParent()) {
        if (auto* scroll = dynamic_cast<const ScrollView*>(p)) {
            const Rect view = viewOf(scroll);
            if (!clipped) {
                clip = view;
                clipped = true;
            } else if (!intersect(clip, view, &clip)) {
                // Views that do not meet leave nothing to see; the empty clip makes the callers'
                // intersect() fail, so the piece is dropped.
                clip = Rect();
            }
        }
    }
    return clipped;
}

LayoutCheck& LayoutCheck::collect(const Node* root) {
    if (!root) return *this;
    Rect clip;
    // The walk only goes down, so the scroll views above `root` must be taken into account here.
    const bool clipped = clipFor(root, clip);
    walk(root, clipped, clip);
    return *this;
}

// `clip` is passed by value: each branch narrows its own copy and leaves its siblings' alone. A
// hidden or fully faded node ends its branch, children included.
void LayoutCheck::walk(const Node* node, bool clipped, Rect clip) {
    if (!node->isVisible() || node->getOpacity() == 0) return;
    if (auto* scroll = dynamic_cast<const ScrollView*>(node)) {
        const Rect view = viewOf(scroll);
        if (clipped) {
            // Nothing in a scroll view that is itself out of sight can be seen, so the whole
            // branch is left out.
            if (!intersect(clip, view, &clip)) return;
        } else {
            clip = view;
            clipped = true;
        }
    }
    const auto* label = dynamic_cast<const Label*>(node);
    const bool isButton = dynamic_cast<const Button*>(node) != nullptr;
    // A node already in the list keeps its kind, name and rectangle, so a piece added by hand
    // before the walk is not overwritten. isShown() is still needed for the ancestors above the
    // root, which the walk never visits.
    if ((isButton || (label && !label->getString().empty())) && !find(node) && isShown(node)) {
        Rect r = node->getWorldBoundingBox();
        const bool seen = !clipped || intersect(r, clip, &r);
        if (seen && r.size.width > kSlack && r.size.height > kSlack)
            pieces_.push_back({node, isButton ? Kind::Button : Kind::Label, describe(node), r});
    }
    for (const auto& child : node->getChildren()) walk(child.get(), clipped, clip);
}

LayoutCheck& LayoutCheck::add(const Node* node, Kind kind, std::string name) {
    if (!node || !isShown(node)) return *this;
    Rect r = node->getWorldBoundingBox();
    Rect clip;
    // Scrolled out of view counts as hidden. Otherwise `r` shrinks to the part that can be seen.
    if (clipFor(node, clip) && !intersect(r, clip, &r)) return *this;
    if (r.size.width <= kSlack || r.size.height <= kSlack) return *this;
    if (name.empty()) name = describe(node);
    // Replaces the entry of a node already gathered, so that no node is ever compared with itself.
    for (auto& p : pieces_) {
        if (p.node == node) {
            p.kind = kind;
            p.name = std::move(name);
            p.rect = r;
            return *this;
        }
    }
    pieces_.push_back({node, kind, std::move(name), r});
    return *this;
}

LayoutCheck& LayoutCheck::keepOut(Rect area, std::string name) {
    keepOut_.emplace_back(area, std::move(name));
    return *this;
}

// The order of the two does not matter. Only their overlap is excused, not leaving the screen or
// covering a kept-out area.
LayoutCheck& LayoutCheck::allow(const Node* a, const Node* b) {
    allowed_.emplace_back(a, b);
    return *this;
}

// The pointer leads into the vector, so a later collect() or add() that grows the list may leave
// it dangling.
const LayoutCheck::Piece* LayoutCheck::find(const Node* node) const {
    for (const auto& p : pieces_)
        if (p.node == node) return &p;
    return nullptr;
}

bool LayoutCheck::related(const Piece& a, const Piece& b) const {
    if (isAncestor(a.node, b.node) || isAncestor(b.node, a.node)) return true;
    for (const auto& [x, y] : allowed_)
        if ((x == a.node && y == b.node) || (x == b.node && y == a.node)) return true;
    // A caption on its button or box, a piece on its panel.
    auto on = [](const Piece& inner, const Piece& outer) {
        if (!within(inner.rect, outer.rect)) return false;
        // The kinds matter: a button lying wholly on another button is still a fault, while
        // anything wholly on a box belongs to it.
        return outer.kind == Kind::Box || (inner.kind == Kind::Label && outer.kind == Kind::Button);
    };
    return on(a, b) || on(b, a);
}

// Computed afresh at each call, without stopping at the first fault: one piece may give several
// lines. Faults of single pieces come first, then those of pairs.
std::vector<std::string> LayoutCheck::problems() const {
    std::vector<std::string> out;
    const Rect screen(0, 0, visible_.width, visible_.height);
    for (const auto& p : pieces_) {
        if (!within(p.rect, screen))
            out.push_back(std::string(kindName(p.kind)) + " " + p.name + " " + rectText(p.rect) +
                          " leaves the visible area " + rectText(screen));
        // A button's caption stays on it (the walk never sets a button against its own title).
        // The title lies in the button's own space; a button of text alone is its caption's
        // size, the outline a point over.
        if (const auto* b = dynamic_cast<const Button*>(p.node)) {
            const Label* title = b->getTitleLabel();
            const Size c = b->getContentSize();
            if (title && !title->getString().empty() && title->isVisible() && c.width > 0) {
                const Rect t = title->getBoundingBox();
                // Turns the button's own units into world points: 100 wide in its own space and
                // 150 on the screen gives 1.5. The width test above keeps the division from zero.
                const float scale = p.rect.size.width / c.width;
                // The largest overhang of the four sides, negative while the title is inside. With
                // a title from -2 to 101 on a width of 100 the sides give 2 and 1; at scale 1.5
                // that is 3, over the limit.
                const float over = scale * std::max({-t.getMinX(), t.getMaxX() - c.width,
                                                     -t.getMinY(), t.getMaxY() - c.height});
                if (over > 2)
                    out.push_back("button " + p.name + " " + rectText(p.rect) +
                                  ": its caption runs off it by " + std::to_string(over));
            }
        }
        // Neither related() nor an allowed pair excuses a piece here.
        for (const auto& [area, name] : keepOut_) {
            Rect common;
            if (intersect(p.rect, area, &common))
                out.push_back(std::string(kindName(p.kind)) + " " + p.name + " " +
                              rectText(p.rect) + " covers " + name + " by " + rectText(common));
        }
    }
    for (size_t i = 0; i < pieces_.size(); ++i) {
        // Starting after `i` meets each pair once and never sets a piece against itself.
        for (size_t j = i + 1; j < pieces_.size(); ++j) {
            const Piece& a = pieces_[i];
            const Piece& b = pieces_[j];
            Rect common;
            if (!intersect(a.rect, b.rect, &common) || related(a, b)) continue;
            out.push_back(std::string(kindName(a.kind)) + " " + a.name + " " + rectText(a.rect) +
                          " overlaps " + kindName(b.kind) + " " + b.name + " " + rectText(b.rect) +
                          " by " + rectText(common));
        }
    }
    return out;
}

std::string LayoutCheck::report() const {
    std::ostringstream s;
    for (const auto& line : problems()) s << line << "\n";
    return s.str();
}
