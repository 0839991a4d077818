#pragma once
// A geometric check of a screen's node tree, without a window: the pieces that a player must be
// able to see and reach (buttons, labels, hands, boxes) must not overlap one another and must lie
// inside the visible area.
//
// Buttons (every engine::Button) and labels are found by walking the tree; hands, boxes and
// sprites that act as buttons are named by the test. Only what is shown counts: hidden and fully
// faded nodes are skipped, and what lies in a scroll view is clipped to its view. A piece never
// collides with its own descendants (a title on its button, a label on its panel), a label lying
// wholly on a button or a box is its caption, and a piece lying wholly on a box is part of that
// box (a button on a dialog). Every other intersection of positive area is a fault, and so is a
// piece that leaves the visible area or an area that the test keeps out (a picture's motif).
//
//   LayoutCheck check({569, 320});
//   check.collect(scene).add(hand, LayoutCheck::Kind::Hand, "left hand");
//   EXPECT_EQ(check.report(), "");

#include <string>
#include <vector>

#include "engine/core/Node.h"
#include "engine/core/Types.h"

class LayoutCheck {
  public:
    enum class Kind { Button, Label, Hand, Box };
    struct Piece {
        const engine::Node* node = nullptr;
        Kind kind = Kind::Box;
        std::string name;
        engine::Rect rect;  // world points, clipped by scroll views
    };

    explicit LayoutCheck(engine::Size visible) : visible_(visible) {}

    // Every shown button and label under `root` (root included).
    LayoutCheck& collect(const engine::Node* root);
    // A piece the walk does not find by itself, or one to give a better name; ignored if hidden.
    LayoutCheck& add(const engine::Node* node, Kind kind, std::string name);
    // An area that no piece may cover (a motif of a background picture), in world points.
    LayoutCheck& keepOut(engine::Rect area, std::string name);
    // Two pieces that are meant to lie over one another.
    LayoutCheck& allow(const engine::Node* a, const engine::Node* b);

    const std::vector<Piece>& pieces() const { return pieces_; }
    const Piece* find(const engine::Node* node) const;
    // Every fault, one per line; empty when the screen is right.
    std::vector<std::string> problems() const;
    std::string report() const;

    // A readable name for a node: its label text, its picture, or its tag.
    static std::string describe(const engine::Node* node);
    // Shown on the screen: visible with its ancestors and not faded out.
    static bool isShown(const engine::Node* node);

  private:
    bool related(const Piece& a, const Piece& b) const;
    void walk(const engine::Node* node, bool clipped, engine::Rect clip);
    bool clipFor(const engine::Node* node, engine::Rect& clip) const;

    engine::Size visible_;
    std::vector<Piece> pieces_;
    std::vector<std::pair<engine::Rect, std::string>> keepOut_;
    std::vector<std::pair<const engine::Node*, const engine::Node*>> allowed_;
};
