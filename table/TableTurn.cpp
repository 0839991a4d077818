/*
 * Runs one turn of a card table as a loop: passTurn marks the seat and tells its controller, the
 * controller answers through submit, and the move is put to the match model before any picture
 * moves. The model is therefore ahead of the screen while cards fly, and the events still to be
 * shown wait in pending_. When the flight ends, land (a played card) or the tail of
 * animateDrawnCard (a draw) takes those events, showAfterMove plays them out, and the seat it
 * returns starts the next passTurn. The seats' on-turn flags block a second play or draw in
 * between.
 */
#include <algorithm>
#include <string>
#include <utility>

#include "game/Random.h"
#include "table/TableController.h"
#include "table/TableDeps.h"
#include "table/TableView.h"

// The turn: whose it is, the computer's move, a card's flight and landing, drawing. Every decision
// is the match model's; this file shows the events each move returns.

using namespace engine;
using namespace tableview;

// The extension serves as both folder and suffix: with soundExt "mp3", the name "draw" gives
// "snds/mp3/draw.mp3".
std::string TableController::effectPath(const std::string& name) const {
    const std::string& ext = M()->soundExt;
    return "snds/" + ext + "/" + name + "." + ext;
}

// The path is built once and kept, since each card played or drawn asks for it. It is rebuilt when
// soundExt differs from the extension it was made with, so a change of sound format takes effect
// at the next call. The reference returned is to the member, whose text such a rebuild replaces.
const std::string& TableController::drawEffect() const {
    const std::string& ext = M()->soundExt;
    if (!drawEffectMade_ || drawEffectExt_ != ext) {
        drawEffect_ = effectPath("draw");
        drawEffectExt_ = ext;
        drawEffectMade_ = true;
    }
    return drawEffect_;
}

// The gate is asked first, with the store and the file, and can silence the effect. A table
// without audio is allowed for and plays nothing.
void TableController::playEffect(const std::string& file) const {
    if (!soundGate_.heard(D()->getStore(), file)) return;
    if (auto* audio = D()->getAudio()) audio->playEffect(file);
}

// ---- turn engine ------------------------------------------------------------------------------

bool TableController::onCardTouched(TableCard* card, TableSeat*) {
    return match_.isLegal(card->card());
}

// The seat is marked on turn before its controller is told, because submit refuses a play or a
// draw from a seat whose flag is off and a controller may answer from inside that call. The seat
// index is read once at the top for the same reason: after tellTurn the match may have moved on,
// and showSeatOnTurn reads the current seat afresh.
void TableController::passTurn() {
    auto* s = S();
    turnGiven_ = true;
    const int on = match_.current();
    TableSeat* seat = seatAt(on);
    if (!seat) return;
    seat->setOnTurn(true);
    if (on == 0 && s->tutorialDeal > 0) showWizardHint();
    if (SeatController* c = seatController(on)) tellTurn(*c, on);
    showSeatOnTurn();
    updateFocusRing();
    showAids();
    keep();
    if (onCheckpoint) onCheckpoint("turn");
}

// Speaks a line for the one voiced seat when it is about to do something other than play a card.
// The line depends on the penalty standing in the match: 2 picks one of two clips at random, 6 has
// its own choice, 4 and 8 share one, and any other value, 0 included, gets the default clip after
// a shorter wait.
void TableController::thinkAloud(int seatIndex, const Move& move) {
    auto* s = S();
    TableSeat* seat = seatAt(seatIndex);
    if (!seat || !s->mainLayer || move.kind == Move::Kind::Play) return;
    if (!platform::soundSwitchOn(D()->getStore()) || seat->getName() != kVoiced) return;
    std::string line;
    float delay = 0.7f;
    switch (match_.penalty()) {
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
    // Said while the seat thinks, at the same point of its (paced) delay.
    delay *= pace_.cpuDelay() / platform::Pace::kNormalCpuDelay;
    s->mainLayer->runAction(
        CallAfter::create(DelayTime::create(delay), [this, line] { playEffect(line); }));
}

// Each bar and plate is reset before the current seat's is lit, so two seats cannot be left marked
// however the turn moved. The seat shown is remembered in turnShown_ even when no seat object
// exists for it.
void TableController::showSeatOnTurn() {
    auto* s = S();
    // The name plates only show (styleNameLabel does nothing unseen).
    const bool plates = shown();
    for (TableSeat* p : s->players) {
        if (auto& bar = p->getTurnBar()) {
            // Stopped first: a stopped blink puts back the visibility it started from.
            bar->stopAllActions();
            bar->setVisible(false);
        }
        if (plates) styleNameLabel(p, false);
    }
    turnShown_ = match_.current();
    TableSeat* seat = seatAt(turnShown_);
    if (!seat) return;
    if (plates) styleNameLabel(seat, true);
    if (auto& bar = seat->getTurnBar()) {
        bar->setVisible(true);
        // Its blink is for the eye only.
        if (plates) bar->runAction(RepeatForever::create(Blink::create(2.0f, 8)));
    }
    // The plate of the seat on turn may now show where the pile's mark lies.
    placeTopMark();
}

// A card counts as moving while its shown sprite has a running action; a card without a shown
// sprite is passed over.
int TableController::cardsMoving() const {
    int moving = 0;
    for (const TableCard* c : S()->allCards)
        if (const auto& sp = c->getShownSprite(); sp && sp->getNumberOfRunningActions() > 0)
            ++moving;
    return moving;
}

// Gives three lines of text, for example "on_turn 2", "moving 0" and "hands 4 3 4 4". The first is
// the seat last lit on the table and the hand sizes come from the model, so while a card flies the
// hands can already be one move ahead of the turn.
std::string TableController::describeState() const {
    std::string text = "on_turn " + std::to_string(turnShown_) + "\nmoving " +
                       std::to_string(cardsMoving()) + "\nhands";
    for (int seat = 0; seat < match_.seats(); ++seat)
        text += " " + std::to_string(match_.hand(seat).size());
    return text + "\n";
}

// The landing is handed to the main thread, so by the time it runs the table may have been
// destroyed or moved on to another generation. The weak pointer is tested first because reading
// generation_ needs a living controller; a landing from an older generation is dropped.
void TableController::onFlightFinished(TableCard* card, TableSeat*) {
    const unsigned generation = generation_;
    std::weak_ptr<bool> alive = alive_;
    D()->performFunctionInMainThread([this, card, generation, alive] {
        if (!alive.expired() && generation == generation_) land(card);
    });
}

// Finishes a played card's flight: the picture becomes the pile's top, the waiting events are
// shown, and the turn is passed if one of them gave it to a seat and the round goes on.
void TableController::land(TableCard* card) {
    if (auto* audio = D()->getAudio()) audio->stopAllEffects();
    const int number = gameRand();
    if (Node* table = tableChild(tableLayer::kTableCards)) {
        // The old top card goes before the flying one takes its tag. In the other order two
        // children would carry kTopCard and the card just landed could be the one removed.
        table->removeChildByTag(tableLayer::kTopCard);
        if (Node* flying = table->getChildByTag(tableLayer::kFlyingCard))
            flying->setTag(tableLayer::kTopCard);
    }
    // Taken out of pending_ before anything is shown, because passing the turn below can start
    // another move that fills pending_ again.
    const Events events = std::exchange(pending_, {});
    markLanding();
    // The model has already advanced, so its current seat may be the next player. The first event
    // names the seat that moved.
    const int player = events.empty() ? match_.current() : events[0].seat;
    TableSeat* seat = seatAt(player);
    if (!seat) return;
    seat->setOnTurn(false);
    const int rank = card->getRank();
    // After a 7 the icons stay as they were; they are refreshed when a suit is named through
    // submit.
    if (rank != 7) showSuitToFollow();
    // Starts at 1 because the first event is the play itself, already seen as the flight. The
    // random number decides between a voiced line and the plain effect.
    const int next = showAfterMove(events, 1, number);
    keep();
    if (onCheckpoint) onCheckpoint("landing");
    if (next >= 0 && !match_.roundOver()) passTurn();
}

// Shows the events in order from the given index and returns the seat to play next, or -1 when
// none of them hands the turn on. A later event overrides an earlier one. An odd voiceNumber lets
// the voiced seat speak; callers that pass 0 get the plain effects.
int TableController::showAfterMove(const Events& events, std::size_t from, int voiceNumber) {
    int next = -1;
    for (std::size_t i = from; i < events.size(); ++i) {
        const MatchEvent& e = events[i];
        switch (e.kind) {
            case MatchEvent::Kind::PenaltyGrew: {
                TableSeat* seat = seatAt(e.seat);
                if (odd(voiceNumber) && seat && seat->getName() == kVoiced)
                    playEffect("snds/mp3/zarkun/_dzilk2_makhassk.mp3");
                else
                    playEffect(effectPath("zilk_" + std::to_string(e.count)));
                break;
            }
            case MatchEvent::Kind::RoundScored:
                checkForWinner();
                break;
            case MatchEvent::Kind::TurnSkipped: {
                TableSeat* skipped = seatAt(e.seat);
                if (odd(voiceNumber) && skipped && skipped->getName() == kVoiced)
                    playEffect("snds/mp3/zarkun/_12_chwwr.mp3");
                break;
            }
            case MatchEvent::Kind::SuitToName:
                // The controller can answer before askForSuit returns. In that case submit leaves
                // the follow-up to this loop, so the next seat is read from the model here. If the
                // phase is still NamingSuit, next is left alone and the table waits.
                askForSuit();
                // A seat that named it at once plays on; another is waited for (submit).
                if (match_.phase() == Match::Phase::Turn) next = match_.current();
                break;
            case MatchEvent::Kind::TurnGiven:
                next = e.seat;
                break;
            default:
                break;
        }
    }
    return next;
}

// The key is stored on the top card first, since the overload without arguments works out the icon
// from that card's suit.
void TableController::showSuitToFollow(const std::string& key) {
    S()->topCard->setSuitKey(key);
    showSuitToFollow();
}

// Hides the four suit icons, then shows the one for the top card's suit, or none for Suit::None.
// The top card is a record of its own that takes a played card's suit and rank, so naming another
// suit alters what is followed without touching the played card.
void TableController::showSuitToFollow() {
    auto* s = S();
    for (auto* icon :
         {&s->suitIconBastos, &s->suitIconOros, &s->suitIconCopas, &s->suitIconEspadas})
        if (*icon) (*icon)->setVisible(false);
    std::shared_ptr<Node> picked;
    switch (s->topCard->card().suit) {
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
    // Blinks when one icon replaces another. The first icon of all, or one that follows
    // Suit::None, appears without a blink because no icon was remembered.
    const bool changed = s->shownSuitIcon && s->shownSuitIcon != picked;
    s->shownSuitIcon = picked;
    if (picked) {
        picked->setVisible(true);
        if (changed && shown()) picked->runAction(Blink::create(0.5f, 3));
    }
    if (s->topCard->getRank() > 0 && s->suitBoxLabel)
        s->suitBoxLabel->setString(std::to_string(s->topCard->getRank()));
}

// The gate to the model for plays, draws and suit names. It returns an empty list, and leaves the
// match untouched, when the phase does not fit the move, when the seat is not the current one, or
// for NextRound. Callers read an empty list as a refusal.
Events TableController::apply(int seat, const Move& move) {
    const Match::Phase wanted =
        move.kind == Move::Kind::NameSuit ? Match::Phase::NamingSuit : Match::Phase::Turn;
    if (move.kind == Move::Kind::NextRound || match_.phase() != wanted || seat != match_.current())
        return {};
    Events events = match_.apply(move);
    told(events);
    return events;
}

// Entry point for a seat's answer. False means the move was not accepted, and the checks on seat,
// phase, turn flag and card come before anything is animated. A play or draw returns while its
// cards are still flying; the turn is passed when they arrive.
bool TableController::submit(int seatIndex, const Move& move) {
    // The local player's move at a table whose match is played elsewhere goes there first.
    if (remote_ && seatIndex == 0 && !told_) return forward(move);
    if (seatIndex < 0 || seatIndex >= match_.seats() || seatIndex != match_.current()) return false;
    TableSeat* seat = seatAt(seatIndex);
    if (!seat) return false;
    switch (move.kind) {
        case Move::Kind::NameSuit: {
            // Read and cleared before the move is applied. True means this call is running inside
            // askForSuit, whose caller will pass the turn; going on here as well would pass it
            // twice.
            const bool atOnce = askingSuit_;
            askingSuit_ = false;
            const Events events = apply(seatIndex, move);
            if (events.empty()) return false;
            showSuitToFollow(std::string(suitKey(move.suit)));
            // Named while the landing asked: the landing goes on. Named later (the suit panel, a
            // seat far away): play goes on from here.
            if (!atOnce && showAfterMove(events, 0, 0) >= 0) passTurn();
            return true;
        }
        case Move::Kind::Play: {
            if (match_.phase() != Match::Phase::Turn || !seat->isOnTurn()) return false;
            TableCard* card = tableCard(move.card);
            auto& hand = seat->getCards();
            // The card must exist on the table, lie in this seat's hand and be legal now. The
            // model is not changed here; onAnimatePlayedCard applies the play.
            if (!card || std::find(hand.begin(), hand.end(), card) == hand.end() ||
                !match_.isLegal(move.card))
                return false;
            if (TableSeat* human = seatAt(0)) human->setOnTurn(false);
            onAnimatePlayedCard(card, seat);
            return true;
        }
        case Move::Kind::Draw:
            if (match_.phase() != Match::Phase::Turn || !seat->isOnTurn()) return false;
            if (TableSeat* human = seatAt(0)) human->setOnTurn(false);
            // Cleared before the cards fly, so a second draw or a play from this seat is refused
            // until passTurn marks it again.
            seat->setOnTurn(false);
            return drawCards(seat);
        case Move::Kind::NextRound:
            break;
    }
    return false;
}

// askingSuit_ is true just for the length of the call to the controller. That is how submit tells
// an answer given on the spot from one that comes later, from a panel or from afar.
void TableController::askForSuit() {
    const int on = match_.current();
    SeatController* c = seatController(on);
    if (match_.phase() != Match::Phase::NamingSuit || !c) return;
    suitAsked_ = true;
    askingSuit_ = true;
    tellTurn(*c, on);
    askingSuit_ = false;
}

// Fills one kept view and lends it to the controller. A controller that answers at once can lead,
// through submit, back into this method while the outer call still holds that view, so a nested
// call gets a fresh view and leaves the kept one unchanged.
void TableController::tellTurn(SeatController& controller, int on) {
    if (turnViewInUse_) {
        controller.onTurn(seatView(match_, on));
        return;
    }
    // Clears the flag on every way out of the scope, an exception included; left set, it would
    // make each later turn build a new view.
    struct InUse {
        bool& flag;
        explicit InUse(bool& f) : flag(f) { flag = true; }
        ~InUse() { flag = false; }
    } inUse(turnViewInUse_);
    fillSeatView(turnView_, match_, on);
    controller.onTurn(turnView_);
}

// Lifts the human's playable cards and, when none can be played, may point at the pack. It also
// runs on other seats' turns: humanOnTurn is then false, which lowers the cards and hides the
// glow.
void TableController::showAids() {
    auto* s = S();
    if (s->players.empty()) return;
    // The tutorial's hints have the table to themselves.
    if (s->tutorialDeal > 0) return;
    const bool humanOnTurn = match_.phase() == Match::Phase::Turn && match_.current() == 0;
    bool anyPlayable = false;
    for (TableCard* c : s->players[0]->getCards()) {
        const bool playable = humanOnTurn && match_.isLegal(c->card());
        anyPlayable = anyPlayable || playable;
        // The lift changes the anchor and not the position, so home places and running moves are
        // unaffected.
        if (auto& sp = c->getShownSprite())
            sp->setAnchorPoint({0.5f, playable && options_.liftPlayable ? kLiftedAnchorY : 0.5f});
    }
    if (auto& glow = s->wizardGlow) {
        const bool point = humanOnTurn && !anyPlayable && options_.pointAtPack;
        // Stopped first, or each turn would add another endless blink on top of the last.
        glow->stopAllActions();
        glow->setVisible(point);
        if (point && shown()) {
            // Shown three quarters of each second and hidden for the last, switched in whole
            // steps in time with the turn bar's blink (both start in this frame), rather than
            // faded: a fade would redraw the table at every frame while the human thinks.
            glow->setOpacity(255);
            glow->runAction(RepeatForever::create(
                Sequence::create({DelayTime::create(0.75f), Hide::create(),
                                  DelayTime::create(0.25f), Show::create()})));
        }
    }
}

// Puts anchors back to the centre and hides the glow. A human's play calls this while the card is
// still in the hand, so the played card loses its lift before it flies.
void TableController::clearAids() {
    auto* s = S();
    if (s->players.empty() || s->tutorialDeal > 0) return;
    for (TableCard* c : s->players[0]->getCards())
        if (auto& sp = c->getShownSprite()) sp->setAnchorPoint({0.5f, 0.5f});
    if (auto& glow = s->wizardGlow) {
        glow->stopAllActions();
        glow->setVisible(false);
    }
}

// ---- drawing ----------------------------------------------------------------------------------

void TableController::addPackSprite() {
    packSprite_ = Sprite::create("img/versomore_2.png");
    placePack();
    addTouch(packSprite_.get(), false);
    if (Node* l = tableChild(tableLayer::kHint)) l->addChild(packSprite_, 1);
}

// Takes a card out of the pack and readies its sprites. With a seat it is the pack's front card,
// added to that hand and placed at the pack, ready to fly to its home. Without a seat it is the
// model's top pile card, set at the table's centre but not added to a layer, which is left to the
// caller. Returns null when there is no such card.
TableCard* TableController::getFirstCard(TableSeat* seat) {
    auto* s = S();
    auto* sm = M();
    TableCard* card = nullptr;
    if (!seat) {
        // The round's first table card, which the model has just turned up.
        if (match_.pile().empty()) return nullptr;
        card = tableCard(match_.pile().back());
        auto it = std::find(s->pack.begin(), s->pack.end(), card);
        if (it != s->pack.end()) s->pack.erase(it);
    } else {
        if (s->pack.empty()) return nullptr;
        card = s->pack.front();
        s->pack.erase(s->pack.begin());
    }
    if (!card) return nullptr;
    auto& face = card->getFaceSprite();
    auto& back = card->getBackSprite();
    if (seat) {
        auto& hand = seat->getCards();
        card->setHomeX(seat->getAnchorX());
        card->setHomeY(seat->getAnchorY());
        if (!hand.empty()) {
            // The home set here is a target for the flight; reorderCards settles the exact places
            // afterwards. With three cards held, a gap of 40 and a width of 60, the new card flies
            // to (40 * 2 + 60) / 2 = 70 right of centre, and the later layout of four puts it at
            // 60.
            const float n = static_cast<float>(hand.size() - 1);
            const float gap = handGapFor(seat, hand.size() + 1);
            if (seat->isVertical())
                card->setHomeY((gap * n + sm->cardWidth) * 0.5f + sm->visibleHeight * 0.5f);
            else if (seat->getPlace() == 't' && sm->bannerStepBack)
                card->setHomeX(2 * sm->cardWidth + gap * n);
            else
                card->setHomeX((gap * n + sm->cardWidth) * 0.5f + sm->visibleWidth * 0.5f);
        }
        hand.push_back(card);
        Node* hands = tableChild(tableLayer::kHands);
        // The human's card flies face up and takes touches. For any other seat the back flies
        // while the hidden face is parked at the card's home. Sprites leave their old parent
        // first, since a node can have just one.
        if (seat->getKind() == 'y') {
            card->setShownSprite(face);
            face->removeFromParentAndCleanup(true);
            face->setPosition(packPosition());
            face->setVisible(true);
            if (hands) hands->addChild(asNode(face));
            addTouch(face.get(), true);
        } else {
            face->setPosition(card->getHomeX(), card->getHomeY());
            face->setVisible(false);
            face->removeFromParentAndCleanup(true);
            card->setShownSprite(back);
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
        face->removeFromParentAndCleanup(true);
        card->setShownSprite(face);
        face->setPosition(sm->centerX, sm->centerY);
        face->setVisible(true);
    }
    return card;
}

// Applies the whole draw to the model at once, then replays its events on the pictures. Events up
// to CardsDrawn move cards into the hand now; those after it wait in pending_ until the last card
// has arrived. Returns false if the model refuses or there are no cards left to draw.
bool TableController::drawCards(TableSeat* seat) {
    auto* s = S();
    const int player = seatIndex(seat);
    const Events events = apply(player, Move::draw());
    if (events.empty()) return false;
    if (player == 0) clearAids();
    std::vector<TableCard*> taken;
    std::size_t i = 0;
    for (; i < events.size(); ++i) {
        const MatchEvent& e = events[i];
        if (e.kind == MatchEvent::Kind::PileReturned) {
            reloadCards(s->tablePile, false);
            // The pack as the rest of this draw takes from it: the cards still to come, then what
            // the model keeps.
            s->pack.clear();
            // The model's pack no longer holds the cards drawn by this move, so they are put back
            // in front. If A and B are still to come and the model keeps C and D, the pack becomes
            // A B C D. Cards drawn before this event are already in the hand, hence the start at i
            // + 1.
            for (std::size_t j = i + 1; j < events.size(); ++j)
                if (events[j].kind == MatchEvent::Kind::CardDrawn)
                    s->pack.push_back(tableCard(events[j].card));
            for (Card c : match_.pack()) s->pack.push_back(tableCard(c));
        } else if (e.kind == MatchEvent::Kind::CardDrawn) {
            // The pack's pictures follow the model's order; should they ever differ, the model's
            // card is the one taken.
            auto it = std::find(s->pack.begin(), s->pack.end(), tableCard(e.card));
            if (it != s->pack.end() && it != s->pack.begin())
                std::rotate(s->pack.begin(), it, it + 1);
            if (TableCard* c = getFirstCard(seat)) taken.push_back(c);
        } else if (e.kind == MatchEvent::Kind::NoCards) {
            keep();
            if (s->mainLayer)
                s->mainLayer->runAction(Sequence::create(
                    {DelayTime::create(1.0f), CallFunc::create([this] { noCardsDialog(); })}));
            return false;
        } else if (e.kind == MatchEvent::Kind::CardsDrawn) {
            // Steps past CardsDrawn, so the events kept for later begin with what follows it.
            ++i;
            break;
        }
    }
    pending_ = {};
    for (; i < events.size(); ++i) pending_.push_back(events[i]);
    animateDrawnCard(std::move(taken), 0, seat);
    return true;
}

// Flies the cards one after another: the end of each flight calls this method again with the next
// index. Once the index reaches the end, or at once for an empty list, the hand is laid out, the
// waiting events are shown and the turn is passed on.
void TableController::animateDrawnCard(std::vector<TableCard*> cards, std::size_t index,
                                       TableSeat* seat) {
    if (index < cards.size()) {
        playEffect(drawEffect());
        TableCard* card = cards[index];
        auto& sp = card->getShownSprite();
        const float seconds = pace_.flight(0.2f);
        auto move = MoveTo::create(seconds, {card->getHomeX(), card->getHomeY()});
        ActionPtr flight = move;
        // Unseen, only the move is stepped (its end goes on with the draw); the card takes its
        // size at once.
        if (seat->getKind() != 'y' && !shown())
            sp->setScale(1.0f);
        else if (seat->getKind() != 'y')
            flight = Spawn::create({move, ScaleTo::create(seconds, 1.0f)});
        // The list goes on with the call (it is called once).
        sp->runAction(CallAfter::create(std::move(flight),
                                        [this, cards = std::move(cards), index, seat]() mutable {
                                            animateDrawnCard(std::move(cards), index + 1, seat);
                                        }));
        return;
    }
    reorderCards(seat);
    const Events events = std::exchange(pending_, {});
    // Starts at 0, unlike the landing of a played card, because drawCards has already left out the
    // events of the draw itself.
    const int next = showAfterMove(events, 0, 0);
    keep();
    if (onCheckpoint) onCheckpoint("draw");
    if (next >= 0 && !match_.roundOver()) passTurn();
}

// ---- hands and flights ------------------------------------------------------------------------

void TableController::reorderCards(TableSeat* seat, bool animated) {
    auto* sm = M();
    auto& cards = seat->getCards();
    // The move log's panel keeps clear of the side and top hands as they grow or shrink.
    if (seat->getKind() != 'y') placeLogPieces();
    if (cards.empty()) return;
    const float n = static_cast<float>(cards.size());
    const float gap = handGapFor(seat, cards.size());
    if (seat->isVertical()) {
        const float half = (gap * (n - 1) + sm->cardWidth) * 0.5f;
        const float first = sm->visibleHeight * 0.5f - half + sm->cardWidth * 0.5f;
        for (std::size_t i = 0; i < cards.size(); ++i) {
            cards[i]->setHomeX(seat->getAnchorX());
            cards[i]->setHomeY(first + gap * static_cast<float>(i));
        }
    } else {
        // Centres the hand on the screen. Three cards with a gap of 50 and a width of 100 on a
        // screen 800 wide give half = 100 and first = 350, so the centres lie at 350, 400 and 450.
        // With bannerStepBack the top hand starts two card widths from the left instead.
        const float half = (gap * (n - 1) + sm->cardWidth) * 0.5f;
        float first = sm->visibleWidth * 0.5f - half + sm->cardWidth * 0.5f;
        if (seat->getPlace() == 't' && sm->bannerStepBack) first = 2 * sm->cardWidth;
        for (std::size_t i = 0; i < cards.size(); ++i) {
            cards[i]->setHomeX(first + gap * static_cast<float>(i));
            cards[i]->setHomeY(seat->getAnchorY());
        }
    }
    // Nobody waits for a computer's hand to slide: unseen, its cards stand at their homes at once.
    // The human's slide is waited for (a finger takes a card where it lies), so it always runs.
    if (!shown() && seat->getKind() != 'y') animated = false;
    for (TableCard* c : cards) {
        auto& sp = c->getShownSprite();
        if (!sp) continue;
        if (animated)
            sp->runAction(MoveTo::create(pace_.flight(0.4f), {c->getHomeX(), c->getHomeY()}));
        else if (sp->getNumberOfRunningActions() == 0)
            sp->setPosition(c->getHomeX(), c->getHomeY());
        // A card still flying in carries the call that goes on with the deal or the draw: it
        // is left to land, and laid out again after (relayoutTable).
    }
    if (seat->getKind() == 'y') updateFocusRing();
}

// Applies the play to the model, then sends the card to the table's centre. The events go to
// pending_ for land to show. A card not in the hand, or a seat that is not current, changes
// nothing.
void TableController::onAnimatePlayedCard(TableCard* card, TableSeat* seat) {
    auto* s = S();
    auto* sm = M();
    auto& hand = seat->getCards();
    auto it = std::find(hand.begin(), hand.end(), card);
    if (it == hand.end()) return;
    const int player = seatIndex(seat);
    if (player != match_.current()) return;
    Events events = apply(player, Move::play(card->card()));
    if (events.empty()) {
        // The model refused the card: it goes back to its place in the hand.
        onAnimateBackCard(card);
        return;
    }
    if (seat->getKind() == 'y') clearAids();
    pending_ = std::move(events);
    hand.erase(it);
    // One card in flight per turn: the seat may not play or draw again before it lands.
    seat->setOnTurn(false);
    reorderCards(seat);
    // A shared pointer of its own keeps the sprite alive between leaving the hand's layer and
    // joining the table's.
    std::shared_ptr<CardSprite> sp = card->getShownSprite();
    if (sp) sp->removeFromParentAndCleanup(true);
    const bool human = seat->getKind() == 'y';
    if (!human) {
        auto& face = card->getFaceSprite();
        face->removeFromParentAndCleanup(true);
        face->setVisible(true);
        card->setShownSprite(face);
        sp = face;
    }
    // Added under the flying tag, by which land finds it and makes it the top card.
    if (Node* table = tableChild(tableLayer::kTableCards))
        table->addChild(asNode(sp), 1, tableLayer::kFlyingCard);
    s->tablePile.push_back(card);
    // Copied as the flight starts, so the top card is already right when land reads its suit and
    // rank.
    s->topCard->setSuitKey(card->getSuitKey());
    s->topCard->setRank(card->getRank());
    playEffect(drawEffect());
    const float seconds = pace_.flight(0.2f);
    auto move = MoveTo::create(seconds, {sm->centerX, sm->centerY});
    ActionPtr flight = move;
    if (!shown() && (seat->isVertical() || !human)) {
        // Unseen, only the move is stepped (its end lands the card); the card takes its size and
        // turn at once.
        if (seat->isVertical()) sp->setRotation(sp->getRotation() - 90);
        sp->setScale(1.0f);
    } else if (seat->isVertical())
        flight =
            Spawn::create({move, RotateBy::create(seconds, -90), ScaleTo::create(seconds, 1.0f)});
    else if (!human)
        flight = Spawn::create({move, ScaleTo::create(seconds, 1.0f)});
    sp->runAction(
        CallAfter::create(std::move(flight), [this, card, seat] { onFlightFinished(card, seat); }));
}

// A refused card never left the hand, so its home is still valid and it slides back there from
// wherever it lies.
void TableController::onAnimateBackCard(TableCard* card) {
    if (auto& sp = card->getShownSprite())
        sp->runAction(MoveTo::create(pace_.flight(0.2f), {card->getHomeX(), card->getHomeY()}));
}
