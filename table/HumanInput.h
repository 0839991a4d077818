#pragma once
// The local human's input at the table: dragging a hand card onto the drop zone, tapping a hand
// card to play it, tapping the pack or a suit button, and the keyboard's plays: the moves of the
// seat the local human plays (HumanSeat, seat 0), submitted to the table. Each began handler
// returns whether it takes the touch; the event's current target is the sprite touched.

#include "engine/core/Event.h"
#include "table/TableActions.h"

class TableCard;

class HumanInput {
  public:
    explicit HumanInput(TableActions* table) : table_(table) {}

    bool onTouchBeganPlay(engine::Touch* touch, engine::Event* event);
    void onTouchMovedPlay(engine::Touch* touch, engine::Event* event);
    void onTouchEndedPlay(engine::Touch* touch, engine::Event* event);
    void onTouchCancelledPlay(engine::Touch* touch, engine::Event* event);
    bool onTouchBeganPack(engine::Touch* touch, engine::Event* event);
    bool onTouchBeganSuit(engine::Touch* touch, engine::Event* event);

    // The human plays this hand card as a tap or the keyboard does: played when it is the
    // human's moment and the card is legal, shaken and sent home when it is not legal. False when
    // it was not the human's moment.
    bool playCard(TableCard* card);
    // The human draws as a tap on the pack does; false when it was not the human's moment.
    bool drawFromPack();
    // The human names this suit as a tap on its button of the suit panel does; false when the
    // panel is not up.
    bool nameSuit(Suit suit);
    // Hides the tutorial's hint (glow, arrow and bubble) as any move of the human does.
    void hideHint();

    void clearTouchState();
    TableCard* getTouchedCard() const { return touchedCard_; }

  private:
    void released(engine::Touch* touch);

    TableCard* touchedCard_ = nullptr;
    TableActions* table_ = nullptr;
};
