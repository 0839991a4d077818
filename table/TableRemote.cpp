#include <algorithm>

#include "game/ShadowMatch.h"
#include "table/TableController.h"
#include "table/TableDeps.h"
#include "table/TableView.h"

// A table that shows a match played elsewhere: the local player's moves sent away and made when
// they come back, the other seats' moves made as told, and the hidden cards put in place in the
// match and among the table's cards alike.

using namespace engine;
using namespace tableview;

namespace {

std::size_t cardIndex(Card c) {
    return static_cast<std::size_t>(static_cast<int>(c.suit) * 13 + c.rank);
}

// Where a picture lies in the scene, to give another picture that place.
struct Placed {
    Node* parent = nullptr;
    int z = 0, tag = 0;
    Vec2 at, anchor;
    float rotation = 0, scaleX = 1, scaleY = 1;
    bool visible = false;

    explicit Placed(const std::shared_ptr<CardSprite>& sp) {
        if (!sp) return;
        parent = sp->getParent();
        z = sp->getLocalZOrder();
        tag = sp->getTag();
        at = sp->getPosition();
        anchor = sp->getAnchorPoint();
        rotation = sp->getRotation();
        scaleX = sp->getScaleX();
        scaleY = sp->getScaleY();
        visible = sp->isVisible();
    }
    void put(const std::shared_ptr<CardSprite>& sp) const {
        if (!sp) return;
        sp->setPosition(at);
        sp->setAnchorPoint(anchor);
        sp->setRotation(rotation);
        sp->setScaleX(scaleX);
        sp->setScaleY(scaleY);
        sp->setVisible(visible);
        if (parent) parent->addChild(asNode(sp), z, tag);
    }
};

}  // namespace

void TableController::followRemote(Remote remote) {
    remote_ = std::make_unique<Remote>(std::move(remote));
    match_.setOpenTable(true);
    match_.setFirstSeat(remote_->firstSeat);
}

void TableController::made(Events& events) {
    if (!remote_ || !remote_->correct || events.empty()) return;
    events = remote_->correct(events);
}

bool TableController::forward(const Move& move) {
    TableSeat* seat = seatAt(0);
    if (!seat || forwarded_ || match_.current() != 0) return false;
    const Match::Phase wanted =
        move.kind == Move::Kind::NameSuit ? Match::Phase::NamingSuit : Match::Phase::Turn;
    if (match_.phase() != wanted || move.kind == Move::Kind::NextRound) return false;
    TableCard* card = nullptr;
    if (move.kind != Move::Kind::NameSuit && !seat->isOnTurn()) return false;
    if (move.kind == Move::Kind::Play) {
        card = tableCard(move.card);
        auto& hand = seat->getCards();
        if (!card || std::find(hand.begin(), hand.end(), card) == hand.end() ||
            !match_.isLegal(move.card))
            return false;
    }
    if (!remote_->forward || !remote_->forward(move)) {
        // Not sent: a card let go on the pile goes back to its place.
        if (card) onAnimateBackCard(card);
        if (move.kind == Move::Kind::NameSuit) openSuitChoice();
        return false;
    }
    // Nothing more from the player until the answer comes.
    forwarded_ = true;
    seat->setOnTurn(false);
    if (move.kind != Move::Kind::NameSuit) clearAids();
    return true;
}

void TableController::forwardRefused() {
    if (!forwarded_) return;
    forwarded_ = false;
    if (match_.current() != 0) return;
    if (match_.phase() == Match::Phase::NamingSuit) return openSuitChoice();
    if (TableSeat* seat = seatAt(0)) {
        seat->setOnTurn(true);
        reorderCards(seat);
    }
    showAids();
}

bool TableController::submitTold(int seat, const Move& told) {
    // A copy: making the move may drop what `told` refers to.
    const Move move = told;
    // A suit is named once the landing of the 7 has asked for it.
    if (move.kind == Move::Kind::NameSuit && !suitAsked_) return false;
    if (seat == 0 && forwarded_) {
        // The answer to the player's move (or the move made for it when its time ran out).
        forwarded_ = false;
        if (move.kind != Move::Kind::NameSuit)
            if (TableSeat* own = seatAt(0)) own->setOnTurn(true);
    }
    if (seat == 0 && move.kind == Move::Kind::NameSuit &&
        match_.phase() == Match::Phase::NamingSuit)
        closeSuitChoice();
    told_ = true;
    const bool taken = submit(seat, move);
    told_ = false;
    if (taken && move.kind == Move::Kind::NameSuit) suitAsked_ = false;
    return taken;
}

bool TableController::prepareTold(int seat, const Move& move, const Events& seen) {
    const auto swaps = swapsBefore(match_, {seat, move});
    if (!swaps) return false;
    for (const CardSwap& s : *swaps)
        if (!exchangeCards(s.first, s.second)) return false;
    tellScore(match_, std::span<const MatchEvent>(seen.begin(), seen.size()));
    return true;
}

bool TableController::exchangeCards(Card a, Card b) {
    TableCard* ca = tableCard(a);
    TableCard* cb = tableCard(b);
    if (!ca || !cb || !match_.exchange(a, b)) return false;
    // The two cards trade what they are, with their faces; each keeps its place among the table's
    // cards, its back, and the place where its face lies.
    const auto fa = ca->getFaceSprite(), fb = cb->getFaceSprite();
    const Placed pa(fa), pb(fb);
    for (const auto& sp : {fa, fb})
        if (sp && sp->getParent()) sp->removeFromParentAndCleanup(false);
    pb.put(fa);
    pa.put(fb);
    const bool aShowsFace = ca->getShownSprite() == fa, bShowsFace = cb->getShownSprite() == fb;
    ca->setFaceSprite(fb);
    cb->setFaceSprite(fa);
    if (aShowsFace) ca->setShownSprite(fb);
    if (bShowsFace) cb->setShownSprite(fa);
    ca->setSuitKey(std::string(suitKey(b.suit)));
    ca->setRank(b.rank);
    cb->setSuitKey(std::string(suitKey(a.suit)));
    cb->setRank(a.rank);
    tableCards_[cardIndex(a)] = cb;
    tableCards_[cardIndex(b)] = ca;
    return true;
}

void TableController::nameSeats(const std::vector<std::string>& names) {
    auto* s = S();
    for (std::size_t i = 1; i < s->players.size() && i < names.size(); ++i) {
        if (names[i].empty()) continue;
        TableSeat* p = s->players[i];
        p->setName(names[i]);
        if (auto& label = p->getNameLabel()) {
            label->setString(nameWithLevel(p));
            styleNameLabel(p, turnShown_ == static_cast<int>(i));
        }
    }
}

void TableController::relayFrom(const Match& match, const std::vector<std::string>& names) {
    auto* s = S();
    // Whatever was under way belongs to the table as it was.
    ++generation_;
    if (s->mainLayer) s->mainLayer->stopAllActions();
    pending_ = {};
    forwarded_ = false;
    askingSuit_ = false;
    suitAsked_ = false;
    s->cardTouched = false;
    if (HumanInput* input = humanInput()) input->clearTouchState();
    closeSuitChoice();
    putNextRoundBoardAway();
    if (s->nextRoundPanel) s->nextRoundPanel->setVisible(false);
    if (s->woodPanel && dialogMode_ != DialogMode::Leave) {
        putOffScreen(s->woodPanel.get());
        setDialogMode(DialogMode::None);
    }
    SavedMatch saved;
    saved.match = match;
    saved.names = names;
    if (!saved.names.empty() && !s->players.empty()) saved.names[0] = s->players[0]->getName();
    continueMatch(saved);
}
