/*
 * Runs one round of a card game on screen: dealing, turns, special ranks, drawing, scoring and the
 * dialogs between rounds. The state lives in the shared object that S() returns, so these methods
 * talk to each other through it more than through arguments. changeHand gives a seat the turn; a
 * played card then goes through onAnimatePlayedCard, onPathFinished and land, while a draw goes
 * through catchCards and onAnimateCatchedCard, and both ways normally end in changeHand again.
 * checkForWinner breaks that loop when a round ends and schedules a dialog. Waiting is done with
 * timed actions on the main layer, so backMenu has to stop these before the table goes.
 */
#include "table/QVFunctions.h"

#include <algorithm>
#include <cmath>

#include "engine/core/Director.h"
#include "engine/core/KeyValueStore.h"
#include "engine/core/Label.h"
#include "engine/core/TextureCache.h"
#include "game/HandLayout.h"
#include "game/Random.h"
#include "game/Rules.h"
#include "table/KorvelScene.h"
#include "table/QVTouchListener.h"
#include "table/TableDeps.h"

using namespace engine;

// Sound switch read by playEffect. commonInitGame sets it again from the stored setting for each
// table, with true when there is no store or no saved value.
bool sndeffects = true;
// Path of the line spoken when the voiced seat is knocked out. checkForWinner sets it and
// winningDialog looks at it a second later: if it is set, the closing sound is left out so that
// the two don't overlap.
std::string sndzarkunkhser;

namespace {

constexpr const char* kFont = "font/DKHobgoblin.otf";
constexpr const char* kVoiced = "Zarkun";
constexpr Color4B kGreyName{153, 153, 153, 150};
constexpr Color4B kActiveName{0, 255, 0, 255};

QVShared* S() {
    return QVShared::getInstance();
}
Director* D() {
    return Director::getInstance();
}

// Centre of the draw pack, from which drawn cards start their flight. With centerX 400 and cards
// 60 wide it is x = 520. commonInitGame places the hint glow at the same point by its own sum, so
// change both together.
Vec2 packPosition() {
    return {S()->centerX + 2 * S()->cardWidth, S()->centerY};
}

// The result shares ownership with the card's own pointer, so a sprite taken out of the scene tree
// lives on and can be added to another layer later.
std::shared_ptr<Node> asNode(const std::shared_ptr<QVCardSprite>& s) {
    return std::static_pointer_cast<Node>(std::static_pointer_cast<Sprite>(s));
}

bool odd(int n) {
    return (n % 2) != 0;
}

}  // namespace

// Created on first use and not deleted here, so timed callbacks that capture this still find the
// object when they run, even after a table has been left.
QVFunctions* QVFunctions::getInstance() {
    static QVFunctions* instance = new QVFunctions();
    return instance;
}

// Gives null when there is no main layer, for instance before a table is set up, so callers test
// the result before adding anything to it.
Node* QVFunctions::tableChild(int tag) const {
    auto& main = S()->mainLayer;
    return main ? main->getChildByTag(tag) : nullptr;
}

// The extension serves both as folder and as suffix: with soundExt "mp3", the name "draw" becomes
// "snds/mp3/draw.mp3".
std::string QVFunctions::effectPath(const std::string& name) const {
    const std::string& ext = S()->soundExt;
    return "snds/" + ext + "/" + name + "." + ext;
}

void QVFunctions::playEffect(const std::string& file) const {
    if (!sndeffects) return;
    if (auto* audio = D()->getAudio()) audio->playEffect(file);
}

void QVFunctions::ensureTableMetrics() {
    auto* s = S();
    // Both values must be present to skip the work, because the hand gaps come from the layout
    // step at the end. Once they are set, a later change of the visible size is not picked up
    // here.
    if (s->visibleWidth > 0 && s->handGapX > 0) return;
    Size v = D()->getVisibleSize();
    s->visibleWidth = v.width;
    s->visibleHeight = v.height;
    s->centerX = v.width * 0.5f;
    s->centerY = v.height * 0.5f;
    // Fallback for when the sheet's size is not known to the texture cache: five columns by two
    // rows of cards, the same grid that addCards cuts. Cards of 60 by 90 give a sheet of 300 by
    // 180.
    float sheetW = s->cardWidth * 5, sheetH = s->cardHeight * 2;
    if (auto sheet = TextureCache::getInstance()->getSize("baraja/bastos1.png")) {
        sheetW = sheet->width;
        sheetH = sheet->height;
    }
    storeHandLayout(computeHandLayout(sheetW, sheetH, v.width, v.height, s->bannerStepBack), *s);
}

// The draw pack needs only a tap, so it gets the began handler alone. The player's own cards can
// be dragged, so they get all four, including cancelled, which ends a drag that the system
// interrupts.
void QVFunctions::addTouch(Node* node, bool cardHandlers) {
    auto* t = QVTouchListener::getInstance();
    if (!cardHandlers) {
        addTouchBegan(node, [t](Touch* a, Event* e) { return t->onTouchBeganCatch(a, e); });
        return;
    }
    auto l = EventListenerTouchOneByOne::create();
    l->setSwallowTouches(true);
    l->onTouchBegan = [t](Touch* a, Event* e) { return t->onTouchBeganPlay(a, e); };
    l->onTouchMoved = [t](Touch* a, Event* e) { t->onTouchMovedPlay(a, e); };
    l->onTouchEnded = [t](Touch* a, Event* e) { t->onTouchEndedPlay(a, e); };
    l->onTouchCancelled = [t](Touch* a, Event* e) { t->onTouchCancelledPlay(a, e); };
    D()->getEventDispatcher()->addEventListenerWithSceneGraphPriority(l, node);
}

void QVFunctions::addTouchBegan(Node* node, std::function<bool(Touch*, Event*)> began) {
    auto l = EventListenerTouchOneByOne::create();
    l->setSwallowTouches(true);
    l->onTouchBegan = std::move(began);
    D()->getEventDispatcher()->addEventListenerWithSceneGraphPriority(l, node);
}

// Does nothing unless the board exists and is on the table. The match-end and no-cards dialogs
// call it so that the round board does not stay up together with their own panel.
void QVFunctions::putNextRoundBoardAway() {
    auto* s = S();
    if (s->nextRoundPanel && s->nextRoundPanel->getParent()) {
        s->nextRoundPanel->removeAllChildren();
        putOffScreen(s->nextRoundPanel.get());
    }
}

// ---- set-up ----------------------------------------------------------------------------------

void QVFunctions::init() {
    auto* s = S();
    for (auto* slot : {&s->woodPanel, &s->woodPanel2}) {
        auto panel = Sprite::create("img/wood-2.png");
        *slot = panel;
        // Parked below the bottom edge at its final x, since slideIn changes only y. A panel 200
        // high is centred at y = -400 and so reaches up to -300, well out of sight.
        panel->setPosition(s->visibleWidth * 0.5f, -2 * panel->getContentSize().height);
        panel->setVisible(false);
        if (Node* dialogs = tableChild(tableLayer::kDialogs)) dialogs->addChild(panel, 1);
    }
}

// Builds the table's fixed furniture. The screen and card sizes and the main layer with its tagged
// children must be ready before this call: positions are computed here once, and a sprite whose
// layer is not found is created but not attached.
void QVFunctions::commonInitGame() {
    auto* s = S();
    auto* store = D()->getStore();
    sndeffects = store ? store->getBoolForKey("sndeffects", true) : true;
    // No seat of this table has had the turn yet; changeHand sets the flag when it gives the first
    // one.
    turnGiven_ = false;

    auto choix = EventListenerTouchOneByOne::create();
    choix->setSwallowTouches(true);
    choix->onTouchBegan = [](Touch* a, Event* e) {
        return QVTouchListener::getInstance()->onTouchBeganChoix(a, e);
    };

    s->suitButtonBastos = Sprite::create("img/signe/zarwata.png");
    s->suitButtonOros = Sprite::create("img/signe/dhab.png");
    s->suitButtonCopas = Sprite::create("img/signe/tabqa.png");
    s->suitButtonEspadas = Sprite::create("img/signe/seef.png");

    Node* dialogs = tableChild(tableLayer::kDialogs);
    // A sprite without a picture, given a colour and a rectangle, acts as a plain filled box. This
    // one covers the whole table and is added before the choice panel, so at equal order it is
    // drawn beneath it.
    auto shade = Sprite::create();
    shade->setVisible(false);
    shade->setColor({55, 55, 55});
    shade->setOpacity(220);
    shade->setTextureRect(Rect(0, 0, s->visibleWidth, s->visibleHeight));
    shade->setPosition(s->centerX, s->centerY);
    s->suitChoiceShade = shade;
    if (dialogs) dialogs->addChild(shade);

    auto panel = Sprite::create("img/choice-cont.png");
    panel->setPosition(s->visibleWidth * 0.5f, -2 * panel->getContentSize().height);
    panel->setVisible(false);
    s->suitChoicePanel = panel;
    if (dialogs) dialogs->addChild(panel);

    const float W = panel->getContentSize().width, H = panel->getContentSize().height;
    // The odd eighths are the centres of four equal quarters: on a panel 400 wide the buttons
    // stand at 50, 150, 250 and 350.
    s->suitButtonBastos->setPosition(W * 1 / 8, H * 0.5f);
    s->suitButtonCopas->setPosition(W * 3 / 8, H * 0.5f);
    s->suitButtonOros->setPosition(W * 5 / 8, H * 0.5f);
    s->suitButtonEspadas->setPosition(W * 7 / 8, H * 0.5f);

    auto title = Label::createWithTTF(LanguageManager::getInstance()->getStringForKey("choosetype"),
                                      kFont, 30);
    title->setAnchorPoint({0.5f, 0});
    title->setPosition(W * 0.5f, H + 1);
    title->setTextColor({15, 115, 145, 255});
    title->enableOutline({255, 255, 255, 255}, 2);
    panel->addChild(title);

    for (auto* b :
         {&s->suitButtonBastos, &s->suitButtonCopas, &s->suitButtonOros, &s->suitButtonEspadas})
        panel->addChild(*b);
    // Each button gets its own clone because a listener can be bound to only one node. The choix
    // object is just the pattern and is not registered itself.
    for (auto* b :
         {&s->suitButtonBastos, &s->suitButtonCopas, &s->suitButtonOros, &s->suitButtonEspadas})
        D()->getEventDispatcher()->addEventListenerWithSceneGraphPriority(choix->clone(), b->get());

    s->tableRect = Rect(s->centerX, s->centerY, s->cardWidth, s->cardHeight);

    s->suitIconCopas = Sprite::create("img/signe/tabqaCh.png");
    s->suitIconBastos = Sprite::create("img/signe/zarwataCh.png");
    s->suitIconOros = Sprite::create("img/signe/dhabCh.png");
    s->suitIconEspadas = Sprite::create("img/signe/seefCh.png");

    s->suitBoxLabel = Label::createWithTTF("12", kFont, 30);

    suitBox_ = Sprite::create();
    suitBox_->setColor({233, 233, 233});
    // Two and a half icon widths leave room for the rank at the left and the suit icon at the
    // right.
    suitBox_->setTextureRect(Rect(0, 0, 2.5f * s->suitIconCopas->getContentSize().width,
                                  s->suitIconEspadas->getContentSize().height + 10));
    suitBox_->setVisible(false);
    suitBox_->setAnchorPoint({0, 0.5f});
    const Size box = suitBox_->getContentSize();
    // The anchor is the middle of the left side, so subtracting the box width puts the right edge
    // two card widths left of the centre, opposite the pack. With a screen 800 wide, cards of 60
    // and a box of 75, x is 205 and the right edge 280.
    suitBox_->setPosition(s->visibleWidth * 0.5f - 2 * s->cardWidth - box.width,
                          s->visibleHeight * 0.5f);
    if (Node* l = tableChild(tableLayer::kSuitBox)) l->addChild(suitBox_);

    for (auto* icon :
         {&s->suitIconBastos, &s->suitIconOros, &s->suitIconCopas, &s->suitIconEspadas}) {
        auto& i = *icon;
        i->setAnchorPoint({0, 0});
        // All four icons lie on the same spot, 5 units from the right edge and centred in height.
        // That works because drawTypeToPlay hides them all before it shows one.
        i->setPosition(box.width - i->getContentSize().width - 5,
                       (box.height - i->getContentSize().height) * 0.5f);
        i->setVisible(false);
        suitBox_->addChild(i);
    }
    // With no earlier icon on record, the first suit of a game appears without blinking;
    // drawTypeToPlay blinks only on a change.
    s->shownSuitIcon = nullptr;

    s->suitBoxLabel->setPosition(3.5f, box.height * 0.5f);
    s->suitBoxLabel->setTextColor({15, 115, 145, 255});
    s->suitBoxLabel->setAnchorPoint({0, 0.5f});
    s->suitBoxLabel->enableOutline({255, 255, 255, 255}, 1);
    s->suitBoxLabel->setString("");
    suitBox_->addChild(s->suitBoxLabel);

    drawCartaToCatch();

    for (auto* slot : {&s->wizardGlow, &s->wizardArrow}) {
        auto sp = Sprite::create(slot == &s->wizardGlow ? "img/wizard/vmglow.png"
                                                        : "img/wizard/swarrow.png");
        sp->setPosition(s->centerX + 2 * s->cardWidth, s->centerY);
        sp->setBlendFunc(BlendMode::Normal);
        sp->setVisible(false);
        // Anchored at its foot, so the y given in showWizardHint is the arrow's lower end and the
        // text panel can be stacked by adding the arrow's height.
        if (slot == &s->wizardArrow) sp->setAnchorPoint({0.5f, 0});
        *slot = sp;
        if (Node* l = tableChild(tableLayer::kHint)) l->addChild(sp);
    }
}

void QVFunctions::loadCartas() {
    for (Suit suit : kSuits) {
        std::string key(suitKey(suit));
        addCards(key, "baraja/" + key + ".png");
    }
}

// Makes the beans and both sprites for one suit and lists them in allCards only. They are not in
// the pack yet; reloadCards puts them there.
void QVFunctions::addCards(const std::string& key, const std::string& sheet) {
    auto* s = S();
    for (std::size_t i = 0; i < kRanks.size(); ++i) {
        const int rank = kRanks[i];
        QVCardBean* card = s->makeCard(key, rank);
        // The cell follows the position in kRanks, not the rank itself. Index 7 gives column 2 and
        // row 1, so the cut starts at two card widths and one card height.
        const float col = static_cast<float>(i % 5), row = static_cast<float>(i / 5);
        auto face = QVCardSprite::create();
        face->initWithFile(
            sheet, Rect(s->cardWidth * col, s->cardHeight * row, s->cardWidth, s->cardHeight));
        face->setPosition(100, 200);
        card->setAnimatedSpriteHidden(face);
        auto back = QVCardSprite::create();
        back->initWithFile("img/verso_2.png");
        back->setPosition(100, 200);
        card->setAnimatedSpriteVerso(back);
        s->allCards.push_back(card);
    }
}

// Brings a card back to a neutral state and appends it to the pack. The current sprite is cleared
// because the next deal or draw decides again between face and back, and turn and scale are undone
// because side seats rotate their cards. The sprites keep their old parent here; dealing and
// drawing detach them first. The pack is not checked for duplicates.
void QVFunctions::commonReload(QVCardBean* card) {
    card->setAnimatedSprite(nullptr);
    for (const auto& sp : {card->getAnimatedSpriteVerso(), card->getAnimatedSpriteHidden()}) {
        if (!sp) continue;
        sp->setVisible(false);
        sp->setRotation(0);
        sp->setScale(1);
        sp->setPosition(100, 200);
        sp->setLocalZOrder(1);
    }
    S()->pack.push_back(card);
}

// Replaces the pack with the shuffled cards of source. The old pack is dropped, so source has to
// hold every card that should be in the new one. With all false the top card stays on the table:
// from a pile A, B, C with C on top, A and B go to the pack and C remains.
void QVFunctions::reloadCards(std::vector<QVCardBean*>& source, bool all) {
    auto* s = S();
    // source may be the table pile itself, which is emptied below: walk a copy.
    const std::vector<QVCardBean*> cards = source;
    s->pack.clear();
    QVCardBean* kept = nullptr;
    for (QVCardBean* c : cards) {
        if (!all && c->sameAs(*s->topCard)) {
            // If more than one card matches the top card, the later one wins and the earlier goes
            // to the pack, so at most one card is left on the table.
            if (kept) commonReload(kept);
            kept = c;
        } else {
            commonReload(c);
        }
    }
    s->tablePile.clear();
    if (kept) {
        if (auto& face = kept->getAnimatedSpriteHidden()) face->setVisible(true);
        s->tablePile.push_back(kept);
    }
    clockShuffle(s->pack);
}

// Lays out a hand that has already been filled; no card is taken from the pack here. Slots step
// from the seat's position, so with pX 100 and a gap of 30 the third card lands at 160. Every card
// starts from the left edge, and since there is no delay between them they all fly at once.
void QVFunctions::dispatchCardsPlayer(QVPlayerBean* seat, const std::string&) {
    auto* s = S();
    Node* hands = tableChild(tableLayer::kHands);
    auto& cards = seat->getCards();
    for (std::size_t i = 0; i < cards.size(); ++i) {
        QVCardBean* card = cards[i];
        card->setInitX(seat->getpX() + s->handGapX * static_cast<float>(i));
        card->setInitY(seat->getpY());
        auto& face = card->getAnimatedSpriteHidden();
        auto& back = card->getAnimatedSpriteVerso();
        if (seat->getPlayerType() == 'y') {
            // The animated sprite is whichever of the two sprites is on show: the face for the
            // player, the back for the other seats. The flights and reorderCards move only that
            // one, so it must be switched whenever a card is turned over.
            card->setAnimatedSprite(face);
            // A node can have only one parent, so the sprite has to leave its old layer before it
            // is added to the hands again.
            face->removeFromParentAndCleanup(true);
            face->setPosition(3, s->centerY);
            face->setVisible(true);
            addTouch(face.get(), true);
            if (hands) hands->addChild(asNode(face), 1);
        } else {
            face->removeFromParentAndCleanup(true);
            face->setPosition(card->getInitX(), card->getInitY());
            face->setVisible(false);
            card->setAnimatedSprite(back);
            back->removeFromParentAndCleanup(true);
            back->setVisible(true);
            back->setPosition(3, s->centerY);
            face->setScale(1);
            if (seat->isVertical()) {
                // Replaces the horizontal slot set at the top of the loop: side seats spread along
                // y instead. Both sprites are turned, so the card already lies the right way when
                // it is shown face up later.
                card->setInitX(seat->getpX());
                card->setInitY(seat->getpY() + s->handGapY * static_cast<float>(i));
                face->setPosition(card->getInitX(), card->getInitY());
                face->setRotation(90);
                back->setRotation(90);
            }
            if (hands) hands->addChild(asNode(back), 1);
        }
        animateDispatchedCard(card, seat);
    }
}

// Needs the slot and the animated sprite to be set beforehand; without a sprite it does nothing.
// The cards of the other seats are also brought to full scale on the way.
void QVFunctions::animateDispatchedCard(QVCardBean* card, QVPlayerBean* seat) {
    auto& sp = card->getAnimatedSprite();
    if (!sp) return;
    auto move = MoveTo::create(0.5f, {card->getInitX(), card->getInitY()});
    if (seat->getPlayerType() == 'y')
        sp->runAction(move);
    else
        sp->runAction(Spawn::create({move, ScaleTo::create(0.5f, 1.0f)}));
}

// Prepares the seats for a new match rather than a new round: knocked-out seats come back and
// scores return to 0. Name labels are shown again because fillBoardRows hides them. The hands are
// not touched.
void QVFunctions::reloadPlayers() {
    for (QVPlayerBean* p : S()->players) {
        p->setMayMove(false);
        p->setDone(false);
        p->setScore(0);
        p->setActif(true);
        if (auto& label = p->getPlname()) label->setVisible(p->getPlayerType() != 'y');
    }
}

// Only resets the seat index and announces the event; the dealing is left to whoever listens for
// it.
void QVFunctions::replay() {
    S()->currentPlayer = 0;
    D()->getEventDispatcher()->dispatchCustomEvent("replayNewGame");
}

// ---- turn engine ------------------------------------------------------------------------------

bool QVFunctions::onCardTouched(QVCardBean* card, QVPlayerBean*) {
    // Tested against topCard and not against the last card of the pile, because after a 7 topCard
    // carries the suit that was chosen while the card in the pile keeps its own. The pending draw
    // count is passed too, as it restricts what may be played.
    return isLegal(card->card(), S()->topCard->card(), S()->cardsToCatch);
}

// Moves currentPlayer on to the next seat still in the match and returns it. A negative answer
// from nextActive leaves the index as it was.
int QVFunctions::getNextActif() {
    auto* s = S();
    std::vector<bool> active;
    active.reserve(s->players.size());
    for (QVPlayerBean* p : s->players) active.push_back(p->isActif());
    int next = nextActive(active, s->currentPlayer);
    if (next >= 0) s->currentPlayer = next;
    return s->currentPlayer;
}

// Starts a turn. With keepTurn the present seat goes again, otherwise the next active one is found
// first. The player's seat, index 0, then waits for a touch, while for any other seat the move is
// scheduled here.
void QVFunctions::changeHand(bool keepTurn) {
    auto* s = S();
    if (!keepTurn) getNextActif();
    turnGiven_ = true;
    if (s->currentPlayer < 0 || s->currentPlayer >= static_cast<int>(s->players.size())) return;
    QVPlayerBean* seat = s->players[static_cast<std::size_t>(s->currentPlayer)];
    seat->setMayMove(true);
    if (s->currentPlayer == 0 && s->smartWizard > 0) showWizardHint();
    if (s->currentPlayer != 0 && s->mainLayer) {
        // Chosen before the pause, because a null choice means the seat will draw and the spoken
        // line below depends on knowing that already. playDevice checks the choice again when the
        // second is over.
        QVCardBean* choice = devicePlayedCard(seat);
        s->mainLayer->runAction(Sequence::create(
            {DelayTime::create(1.0f), CallFunc::create([this, choice] { playDevice(choice); })}));
        if (sndeffects && seat->getName() == kVoiced && !choice) {
            std::string line;
            float delay = 0.7f;
            // land raises the count by 2 for each 2 played, so 2, 4, 6 and 8 stand for a run of
            // one to four of them. The default case covers the ordinary single draw, where the
            // count is still 0.
            switch (s->cardsToCatch) {
                case 2:
                    line = odd(gameRand()) ? "snds/mp3/zarkun/_zilk2_wakha.mp3"
                                           : "snds/mp3/zarkun/_zilk2_yekh.mp3";
                    break;
                case 6:
                    line = "snds/mp3/zarkun/_zilk2_yekh.mp3";
                    break;
                case 4:
                case 8:
                    line = "snds/mp3/zarkun/_zilk4_dolm.mp3";
                    break;
                default:
                    line = "snds/mp3/zarkun/_ha_wa7d.mp3";
                    delay = 0.1f;
                    break;
            }
            s->mainLayer->runAction(Sequence::create(
                {DelayTime::create(delay), CallFunc::create([this, line] { playEffect(line); })}));
        }
    }
    for (QVPlayerBean* p : s->players) {
        if (auto& bar = p->getBarhand()) {
            bar->setVisible(false);
            bar->stopAllActions();
        }
        if (auto& label = p->getPlname()) label->setTextColor(kGreyName);
    }
    activatePlayer();
    // Reported once the seat, its right to move and its markers are set. A computer seat has not
    // moved yet at this point; its action is still waiting.
    if (onCheckpoint) onCheckpoint("turn");
}

// Clears the marker of every seat before lighting one. Stopping the old actions matters because
// the blink repeats forever and would otherwise pile up with each turn.
void QVFunctions::activatePlayer() {
    auto* s = S();
    for (QVPlayerBean* p : s->players) {
        if (auto& bar = p->getBarhand()) {
            bar->setVisible(false);
            bar->stopAllActions();
        }
        if (auto& label = p->getPlname()) label->setTextColor(kGreyName);
    }
    if (s->currentPlayer < 0 || s->currentPlayer >= static_cast<int>(s->players.size())) return;
    QVPlayerBean* seat = s->players[static_cast<std::size_t>(s->currentPlayer)];
    if (auto& label = seat->getPlname()) label->setTextColor(kActiveName);
    if (auto& bar = seat->getBarhand()) {
        bar->setVisible(true);
        bar->runAction(RepeatForever::create(Blink::create(2.0f, 8)));
    }
}

void QVFunctions::onPathFinished(QVCardBean* card, QVPlayerBean*) {
    // backMenu raises generation_, so a landing queued for a table that has since been left finds
    // a different number and is dropped instead of working on a cleared table.
    const unsigned generation = generation_;
    D()->performFunctionInMainThread([this, card, generation] {
        if (generation == generation_) land(card);
    });
}

// Applies the effect of a card that has reached the table; currentPlayer is still the seat that
// played it. A 2 adds to the pending draw, a 10 gives another move, a 12 may skip a seat and a 7
// lets the suit be chosen. A finished hand is looked at before the 12 and the 7, so as a last card
// these end the round instead of having their effect.
void QVFunctions::land(QVCardBean* card) {
    auto* s = S();
    if (auto* audio = D()->getAudio()) audio->stopAllEffects();
    const int number = gameRand();
    if (Node* table = tableChild(tableLayer::kTableCards)) {
        // The old top sprite goes first and only then does the arriving one take over its tag. In
        // the other order two children would share the tag and the wrong one could be removed.
        table->removeChildByTag(tableLayer::kTopCard);
        if (Node* flying = table->getChildByTag(tableLayer::kFlyingCard))
            flying->setTag(tableLayer::kTopCard);
    }
    QVPlayerBean* seat = s->players[static_cast<std::size_t>(s->currentPlayer)];
    seat->setMayMove(false);
    const int rank = card->getCode();
    // The suit after a 7 is still open, so the box is not redrawn until the player or
    // deviceChooseType has picked one.
    if (rank != 7) drawTypeToPlay();
    // Only a note that a hand is empty. A last card that is a 2 is not scored yet, because the
    // next seat still has to answer it or draw.
    if (seat->getCards().empty()) s->finisherIndex = s->currentPlayer;

    bool handOn = true;
    if (rank == 2) {
        s->cardsToCatch += 2;
        if (odd(number) && seat->getName() == kVoiced)
            playEffect("snds/mp3/zarkun/_dzilk2_makhassk.mp3");
        else
            playEffect(effectPath("zilk_" + std::to_string(s->cardsToCatch)));
    } else {
        s->cardsToCatch = 0;
        int active = 0;
        for (QVPlayerBean* p : s->players) active += p->isActif() ? 1 : 0;
        if (rank == 10) {
            // One step back, so that the step forward in changeHand arrives at the same seat: seat
            // 2 becomes 1 and then 2 again. For seat 0 the index is -1 for a moment, and
            // getNextActif must run before it is used on the players.
            s->currentPlayer -= 1;
            // Going out on a 10 does not count as finishing. The mark set above is taken back, and
            // the seat moves again with an empty hand.
            s->finisherIndex = -1;
        } else if (s->finisherIndex >= 0) {
            checkForWinner();
            if (s->roundOver) handOn = false;
        } else if (rank == 12 && twelveSkips(active)) {
            // The index moves once here and once more in changeHand. With four active seats, a 12
            // from seat 0 moves it to 1, the skipped seat, and the turn then goes to seat 2.
            getNextActif();
            QVPlayerBean* skipped = s->players[static_cast<std::size_t>(s->currentPlayer)];
            if (odd(number) && skipped->getName() == kVoiced)
                playEffect("snds/mp3/zarkun/_12_chwwr.mp3");
        } else if (rank == 7 && s->currentPlayer == 0) {
            openSuitChoice();
            // The player has yet to touch a suit, so the turn must not pass now; it is handed on
            // after the choice, not by this call.
            handOn = false;
        } else if (rank == 7) {
            deviceChooseType();
        }
    }
    if (onCheckpoint) onCheckpoint("landing");
    if (handOn && !s->roundOver) changeHand(false);
}

// Changes only the suit held in topCard and leaves the rank, so a 7 stays a 7 of the chosen suit.
// Later legality tests read that suit.
void QVFunctions::drawTypeToPlay(const std::string& key) {
    S()->topCard->setFileName(key);
    drawTypeToPlay();
}

void QVFunctions::drawTypeToPlay() {
    auto* s = S();
    for (auto* icon :
         {&s->suitIconBastos, &s->suitIconOros, &s->suitIconCopas, &s->suitIconEspadas})
        if (*icon) (*icon)->setVisible(false);
    std::shared_ptr<Node> picked;
    switch (suitFromKey(s->topCard->getFileName())) {
        case Suit::Bastos:
            picked = s->suitIconBastos;
            break;
        case Suit::Oros:
            picked = s->suitIconOros;
            break;
        case Suit::Espadas:
            picked = s->suitIconEspadas;
            break;
        case Suit::Copas:
            picked = s->suitIconCopas;
            break;
        case Suit::None:
            break;
    }
    // Blinks only when another suit was showing before, so repeated cards of one suit leave the
    // icon steady.
    const bool changed = s->shownSuitIcon && s->shownSuitIcon != picked;
    s->shownSuitIcon = picked;
    if (picked) {
        picked->setVisible(true);
        if (changed) picked->runAction(Blink::create(0.5f, 3));
    }
    if (s->topCard->getCode() > 0 && s->suitBoxLabel)
        s->suitBoxLabel->setString(std::to_string(s->topCard->getCode()));
}

// Guides the player in the practice game. It points the arrow at the first legal card in hand
// order, which need not be the best one, or makes the pack glow when nothing can be played.
void QVFunctions::showWizardHint() {
    auto* s = S();
    if (!s->woodPanel || s->players.empty()) return;
    // The previous hint may still be running, and the arrow's motion never ends by itself, so both
    // markers are stopped before one of them is used.
    for (auto* sp : {s->wizardGlow.get(), s->wizardArrow.get()}) {
        if (!sp) continue;
        sp->setVisible(false);
        sp->stopAllActions();
    }
    auto& lm = *LanguageManager::getInstance();
    QVCardBean* legal = nullptr;
    for (QVCardBean* c : s->players[0]->getCards())
        if (onCardTouched(c, s->players[0])) {
            legal = c;
            break;
        }
    auto& panel = s->woodPanel;
    panel->removeAllChildren();
    // One wood panel serves several dialogs, and its tag tells which is up: 1 for the leave
    // question, 2 for the end of the match, 3 for no cards left and 5 for this hint.
    panel->setTag(5);
    panel->setVisible(true);
    panel->setScale(1.0f);
    panel->runAction(FadeIn::create(0.3f));
    auto label = Label::createWithTTF("", kFont, 25);
    const Size bubble = panel->getContentSize();
    std::string text;
    if (legal) {
        const float x = legal->getInitX() - 0.2f * s->cardWidth;
        const float y = legal->getInitY() + s->cardWidth + 2;
        if (s->wizardArrow) {
            s->wizardArrow->setVisible(true);
            s->wizardArrow->setPosition(x, y);
            s->wizardArrow->runAction(RepeatForever::create(Sequence::create(
                {MoveTo::create(0.2f, {x, y + 5}), MoveTo::create(0.2f, {x, y - 5})})));
        }
        if (s->cardsToCatch >= 1) {
            // With 2 cards pending the text names 4 and then 2: the total once another 2 is added,
            // and the number waiting now.
            text = lm.getStringForKey("wizard3") + std::to_string(s->cardsToCatch + 2) +
                   lm.getStringForKey("wizard4") + std::to_string(s->cardsToCatch);
        } else {
            switch (legal->getCode()) {
                case 12:
                    text = lm.getStringForKey("wizard5");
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
        const float arrowH = s->wizardArrow ? s->wizardArrow->getContentSize().height : 0;
        panel->setPosition(x, y + arrowH + bubble.height * 0.5f);
    } else {
        if (s->wizardGlow) {
            s->wizardGlow->setVisible(true);
            s->wizardGlow->runAction(Repeat::create(
                Sequence::create({FadeIn::create(0.4f), FadeOut::create(0.4f)}), 10));
        }
        if (s->cardsToCatch >= 1)
            text = lm.getStringForKey("wizard1") + std::to_string(s->cardsToCatch) + "\nhahahaha";
        else
            text = lm.getStringForKey("wizard2");
        const Vec2 g = s->wizardGlow ? s->wizardGlow->getPosition() : packPosition();
        const float gh = s->wizardGlow ? s->wizardGlow->getContentSize().height : 0;
        panel->setPosition(g.x - bubble.width * 0.5f, g.y + gh * 0.5f);
    }
    label->setString(text);
    label->setPosition(bubble.width * 0.5f, bubble.height * 0.5f);
    label->setAlignment(TextHAlignment::CENTER);
    label->setAnchorPoint({0.5f, 0.5f});
    label->setTextColor({33, 79, 141, 255});
    panel->addChild(label);
    // The hint is a small version of the panel. Because the sprite is shared, the other dialogs
    // set the scale back to 1 before they use it. Scaling happens around the centre: a panel 300
    // wide keeps its place but covers only 180.
    panel->setScale(0.6f);
}

// ---- computer seats ---------------------------------------------------------------------------

QVCardBean* QVFunctions::devicePlayedCard(QVPlayerBean* seat) {
    // The index returned refers to seat->hand(), yet it is used on getCards(), so both must list
    // the cards in the same order. A negative index becomes null, which playDevice takes as a
    // draw.
    auto& cards = seat->getCards();
    int i = cpuChoice(seat->hand(), S()->topCard->card(), S()->cardsToCatch);
    return i < 0 ? nullptr : cards[static_cast<std::size_t>(i)];
}

// Runs a second after the choice, so it checks everything again: it must still be a computer
// seat's turn, and that seat must still be allowed to move. A null card means draw.
void QVFunctions::playDevice(QVCardBean* card) {
    auto* s = S();
    if (s->currentPlayer == 0) return;
    if (s->currentPlayer < 0 || s->currentPlayer >= static_cast<int>(s->players.size())) return;
    QVPlayerBean* seat = s->players[static_cast<std::size_t>(s->currentPlayer)];
    if (!seat->isMayMove()) return;
    // After the end of a round a late move is dropped, except while cards are still to be drawn or
    // a 10 is on top, since a 10 gives its seat another move.
    if (s->roundOver && s->cardsToCatch == 0 && s->topCard->getCode() != 10) return;
    s->players[0]->setMayMove(false);
    auto& hand = seat->getCards();
    // The choice was made a second ago; play it only if it is still in the hand.
    if (card && std::find(hand.begin(), hand.end(), card) == hand.end()) card = nullptr;
    if (card)
        onAnimatePlayedCard(card, seat);
    else
        catchCards(seat);
}

// Takes the suit of the first card in the hand, without counting suits: if that card is a copas,
// the 7 on the table becomes copas. The 7 itself has already left the hand by then. With an empty
// hand the suit stays as it is.
void QVFunctions::deviceChooseType() {
    auto* s = S();
    QVPlayerBean* seat = s->players[static_cast<std::size_t>(s->currentPlayer)];
    if (seat->getCards().empty()) return;
    drawTypeToPlay(seat->getCards().front()->getFileName());
}

// ---- drawing ----------------------------------------------------------------------------------

void QVFunctions::drawCartaToCatch() {
    packSprite_ = Sprite::create("img/versomore_2.png");
    packSprite_->setPosition(packPosition());
    addTouch(packSprite_.get(), false);
    if (Node* l = tableChild(tableLayer::kHint)) l->addChild(packSprite_, 1);
}

QVCardBean* QVFunctions::getFirstCard(QVPlayerBean* seat) {
    // Takes one card from the front of the pack, refilling it from the table pile if needed. With
    // a seat the card joins that hand; a null seat asks for the opening card of the table. Null
    // comes back when there is nothing left to give, and the no-cards dialog follows a second
    // later.
    auto* s = S();
    if (s->pack.empty() && !s->tablePile.empty()) reloadCards(s->tablePile, false);
    if (s->pack.empty()) {
        if (s->mainLayer)
            s->mainLayer->runAction(Sequence::create(
                {DelayTime::create(1.0f), CallFunc::create([this] { noCardsDialog(); })}));
        return nullptr;
    }
    auto it = s->pack.begin();
    // The practice game opens with a fixed card, so that one is searched for instead of taking the
    // front. If it is not in the pack, null is returned and the pack stays unchanged.
    if (!seat && s->smartWizard > 0) {
        it = std::find_if(s->pack.begin(), s->pack.end(),
                          [](QVCardBean* c) { return c->card() == kPreparedTableCard; });
        if (it == s->pack.end()) return nullptr;
    }
    QVCardBean* card = *it;
    s->pack.erase(it);
    auto& face = card->getAnimatedSpriteHidden();
    auto& back = card->getAnimatedSpriteVerso();
    if (seat) {
        auto& hand = seat->getCards();
        card->setInitX(seat->getpX());
        card->setInitY(seat->getpY());
        if (!hand.empty()) {
            // Counted before the card is added. With 3 cards held, a gap of 30, cards 60 wide and
            // a screen of 800, the target is (30 * 2 + 60) / 2 + 400 = 460, the right edge of the
            // present row. This is a passing place; reorderCards sets the final slots after the
            // draw.
            const float n = static_cast<float>(hand.size() - 1);
            if (seat->isVertical())
                card->setInitY((s->handGapY * n + s->cardWidth) * 0.5f + s->visibleHeight * 0.5f);
            else if (seat->getQvposition() == 't' && s->bannerStepBack)
                card->setInitX(2 * s->cardWidth + s->handGapX * n);
            else
                card->setInitX((s->handGapX * n + s->cardWidth) * 0.5f + s->visibleWidth * 0.5f);
        }
        hand.push_back(card);
        Node* hands = tableChild(tableLayer::kHands);
        if (seat->getPlayerType() == 'y') {
            card->setAnimatedSprite(face);
            face->removeFromParentAndCleanup(true);
            face->setPosition(packPosition());
            face->setVisible(true);
            if (hands) hands->addChild(asNode(face));
            addTouch(face.get(), true);
        } else {
            face->setPosition(card->getInitX(), card->getInitY());
            face->setVisible(false);
            face->removeFromParentAndCleanup(true);
            card->setAnimatedSprite(back);
            back->removeFromParentAndCleanup(true);
            back->setPosition(packPosition());
            back->setVisible(true);
            if (hands) hands->addChild(asNode(back));
            if (seat->isVertical()) {
                face->setRotation(90);
                back->setRotation(90);
            }
            face->setScale(1);
        }
    } else {
        // The opening card is only placed and turned face up. Adding it to a layer and recording
        // it in the pile and topCard is left to the caller.
        face->removeFromParentAndCleanup(true);
        card->setAnimatedSprite(face);
        face->setPosition(s->centerX, s->centerY);
        face->setVisible(true);
    }
    return card;
}

// Draws the pending number of cards, or one when nothing is pending. All cards are taken before
// the first flight, so a count of 4 means four calls of getFirstCard and then four flights.
// Returns false if the cards run out; in that case the turn is not passed on from here.
bool QVFunctions::catchCards(QVPlayerBean* seat) {
    auto* s = S();
    if (s->cardsToCatch == 0) s->cardsToCatch = 1;
    const int count = s->cardsToCatch;
    std::vector<QVCardBean*> taken;
    for (int k = 0; k < count; ++k) {
        QVCardBean* c = getFirstCard(seat);
        if (!c) {
            s->cardsToCatch = 0;
            return false;
        }
        taken.push_back(c);
    }
    // The debt is paid, so it is cleared before the turn moves on; otherwise the next seat would
    // face the same cards.
    s->cardsToCatch = 0;
    onAnimateCatchedCard(taken, 0, seat);
    return true;
}

// Flies the cards one after another by calling itself with the next index when each flight ends,
// so four cards take about 0.8 seconds. The call that finds no card left closes the draw by
// sorting the hand and passing the turn.
void QVFunctions::onAnimateCatchedCard(std::vector<QVCardBean*> cards, std::size_t index,
                                       QVPlayerBean* seat) {
    auto* s = S();
    if (index < cards.size()) {
        playEffect(effectPath("draw"));
        QVCardBean* card = cards[index];
        auto& sp = card->getAnimatedSprite();
        auto move = MoveTo::create(0.2f, {card->getInitX(), card->getInitY()});
        ActionPtr flight = move;
        if (seat->getPlayerType() != 'y')
            flight = Spawn::create({move, ScaleTo::create(0.2f, 1.0f)});
        sp->runAction(Sequence::create({flight, CallFunc::create([this, cards, index, seat] {
                                            onAnimateCatchedCard(cards, index + 1, seat);
                                        })}));
        return;
    }
    reorderCards(seat);
    // Settles a round that waited for this draw. If seat 1 goes out with a 2, land only marks it
    // as finisher; the next seat draws its two cards, and here the hands are scored with those
    // cards included.
    if (s->finisherIndex >= 0) checkForWinner();
    if (onCheckpoint) onCheckpoint("draw");
    if (!s->roundOver) changeHand(false);
}

// ---- round end --------------------------------------------------------------------------------

bool QVFunctions::checkForWinner() {
    // Scores all hands and returns true if the round is over. Losers become inactive, so
    // getNextActif passes over them from then on. The finisher mark is cleared either way, so one
    // finish is not scored twice.
    auto* s = S();
    std::vector<std::vector<Card>> hands;
    hands.reserve(s->players.size());
    std::vector<SeatHand> view;
    for (QVPlayerBean* p : s->players) hands.push_back(p->hand());
    for (std::size_t i = 0; i < s->players.size(); ++i)
        view.push_back({s->players[i]->isActif(), s->players[i]->getPlayerType() == 'y', hands[i]});
    RoundResult r = scoreRound(view);
    for (std::size_t i = 0; i < s->players.size(); ++i) {
        // A seat that is already out keeps the score it went out with, and the boards go on
        // showing it.
        if (!s->players[i]->isActif()) continue;
        s->players[i]->setMayMove(false);
        s->players[i]->setScore(r.scores[i]);
    }
    if (r.roundOver) s->roundOver = true;
    // Called before the losers are made inactive, so a listener still sees the seats as they were
    // during the round.
    if (onRoundScored) onRoundScored(r);
    sndzarkunkhser.clear();
    s->finisherIndex = -1;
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
        QVPlayerBean* p = s->players[static_cast<std::size_t>(i)];
        p->setActif(false);
        if (p->getPlayerType() != 'y' && p->getName() == kVoiced)
            sndzarkunkhser = odd(number) ? "snds/mp3/zarkun/_lose_makardach.mp3"
                                         : "snds/mp3/zarkun/_lose_tab3inni.mp3";
    }
    if (!sndzarkunkhser.empty()) playEffect(sndzarkunkhser);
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

void QVFunctions::showInterstitial() {
    // Counts requests: the number goes up before the call, whether or not an ad then appears.
    ++interstitialsShown;
    const std::string network = FirebaseHelper::getInstance()->getAdsNetwork();
    if (network == "huawei" || network == "yodo1")
        AdmobHelper::showHInterstitial();
    else
        AdmobHelper::showInterstitial(0);
}

// The actions are stopped first, because a slide still running would carry the panel back into
// view. Children and tag are kept.
void QVFunctions::putOffScreen(Node* panel) {
    panel->stopAllActions();
    panel->setPosition(S()->visibleWidth * 0.5f, -2 * panel->getContentSize().height);
    panel->setVisible(false);
}

void QVFunctions::slideIn(Node* panel, float step) {
    auto* s = S();
    panel->setVisible(true);
    const float x = panel->getPositionX();
    panel->runAction(Sequence::create({MoveTo::create(step, {x, s->visibleHeight * 0.5f + 50}),
                                       MoveTo::create(step, {x, s->visibleHeight * 0.5f})}));
}

// Writes one row per seat from topY downwards, 30 units apart: 260, 230, 200. It also changes the
// table itself, as it turns the other seats' remaining cards face up and marks knocked-out seats
// as done.
void QVFunctions::fillBoardRows(Node* board, float topY, Color4B inColor, float lineHeight) {
    auto* s = S();
    const Size size = board->getContentSize();
    float y = std::floor(topY);
    const std::string you = LanguageManager::getInstance()->getStringForKey("you");
    for (QVPlayerBean* p : s->players) {
        if (auto& bar = p->getBarhand()) {
            bar->setVisible(false);
            bar->stopAllActions();
        }
        const bool human = p->getPlayerType() == 'y';
        if (!human) {
            if (auto& label = p->getPlname()) label->setVisible(false);
            // Done is set at the bottom of this loop for seats that are out. Their cards are
            // therefore laid open on the board of the round they lost, and not on later ones.
            if (!p->getCards().empty() && !p->isDone()) {
                Node* table = tableChild(tableLayer::kTableCards);
                for (QVCardBean* c : p->getCards()) {
                    auto& back = c->getAnimatedSpriteVerso();
                    auto& face = c->getAnimatedSpriteHidden();
                    // Read from the back before it is removed, so the face appears exactly where
                    // the card lies, even if it has not reached its slot.
                    const Vec2 at = back->getPosition();
                    back->removeFromParentAndCleanup(true);
                    face->removeFromParentAndCleanup(true);
                    face->setPosition(at);
                    face->setVisible(true);
                    c->setAnimatedSprite(face);
                    if (table) table->addChild(asNode(face));
                }
            }
        }
        const Color4B color = p->isActif() ? inColor : Color4B{153, 153, 153, 255};
        auto name = Label::createWithTTF(human ? you : p->getName(), kFont, 20);
        name->setAnchorPoint({0, 0});
        name->setPosition(30, y);
        name->setTextColor(color);
        board->addChild(name);
        auto score = Label::createWithTTF(std::to_string(p->getScore()), kFont, 20);
        score->setAnchorPoint({0, 0});
        score->setPosition(size.width - 80, y);
        score->setTextColor(color);
        board->addChild(score);
        if (!p->isActif()) {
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

void QVFunctions::nextRoundDialog() {
    auto* s = S();
    showInterstitial();
    playEffect(effectPath("shufflecards"));
    // The board is made once and used again for later rounds, which is why the old rows and button
    // are cleared below before new ones are added.
    if (!s->nextRoundPanel) {
        auto board = Sprite::create("img/sabboura.png");
        s->nextRoundPanel = board;
        putOffScreen(board.get());
        if (Node* l = tableChild(tableLayer::kNames)) l->addChild(board);
    }
    Node* board = s->nextRoundPanel.get();
    slideIn(board, 0.2f);
    board->setVisible(true);
    board->removeAllChildren();
    fillBoardRows(board, board->getContentSize().height - 40, {238, 238, 238, 255}, 2);
    auto cont = Sprite::create("img/continuebutton.png");
    cont->setPosition(board->getContentSize().width * 0.5f, -0.5f * cont->getContentSize().height);
    cont->setTag(404);
    board->addChild(cont);
    addTouchBegan(cont.get(), [](Touch* a, Event* e) {
        return QVTouchListener::getInstance()->onTouchBeganContinue(a, e);
    });
}

void QVFunctions::winningDialog() {
    auto* s = S();
    showInterstitial();
    putNextRoundBoardAway();
    // The middle part of a sound path, completed further down with the extension on both sides:
    // for "mp3" it becomes "snds/mp3/youlose.mp3". A win by the voiced seat replaces it with one
    // of that seat's own lines.
    std::string picked = "/youlose.";
    const int number = gameRand();
    for (QVPlayerBean* p : s->players)
        if (p->getPlayerType() != 'y' && p->isActif() && p->getName() == kVoiced)
            picked = odd(number) ? "/zarkun/_win_m3ak." : "/zarkun/_win_khserti.";
    if (!s->woodPanel) return;
    Node* panel = s->woodPanel.get();
    panel->setScale(1.0f);
    panel->removeAllChildren();
    panel->setTag(2);
    putOffScreen(panel);
    fillBoardRows(panel, panel->getContentSize().height - 25, {70, 70, 70, 255}, 1);
    slideIn(panel, 0.2f);
    const Size size = panel->getContentSize();
    auto back = QVButton::create("img/backbutton.png", "img/backbutton.png", "");
    if (back) {
        back->setAnchorPoint({0, 0});
        back->setCascadeOpacityEnabled(true);
        back->setPosition(2, -back->getContentSize().height);
        back->setTag(303);
        back->addTouchEventListener(
            [this](Node* sender, Button::TouchEventType type) { onTouchBeganBack(sender, type); });
        panel->addChild(back);
    }
    auto again = QVButton::create("img/replaybtn.png", "img/replaybtn.png", "");
    if (again) {
        again->setAnchorPoint({1, 0});
        again->setCascadeOpacityEnabled(true);
        again->setPosition(size.width - 2, -again->getContentSize().height);
        again->setTag(606);
        again->addTouchEventListener(
            [this](Node* sender, Button::TouchEventType type) { onTouchReplayGame(sender, type); });
        panel->addChild(again);
    }
    // Plays only if checkForWinner has not just played a knock-out line. Seat 0 still being active
    // means the player has won, which gets the cheering.
    if (sndzarkunkhser.empty() && !s->players.empty()) {
        if (s->players[0]->isActif())
            playEffect(effectPath("cheering"));
        else
            playEffect("snds/" + s->soundExt + picked + s->soundExt);
    }
    sndzarkunkhser.clear();
}

void QVFunctions::noCardsDialog() {
    // Reached a second after getFirstCard found neither pack nor pile able to give a card. The
    // round cannot go on, so a replay is the only button offered.
    auto* s = S();
    if (!s->woodPanel) return;
    Node* panel = s->woodPanel.get();
    panel->setScale(1.0f);
    panel->removeAllChildren();
    panel->setTag(3);
    putOffScreen(panel);
    putNextRoundBoardAway();
    slideIn(panel, 0.2f);
    const Size size = panel->getContentSize();
    auto text =
        Label::createWithTTF(LanguageManager::getInstance()->getStringForKey("nocards"), kFont, 30);
    text->setTextColor({255, 0, 0, 255});
    text->setPosition(size.width * 0.5f, size.height - text->getContentSize().height);
    panel->addChild(text);
    auto again = Sprite::create("img/replaybtn.png");
    again->setPosition(size.width * 0.5f, again->getContentSize().height * 0.5f);
    again->setTag(505);
    panel->addChild(again);
    addTouchBegan(again.get(), [](Touch* a, Event* e) {
        return QVTouchListener::getInstance()->onTouchBeganReplay(a, e);
    });
}

void QVFunctions::onOpenGPGBackDialog() {
    auto* s = S();
    if (!s->woodPanel) return;
    Node* panel = s->woodPanel.get();
    putOffScreen(panel);
    panel->setScale(1.0f);
    panel->removeAllChildren();
    panel->setTag(1);
    slideIn(panel, 0.1f);
    const Size size = panel->getContentSize();
    auto question =
        Label::createWithTTF(LanguageManager::getInstance()->getStringForKey("yousure"), kFont, 25);
    question->setAlignment(TextHAlignment::CENTER);
    question->setTextColor({33, 79, 141, 255});
    question->setPosition(size.width * 0.5f,
                          size.height - question->getContentSize().height * 0.5f - 5);
    panel->addChild(question);
    // Builds both answers in one loop: 5014 at the left is no and puts the panel away, 5015 at the
    // right is yes and leaves the table.
    for (int tag : {5014, 5015}) {
        auto button = Sprite::create("img/back_button.png");
        const Size b = button->getContentSize();
        button->setPosition(tag == 5014 ? b.width * 0.5f + 10 : size.width - b.width * 0.5f - 10,
                            b.height * 0.5f + 10);
        button->setTag(tag);
        auto caption = Label::createWithTTF(LanguageManager::getInstance()->getStringForKey(
                                                tag == 5014 ? "yousureno" : "yousureyes"),
                                            kFont, 15);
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
            // The panel is looked up again when the touch ends, because backMenu may have cleared
            // it since the touch began.
            if (!sh->woodPanel) return;
            if (tag == 5014) {
                putOffScreen(sh->woodPanel.get());
            } else if (sh->woodPanel->isVisible()) {
                backMenu();
            }
        };
        panel->addChild(button);
        D()->getEventDispatcher()->addEventListenerWithSceneGraphPriority(l, button.get());
    }
}

void QVFunctions::backMenu() {
    auto* s = S();
    if (auto* audio = D()->getAudio()) {
        audio->stopAllEffects();
        audio->stopBackgroundMusic();
    }
    // Must change before the table is taken apart, so that a landing already queued by
    // onPathFinished is ignored.
    ++generation_;
    turnGiven_ = false;
    s->cardTouched = false;
    QVTouchListener::getInstance()->clearTouchState();
    if (s->mainLayer) {
        // Removes the delayed calls waiting on the layer, such as a computer move or a dialog due
        // within the second, which would otherwise run on an empty table.
        s->mainLayer->stopAllActions();
        s->mainLayer->cleanup();
        s->mainLayer->removeAllChildren();
    }
    // Cards off the table still hold their sprites, whose flights were stopped above only if
    // they were on the table; stop the others too so nothing of this table runs on.
    for (QVCardBean* c : s->allCards)
        for (const auto& sp : {c->getAnimatedSpriteHidden(), c->getAnimatedSpriteVerso()})
            if (sp) sp->cleanup();
    // The dialogs and the hint return at once when there is no panel, so clearing it also keeps
    // them from opening until init makes a new one.
    s->woodPanel = nullptr;
    if (D()->getSceneCount() > 1) D()->popScene();
    // A finished round has its interstitial from the dialog that closes it, so one is asked for
    // here only when the table is left in the middle of a round.
    if (!s->roundOver) showInterstitial();
}

// Despite the name it acts on release: any event other than ENDED is ignored, as is a button that
// is no longer visible.
void QVFunctions::onTouchBeganBack(Node* sender, Button::TouchEventType type) {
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

// Clears the match-end panel and starts again. If the panel is already gone from the table, the
// replay still goes ahead.
void QVFunctions::onTouchReplayGame(Node* sender, Button::TouchEventType type) {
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

void QVFunctions::openSuitChoice() {
    auto* s = S();
    if (s->suitChoiceShade) s->suitChoiceShade->setVisible(true);
    if (s->suitChoicePanel) slideIn(s->suitChoicePanel.get(), 0.2f);
}

void QVFunctions::closeSuitChoice() {
    auto* s = S();
    if (s->suitChoiceShade) s->suitChoiceShade->setVisible(false);
    if (s->suitChoicePanel) {
        // A suit can be picked while the panel is still sliding in. Without this stop the rest of
        // the slide would bring it back up.
        s->suitChoicePanel->stopAllActions();
        s->suitChoicePanel->setPosition(s->visibleWidth * 0.5f,
                                        -2 * s->suitChoicePanel->getContentSize().height);
    }
}

// ---- hands and flights ------------------------------------------------------------------------

void QVFunctions::reorderCards(QVPlayerBean* seat) {
    // Gives the cards new slots for the present size of the hand and moves them there. It is
    // needed after each card that leaves or joins, and it does nothing for an empty hand.
    auto* s = S();
    auto& cards = seat->getCards();
    if (cards.empty()) return;
    const float n = static_cast<float>(cards.size());
    if (seat->isVertical()) {
        // Side cards lie turned by a quarter, so their extent along y is the card width and not
        // the height.
        const float half = (s->handGapY * (n - 1) + s->cardWidth) * 0.5f;
        const float first = s->visibleHeight * 0.5f - half + s->cardWidth * 0.5f;
        for (std::size_t i = 0; i < cards.size(); ++i) {
            cards[i]->setInitX(seat->getpX());
            cards[i]->setInitY(first + s->handGapY * static_cast<float>(i));
        }
    } else {
        // Centres the row. Three cards 60 wide with a gap of 30 on a screen of 800 give half = 60
        // and first = 400 - 60 + 30 = 370, so they stand at 370, 400 and 430.
        const float half = (s->handGapX * (n - 1) + s->cardWidth) * 0.5f;
        float first = s->visibleWidth * 0.5f - half + s->cardWidth * 0.5f;
        if (seat->getQvposition() == 't' && s->bannerStepBack) first = 2 * s->cardWidth;
        for (std::size_t i = 0; i < cards.size(); ++i) {
            cards[i]->setInitX(first + s->handGapX * static_cast<float>(i));
            cards[i]->setInitY(seat->getpY());
        }
    }
    for (QVCardBean* c : cards)
        if (auto& sp = c->getAnimatedSprite())
            sp->runAction(MoveTo::create(0.4f, {c->getInitX(), c->getInitY()}));
}

// Takes a card from the hand and flies it to the middle. The pile and topCard are updated right
// away, but the effect of the rank waits for land. A card that is not in the hand is ignored, so a
// repeated call does nothing.
void QVFunctions::onAnimatePlayedCard(QVCardBean* card, QVPlayerBean* seat) {
    auto* s = S();
    auto& hand = seat->getCards();
    auto it = std::find(hand.begin(), hand.end(), card);
    if (it == hand.end()) return;
    hand.erase(it);
    // One card in flight per turn: the seat may not play or draw again before it lands.
    seat->setMayMove(false);
    reorderCards(seat);
    // A copy of the pointer, not a reference, as it keeps the sprite alive while it has no parent
    // and is pointed at the face below for a computer seat.
    std::shared_ptr<QVCardSprite> sp = card->getAnimatedSprite();
    if (sp) sp->removeFromParentAndCleanup(true);
    const bool human = seat->getPlayerType() == 'y';
    if (!human) {
        auto& face = card->getAnimatedSpriteHidden();
        face->removeFromParentAndCleanup(true);
        face->setVisible(true);
        card->setAnimatedSprite(face);
        sp = face;
    }
    if (Node* table = tableChild(tableLayer::kTableCards))
        table->addChild(asNode(sp), 1, tableLayer::kFlyingCard);
    s->tablePile.push_back(card);
    // Copied by value into topCard, which also ends the suit chosen for an earlier 7.
    s->topCard->setFileName(card->getFileName());
    s->topCard->setCode(card->getCode());
    playEffect(effectPath("draw"));
    auto move = MoveTo::create(0.2f, {s->centerX, s->centerY});
    ActionPtr flight = move;
    // Side cards lie at 90 degrees, so turning by -90 on the way brings them upright as they
    // arrive.
    if (seat->isVertical())
        flight = Spawn::create({move, RotateBy::create(0.2f, -90), ScaleTo::create(0.2f, 1.0f)});
    else if (!human)
        flight = Spawn::create({move, ScaleTo::create(0.2f, 1.0f)});
    sp->runAction(Sequence::create(
        {flight, CallFunc::create([this, card, seat] { onPathFinished(card, seat); })}));
}

// Returns a card to the slot last stored for it by a deal, a draw or reorderCards. The hand and
// the turn stay as they are.
void QVFunctions::onAnimateBackCard(QVCardBean* card) {
    if (auto& sp = card->getAnimatedSprite())
        sp->runAction(MoveTo::create(0.2f, {card->getInitX(), card->getInitY()}));
}
