#pragma once
// Keyboard focus over the pressable pieces of a screen, and the ring that shows it.
//
// A screen adds its buttons (or any node with a press of its own, such as a sprite with a touch
// listener) in reading order and puts the ring above them. Tab and Shift+Tab walk that order;
// the arrow keys go to the nearest piece on that side; Enter, the keypad's Enter and Space press
// the focused piece when the key is let go. Escape is left to the screen: it stays the back key.
// A dialog opens a scope: until the scope is closed only its own pieces take the focus, and the
// focus returns to where it was. Pieces that are hidden, disabled or gone are skipped.
//
// The ring listens to the keyboard on its own node. It is drawn after the screen's layer and so
// is asked for keys before the layer; a key it uses does not reach the layer.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/Button.h"
#include "engine/core/Event.h"
#include "engine/core/Node.h"

class FocusRing : public engine::Node {
  public:
    using Press = std::function<void()>;

    static std::shared_ptr<FocusRing> create();
    bool init() override;

    // Enter presses the button as a tap would (engine::Button::activate).
    void addButton(engine::Button* button);
    // A piece with its own press; `press` runs when the piece is pressed from the keyboard.
    void addItem(engine::Node* node, Press press);
    // Pieces added from now on form a modal scope (a dialog) until closeScope.
    void openScope();
    // Drops the pieces of the newest scope; the focus goes back to where it was before it.
    void closeScope();
    void clear();
    size_t scopeCount() const { return scopes_.size(); }

    // The focused piece, or null when none is focused or it cannot take the focus now.
    engine::Node* focused() const;
    // Focuses `node` when it belongs to the current scope; null clears the focus.
    void focus(engine::Node* node);
    // Moves as Tab (+1) or Shift+Tab (-1) would; the first move focuses the first piece.
    void step(int direction);
    // Moves to the nearest piece whose centre lies on that side of the focused one.
    void moveToward(engine::Vec2 direction);
    // Presses the focused piece; false when nothing is focused.
    bool pressFocused();

    // Keys as the screen hears them; true when the ring used the key.
    bool handleKey(engine::KeyCode key, bool pressed);
    // Told whenever the focused piece changes (either may be null).
    std::function<void(engine::Node* now, engine::Node* before)> onFocusChanged;

    // The ring's rectangle around the focused piece, in world points, kept inside the visible
    // area; empty when nothing is focused.
    engine::Rect ringRect() const;
    void draw(engine::Renderer& renderer, const engine::Affine& world,
              engine::Color4B color) const override;

  private:
    struct Item {
        std::weak_ptr<engine::Node> node;
        Press press;
    };
    struct Scope {
        std::vector<Item> items;
        std::weak_ptr<engine::Node> focused;
    };
    Scope& current() { return scopes_.back(); }
    const Scope& current() const { return scopes_.back(); }
    static bool canTakeFocus(const Item& item);
    int focusedIndex() const;
    void setFocused(const std::shared_ptr<engine::Node>& node);

    std::vector<Scope> scopes_{Scope{}};
    bool shiftDown_ = false;
    // The press key went down while this ring was listening: only then does its release press.
    bool pressArmed_ = false;
};
