#include <algorithm>
#include <cmath>
#include <cstdio>

#include "engine/core/Label.h"
#include "table/TableController.h"
#include "table/TableDeps.h"
#include "table/TableView.h"

// Where the table's pieces go in the window as it is now: the seats' marks (turn bar and name
// plate), the gap of a long hand, the suit box, the boards, and laying all of it out again when
// the window changes shape in the middle of a match.

using namespace engine;
using namespace tableview;

namespace {

// Kept between the pieces of the table and from the window's edges, in points.
constexpr float kMargin = 4;
constexpr float kNameSize = 17;
// Name plates: cream on dark ink while waiting, ink on gold and pulsing on the seat's turn, so
// that the turn shows in brightness, shape and movement and not in hue alone.
constexpr Color4B kNameText{255, 245, 221, 255};
constexpr Color3B kPlateInk{28, 24, 20};
constexpr Color3B kPlateGold{243, 197, 74};
constexpr Color4B kInkText{42, 33, 24, 255};
constexpr int kPlateTag = 7301;
constexpr int kTurnRuleTag = 7302;
// The rule under the name of the seat on turn, and the room the plate grows by to hold it.
constexpr float kTurnRuleWidth = 2;
constexpr float kTurnRuleRoom = 4;
// The outcome line above an end board.
constexpr int kOutcomeTag = 7303;
constexpr int kRelayoutTag = 7304;

// The half-thickness of a side hand and of the top hand: a computer's card backs are 0.7 of a
// card.
float seatHalfDepth(const ViewState& s) {
    return (0.7f * s.cardHeight + 3.5f) * 0.5f;
}

std::string replaceFirst(std::string text, const std::string& what, const std::string& with) {
    const auto at = text.find(what);
    if (at != std::string::npos) text.replace(at, what.size(), with);
    return text;
}

}  // namespace

float TableController::handGapFor(const TableSeat* seat, std::size_t cards) const {
    auto* s = S();
    auto* sm = M();
    const float gap = seat->isVertical() ? sm->handGapY : sm->handGapX;
    if (cards < 2) return gap;
    float room = 0;
    if (seat->isVertical()) {
        room = sm->visibleHeight - 2 * kMargin;
    } else {
        // The horizontal hands stay clear of the side seats' columns.
        bool sides = false;
        for (TableSeat* p : s->players) sides = sides || p->isVertical();
        const float column = sides ? 2 * seatHalfDepth(*M()) + kMargin : 0;
        room = sm->visibleWidth - 2 * (column + kMargin);
    }
    const float fits = (room - sm->cardWidth) / static_cast<float>(cards - 1);
    return std::max(1.f, std::min(gap, fits));
}

void TableController::placeSeatMarks(TableSeat* seat) {
    auto* sm = M();
    const float W = sm->visibleWidth, H = sm->visibleHeight, h = seatHalfDepth(*M());
    auto& bar = seat->getTurnBar();
    auto& label = seat->getNameLabel();
    Vec2 barAt, labelAt;
    Size barSize;
    Vec2 anchor{0.5f, 0.5f};
    float rotation = 0;
    const Size plate = label ? label->getContentSize() : Size();
    // The plate's thickness across the seat's edge.
    const float across = plate.height * 0.5f + 2;
    // A side seat's plate lies beside its hand, towards the middle; in a window too narrow for
    // the middle row (suit box, card, pack) to fit between the plates it lies along the hand.
    const bool besideSideHand = W >= 8 * sm->cardWidth;
    switch (seat->getPlace()) {
        case 'b':
            seat->setAnchorX(sm->bottomHandX);
            seat->setAnchorY(sm->bottomHandY + 5);
            barSize = {sm->cardWidth, 3.5f};
            barAt = {W * 0.5f, (sm->cardHeight + 3.5f) * 0.5f + sm->bottomHandY + 5};
            labelAt = {W * 0.5f, barAt.y + 1.75f + across};
            break;
        case 'r':
            seat->setAnchorX(sm->rightHandX);
            seat->setAnchorY(sm->rightHandY);
            barSize = {3.5f, 0.7f * sm->cardWidth};
            barAt = {sm->rightHandX - h, H * 0.5f};
            labelAt = {besideSideHand ? barAt.x - 1.75f - across : sm->rightHandX, H * 0.5f};
            rotation = -90;
            break;
        case 'l':
            seat->setAnchorX(sm->leftHandX);
            seat->setAnchorY(sm->leftHandY);
            barSize = {3.5f, 0.7f * sm->cardWidth};
            barAt = {sm->leftHandX + h, H * 0.5f};
            labelAt = {besideSideHand ? barAt.x + 1.75f + across : sm->leftHandX, H * 0.5f};
            rotation = 90;
            break;
        default:
            seat->setAnchorX(sm->topHandX);
            seat->setAnchorY(sm->topHandY - 10);
            barSize = {0.7f * sm->cardWidth, 3.5f};
            barAt = {W * 0.5f, sm->topHandY - 10 - h};
            if (sm->bannerStepBack) {
                barAt.x = 2 * sm->cardWidth;
                anchor = {0, 0.5f};
            }
            labelAt = {barAt.x, barAt.y - 1.75f - across};
            break;
    }
    if (auto* sprite = dynamic_cast<Sprite*>(bar.get()))
        sprite->setTextureRect(Rect(0, 0, barSize.width, barSize.height));
    if (bar) {
        bar->setAnchorPoint(anchor);
        bar->setPosition(barAt);
    }
    if (label) {
        label->setAnchorPoint(anchor);
        label->setRotation(rotation);
        label->setPosition(labelAt);
    }
}

void TableController::styleNameLabel(TableSeat* seat, bool onTurn) {
    if (!shown()) return;
    auto& label = seat->getNameLabel();
    if (!label) return;
    if (label->getFontSize() != kNameSize) label->setSystemFontSize(kNameSize);
    if (label->getString().empty()) label->setString(nameWithLevel(seat));
    label->setTextColor(onTurn ? kInkText : kNameText);
    const Size c = label->getContentSize();
    Node* plate = label->getChildByTag(kPlateTag);
    if (!plate) {
        auto sprite = Sprite::create();
        sprite->setAnchorPoint({0, 0});
        label->addChild(sprite, -1, kPlateTag);
        plate = sprite.get();
    }
    auto* sprite = static_cast<Sprite*>(plate);
    // On turn the plate is gold with dark text and stands taller, with a dark rule under the
    // name: a mark that reads without its colours. It does not move, so a table at rest has
    // nothing to redraw but the turn bar's blink.
    const float below = onTurn ? kTurnRuleRoom : 0.f;
    sprite->setTextureRect(Rect(0, 0, c.width + 10, c.height + 2 + below));
    sprite->setPosition(-5, -1 - below);
    sprite->setColor(onTurn ? kPlateGold : kPlateInk);
    sprite->setOpacity(onTurn ? 255 : 200);
    Node* rule = sprite->getChildByTag(kTurnRuleTag);
    if (!rule && onTurn) {
        auto line = Sprite::create();
        line->setAnchorPoint({0, 0});
        sprite->addChild(line, 1, kTurnRuleTag);
        rule = line.get();
    }
    if (rule) {
        auto* line = static_cast<Sprite*>(rule);
        line->setTextureRect(Rect(0, 0, c.width + 4, kTurnRuleWidth));
        line->setPosition(3, 1);
        line->setColor({kInkText.r, kInkText.g, kInkText.b});
        line->setVisible(onTurn);
    }
    // The human's plate is the "your turn" sign: shown on the human's turn only.
    if (seat->getKind() == 'y') label->setVisible(onTurn);
}

void TableController::dimTurnMarks() {
    for (TableSeat* p : S()->players) {
        if (auto& bar = p->getTurnBar()) {
            bar->stopAllActions();
            bar->setVisible(false);
        }
        styleNameLabel(p, false);
    }
}

void TableController::placePack() {
    auto* s = S();
    auto* sm = M();
    packPlace_ = {};
    if (!packSprite_) return;
    const Size pack = packSprite_->getContentSize();
    const float left = sm->centerX + sm->cardWidth * 0.5f + kMargin;
    float right = sm->visibleWidth - kMargin;
    for (TableSeat* p : s->players) {
        if (p->getPlace() != 'r') continue;
        right = std::min(right, sm->rightHandX - seatHalfDepth(*M()) - 3.5f - kMargin);
        if (auto& label = p->getNameLabel())
            right = std::min(right, label->getBoundingBox().getMinX() - kMargin);
    }
    float scale = 1;
    if (pack.width > 0 && right - left < pack.width)
        scale = std::max(0.3f, (right - left) / pack.width);
    const float half = pack.width * scale * 0.5f;
    const float x = std::clamp(sm->centerX + 2 * sm->cardWidth, left + half,
                               std::max(left + half, right - half));
    packSprite_->setScale(scale);
    packPlace_ = {x, sm->centerY};
    packSprite_->setPosition(packPlace_);
}

void TableController::placeSuitBox() {
    auto* s = S();
    auto* sm = M();
    if (!suitBox_) return;
    // As big as the cards now are, whatever sizes the window had before.
    float w = 1.35f * sm->cardWidth, h = 0.8f * sm->cardHeight;
    // Right of the left seat's hand, bar and name; left of the card on the table.
    float leftmost = kMargin;
    for (TableSeat* p : s->players) {
        if (p->getPlace() != 'l') continue;
        leftmost = std::max(leftmost, sm->leftHandX + seatHalfDepth(*M()) + 3.5f + kMargin);
        if (auto& label = p->getNameLabel())
            leftmost = std::max(leftmost, label->getBoundingBox().getMaxX() + kMargin);
    }
    const float rightmost = sm->centerX - sm->cardWidth * 0.5f - kMargin;
    if (w > 0 && rightmost - leftmost < w) {
        const float f = std::max(0.3f, (rightmost - leftmost) / w);
        w *= f;
        h *= f;
    }
    suitBox_->setScale(1);
    suitBox_->setTextureRect(Rect(0, 0, w, h));
    const float frame = std::max(1.5f, 0.04f * h);
    if (Node* wood = suitBox_->getChildByTag(tableLayer::kSuitBoxWoodTag)) {
        const Size c = wood->getContentSize();
        if (c.width > 0 && c.height > 0) {
            wood->setScaleX((w - 2 * frame) / c.width);
            wood->setScaleY((h - 2 * frame) / c.height);
        }
        wood->setPosition(w / 2, h / 2);
    }
    // The suit named on the right, the rank of the card on top on the left.
    for (auto* icon : {s->suitIconBastos.get(), s->suitIconOros.get(), s->suitIconCopas.get(),
                       s->suitIconEspadas.get()}) {
        if (!icon) continue;
        const Size c = icon->getContentSize();
        const float scale = c.height > 0 ? std::min(0.7f * h / c.height, 0.5f * w / c.width) : 1;
        icon->setScale(scale);
        icon->setPosition(w - 2 * frame, h / 2);
    }
    if (auto& label = s->suitBoxLabel) {
        label->setScale(0.5f * h / 30);
        label->setPosition(3 * frame, h / 2);
    }
    const float x = std::clamp(sm->visibleWidth * 0.5f - 2 * sm->cardWidth - w, leftmost,
                               std::max(leftmost, rightmost - w));
    suitBox_->setPosition(x, sm->visibleHeight * 0.5f);
}

Vec2 TableController::boardRestingPlace(Node* panel, float below, float above) const {
    auto* s = S();
    auto* sm = M();
    const Size p = panel->getContentSize();
    // The band between the human's hand and the window's top, or the top seat's cards where they
    // are shown (face up at a round's end: the count that decided must stay readable).
    const float handTop = sm->bottomHandY + 5 + sm->cardHeight * 0.5f + 3.5f + kMargin;
    const float bandBottom = std::min(handTop, sm->visibleHeight * 0.5f);
    float bandTop = sm->visibleHeight - kMargin;
    for (TableSeat* p : s->players) {
        if (p->getPlace() != 't') continue;
        for (TableCard* c : p->getCards())
            if (auto& sp = c->getShownSprite();
                sp && sp != c->getBackSprite() && sp->isVisible() && sp->getParent())
                bandTop = std::min(bandTop, sp->getWorldBoundingBox().getMinY() - kMargin);
    }
    bandTop = std::max(bandTop, sm->visibleHeight * 0.5f + kMargin);
    const float total = p.height + below + above;
    float scale = 1;
    if (total > 0) scale = std::min(scale, (bandTop - bandBottom) / total);
    if (p.width > 0) scale = std::min(scale, (sm->visibleWidth - 2 * kMargin) / p.width);
    scale = std::max(scale, 0.2f);
    panel->setScale(scale);
    const float low = bandBottom + (below + p.height * 0.5f) * scale;
    const float high = bandTop - (above + p.height * 0.5f) * scale;
    return {sm->visibleWidth * 0.5f,
            std::clamp(sm->visibleHeight * 0.5f, low, std::max(low, high))};
}

void TableController::slideBoardIn(Node* panel, float step, float below, float above) {
    const Vec2 rest = boardRestingPlace(panel, below, above);
    panel->stopAllActions();
    panel->setVisible(true);
    panel->runAction(Sequence::create(
        {MoveTo::create(step, {rest.x, rest.y + 50}), MoveTo::create(step, rest)}));
}

std::string TableController::outcomeLine(bool matchOver) const {
    auto* s = S();
    auto* strings = &services_.strings();
    // Who is still in is the match's answer; the seats give the names and the struck-through mark.
    auto inMatch = [this](std::size_t i) {
        return i < static_cast<std::size_t>(match_.seats()) && match_.isActive(static_cast<int>(i));
    };
    const TableSeat* human = s->players.empty() ? nullptr : s->players[0];
    if (matchOver && human && inMatch(0)) return strings->getStringForKey("board_you_win");
    if (matchOver) {
        std::vector<const TableSeat*> left;
        for (std::size_t i = 0; i < s->players.size(); ++i)
            if (inMatch(i)) left.push_back(s->players[i]);
        if (left.size() == 1 && human && !inMatch(0))
            return replaceFirst(strings->getStringForKey("board_wins"), "%s", left[0]->getName());
    }
    // Who left the match at this round end (the seats struck through for the first time).
    std::vector<const TableSeat*> out;
    for (std::size_t i = 0; i < s->players.size(); ++i)
        if (!inMatch(i) && !s->players[i]->isDone()) out.push_back(s->players[i]);
    if (out.empty()) return {};
    const std::string points = std::to_string(out.front()->getScore());
    for (const TableSeat* p : out)
        if (p == human)
            return replaceFirst(strings->getStringForKey("board_you_out"), "%d", points);
    std::string names;
    for (std::size_t i = 0; i < out.size(); ++i) {
        if (i > 0) names += i + 1 == out.size() ? " & " : ", ";
        names += out[i]->getName();
    }
    const std::string line =
        strings->getStringForKey(out.size() == 1 ? "board_out" : "board_out_many");
    return replaceFirst(replaceFirst(line, "%s", names), "%d", points);
}

float TableController::addOutcomeLine(Node* board, const std::string& text) {
    board->removeChildByTag(kOutcomeTag);
    if (text.empty()) return 0;
    auto line = Label::createWithTTF(text, kFont, 18);
    line->setTextColor({243, 197, 74, 255});
    line->enableOutline({42, 33, 24, 255}, 2);
    line->setAnchorPoint({0.5f, 0});
    const Size b = board->getContentSize();
    // Above the board, never wider than it.
    const float w = line->getContentSize().width;
    if (w > b.width && w > 0) line->setScale(b.width / w);
    line->setPosition(b.width * 0.5f, b.height + 2);
    board->addChild(line, 2, kOutcomeTag);
    return line->getContentSize().height * line->getScale() + 2;
}

void TableController::relayoutTable() {
    auto* s = S();
    auto* sm = M();
    for (TableSeat* p : s->players) placeSeatMarks(p);
    placeSuitBox();
    s->tableRect = Rect(sm->centerX, sm->centerY, sm->cardWidth, sm->cardHeight);
    placePack();
    placeLogPieces();
    for (auto* hint : {&s->wizardGlow, &s->wizardArrow})
        if (*hint && !(*hint)->isVisible()) (*hint)->setPosition(packPosition());
    if (Node* table = tableChild(tableLayer::kTableCards)) {
        for (int tag : {tableLayer::kTopCard, tableLayer::kFlyingCard})
            if (Node* card = table->getChildByTag(tag)) {
                card->stopAllActions();
                card->setPosition(sm->centerX, sm->centerY);
            }
    }
    // A flight in progress keeps its target: a landing queued for it still arrives; the hands
    // stand at their new homes at once.
    for (TableSeat* p : s->players) reorderCards(p, false);
    // Cards that were flying in (a deal, a draw) land on their old homes; put them on the new
    // ones once every flight is over.
    if (s->mainLayer) {
        auto again = Sequence::create({DelayTime::create(1.0f), CallFunc::create([this] {
                                           for (TableSeat* p : S()->players) reorderCards(p, false);
                                       })});
        again->setTag(kRelayoutTag);
        s->mainLayer->stopActionByTag(kRelayoutTag);
        s->mainLayer->runAction(again);
    }
    if (s->suitChoiceShade) {
        s->suitChoiceShade->setTextureRect(Rect(0, 0, sm->visibleWidth, sm->visibleHeight));
        s->suitChoiceShade->setPosition(sm->centerX, sm->centerY);
    }
    auto refit = [&](Node* panel, float below, float above) {
        if (!panel) return;
        if (!panel->isVisible()) {
            panel->setPosition(sm->visibleWidth * 0.5f, -2 * panel->getContentSize().height);
            return;
        }
        panel->stopAllActions();
        panel->setPosition(boardRestingPlace(panel, below, above));
    };
    if (s->suitChoicePanel) refit(s->suitChoicePanel.get(), 0, suitPanelTitleHeight());
    if (s->nextRoundPanel && s->nextRoundPanel->getParent())
        refit(s->nextRoundPanel.get(), boardHangBelow(s->nextRoundPanel.get()),
              boardHangAbove(s->nextRoundPanel.get()));
    // The tutorial's bubble points at a card or the pack: it is placed again from their new places.
    if (s->woodPanel && s->woodPanel->isVisible() && dialogMode_ == DialogMode::Hint)
        showWizardHint(true);
    else if (s->woodPanel && dialogMode_ != DialogMode::Hint)
        refit(s->woodPanel.get(), boardHangBelow(s->woodPanel.get()),
              boardHangAbove(s->woodPanel.get()));
}

float TableController::boardHangBelow(Node* board) {
    float below = 0;
    for (const auto& c : board->getChildren())
        if (c->isVisible()) below = std::max(below, -c->getBoundingBox().getMinY());
    return below;
}

float TableController::boardHangAbove(Node* board) {
    float above = 0;
    const float top = board->getContentSize().height;
    for (const auto& c : board->getChildren())
        if (c->isVisible()) above = std::max(above, c->getBoundingBox().getMaxY() - top);
    return above;
}

float TableController::suitPanelTitleHeight() const {
    auto* s = S();
    return s->suitChoicePanel ? boardHangAbove(s->suitChoicePanel.get()) : 0;
}
