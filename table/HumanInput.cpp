/*
 * Turns presses, drags and direct calls into moves submitted for seat 0, once that seat is on turn
 * and has been given the turn. A press on a hand card sets touchedCard_ and the cardTouched flag
 * in the shared table pieces. Dragging moves the sprite, and the card is played as soon as it
 * overlaps tableRect and the table accepts it. Release clears both marks first, then plays a short
 * press as a tap or sends the card home. While cardTouched is set, further card presses, playCard
 * and drawFromPack are turned away.
 */
#include "table/HumanInput.h"

#include <algorithm>
#include <cmath>

#include "engine/core/Director.h"
#include "engine/core/Sprite.h"
#include "table/TablePieces.h"
#include "ui/CardSprite.h"

using namespace engine;

namespace {

TablePieces* S(const TableActions* table) {
    return table ? &table->pieces() : nullptr;
}

// The seat on turn, as the table's match has it.
TableSeat* currentSeat(const TableActions* table) {
    auto* s = S(table);
    const int on = table ? table->seatOnTurn() : -1;
    // No seat on turn (-1), or a number beyond the seated players, gives null, which the callers
    // treat as nobody being on turn.
    if (on < 0 || on >= static_cast<int>(s->players.size())) return nullptr;
    return s->players[static_cast<std::size_t>(on)];
}

// The human is on turn and may act.
bool humanMayAct(const TableActions* table) {
    auto* s = S(table);
    // The null test has to come first: S gives null for a null table, and s is dereferenced right
    // after it.
    if (!table || table->seatOnTurn() != 0 || s->players.empty()) return false;
    return s->players[0]->isOnTurn() && table->isTurnGiven();
}

// A press and release closer than this (in points) is a tap, not a drag.
constexpr float kTapSlop = 8.0f;

void hideHintOf(TableActions* table) {
    auto* s = S(table);
    for (auto* sp : {s->wizardGlow.get(), s->wizardArrow.get()}) {
        if (!sp) continue;
        sp->setVisible(false);
        sp->stopAllActions();
    }
    // The panel is hidden in Hint mode alone, so a board shown in another dialog mode stays up.
    if (s->woodPanel && table->dialogMode() == DialogMode::Hint) {
        s->woodPanel->setVisible(false);
        table->setDialogMode(DialogMode::None);
    }
}

bool hits(Touch* touch, Event* event) {
    Node* target = event->getCurrentTarget();
    return target && target->hitTest(touch->getLocation());
}

}  // namespace

void HumanInput::clearTouchState() {
    S(table_)->cardTouched = false;
    touchedCard_ = nullptr;
}

bool HumanInput::onTouchBeganPlay(Touch* touch, Event* event) {
    auto* s = S(table_);
    TableSeat* seat = currentSeat(table_);
    if (!seat || seat->getCards().empty() || !humanMayAct(table_)) {
        s->cardTouched = false;
        return false;
    }
    if (!hits(touch, event) || s->cardTouched) return false;
    Node* target = event->getCurrentTarget();
    touchedCard_ = nullptr;
    // The touched node is matched to its card by sprite address. Without a match touchedCard_
    // stays null, and the next move or release just resets the flag.
    for (TableCard* c : seat->getCards())
        if (c->getShownSprite() &&
            static_cast<Node*>(static_cast<Sprite*>(c->getShownSprite().get())) == target) {
            touchedCard_ = c;
            break;
        }
    s->cardTouched = true;
    return true;
}

void HumanInput::onTouchMovedPlay(Touch* touch, Event* event) {
    auto* s = S(table_);
    TableSeat* seat = currentSeat(table_);
    if (!seat || seat->getCards().empty() || !touchedCard_) {
        clearTouchState();
        return;
    }
    if (!humanMayAct(table_)) {
        clearTouchState();
        return;
    }
    Node* target = event->getCurrentTarget();
    Node* parent = target->getParent();
    // Touches come in world coordinates while a position is relative to the parent, hence the
    // conversion.
    target->setPosition(parent ? parent->convertToNodeSpace(touch->getLocation())
                               : touch->getLocation());
    Rect rect(target->getPosition(), target->getContentSize());
    if (!rect.intersectsRect(s->tableRect)) return;
    hideHintOf(table_);
    // A refused card keeps its touch state, so the drag goes on and the release sends it home.
    if (!table_->onCardTouched(touchedCard_, seat)) return;
    touchedCard_->setMoving(true);
    TableCard* card = touchedCard_;
    // Cleared before submitting, with the card kept in a local: later moves of the same touch find
    // no card and cannot play it twice.
    clearTouchState();
    table_->submit(0, Move::play(card->card()));
}

void HumanInput::hideHint() {
    if (table_) hideHintOf(table_);
}

bool HumanInput::playCard(TableCard* card) {
    auto* s = S(table_);
    TableSeat* seat = currentSeat(table_);
    if (!card || !seat || !humanMayAct(table_) || s->cardTouched) return false;
    auto& hand = seat->getCards();
    if (std::find(hand.begin(), hand.end(), card) == hand.end()) return false;
    hideHintOf(table_);
    if (!table_->onCardTouched(card, seat)) {
        // Refusing also returns true, so released() does not start a second animation back for the
        // same card.
        table_->refuseCard(card);
        return true;
    }
    card->setMoving(true);
    table_->submit(0, Move::play(card->card()));
    return true;
}

bool HumanInput::drawFromPack() {
    auto* s = S(table_);
    if (touchedCard_ || s->cardTouched || !humanMayAct(table_)) return false;
    hideHintOf(table_);
    return table_->submit(0, Move::draw());
}

void HumanInput::released(Touch* touch) {
    if (!touchedCard_) {
        S(table_)->cardTouched = false;
        return;
    }
    TableCard* card = touchedCard_;
    // Must precede playCard, which turns down any card while cardTouched is set.
    clearTouchState();
    // A card pressed and let go where it was taken is played as a drop would play it.
    const Vec2 moved = touch ? touch->getLocation() - touch->getStartLocation() : Vec2{1e6f, 0};
    // Only the start and end points count: an offset of (3, 4) is 5 points and a tap, (6, 6) is
    // about 8.5 and not. A cancelled touch has no Touch, so its 1e6 offset never passes as a tap.
    if (std::hypot(moved.x, moved.y) <= kTapSlop && playCard(card)) return;
    TableSeat* seat = currentSeat(table_);
    if (seat && !seat->getCards().empty() && humanMayAct(table_)) table_->onAnimateBackCard(card);
}

void HumanInput::onTouchEndedPlay(Touch* touch, Event*) {
    released(touch);
}

void HumanInput::onTouchCancelledPlay(Touch*, Event*) {
    released(nullptr);
}

bool HumanInput::onTouchBeganPack(Touch* touch, Event* event) {
    return hits(touch, event) && drawFromPack();
}

namespace {

// The suit panel is up, its buttons on it.
bool suitPanelUp(const TablePieces* s) {
    return s->suitChoiceShade && s->suitChoiceShade->isVisible() && s->suitButtonBastos &&
           s->suitButtonBastos->isVisible() && s->suitButtonBastos->getParent();
}

}  // namespace

bool HumanInput::onTouchBeganSuit(Touch* touch, Event* event) {
    auto* s = S(table_);
    if (!suitPanelUp(s) || !hits(touch, event)) return false;
    Node* target = event->getCurrentTarget();
    Suit suit = Suit::None;
    if (target == s->suitButtonBastos.get()) suit = Suit::Bastos;
    if (target == s->suitButtonCopas.get()) suit = Suit::Copas;
    if (target == s->suitButtonOros.get()) suit = Suit::Oros;
    if (target == s->suitButtonEspadas.get()) suit = Suit::Espadas;
    // A target that is none of the four buttons leaves None, which nameSuit rejects, so the touch
    // is not taken.
    return nameSuit(suit);
}

bool HumanInput::nameSuit(Suit suit) {
    if (suit == Suit::None || !table_ || !suitPanelUp(S(table_))) return false;
    table_->closeSuitChoice();
    table_->submit(0, Move::nameSuit(suit));
    return true;
}
