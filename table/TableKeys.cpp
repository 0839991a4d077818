#include <algorithm>

#include "engine/core/Action.h"
#include "platform/Speech.h"
#include "table/TableController.h"
#include "table/TableView.h"

// Playing from the keyboard: a focus over the hand, the suit panel or the buttons of a board, and
// the keys that act on it. A key does what the matching touch does, through the same handlers, so
// the keyboard can never do what a finger may not.

using namespace engine;
using namespace tableview;

namespace {

// The shake of a card the keyboard tried to play and could not.
constexpr int kRefusedTag = 7301;
// Keyboard presses reach buttons as a tap with this touch id, apart from any finger's.
constexpr int kKeyTouch = 31;
// The focus mark: a golden bar above the card or under the button, in the colours of the boards.
constexpr Color3B kFocusColour{255, 204, 51};

void tapAt(Director& director, Node* node) {
    const Size c = node->getContentSize();
    const Vec2 at = node->convertToWorldSpace({c.width * 0.5f, c.height * 0.5f});
    auto* e = director.getEventDispatcher();
    e->dispatchTouchBegan(kKeyTouch, at);
    e->dispatchTouchEnded(kKeyTouch, at);
}

bool suitPanelOpen(const TablePieces* s) {
    return s->suitChoiceShade && s->suitChoiceShade->isVisible();
}

// The suit buttons in the panel's order, left to right: the keys 1 to 4.
std::array<Node*, 4> suitButtons(const TablePieces* s) {
    return {s->suitButtonBastos.get(), s->suitButtonCopas.get(), s->suitButtonOros.get(),
            s->suitButtonEspadas.get()};
}

}  // namespace

std::vector<Node*> TableController::boardButtonsShown() const {
    auto* s = S();
    std::vector<int> tags;
    if (s->woodPanel && s->woodPanel->isVisible() && s->woodPanel->getParent()) {
        switch (dialogMode_) {
            case DialogMode::Leave:
                tags = {5014, 5015};
                break;
            case DialogMode::GameOver:
                tags = {606, 303};
                break;
            case DialogMode::NoCards:
                tags = {505};
                break;
            default:
                break;
        }
    }
    if (tags.empty() && s->nextRoundPanel && s->nextRoundPanel->getParent() &&
        s->nextRoundPanel->isVisible())
        tags = {404};
    std::vector<Node*> buttons;
    for (int tag : tags)
        for (Node* parent : {static_cast<Node*>(s->woodPanel.get()), s->nextRoundPanel.get()})
            if (Node* b = parent ? parent->getChildByTag(tag) : nullptr) {
                buttons.push_back(b);
                break;
            }
    return buttons;
}

TableCard* TableController::focusedCard() const {
    auto* s = S();
    if (s->players.empty()) return nullptr;
    auto& hand = s->players[0]->getCards();
    if (hand.empty()) return nullptr;
    return hand[static_cast<std::size_t>(std::clamp(handFocus_, 0, int(hand.size()) - 1))];
}

bool TableController::hurry() {
    // The card flying to the pile: while it flies nobody may act, so the tap or the key is
    // nobody's move.
    Node* table = tableChild(tableLayer::kTableCards);
    Node* flying = table ? table->getChildByTag(tableLayer::kFlyingCard) : nullptr;
    if (!flying || flying->getNumberOfRunningActions() == 0) return false;
    const std::shared_ptr<Node> keep = flying->shared_from_this();
    // Far enough ahead for the slowest pace; the landing follows at the next frame as it would.
    D()->getActionManager()->advanceTarget(flying, 10.f);
    return true;
}

bool TableController::onTableKey(KeyCode key) {
    auto* s = S();
    auto* sm = M();
    if (key == KeyCode::KEY_L) {
        showMoveLog(!moveLogShown());
        return true;
    }
    if (key == KeyCode::KEY_H) return giveAdvice();
    if (key == KeyCode::KEY_SPACE && hurry()) return true;
    const bool left = key == KeyCode::KEY_LEFT_ARROW || key == KeyCode::KEY_UP_ARROW;
    const bool right = key == KeyCode::KEY_RIGHT_ARROW || key == KeyCode::KEY_TAB;
    const bool press =
        key == KeyCode::KEY_RETURN || key == KeyCode::KEY_ENTER || key == KeyCode::KEY_SPACE;
    const bool firstKey = !keyboardUsed_;
    keyboardUsed_ = true;
    auto announceFocus = [&](const std::string& text) { platform::announcer().focus(text); };

    const std::vector<Node*> buttons = boardButtonsShown();
    if (!buttons.empty()) {
        const int n = static_cast<int>(buttons.size());
        boardFocus_ = std::clamp(boardFocus_, 0, n - 1);
        if (left || right || key == KeyCode::KEY_DOWN_ARROW) {
            boardFocus_ = (boardFocus_ + (left ? n - 1 : 1)) % n;
        } else if (press) {
            Node* b = buttons[static_cast<std::size_t>(boardFocus_)];
            boardFocus_ = 0;
            tapAt(*D(), b);
        } else {
            return false;
        }
        updateFocusRing();
        return true;
    }

    if (suitPanelOpen(S())) {
        const auto suits = suitButtons(S());
        int pick = -1;
        if (key >= KeyCode::KEY_1 && key <= KeyCode::KEY_4)
            pick = static_cast<int>(key) - static_cast<int>(KeyCode::KEY_1);
        else if (press)
            pick = suitFocus_;
        if (left || right) {
            suitFocus_ = (suitFocus_ + (left ? 3 : 1)) % 4;
            static constexpr std::array<Suit, 4> kOrder{Suit::Bastos, Suit::Copas, Suit::Oros,
                                                        Suit::Espadas};
            announceFocus(suitName(kOrder[static_cast<std::size_t>(suitFocus_)], logLanguage()));
        } else if (pick >= 0 && suits[static_cast<std::size_t>(pick)]) {
            tapAt(*D(), suits[static_cast<std::size_t>(pick)]);
            suitFocus_ = 0;
        } else {
            return false;
        }
        updateFocusRing();
        return true;
    }

    if (s->players.empty()) return false;
    auto& hand = s->players[0]->getCards();
    if (left || right) {
        if (hand.empty()) return true;
        const int n = static_cast<int>(hand.size());
        // Every press moves: the first Right takes the first card and the first Left the last,
        // so a player counting presses lands on the card counted.
        if (firstKey)
            handFocus_ = left ? n - 1 : 0;
        else
            handFocus_ = std::clamp(handFocus_ + (left ? -1 : 1), 0, n - 1);
        updateFocusRing();
        if (TableCard* c = focusedCard()) announceFocus(cardName(c->card(), logLanguage(), false));
        return true;
    }
    if (press) {
        TableCard* card = focusedCard();
        updateFocusRing();
        if (!card) return false;
        if (HumanInput* input = humanInput(); input && input->playCard(card)) return true;
        // Refused (not a card that may go, or not the human's turn): the card shakes its head.
        if (auto& sp = card->getShownSprite(); sp && sp->getNumberOfRunningActions() == 0) {
            const float d = 0.06f * sm->cardWidth;
            auto shake =
                Sequence::create({MoveBy::create(0.05f, {d, 0}), MoveBy::create(0.1f, {-2 * d, 0}),
                                  MoveBy::create(0.05f, {d, 0})});
            shake->setTag(kRefusedTag);
            sp->runAction(shake);
        }
        return true;
    }
    if (key == KeyCode::KEY_D || key == KeyCode::KEY_DOWN_ARROW) {
        HumanInput* input = humanInput();
        return input && input->drawFromPack();
    }
    return false;
}

void TableController::updateFocusRing() {
    auto* s = S();
    auto* sm = M();
    if (!focusRing_) {
        focusRing_ = Sprite::create();
        focusRing_->setColor(kFocusColour);
        focusRing_->setAnchorPoint({0, 0});
    }
    Node* target = nullptr;
    float x = 0, y = 0, w = 0;
    const float thick = std::max(3.0f, 0.06f * sm->cardHeight);
    if (keyboardUsed_) {
        const std::vector<Node*> buttons = boardButtonsShown();
        if (!buttons.empty()) {
            target = buttons[static_cast<std::size_t>(
                std::clamp(boardFocus_, 0, int(buttons.size()) - 1))];
            w = target->getContentSize().width;
            y = -thick - 2;
        } else if (suitPanelOpen(S())) {
            target = suitButtons(S())[static_cast<std::size_t>(suitFocus_)];
            if (target) w = target->getContentSize().width, y = -thick - 2;
        } else if (TableCard* c = focusedCard()) {
            target = c->getShownSprite().get();
            if (target) {
                // Over the strip of the card that shows: the cards to its right cover the rest.
                const Size size = target->getContentSize();
                auto& hand = s->players[0]->getCards();
                const bool last = hand.back() == c;
                w = last ? size.width : std::min(size.width, sm->handGapX);
                y = size.height + 2;
            }
        }
    }
    if (focusRing_->getParent() != target) {
        focusRing_->removeFromParentAndCleanup(false);
        if (target) target->addChild(focusRing_, 10);
    }
    if (!target) return;
    focusRing_->setTextureRect(Rect(0, 0, w, thick));
    focusRing_->setPosition(x, y);
    focusRing_->setVisible(true);
}

void TableController::refuseCard(TableCard* card) {
    auto& sp = card->getShownSprite();
    if (!sp) return;
    // A short shake where the card lies, then home: the card is not played.
    const float d = std::max(4.0f, 0.1f * M()->cardWidth);
    sp->stopAllActions();
    sp->runAction(
        Sequence::create({MoveBy::create(0.05f, {d, 0}), MoveBy::create(0.1f, {-2 * d, 0}),
                          MoveBy::create(0.05f, {d, 0}),
                          MoveTo::create(0.2f, {card->getHomeX(), card->getHomeY()})}));
}
