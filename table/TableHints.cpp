#include <algorithm>

#include "engine/core/Label.h"
#include "game/Rules.h"
#include "table/TableController.h"
#include "table/TableDeps.h"
#include "table/TableView.h"

// The tutorial's bubbles: on the human's turn, which card may go and why, or that the pack is the
// only way. A bubble is put where it covers none of the table's pieces (it talks about them), each
// text once in the match, and the 12's only where a 12 skips somebody.

using namespace engine;
using namespace tableview;

namespace {

constexpr float kBubbleScale = 0.6f;
constexpr float kSmallestBubble = 0.3f;

bool shownOnScreen(const Node* node) {
    for (const Node* n = node; n; n = n->getParent())
        if (!n->isVisible()) return false;
    return node != nullptr && node->getOpacity() > 0;
}

}  // namespace

std::vector<Rect> TableController::tablePieces() const {
    auto* s = S();
    std::vector<Rect> pieces;
    auto add = [&](const Node* n) {
        if (shownOnScreen(n)) pieces.push_back(n->getWorldBoundingBox());
    };
    for (TableSeat* p : s->players) {
        // Where the cards are going: a hand may still be closing up or being dealt.
        for (TableCard* c : p->getCards())
            if (auto& sp = c->getShownSprite(); sp && shownOnScreen(sp.get())) {
                const Size b = sp->getWorldBoundingBox().size;
                const Vec2 home =
                    sp->getParent()
                        ? sp->getParent()->convertToWorldSpace({c->getHomeX(), c->getHomeY()})
                        : Vec2{c->getHomeX(), c->getHomeY()};
                pieces.push_back(
                    Rect(home.x - b.width / 2, home.y - b.height / 2, b.width, b.height));
                pieces.push_back(sp->getWorldBoundingBox());
            }
        add(p->getNameLabel().get());
    }
    if (Node* table = tableChild(tableLayer::kTableCards))
        for (int tag : {tableLayer::kTopCard, tableLayer::kFlyingCard})
            add(table->getChildByTag(tag));
    if (!s->tablePile.empty())
        if (auto& top = s->tablePile.back()->getShownSprite()) add(top.get());
    add(packSprite_.get());
    add(suitBox_.get());
    add(logPanel_.get());
    add(logButton_.get());
    if (topMark_ && !topMark_->getString().empty()) add(topMark_.get());
    if (penaltyMark_ && !penaltyMark_->getString().empty()) add(penaltyMark_.get());
    return pieces;
}

void TableController::placeHintBubble(Node* panel, Rect target, float maxScale) {
    auto* s = S();
    auto* sm = M();
    const float W = sm->visibleWidth, H = sm->visibleHeight, m = 4;
    std::vector<Rect> pieces = tablePieces();
    if (s->wizardArrow && s->wizardArrow->isVisible())
        pieces.push_back(s->wizardArrow->getWorldBoundingBox());
    // The human's hand: the bubbles about a card sit beside it.
    Rect hand = target;
    if (!s->players.empty())
        for (TableCard* c : s->players[0]->getCards())
            if (auto& sp = c->getShownSprite()) {
                const Size b = sp->getWorldBoundingBox().size;
                const Rect r(c->getHomeX() - b.width / 2, c->getHomeY() - b.height / 2, b.width,
                             b.height);
                const float x0 = std::min(hand.getMinX(), r.getMinX());
                const float y0 = std::min(hand.getMinY(), r.getMinY());
                hand = Rect(x0, y0, std::max(hand.getMaxX(), r.getMaxX()) - x0,
                            std::max(hand.getMaxY(), r.getMaxY()) - y0);
            }
    const Size content = panel->getContentSize();
    for (float scale = maxScale; scale >= kSmallestBubble - 0.001f; scale -= 0.05f) {
        const float w = content.width * scale, h = content.height * scale;
        // Centres to try, nearest to what the bubble talks about first.
        const Vec2 spots[] = {
            {target.getMaxX() + m + w / 2, target.getMidY()},
            {target.getMinX() - m - w / 2, target.getMidY()},
            {hand.getMaxX() + m + w / 2, m + h / 2},
            {hand.getMinX() - m - w / 2, m + h / 2},
            {target.getMidX(), target.getMaxY() + m + h / 2},
            {W - m - w / 2, m + h / 2},
            {m + w / 2, m + h / 2},
            {W - m - w / 2, H / 2},
            {m + w / 2, H / 2},
        };
        for (const Vec2& c : spots) {
            const Rect r(c.x - w / 2, c.y - h / 2, w, h);
            if (r.getMinX() < 0 || r.getMinY() < 0 || r.getMaxX() > W || r.getMaxY() > H) continue;
            if (std::any_of(pieces.begin(), pieces.end(),
                            [&](const Rect& p) { return p.intersectsRect(r); }))
                continue;
            panel->setScale(scale);
            panel->setPosition(c);
            return;
        }
    }
    // Nowhere free (a crowded small window): the smallest bubble in the bottom right corner.
    panel->setScale(kSmallestBubble);
    panel->setPosition(W - m - content.width * kSmallestBubble / 2,
                       m + content.height * kSmallestBubble / 2);
}

void TableController::showWizardHint(bool again) {
    auto* s = S();
    auto* sm = M();
    if (!s->woodPanel || s->players.empty()) return;
    for (auto* sp : {s->wizardGlow.get(), s->wizardArrow.get()}) {
        if (!sp) continue;
        sp->setVisible(false);
        sp->stopAllActions();
    }
    auto& lm = services_.strings();
    TableCard* legal = nullptr;
    for (TableCard* c : s->players[0]->getCards())
        if (match_.isLegal(c->card())) {
            legal = c;
            break;
        }
    std::string text;
    if (legal) {
        if (match_.penalty() >= 1) {
            text = lm.getStringForKey("wizard3") + std::to_string(match_.penaltyAfterTwo()) +
                   lm.getStringForKey("wizard4") + std::to_string(match_.penalty());
        } else {
            switch (legal->getRank()) {
                case 12:
                    // At two seats a 12 skips nobody: it is a card like another.
                    text = lm.getStringForKey(twelveSkips(match_.activeSeats()) ? "wizard5"
                                                                                : "wizard8");
                    break;
                case 2:
                    text = lm.getStringForKey("wizard6");
                    break;
                case 10:
                    text = lm.getStringForKey("wizard7");
                    break;
                default:
                    text = lm.getStringForKey("wizard8");
                    break;
            }
        }
    } else if (match_.penalty() >= 1) {
        text = lm.getStringForKey("wizard1") + std::to_string(match_.penalty()) + "\nhahahaha";
    } else {
        text = lm.getStringForKey("wizard2");
    }
    auto& panel = s->woodPanel;
    const bool seen = std::find(hintsShown_.begin(), hintsShown_.end(), text) != hintsShown_.end();
    if (seen && !again) {
        // Said once already in this match.
        if (dialogMode_ == DialogMode::Hint) {
            panel->setVisible(false);
            setDialogMode(DialogMode::None);
        }
        return;
    }
    if (!seen) hintsShown_.push_back(text);

    panel->removeAllChildren();
    setDialogMode(DialogMode::Hint);
    panel->setVisible(true);
    panel->stopAllActions();
    if (!again) panel->runAction(FadeIn::create(0.3f));
    Rect target;
    if (legal) {
        // The arrow's tip on the card's top edge, over its visible strip; shorter where the
        // pile above leaves less room (it never crosses the pile).
        const float x = legal->getHomeX() - 0.2f * sm->cardWidth;
        const float y = legal->getHomeY() + sm->cardHeight * 0.5f + 2;
        if (s->wizardArrow) {
            s->wizardArrow->setVisible(true);
            // The arrow stands still: a swing would redraw the whole table at every frame while
            // the new player reads the bubble.
            s->wizardArrow->stopAllActions();
            float room = sm->visibleHeight - y;
            if (!s->tablePile.empty())
                if (const auto& top = s->tablePile.back()->getShownSprite())
                    room = top->getWorldBoundingBox().getMinY() - 3 - y;
            const float tall = s->wizardArrow->getContentSize().height;
            s->wizardArrow->setScale(tall > 0 ? std::clamp(room / tall, 0.4f, 1.f) : 1.f);
            s->wizardArrow->setPosition(x, y);
            target = s->wizardArrow->getWorldBoundingBox();
        } else {
            target = Rect(x, y, 1, 1);
        }
    } else {
        if (s->wizardGlow) {
            // Shown and hidden in whole steps, as the pack is pointed at during play, rather than
            // faded (a fade redraws at every frame).
            s->wizardGlow->stopAllActions();
            s->wizardGlow->setOpacity(255);
            s->wizardGlow->setVisible(true);
            s->wizardGlow->runAction(
                Repeat::create(Sequence::create({DelayTime::create(0.75f), Hide::create(),
                                                 DelayTime::create(0.25f), Show::create()}),
                               10));
        }
        target = packSprite_ ? packSprite_->getWorldBoundingBox() : Rect(packPosition(), {1, 1});
    }
    const Size bubble = panel->getContentSize();
    auto label = Label::createWithTTF(text, kFont, 25);
    label->setAlignment(TextHAlignment::CENTER);
    label->setAnchorPoint({0.5f, 0.5f});
    label->setPosition(bubble.width * 0.5f, bubble.height * 0.5f);
    label->setTextColor({33, 79, 141, 255});
    // Inside the board's frame, whatever the text's length.
    const Size t = label->getContentSize();
    const float inner = std::min(t.width > 0 ? 0.84f * bubble.width / t.width : 1.f,
                                 t.height > 0 ? 0.78f * bubble.height / t.height : 1.f);
    label->setScale(std::min(1.f, inner));
    panel->addChild(label);
    panel->setVisible(false);  // not in the way of its own search
    placeHintBubble(panel.get(), target, kBubbleScale);
    panel->setVisible(true);
}
