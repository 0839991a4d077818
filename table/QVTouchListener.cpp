/*
 * Turns touches on cards, the pack, the suit buttons and the round boards into calls on the table.
 * A card touch is claimed at its start, moves with the finger, and ends either in a play once it
 * reaches the table area and the table accepts it, or in a flight back when released. The held
 * card and the shared cardTouched flag span those handlers, and while either is set the pack
 * refuses taps. Card and pack touches also need the human to be on turn.
 */
#include "table/QVTouchListener.h"

#include "engine/core/Director.h"
#include "engine/core/Sprite.h"
#include "game/QVShared.h"
#include "ui/QVCardSprite.h"

using namespace engine;

namespace {

QVShared* S() {
    return QVShared::getInstance();
}

// Null when the index is outside the seat list: with four seats, -1 and 4 both give null.
QVPlayerBean* currentSeat() {
    auto* s = S();
    if (s->currentPlayer < 0 || s->currentPlayer >= static_cast<int>(s->players.size()))
        return nullptr;
    return s->players[static_cast<std::size_t>(s->currentPlayer)];
}

// The human is on turn and may act.
bool humanMayAct(const TableActions* table) {
    auto* s = S();
    QVPlayerBean* seat = currentSeat();
    return table && seat && s->isMe(s->currentPlayer, false) && seat->isMayMove() &&
           table->isTurnGiven();
}

void hideHint(TableActions* table) {
    auto* s = S();
    for (auto* sp : {s->wizardGlow.get(), s->wizardArrow.get()}) {
        if (!sp) continue;
        sp->setVisible(false);
        sp->stopAllActions();
    }
    // The same panel also serves as the replay board, so it is hidden only while it shows the
    // hint.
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

QVTouchListener* QVTouchListener::getInstance() {
    static QVTouchListener* instance = new QVTouchListener();
    return instance;
}

// Both halves go together: a flag left set would block new card touches and the pack.
void QVTouchListener::clearTouchState() {
    S()->cardTouched = false;
    touchedCard_ = nullptr;
}

bool QVTouchListener::onTouchBeganPlay(Touch* touch, Event* event) {
    auto* s = S();
    QVPlayerBean* seat = currentSeat();
    if (!seat || seat->getCards().empty() || !humanMayAct(table_)) {
        s->cardTouched = false;
        return false;
    }
    // A second finger is refused while a card is held.
    if (!hits(touch, event) || s->cardTouched) return false;
    Node* target = event->getCurrentTarget();
    touchedCard_ = nullptr;
    for (QVCardBean* c : seat->getCards())
        if (c->getAnimatedSprite() &&
            static_cast<Node*>(static_cast<Sprite*>(c->getAnimatedSprite().get())) == target) {
            touchedCard_ = c;
            break;
        }
    // The touch is claimed even if no card of the seat owns the sprite; the held card is then
    // null, and the first move or the release drops the flag.
    s->cardTouched = true;
    return true;
}

void QVTouchListener::onTouchMovedPlay(Touch* touch, Event* event) {
    auto* s = S();
    QVPlayerBean* seat = currentSeat();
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
    // Touches come in world coordinates, while a position is relative to the parent.
    target->setPosition(parent ? parent->convertToNodeSpace(touch->getLocation())
                               : touch->getLocation());
    Rect rect(target->getPosition(), target->getContentSize());
    if (!rect.intersectsRect(s->tableRect)) return;
    hideHint(table_);
    // A refused card stays in hand, and the next move over the table asks again.
    if (!table_->onCardTouched(touchedCard_, seat)) return;
    touchedCard_->setOnMove(true);
    // Clearing the state nulls the member, so the pointer is copied first. Clearing before the
    // flight means the later release finds no held card and does not send the played one back.
    QVCardBean* card = touchedCard_;
    clearTouchState();
    table_->onAnimatePlayedCard(card, seat);
}

void QVTouchListener::released() {
    if (!touchedCard_) {
        S()->cardTouched = false;
        return;
    }
    QVPlayerBean* seat = currentSeat();
    if (seat && !seat->getCards().empty() && humanMayAct(table_))
        table_->onAnimateBackCard(touchedCard_);
    clearTouchState();
}

void QVTouchListener::onTouchEndedPlay(Touch*, Event*) {
    released();
}

void QVTouchListener::onTouchCancelledPlay(Touch*, Event*) {
    released();
}

bool QVTouchListener::onTouchBeganCatch(Touch* touch, Event* event) {
    auto* s = S();
    if (touchedCard_ || s->cardTouched) return false;
    if (!hits(touch, event) || !humanMayAct(table_)) return false;
    hideHint(table_);
    QVPlayerBean* seat = currentSeat();
    // Withdrawn before drawing, so a second tap fails the turn check.
    seat->setMayMove(false);
    return table_->catchCards(seat);
}

bool QVTouchListener::onTouchBeganChoix(Touch* touch, Event* event) {
    auto* s = S();
    if (!s->suitChoiceShade || !s->suitChoiceShade->isVisible()) return false;
    if (!s->suitButtonBastos || !s->suitButtonBastos->isVisible() ||
        !s->suitButtonBastos->getParent())
        return false;
    if (!hits(touch, event)) return false;
    Node* target = event->getCurrentTarget();
    Suit suit = Suit::None;
    if (target == s->suitButtonBastos.get()) suit = Suit::Bastos;
    if (target == s->suitButtonCopas.get()) suit = Suit::Copas;
    if (target == s->suitButtonOros.get()) suit = Suit::Oros;
    if (target == s->suitButtonEspadas.get()) suit = Suit::Espadas;
    if (suit == Suit::None || !table_) return false;
    table_->closeSuitChoice();
    table_->humanNamesSuit(suit);
    return true;
}

namespace {

// A tap on a round board's continue (404) or replay (505) button: the button, kept alive while
// its board is emptied; null when the touch is not on one.
std::shared_ptr<Node> boardButtonTapped(Touch* touch, Event* event) {
    // The shared pointer matters because the callers remove the board's children, which could
    // otherwise destroy the button during its own handler.
    Node* target = event->getCurrentTarget();
    if (!target || (target->getTag() != 404 && target->getTag() != 505)) return nullptr;
    if (!hits(touch, event)) return nullptr;
    return target->getSharedPtr();
}

}  // namespace

bool QVTouchListener::onTouchBeganContinue(Touch* touch, Event* event) {
    auto* s = S();
    auto keep = boardButtonTapped(touch, event);
    if (!keep) return false;
    if (s->nextRoundPanel && s->nextRoundPanel->getParent()) {
        s->nextRoundPanel->setVisible(false);
        s->nextRoundPanel->removeAllChildren();
    }
    if (table_) table_->nextRound();
    return true;
}

bool QVTouchListener::onTouchBeganReplay(Touch* touch, Event* event) {
    auto* s = S();
    auto keep = boardButtonTapped(touch, event);
    if (!keep) return false;
    if (s->woodPanel && s->woodPanel->getParent()) {
        s->woodPanel->setVisible(false);
        // Two panel heights below the origin: a height of 300 gives y = -600.
        s->woodPanel->setPosition(s->visibleWidth * 0.5f,
                                  -2 * s->woodPanel->getContentSize().height);
        s->woodPanel->removeAllChildren();
    }
    if (table_) table_->replay();
    return true;
}
