#include <algorithm>

#include "game/Random.h"
#include "table/QVFunctions.h"
#include "table/TableDeps.h"
#include "table/TableView.h"

// The turn: whose it is, the computer's move, a card's flight and landing, drawing. Every decision
// is the match model's; this file shows the events each move returns.

using namespace engine;
using namespace tableview;

std::string QVFunctions::effectPath(const std::string& name) const {
    const std::string& ext = S()->soundExt;
    return "snds/" + ext + "/" + name + "." + ext;
}

void QVFunctions::playEffect(const std::string& file) const {
    if (!platform::soundHeard(D()->getStore(), file)) return;
    if (auto* audio = D()->getAudio()) audio->playEffect(file);
}

// ---- turn engine ------------------------------------------------------------------------------

bool QVFunctions::onCardTouched(QVCardBean* card, QVPlayerBean*) {
    return match_.isLegal(card->card());
}

int QVFunctions::getNextActif() {
    auto* s = S();
    const Match::Phase phase = match_.phase();
    if (phase == Match::Phase::Turn || phase == Match::Phase::NamingSuit)
        s->currentPlayer = match_.current();
    return s->currentPlayer;
}

void QVFunctions::changeHand(bool keepTurn) {
    auto* s = S();
    if (!keepTurn) getNextActif();
    turnGiven_ = true;
    QVPlayerBean* seat = seatAt(s->currentPlayer);
    if (!seat) return;
    seat->setMayMove(true);
    if (s->currentPlayer == 0 && s->smartWizard > 0) showWizardHint();
    if (s->currentPlayer != 0 && s->mainLayer) {
        QVCardBean* choice = devicePlayedCard(seat);
        s->mainLayer->runAction(
            Sequence::create({DelayTime::create(pace_.cpuDelay()),
                              CallFunc::create([this, choice] { playDevice(choice); })}));
        if (platform::soundSwitchOn(D()->getStore()) && seat->getName() == kVoiced && !choice) {
            std::string line;
            float delay = 0.7f;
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
            // Said while the seat thinks, at the same point of its (paced) delay.
            delay *= pace_.cpuDelay() / platform::Pace::kNormalCpuDelay;
            s->mainLayer->runAction(Sequence::create(
                {DelayTime::create(delay), CallFunc::create([this, line] { playEffect(line); })}));
        }
    }
    activatePlayer();
    updateFocusRing();
    showAids();
    keep();
    if (onCheckpoint) onCheckpoint("turn");
}

void QVFunctions::activatePlayer() {
    auto* s = S();
    for (QVPlayerBean* p : s->players) {
        if (auto& bar = p->getBarhand()) {
            // Stopped first: a stopped blink puts back the visibility it started from.
            bar->stopAllActions();
            bar->setVisible(false);
        }
        styleNameLabel(p, false);
    }
    QVPlayerBean* seat = seatAt(s->currentPlayer);
    if (!seat) return;
    styleNameLabel(seat, true);
    if (auto& bar = seat->getBarhand()) {
        bar->setVisible(true);
        bar->runAction(RepeatForever::create(Blink::create(2.0f, 8)));
    }
    // The plate of the seat on turn may now show where the pile's mark lies.
    placeTopMark();
}

void QVFunctions::onPathFinished(QVCardBean* card, QVPlayerBean*) {
    const unsigned generation = generation_;
    D()->performFunctionInMainThread([this, card, generation] {
        if (generation == generation_) land(card);
    });
}

void QVFunctions::land(QVCardBean* card) {
    auto* s = S();
    if (auto* audio = D()->getAudio()) audio->stopAllEffects();
    const int number = gameRand();
    if (Node* table = tableChild(tableLayer::kTableCards)) {
        table->removeChildByTag(tableLayer::kTopCard);
        if (Node* flying = table->getChildByTag(tableLayer::kFlyingCard))
            flying->setTag(tableLayer::kTopCard);
    }
    const Events events = pending_;
    pending_ = {};
    const int player = events.empty() ? s->currentPlayer : events[0].seat;
    QVPlayerBean* seat = seatAt(player);
    if (!seat) return;
    seat->setMayMove(false);
    const int rank = card->getCode();
    if (rank != 7) drawTypeToPlay();
    if (seat->getCards().empty()) s->finisherIndex = player;
    if (rank != 2) s->cardsToCatch = 0;
    const int next = showAfterMove(events, 1, number);
    keep();
    if (onCheckpoint) onCheckpoint("landing");
    if (next >= 0 && !s->roundOver) changeHand(false);
}

int QVFunctions::showAfterMove(const Events& events, std::size_t from, int voiceNumber) {
    auto* s = S();
    int next = -1;
    for (std::size_t i = from; i < events.size(); ++i) {
        const MatchEvent& e = events[i];
        switch (e.kind) {
            case MatchEvent::Kind::PenaltyGrew: {
                s->cardsToCatch = e.count;
                QVPlayerBean* seat = seatAt(e.seat);
                if (odd(voiceNumber) && seat && seat->getName() == kVoiced)
                    playEffect("snds/mp3/zarkun/_dzilk2_makhassk.mp3");
                else
                    playEffect(effectPath("zilk_" + std::to_string(s->cardsToCatch)));
                break;
            }
            case MatchEvent::Kind::AnotherTurn:
                s->finisherIndex = -1;
                break;
            case MatchEvent::Kind::RoundScored:
                checkForWinner();
                break;
            case MatchEvent::Kind::TurnSkipped: {
                s->currentPlayer = e.seat;
                QVPlayerBean* skipped = seatAt(e.seat);
                if (odd(voiceNumber) && skipped && skipped->getName() == kVoiced)
                    playEffect("snds/mp3/zarkun/_12_chwwr.mp3");
                break;
            }
            case MatchEvent::Kind::SuitToName:
                if (e.seat == 0) {
                    openSuitChoice();
                } else {
                    deviceChooseType();
                    if (match_.phase() == Match::Phase::Turn) next = match_.current();
                }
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
    const bool changed = s->shownSuitIcon && s->shownSuitIcon != picked;
    s->shownSuitIcon = picked;
    if (picked) {
        picked->setVisible(true);
        if (changed) picked->runAction(Blink::create(0.5f, 3));
    }
    if (s->topCard->getCode() > 0 && s->suitBoxLabel)
        s->suitBoxLabel->setString(std::to_string(s->topCard->getCode()));
}

void QVFunctions::humanNamesSuit(Suit suit) {
    if (match_.phase() != Match::Phase::NamingSuit || match_.current() != 0) return;
    const Events events = ask(match_.nameSuit(suit));
    if (events.empty()) return;
    drawTypeToPlay(std::string(suitKey(suit)));
    if (showAfterMove(events, 0, 0) >= 0) changeHand(false);
}

void QVFunctions::showAids() {
    auto* s = S();
    if (s->players.empty()) return;
    // The tutorial's hints have the table to themselves.
    if (s->smartWizard > 0) return;
    const bool humanOnTurn = match_.phase() == Match::Phase::Turn && match_.current() == 0;
    bool anyPlayable = false;
    for (QVCardBean* c : s->players[0]->getCards()) {
        const bool playable = humanOnTurn && match_.isLegal(c->card());
        anyPlayable = anyPlayable || playable;
        if (auto& sp = c->getAnimatedSprite())
            sp->setAnchorPoint({0.5f, playable && options_.liftPlayable ? kLiftedAnchorY : 0.5f});
    }
    if (auto& glow = s->wizardGlow) {
        const bool point = humanOnTurn && !anyPlayable && options_.pointAtPack;
        glow->stopAllActions();
        glow->setVisible(point);
        if (point) {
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

void QVFunctions::clearAids() {
    auto* s = S();
    if (s->players.empty() || s->smartWizard > 0) return;
    for (QVCardBean* c : s->players[0]->getCards())
        if (auto& sp = c->getAnimatedSprite()) sp->setAnchorPoint({0.5f, 0.5f});
    if (auto& glow = s->wizardGlow) {
        glow->stopAllActions();
        glow->setVisible(false);
    }
}

// ---- computer seats ---------------------------------------------------------------------------

QVCardBean* QVFunctions::devicePlayedCard(QVPlayerBean* seat) {
    if (seatIndex(seat) != match_.current() || match_.phase() != Match::Phase::Turn) return nullptr;
    const Move move = moveBy(cpuStyle_);
    return move.kind == Move::Kind::Play ? bean(move.card) : nullptr;
}

void QVFunctions::playDevice(QVCardBean* card) {
    auto* s = S();
    if (s->currentPlayer == 0) return;
    QVPlayerBean* seat = seatAt(s->currentPlayer);
    if (!seat || !seat->isMayMove()) return;
    if (match_.phase() != Match::Phase::Turn || match_.current() != s->currentPlayer) return;
    s->players[0]->setMayMove(false);
    auto& hand = seat->getCards();
    // The choice was made a second ago; play it only if it is still in the hand and may still go.
    if (card &&
        (std::find(hand.begin(), hand.end(), card) == hand.end() || !match_.isLegal(card->card())))
        card = nullptr;
    if (card)
        onAnimatePlayedCard(card, seat);
    else
        catchCards(seat);
}

void QVFunctions::deviceChooseType() {
    if (match_.phase() != Match::Phase::NamingSuit) return;
    const Move move = moveBy(cpuStyle_);
    if (move.kind != Move::Kind::NameSuit) return;
    if (ask(match_.nameSuit(move.suit)).empty()) return;
    drawTypeToPlay(std::string(suitKey(move.suit)));
}

// ---- drawing ----------------------------------------------------------------------------------

void QVFunctions::drawCartaToCatch() {
    packSprite_ = Sprite::create("img/versomore_2.png");
    placePack();
    addTouch(packSprite_.get(), false);
    if (Node* l = tableChild(tableLayer::kHint)) l->addChild(packSprite_, 1);
}

QVCardBean* QVFunctions::getFirstCard(QVPlayerBean* seat) {
    auto* s = S();
    QVCardBean* card = nullptr;
    if (!seat) {
        // The round's first table card, which the model has just turned up.
        if (match_.pile().empty()) return nullptr;
        card = bean(match_.pile().back());
        auto it = std::find(s->pack.begin(), s->pack.end(), card);
        if (it != s->pack.end()) s->pack.erase(it);
    } else {
        if (s->pack.empty()) return nullptr;
        card = s->pack.front();
        s->pack.erase(s->pack.begin());
    }
    if (!card) return nullptr;
    auto& face = card->getAnimatedSpriteHidden();
    auto& back = card->getAnimatedSpriteVerso();
    if (seat) {
        auto& hand = seat->getCards();
        card->setInitX(seat->getpX());
        card->setInitY(seat->getpY());
        if (!hand.empty()) {
            const float n = static_cast<float>(hand.size() - 1);
            const float gap = handGapFor(seat, hand.size() + 1);
            if (seat->isVertical())
                card->setInitY((gap * n + s->cardWidth) * 0.5f + s->visibleHeight * 0.5f);
            else if (seat->getQvposition() == 't' && s->bannerStepBack)
                card->setInitX(2 * s->cardWidth + gap * n);
            else
                card->setInitX((gap * n + s->cardWidth) * 0.5f + s->visibleWidth * 0.5f);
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
        face->removeFromParentAndCleanup(true);
        card->setAnimatedSprite(face);
        face->setPosition(s->centerX, s->centerY);
        face->setVisible(true);
    }
    return card;
}

bool QVFunctions::catchCards(QVPlayerBean* seat) {
    auto* s = S();
    const int player = seatIndex(seat);
    if (player < 0 || player != match_.current() || match_.phase() != Match::Phase::Turn)
        return false;
    const Events events = ask(match_.draw());
    if (player == 0) clearAids();
    s->cardsToCatch = 0;
    std::vector<QVCardBean*> taken;
    std::size_t i = 0;
    for (; i < events.size(); ++i) {
        const MatchEvent& e = events[i];
        if (e.kind == MatchEvent::Kind::PileReturned) {
            reloadCards(s->tablePile, false);
            // The pack as the rest of this draw takes from it: the cards still to come, then what
            // the model keeps.
            s->pack.clear();
            for (std::size_t j = i + 1; j < events.size(); ++j)
                if (events[j].kind == MatchEvent::Kind::CardDrawn)
                    s->pack.push_back(bean(events[j].card));
            for (Card c : match_.pack()) s->pack.push_back(bean(c));
        } else if (e.kind == MatchEvent::Kind::CardDrawn) {
            // The pack's pictures follow the model's order; should they ever differ, the model's
            // card is the one taken.
            auto it = std::find(s->pack.begin(), s->pack.end(), bean(e.card));
            if (it != s->pack.end() && it != s->pack.begin())
                std::rotate(s->pack.begin(), it, it + 1);
            if (QVCardBean* c = getFirstCard(seat)) taken.push_back(c);
        } else if (e.kind == MatchEvent::Kind::NoCards) {
            keep();
            if (s->mainLayer)
                s->mainLayer->runAction(Sequence::create(
                    {DelayTime::create(1.0f), CallFunc::create([this] { noCardsDialog(); })}));
            return false;
        } else if (e.kind == MatchEvent::Kind::CardsDrawn) {
            ++i;
            break;
        }
    }
    pending_ = {};
    for (; i < events.size(); ++i) pending_.push_back(events[i]);
    onAnimateCatchedCard(taken, 0, seat);
    return true;
}

void QVFunctions::onAnimateCatchedCard(std::vector<QVCardBean*> cards, std::size_t index,
                                       QVPlayerBean* seat) {
    auto* s = S();
    if (index < cards.size()) {
        playEffect(effectPath("draw"));
        QVCardBean* card = cards[index];
        auto& sp = card->getAnimatedSprite();
        const float seconds = pace_.flight(0.2f);
        auto move = MoveTo::create(seconds, {card->getInitX(), card->getInitY()});
        ActionPtr flight = move;
        if (seat->getPlayerType() != 'y')
            flight = Spawn::create({move, ScaleTo::create(seconds, 1.0f)});
        sp->runAction(Sequence::create({flight, CallFunc::create([this, cards, index, seat] {
                                            onAnimateCatchedCard(cards, index + 1, seat);
                                        })}));
        return;
    }
    reorderCards(seat);
    const Events events = pending_;
    pending_ = {};
    const int next = showAfterMove(events, 0, 0);
    keep();
    if (onCheckpoint) onCheckpoint("draw");
    if (next >= 0 && !s->roundOver) changeHand(false);
}

// ---- hands and flights ------------------------------------------------------------------------

void QVFunctions::reorderCards(QVPlayerBean* seat, bool animated) {
    auto* s = S();
    auto& cards = seat->getCards();
    if (cards.empty()) return;
    const float n = static_cast<float>(cards.size());
    const float gap = handGapFor(seat, cards.size());
    if (seat->isVertical()) {
        const float half = (gap * (n - 1) + s->cardWidth) * 0.5f;
        const float first = s->visibleHeight * 0.5f - half + s->cardWidth * 0.5f;
        for (std::size_t i = 0; i < cards.size(); ++i) {
            cards[i]->setInitX(seat->getpX());
            cards[i]->setInitY(first + gap * static_cast<float>(i));
        }
    } else {
        const float half = (gap * (n - 1) + s->cardWidth) * 0.5f;
        float first = s->visibleWidth * 0.5f - half + s->cardWidth * 0.5f;
        if (seat->getQvposition() == 't' && s->bannerStepBack) first = 2 * s->cardWidth;
        for (std::size_t i = 0; i < cards.size(); ++i) {
            cards[i]->setInitX(first + gap * static_cast<float>(i));
            cards[i]->setInitY(seat->getpY());
        }
    }
    for (QVCardBean* c : cards) {
        auto& sp = c->getAnimatedSprite();
        if (!sp) continue;
        if (animated)
            sp->runAction(MoveTo::create(pace_.flight(0.4f), {c->getInitX(), c->getInitY()}));
        else if (sp->getNumberOfRunningActions() == 0)
            sp->setPosition(c->getInitX(), c->getInitY());
        // A card still flying in carries the call that goes on with the deal or the draw: it
        // is left to land, and laid out again after (relayoutTable).
    }
    if (seat->getPlayerType() == 'y') updateFocusRing();
}

void QVFunctions::onAnimatePlayedCard(QVCardBean* card, QVPlayerBean* seat) {
    auto* s = S();
    auto& hand = seat->getCards();
    auto it = std::find(hand.begin(), hand.end(), card);
    if (it == hand.end()) return;
    if (seatIndex(seat) != match_.current()) return;
    const Events events = ask(match_.play(card->card()));
    if (events.empty()) {
        // The model refused the card: it goes back to its place in the hand.
        onAnimateBackCard(card);
        return;
    }
    if (seat->getPlayerType() == 'y') clearAids();
    pending_ = events;
    hand.erase(it);
    // One card in flight per turn: the seat may not play or draw again before it lands.
    seat->setMayMove(false);
    reorderCards(seat);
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
    s->topCard->setFileName(card->getFileName());
    s->topCard->setCode(card->getCode());
    playEffect(effectPath("draw"));
    const float seconds = pace_.flight(0.2f);
    auto move = MoveTo::create(seconds, {s->centerX, s->centerY});
    ActionPtr flight = move;
    if (seat->isVertical())
        flight =
            Spawn::create({move, RotateBy::create(seconds, -90), ScaleTo::create(seconds, 1.0f)});
    else if (!human)
        flight = Spawn::create({move, ScaleTo::create(seconds, 1.0f)});
    sp->runAction(Sequence::create(
        {flight, CallFunc::create([this, card, seat] { onPathFinished(card, seat); })}));
}

void QVFunctions::onAnimateBackCard(QVCardBean* card) {
    if (auto& sp = card->getAnimatedSprite())
        sp->runAction(MoveTo::create(pace_.flight(0.2f), {card->getInitX(), card->getInitY()}));
}
