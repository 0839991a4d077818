#include <cmath>

#include "engine/core/Label.h"
#include "game/Random.h"
#include "table/TableController.h"
#include "table/TableDeps.h"
#include "table/TableView.h"

// The end of a round as the table shows it, the boards (next round, game over, no cards, leaving)
// and the suit panel.

using namespace engine;
using namespace tableview;

namespace {

// Whether the seat was in the round that `match`'s last check scored: still in, or out by it.
bool inScoredRound(const Match& match, int seat) {
    return seat >= 0 && seat < match.seats() &&
           (match.isActive(seat) || match.lastScore().lost(seat));
}

// The round-end check of the model as the table reports it: scores of the seats that were in the
// round (-1 for the others), and the losers in seat order.
RoundResult resultOf(const Match& match, std::size_t seats) {
    const RoundScore& score = match.lastScore();
    RoundResult r;
    r.roundOver = score.roundOver;
    r.seatsWithCards = score.seatsWithCards;
    r.humanLost = score.humanLost;
    r.matchOver = score.matchOver;
    r.scores.assign(seats, -1);
    for (std::size_t i = 0; i < seats && i < score.scores.size(); ++i) {
        if (inScoredRound(match, static_cast<int>(i))) r.scores[i] = score.scores[i];
        if (score.lost(static_cast<int>(i))) r.losers.push_back(static_cast<int>(i));
    }
    return r;
}

}  // namespace

// ---- round end --------------------------------------------------------------------------------

bool TableController::checkForWinner() {
    auto* s = S();
    const RoundResult r = resultOf(match_, s->players.size());
    // The seats show the scores and who is out as the match has them.
    for (std::size_t i = 0; i < s->players.size(); ++i) {
        if (!inScoredRound(match_, static_cast<int>(i))) continue;
        s->players[i]->setOnTurn(false);
        s->players[i]->setScore(r.scores[i]);
    }
    if (onRoundScored) onRoundScored(r);
    voicedOutLine.clear();
    if (!r.roundOver) return false;
    if (r.losers.empty()) {
        // Every active hand is empty: nobody to eliminate, but the round still has to end
        // somewhere.
        if (s->mainLayer)
            s->mainLayer->runAction(Sequence::create(
                {DelayTime::create(1.0f), CallFunc::create([this] { nextRoundDialog(); })}));
        return true;
    }
    const int number = gameRand();
    for (int i : r.losers) {
        TableSeat* p = s->players[static_cast<std::size_t>(i)];
        p->setInMatch(false);
        if (p->getKind() != 'y' && p->getName() == kVoiced)
            voicedOutLine = odd(number) ? "snds/mp3/zarkun/_lose_makardach.mp3"
                                        : "snds/mp3/zarkun/_lose_tab3inni.mp3";
    }
    if (!voicedOutLine.empty()) playEffect(voicedOutLine);
    const bool over = r.matchOver;
    if (s->mainLayer)
        s->mainLayer->runAction(
            Sequence::create({DelayTime::create(1.0f), CallFunc::create([this, over] {
                                  if (over)
                                      winningDialog();
                                  else
                                      nextRoundDialog();
                              })}));
    return true;
}

void TableController::showInterstitial() {
    ++interstitialsShown;
    const std::string network = services_.remote().getAdsNetwork();
    if (network == "huawei" || network == "yodo1")
        AdsManager::showHInterstitial();
    else
        AdsManager::showInterstitial(0);
}

// ---- boards -----------------------------------------------------------------------------------

void TableController::putOffScreen(Node* panel) {
    panel->stopAllActions();
    panel->setPosition(M()->visibleWidth * 0.5f, -2 * panel->getContentSize().height);
    panel->setVisible(false);
}

Node* TableController::prepareWoodPanel(DialogMode mode) {
    auto* s = S();
    if (!s->woodPanel) return nullptr;
    Node* panel = s->woodPanel.get();
    putOffScreen(panel);
    panel->setScale(1.0f);
    panel->removeAllChildren();
    setDialogMode(mode);
    return panel;
}

void TableController::putNextRoundBoardAway() {
    auto* s = S();
    if (s->nextRoundPanel && s->nextRoundPanel->getParent()) {
        s->nextRoundPanel->removeAllChildren();
        putOffScreen(s->nextRoundPanel.get());
    }
    // The log takes its width back.
    placeLogPieces();
}

void TableController::fillBoardRows(Node* board, float topY, Color4B inColor, float lineHeight) {
    auto* s = S();
    const Size size = board->getContentSize();
    float y = std::floor(topY);
    const std::string you = services_.strings().getStringForKey("you");
    for (TableSeat* p : s->players) {
        if (auto& bar = p->getTurnBar()) {
            // Stopped first: a stopped blink puts back the visibility it started from.
            bar->stopAllActions();
            bar->setVisible(false);
        }
        const bool human = p->getKind() == 'y';
        if (!human) {
            if (auto& label = p->getNameLabel()) label->setVisible(false);
            // A match played elsewhere never shows another hand: its cards here are stand-ins.
            if (!p->getCards().empty() && !p->isDone() && !remote_) {
                Node* table = tableChild(tableLayer::kTableCards);
                for (TableCard* c : p->getCards()) {
                    auto& back = c->getBackSprite();
                    auto& face = c->getFaceSprite();
                    // Where the card rests in its hand (a back still flying there lands now).
                    const Vec2 at{c->getHomeX(), c->getHomeY()};
                    back->removeFromParentAndCleanup(true);
                    face->removeFromParentAndCleanup(true);
                    face->setPosition(at);
                    // Shown at the size of the back it replaces: a side seat's faces, turned
                    // across the edge, would otherwise reach out of the window.
                    const float faceW = face->getContentSize().width;
                    if (faceW > 0) face->setScale(back->getContentSize().width / faceW);
                    face->setVisible(true);
                    c->setShownSprite(face);
                    if (table) table->addChild(asNode(face));
                }
            }
        }
        // Unseen, the rows are read by nobody: only what they mark (a seat out) is kept.
        if (!shown()) {
            if (!p->isInMatch()) p->setDone(true);
            y -= 30;
            continue;
        }
        const Color4B color = p->isInMatch() ? inColor : Color4B{153, 153, 153, 255};
        auto name = Label::createWithTTF(human ? you : p->getName(), kFont, 20);
        name->setAnchorPoint({0, 0});
        name->setPosition(30, y);
        name->setTextColor(color);
        // Dark grey alone hardly stands out on the wood: a light edge makes it read.
        const bool darkOnWood = p->isInMatch() && inColor.r + inColor.g + inColor.b < 300;
        if (darkOnWood) name->enableOutline({255, 245, 221, 255}, 1);
        board->addChild(name);
        auto score = Label::createWithTTF(std::to_string(p->getScore()), kFont, 20);
        score->setAnchorPoint({0, 0});
        score->setPosition(size.width - 80, y);
        score->setTextColor(color);
        if (darkOnWood) score->enableOutline({255, 245, 221, 255}, 1);
        board->addChild(score);
        if (!p->isInMatch()) {
            auto line = Sprite::create();
            line->setColor({166, 166, 166});
            line->setTextureRect(Rect(0, 0, size.width * 0.9f, lineHeight));
            line->setPosition(size.width * 0.5f, y + name->getContentSize().height * 0.5f);
            board->addChild(line, 1);
            p->setDone(true);
        }
        y -= 30;
    }
}

void TableController::nextRoundDialog() {
    auto* s = S();
    if (!remote_) showInterstitial();
    playEffect(effectPath("shufflecards"));
    if (!s->nextRoundPanel) {
        auto board = Sprite::create("img/sabboura.png");
        s->nextRoundPanel = board;
        putOffScreen(board.get());
        if (Node* l = tableChild(tableLayer::kNames)) l->addChild(board);
    }
    Node* board = s->nextRoundPanel.get();
    board->setVisible(true);
    board->removeAllChildren();
    dimTurnMarks();
    const std::string outcome = outcomeLine(false);
    fillBoardRows(board, board->getContentSize().height - 40, {238, 238, 238, 255}, 2);
    const float above = addOutcomeLine(board, outcome);
    if (remote_) {
        // The match elsewhere deals the next round by itself.
        slideBoardIn(board, 0.2f, 0, above);
        placeLogPieces();
        return;
    }
    auto cont = Sprite::create("img/continuebutton.png");
    cont->setPosition(board->getContentSize().width * 0.5f, -0.5f * cont->getContentSize().height);
    cont->setTag(404);
    board->addChild(cont);
    slideBoardIn(board, 0.2f, cont->getContentSize().height, above);
    // The log keeps beside the board.
    placeLogPieces();
    addTouchBegan(cont.get(), [this](Touch* a, Event* e) { return onContinueTouched(a, e); });
}

void TableController::winningDialog() {
    auto* s = S();
    // The end of a match played elsewhere is told by the screen that shows it.
    if (remote_) return dimTurnMarks();
    auto* sm = M();
    showInterstitial();
    putNextRoundBoardAway();
    std::string picked = "/youlose.";
    const int number = gameRand();
    // With the voice lines off the plain sound stands in for the voiced seat's gloat.
    const bool voice =
        platform::soundHeard(D()->getStore(), "snds/" + sm->soundExt + "/zarkun/_win_m3ak.");
    for (std::size_t i = 0; i < s->players.size(); ++i) {
        const TableSeat* p = s->players[i];
        if (voice && p->getKind() != 'y' && seatIn(i) && p->getName() == kVoiced)
            picked = odd(number) ? "/zarkun/_win_m3ak." : "/zarkun/_win_khserti.";
    }
    Node* panel = prepareWoodPanel(DialogMode::GameOver);
    if (!panel) return;
    dimTurnMarks();
    const std::string outcome = outcomeLine(true);
    fillBoardRows(panel, panel->getContentSize().height - 25, {70, 70, 70, 255}, 1);
    const float above = addOutcomeLine(panel, outcome);
    const Size size = panel->getContentSize();
    float below = 0;
    auto back = SlidingButton::create("img/backbutton.png", "img/backbutton.png", "");
    if (back) {
        back->setAnchorPoint({0, 0});
        back->setCascadeOpacityEnabled(true);
        back->setPosition(2, -back->getContentSize().height);
        back->setTag(303);
        back->addTouchEventListener(
            [this](Node* sender, Button::TouchEventType type) { onTouchBeganBack(sender, type); });
        panel->addChild(back);
    }
    auto again = SlidingButton::create("img/replaybtn.png", "img/replaybtn.png", "");
    if (again) {
        again->setAnchorPoint({1, 0});
        again->setCascadeOpacityEnabled(true);
        again->setPosition(size.width - 2, -again->getContentSize().height);
        again->setTag(606);
        again->addTouchEventListener(
            [this](Node* sender, Button::TouchEventType type) { onTouchReplayGame(sender, type); });
        panel->addChild(again);
        below = again->getContentSize().height;
    }
    slideBoardIn(panel, 0.2f, below, above);
    if (voicedOutLine.empty() && !s->players.empty()) {
        if (seatIn(0))
            playEffect(effectPath("cheering"));
        else
            playEffect("snds/" + sm->soundExt + picked + sm->soundExt);
    }
    voicedOutLine.clear();
}

void TableController::noCardsDialog() {
    if (remote_) return dimTurnMarks();
    Node* panel = prepareWoodPanel(DialogMode::NoCards);
    if (!panel) return;
    putNextRoundBoardAway();
    dimTurnMarks();
    slideBoardIn(panel, 0.2f, 0, 0);
    const Size size = panel->getContentSize();
    auto text = Label::createWithTTF(services_.strings().getStringForKey("nocards"), kFont, 30);
    text->setTextColor({255, 0, 0, 255});
    text->setPosition(size.width * 0.5f, size.height - text->getContentSize().height);
    panel->addChild(text);
    auto again = Sprite::create("img/replaybtn.png");
    again->setPosition(size.width * 0.5f, again->getContentSize().height * 0.5f);
    again->setTag(505);
    panel->addChild(again);
    addTouchBegan(again.get(), [this](Touch* a, Event* e) { return onReplayTouched(a, e); });
}

void TableController::openLeaveDialog() {
    Node* panel = prepareWoodPanel(DialogMode::Leave);
    if (!panel) return;
    slideBoardIn(panel, 0.1f, 0, 0);
    const Size size = panel->getContentSize();
    auto question = Label::createWithTTF(services_.strings().getStringForKey("yousure"), kFont, 25);
    question->setAlignment(TextHAlignment::CENTER);
    question->setTextColor({33, 79, 141, 255});
    question->setPosition(size.width * 0.5f,
                          size.height - question->getContentSize().height * 0.5f - 5);
    panel->addChild(question);
    for (int tag : {5014, 5015}) {
        auto button = Sprite::create("img/back_button.png");
        const Size b = button->getContentSize();
        button->setPosition(tag == 5014 ? b.width * 0.5f + 10 : size.width - b.width * 0.5f - 10,
                            b.height * 0.5f + 10);
        button->setTag(tag);
        auto caption = Label::createWithTTF(
            services_.strings().getStringForKey(tag == 5014 ? "yousureno" : "yousureyes"), kFont,
            15);
        caption->setTextColor({255, 255, 255, 255});
        caption->setAnchorPoint({0.5f, 0.5f});
        caption->setPosition(b.width * 0.5f, b.height * 0.5f);
        button->addChild(caption);
        auto l = EventListenerTouchOneByOne::create();
        l->setSwallowTouches(true);
        l->onTouchBegan = [tag](Touch* t, Event* e) {
            Node* target = e->getCurrentTarget();
            return target && target->getTag() == tag && target->hitTest(t->getLocation());
        };
        l->onTouchEnded = [this, tag](Touch*, Event*) {
            auto* sh = S();
            if (!sh->woodPanel) return;
            if (tag == 5014) {
                dismissLeaveDialog();
            } else if (sh->woodPanel->isVisible()) {
                backMenu();
            }
        };
        panel->addChild(button);
        D()->getEventDispatcher()->addEventListenerWithSceneGraphPriority(l, button.get());
    }
}

void TableController::dismissLeaveDialog() {
    auto* s = S();
    if (!s->woodPanel) return;
    putOffScreen(s->woodPanel.get());
    setDialogMode(DialogMode::None);
}

void TableController::backMenu() {
    auto* s = S();
    if (!remote_)
        keeper_.leftTable(match_);
    else if (remote_->leave)
        remote_->leave();
    if (auto* audio = D()->getAudio()) {
        audio->stopAllEffects();
        audio->stopBackgroundMusic();
    }
    ++generation_;
    turnGiven_ = false;
    pending_ = {};
    dialogMode_ = DialogMode::None;
    s->cardTouched = false;
    if (HumanInput* input = humanInput()) input->clearTouchState();
    if (s->mainLayer) {
        s->mainLayer->stopAllActions();
        s->mainLayer->cleanup();
        s->mainLayer->removeAllChildren();
    }
    // Cards off the table still hold their sprites, whose flights were stopped above only if
    // they were on the table; stop the others too so nothing of this table runs on.
    for (TableCard* c : s->allCards)
        for (const auto& sp : {c->getFaceSprite(), c->getBackSprite()})
            if (sp) sp->cleanup();
    s->woodPanel = nullptr;
    if (D()->getSceneCount() > 1) D()->popScene();
    if (!match_.roundOver() && !remote_) showInterstitial();
}

void TableController::onTouchBeganBack(Node* sender, Button::TouchEventType type) {
    if (type != Button::TouchEventType::ENDED || !sender || !sender->isVisible()) return;
    auto* s = S();
    if (s->woodPanel) {
        auto panel = s->woodPanel;
        putOffScreen(panel.get());
        panel->removeAllChildren();
        panel->removeFromParent();
    }
    backMenu();
}

void TableController::onTouchReplayGame(Node* sender, Button::TouchEventType type) {
    if (type != Button::TouchEventType::ENDED || !sender || !sender->isVisible()) return;
    auto* s = S();
    if (s->woodPanel && s->woodPanel->getParent()) {
        // The button is a child of the panel: keep it alive until this call returns.
        auto keep = sender->getSharedPtr();
        putOffScreen(s->woodPanel.get());
        s->woodPanel->removeAllChildren();
    }
    replay();
}

// ---- the suit panel ---------------------------------------------------------------------------

void TableController::openSuitChoice() {
    auto* s = S();
    if (s->suitChoiceShade) s->suitChoiceShade->setVisible(true);
    if (s->suitChoicePanel) slideBoardIn(s->suitChoicePanel.get(), 0.2f, 0, suitPanelTitleHeight());
    placeTopMark();
}

void TableController::closeSuitChoice() {
    auto* s = S();
    if (s->suitChoiceShade) s->suitChoiceShade->setVisible(false);
    // Hidden too: a resize lays out again only the boards still shown.
    if (s->suitChoicePanel) putOffScreen(s->suitChoicePanel.get());
    placeTopMark();
}

namespace {

bool hits(Touch* touch, Event* event) {
    Node* target = event->getCurrentTarget();
    return target && target->hitTest(touch->getLocation());
}

// A tap on a round board's continue (404) or replay (505) button: the button, kept alive while
// its board is emptied; null when the touch is not on one.
std::shared_ptr<Node> boardButtonTapped(Touch* touch, Event* event) {
    Node* target = event->getCurrentTarget();
    if (!target || (target->getTag() != 404 && target->getTag() != 505)) return nullptr;
    if (!hits(touch, event)) return nullptr;
    return target->getSharedPtr();
}

}  // namespace

bool TableController::onContinueTouched(Touch* touch, Event* event) {
    auto keep = boardButtonTapped(touch, event);
    if (!keep) return false;
    continueFromBoard();
    return true;
}

bool TableController::onReplayTouched(Touch* touch, Event* event) {
    auto keep = boardButtonTapped(touch, event);
    if (!keep) return false;
    replayFromBoard();
    return true;
}

void TableController::continueFromBoard() {
    auto* s = S();
    if (s->nextRoundPanel && s->nextRoundPanel->getParent()) {
        s->nextRoundPanel->setVisible(false);
        s->nextRoundPanel->removeAllChildren();
    }
    nextRound();
}

void TableController::replayFromBoard() {
    auto* s = S();
    auto* sm = M();
    if (s->woodPanel && s->woodPanel->getParent()) {
        s->woodPanel->setVisible(false);
        s->woodPanel->setPosition(sm->visibleWidth * 0.5f,
                                  -2 * s->woodPanel->getContentSize().height);
        s->woodPanel->removeAllChildren();
    }
    replay();
}

bool TableController::pressBoardButton(int tag) {
    Node* button = nullptr;
    for (Node* b : boardButtonsShown())
        if (b->getTag() == tag) button = b;
    if (!button || !button->isVisible()) return false;
    // Kept alive while its board is emptied, as in a tap.
    auto keep = button->getSharedPtr();
    switch (tag) {
        case 404:
            continueFromBoard();
            return true;
        case 505:
            replayFromBoard();
            return true;
        case 606:
            onTouchReplayGame(button, Button::TouchEventType::ENDED);
            return true;
        default:
            return false;
    }
}
