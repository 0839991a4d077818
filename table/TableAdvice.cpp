#include "engine/core/Label.h"
#include "engine/core/Sprite.h"
#include "game/MoveLog.h"
#include "platform/Speech.h"
#include "table/TableController.h"
#include "table/TableView.h"

// The expert's advice on request: the Hint button beside the move log's, or the H key, while the
// human is to move. It says what the expert would play and every legal move's chance to win the
// round as the expert sees it (the same memory of the table as an expert seat has), in a panel in
// the move log's place (the corner kept clear of the hands) until the next move; it is spoken when
// speech is on and counted in the statistics.

using namespace engine;
using namespace tableview;

namespace {

const char* hintCaption(LogLanguage language) {
    switch (language) {
        case LogLanguage::French:
            return "Conseil (H)";
        case LogLanguage::Arabic:
            return "Nasi7a (H)";
        case LogLanguage::English:
            break;
    }
    return "Hint (H)";
}

float lineHeight(const ViewState& s) {
    return std::max(10.0f, 0.04f * s.visibleHeight);
}

}  // namespace

void TableController::buildAdvicePieces() {
    Node* names = tableChild(tableLayer::kNames);
    const float line = lineHeight(*M());
    hintButton_ = Label::createWithTTF(hintCaption(logLanguage()), kFont, line * 1.1f);
    hintButton_->setAnchorPoint({0, 1});
    hintButton_->setTextColor({255, 204, 51, 255});
    addTouchBegan(hintButton_.get(), [this](Touch* t, Event* e) {
        Node* target = e->getCurrentTarget();
        if (!target || !target->hitTest(t->getLocation())) return false;
        giveAdvice();
        return true;
    });
    advicePanel_ = Sprite::create();
    advicePanel_->setColor({40, 30, 10});
    advicePanel_->setOpacity(210);
    advicePanel_->setAnchorPoint({0, 1});
    advicePanel_->setVisible(false);
    adviceText_ = Label::createWithSystemFont("", "", line * 0.75f);
    adviceText_->setAnchorPoint({0, 1});
    adviceText_->setTextColor({255, 236, 170, 255});
    advicePanel_->addChild(adviceText_);
    if (names) {
        names->addChild(hintButton_);
        names->addChild(advicePanel_);
    }
    placeAdvicePieces();
}

void TableController::placeAdvicePieces() {
    auto* sm = M();
    const float line = lineHeight(*M());
    if (hintButton_ && logButton_) {
        // The top corner away from the move log's button; where the log takes the right corner
        // (a banner pushes the top hand to the left), just left of the log's button.
        const Vec2 log = logButton_->getPosition();
        const float width = hintButton_->getContentSize().width;
        if (sm->bannerStepBack) {
            hintButton_->setPosition(log.x - width - line, log.y);
        } else {
            hintButton_->setPosition(sm->visibleWidth - width - 6, log.y);
        }
    }
    if (advicePanel_ && logPanel_) {
        // The move log's own rectangle.
        const Rect r = logPanel_->getTextureRect();
        advicePanel_->setTextureRect(r);
        advicePanel_->setPosition(logPanel_->getPosition());
        adviceText_->setPosition(line * 0.3f, r.size.height - line * 0.3f);
        adviceText_->setMaxLineWidth(r.size.width - line * 0.6f);
    }
}

bool TableController::adviceAvailable() const {
    auto* s = S();
    if (s->players.empty() || match_.current() != 0) return false;
    if (match_.phase() == Match::Phase::NamingSuit)
        return s->suitChoiceShade && s->suitChoiceShade->isVisible();
    return match_.phase() == Match::Phase::Turn && s->players[0]->isOnTurn() &&
           boardButtonsShown().empty();
}

bool TableController::giveAdvice() {
    if (!adviceAvailable()) return false;
    const std::vector<WeighedMove> weighed = weighMoves(match_, expertSeed_, {}, &memory());
    if (weighed.empty()) return false;
    const Move best = expertMove(match_, expertSeed_, {}, &memory());
    std::size_t at = 0;
    for (std::size_t k = 0; k < weighed.size(); ++k)
        if (weighed[k].move == best) at = k;
    advice_ = describeAdvice(weighed, at, logLanguage());
    if (advicePanel_) {
        // The log's rectangle as the hands lie now (it keeps clear of a long side hand).
        placeLogPieces();
        adviceText_->setString(advice_);
        advicePanel_->setVisible(true);
        if (logPanel_) logPanel_->setVisible(false);
    }
    platform::announcer().announce(advice_);
    // A match played elsewhere is not the player's own: nothing of it goes into the statistics.
    if (!remote_) keeper_.hintAsked(match_.seats());
    return true;
}

void TableController::clearAdvice() {
    advice_.clear();
    if (advicePanel_ && advicePanel_->isVisible()) {
        adviceText_->setString("");
        advicePanel_->setVisible(false);
        if (logPanel_) logPanel_->setVisible(logShown_);
    }
}
