/*
 * Builds the table and brings it to the start of play. TableScene calls init, makes the seats,
 * then calls loadCards and setUpTable; after that a round goes through startRound and dealRound,
 * while a saved match goes through continueMatch. The match decides where each card lies, and the
 * code here finds the table card for it through tableCards_ and copies the pack and the pile into
 * the table's own lists. Events from the match pass through told, which brings them to the
 * expert's memory, the log, the keeper and the seats that watch.
 */
#include <algorithm>

#include "engine/core/KeyValueStore.h"
#include "engine/core/Label.h"
#include "engine/core/TextureCache.h"
#include "game/HandLayout.h"
#include "table/TableController.h"
#include "table/TableDeps.h"
#include "table/TableView.h"
#include "ui/PlayerSettings.h"

// Building the table: its long-lived pieces, the 40 cards, the gathering of the pack, the deal and
// the laying out of a prepared position.

using namespace engine;
using namespace tableview;

TableController::~TableController() = default;

bool TableController::shown() const {
    return !director_->isUnseen();
}

Vec2 TableController::packPosition() const {
    // An x of zero or less counts as no place set. The pack then stands two card widths right of
    // the centre: with the centre at 480 and cards 70 wide, at 620.
    if (packPlace_.x > 0) return packPlace_;
    return {M()->centerX + 2 * M()->cardWidth, M()->centerY};
}

Node* TableController::tableChild(int tag) const {
    auto& main = S()->mainLayer;
    // Null while the table has no layer, so callers test the result before adding to it.
    return main ? main->getChildByTag(tag) : nullptr;
}

TableSeat* TableController::seatAt(int index) const {
    auto& players = S()->players;
    if (index < 0 || index >= static_cast<int>(players.size())) return nullptr;
    return players[static_cast<std::size_t>(index)];
}

int TableController::seatIndex(const TableSeat* seat) const {
    auto& players = S()->players;
    auto it = std::find(players.begin(), players.end(), seat);
    // A seat that is not at this table gives -1, which seatAt turns into null.
    return it == players.end() ? -1 : static_cast<int>(it - players.begin());
}

TableCard* TableController::tableCard(Card card) const {
    // Each suit has thirteen slots, indexed by the rank as it stands: rank 7 of the suit numbered
    // 2 is at 2 * 13 + 7 = 33. Ranks that no card has leave null slots. addCards and cardIndex in
    // TableRemote.cpp use the same sum, so the three must change together.
    const int i = static_cast<int>(card.suit) * 13 + card.rank;
    return i >= 0 && i < static_cast<int>(tableCards_.size())
               ? tableCards_[static_cast<std::size_t>(i)]
               : nullptr;
}

// Only queues the events. memory_ reads them when catchUpMemory runs, so the queue grows until
// then or until the next round's first card.
void TableController::noteForMemory(const Events& events) {
    for (const MatchEvent& e : events) {
        // The memory forgets everything at a round's first card: what came before is not needed.
        if (e.kind == MatchEvent::Kind::CardTurnedUp) memoryBacklog_.clear();
        memoryBacklog_.push_back(e);
    }
}

// Whatever reads memory_ must call this first, or it sees an older position. The queue is emptied
// afterwards so that no event is observed twice, and the events go in the order they came.
void TableController::catchUpMemory() const {
    if (memoryBacklog_.empty()) return;
    for (const MatchEvent& e : memoryBacklog_) memory_.observe(e);
    memoryBacklog_.clear();
}

// made may replace the list with a corrected one, so it comes before ask: the log, the memory and
// the seats then all work from the same events. The caller's own list is changed, and dealRound
// reads it afterwards.
void TableController::told(Events& events) {
    made(events);
    ask(events);
}

void TableController::ask(const Events& events) {
    noteForMemory(events);
    // Advice belongs to the position before these events, so the first new event ends it. An empty
    // list changes nothing and leaves the advice standing.
    if (!events.empty()) clearAdvice();
    if (onEvent)
        for (const MatchEvent& e : events) onEvent(e);
    logEvents(events);
    if (!remote_) keeper_.note(events);
    // The loop stops at the match's seats, although fillSeats may have filled more, so spare
    // controllers hear nothing. Each watcher gets the list eventsSeenBy makes for its own seat,
    // not the full one.
    if (!events.empty())
        for (int i = 0; i < match_.seats(); ++i)
            if (SeatController* c = seats_[static_cast<std::size_t>(i)].get();
                c && c->watchesEvents())
                c->onEvents(eventsSeenBy(events, i));
}

// ---- seats -----------------------------------------------------------------------------------

void TableController::seat(int index, std::unique_ptr<SeatController> controller) {
    // An index out of range is ignored, and the controller passed in is destroyed with the call.
    if (index < 0 || index >= kMaxSeats) return;
    // The controller that sat here before is destroyed by this assignment, so pointers got earlier
    // from seatController or humanInput must not be kept across it.
    seats_[static_cast<std::size_t>(index)] = std::move(controller);
    // The expert reads a computer seat's moves by the rule it plays, any other seat's as a
    // person's.
    // The events already shown are read by the rule the seat had then.
    catchUpMemory();
    if (index > 0) memory_.setRule(index, seatRuleAt(index));
}

SeatController* TableController::seatController(int index) const {
    return index >= 0 && index < kMaxSeats ? seats_[static_cast<std::size_t>(index)].get()
                                           : nullptr;
}

// Null when seat 0 has a controller other than a HumanSeat, so each use has to test it.
HumanInput* TableController::humanInput() const {
    auto* human = dynamic_cast<HumanSeat*>(seats_[0].get());
    return human ? &human->input() : nullptr;
}

SeatRule TableController::seatRuleAt(int index) const {
    // An empty seat fails the cast as well and reads as Open. The computer seats share one
    // cpuStyle_, so the rule follows from the kind of controller and not from the index.
    return dynamic_cast<const ComputerSeat*>(seatController(index)) ? seatRuleOf(cpuStyle_)
                                                                    : SeatRule::Open;
}

void TableController::fillSeats() {
    // Every seat a table of any size has: a match continued from a save has its own size.
    for (int i = 0; i < kMaxSeats; ++i) {
        auto& c = seats_[static_cast<std::size_t>(i)];
        // A seat already taken is left alone. That is how the remote seats TableScene puts in
        // before init outlast this call, and how controllers last from one match to the next.
        if (c) continue;
        if (i == 0)
            c = std::make_unique<HumanSeat>(*this);
        else
            c = std::make_unique<ComputerSeat>(*this, i);
    }
}

// False means there is no layer and the call will never come. Once it is accepted, stopping the
// layer's actions, as relayFrom does, drops it too.
bool TableController::after(float seconds, std::function<void()> call) {
    return runOnLayer(CallAfter::create(DelayTime::create(seconds), std::move(call)));
}

bool TableController::runOnLayer(ActionPtr action) {
    auto& layer = S()->mainLayer;
    if (!layer) return false;
    layer->runAction(std::move(action));
    return true;
}

void TableController::keep() {
    // A match played elsewhere is kept there.
    if (remote_) return;
    // The names and the log are gathered only for a keeper that saves matches; otherwise it gets
    // the match with an empty list.
    if (keeper_.savesMatches())
        keeper_.checkpoint(match_, seatNames(), logToKeep());
    else
        keeper_.checkpoint(match_, {});
}

// In seat order with the local player first. continueMatch relies on that: it reads the names from
// index 1 and leaves the player's own alone.
std::vector<std::string> TableController::seatNames() const {
    std::vector<std::string> names;
    for (const TableSeat* p : S()->players) names.push_back(p->getName());
    return names;
}

// Rebuilds both lists in the match's order, so the back of tablePile is the card on top. It moves
// no picture. The cards must have been loaded, or the lists fill with nulls.
void TableController::syncPackAndPile() {
    auto* s = S();
    s->pack.clear();
    for (Card c : match_.pack()) s->pack.push_back(tableCard(c));
    s->tablePile.clear();
    for (Card c : match_.pile()) s->tablePile.push_back(tableCard(c));
}

void TableController::ensureTableMetrics() {
    auto* sm = M();
    // The measures are kept in the shared view state, so a table made after another finds them
    // there and leaves them as they are.
    if (sm->visibleWidth > 0 && sm->handGapX > 0) return;
    Size v = D()->getVisibleSize();
    sm->visibleWidth = v.width;
    sm->visibleHeight = v.height;
    sm->centerX = v.width * 0.5f;
    sm->centerY = v.height * 0.5f;
    // Used when the sheet's size can't be had: five columns by two rows, the same grid addCards
    // cuts. Cards of 100 by 150 give a sheet of 500 by 300.
    float sheetW = sm->cardWidth * 5, sheetH = sm->cardHeight * 2;
    if (auto sheet = services_.textures().getSize("baraja/bastos1.png")) {
        sheetW = sheet->width;
        sheetH = sheet->height;
    }
    storeHandLayout(computeHandLayout(sheetW, sheetH, v.width, v.height, sm->bannerStepBack), *sm);
}

// The handlers look up humanInput() at each touch instead of keeping the pointer, because seat can
// replace the controller while the node lives on. Without a human in seat 0 the began handler
// returns false and the touch is not claimed.
void TableController::addTouch(Node* node, bool cardHandlers) {
    // The touches go to the input of the local human's seat, when the local human plays it.
    if (!cardHandlers) {
        addTouchBegan(node, [this](Touch* a, Event* e) {
            HumanInput* t = humanInput();
            return t && t->onTouchBeganPack(a, e);
        });
        return;
    }
    auto l = EventListenerTouchOneByOne::create();
    l->setSwallowTouches(true);
    l->onTouchBegan = [this](Touch* a, Event* e) {
        HumanInput* t = humanInput();
        return t && t->onTouchBeganPlay(a, e);
    };
    l->onTouchMoved = [this](Touch* a, Event* e) {
        if (HumanInput* t = humanInput()) t->onTouchMovedPlay(a, e);
    };
    l->onTouchEnded = [this](Touch* a, Event* e) {
        if (HumanInput* t = humanInput()) t->onTouchEndedPlay(a, e);
    };
    // A cancelled touch brings no ended event, so without this handler the input would not hear
    // that the touch is over.
    l->onTouchCancelled = [this](Touch* a, Event* e) {
        if (HumanInput* t = humanInput()) t->onTouchCancelledPlay(a, e);
    };
    D()->getEventDispatcher()->addEventListenerWithSceneGraphPriority(l, node);
}

void TableController::addTouchBegan(Node* node, std::function<bool(Touch*, Event*)> began) {
    auto l = EventListenerTouchOneByOne::create();
    l->setSwallowTouches(true);
    l->onTouchBegan = std::move(began);
    D()->getEventDispatcher()->addEventListenerWithSceneGraphPriority(l, node);
}

// ---- set-up ----------------------------------------------------------------------------------

void TableController::init() {
    // The players do not exist yet, so the match made here has two seats for the time being.
    // startRound makes another when the count differs, and continueMatch puts the saved match in
    // its place.
    auto* s = S();
    auto* sm = M();
    dialogMode_ = DialogMode::None;
    // A new table starts a new match, whatever the last table left behind.
    startMatch(2);
    pending_ = {};
    hintsShown_.clear();
    keeper_ = MatchKeeper();
    for (auto* slot : {&s->woodPanel, &s->woodPanel2}) {
        auto panel = Sprite::create("img/wood-2.png");
        *slot = panel;
        // Two panel heights below the bottom edge, since y grows upwards: a panel 300 high waits
        // at -600.
        panel->setPosition(sm->visibleWidth * 0.5f, -2 * panel->getContentSize().height);
        panel->setVisible(false);
        if (Node* dialogs = tableChild(tableLayer::kDialogs)) dialogs->addChild(panel, 1);
    }
}

void TableController::setUpTable(const platform::GameOptions& options) {
    auto* s = S();
    auto* sm = M();
    turnGiven_ = false;
    options_ = options;
    // Built from options_, so the options have to be stored first. Deal flights take their length
    // from pace_, which is why this method must run before the first deal.
    pace_ = platform::Pace(options_);
    keyboardUsed_ = false;
    handFocus_ = suitFocus_ = boardFocus_ = 0;
    focusRing_.reset();
    buildLogPieces();

    auto suitTouch = EventListenerTouchOneByOne::create();
    suitTouch->setSwallowTouches(true);
    suitTouch->onTouchBegan = [this](Touch* a, Event* e) {
        HumanInput* t = humanInput();
        return t && t->onTouchBeganSuit(a, e);
    };

    s->suitButtonBastos = Sprite::create("img/signe/zarwata.png");
    s->suitButtonOros = Sprite::create("img/signe/dhab.png");
    s->suitButtonCopas = Sprite::create("img/signe/tabqa.png");
    s->suitButtonEspadas = Sprite::create("img/signe/seef.png");

    Node* dialogs = tableChild(tableLayer::kDialogs);
    auto shade = Sprite::create();
    shade->setVisible(false);
    shade->setColor({55, 55, 55});
    shade->setOpacity(220);
    shade->setTextureRect(Rect(0, 0, sm->visibleWidth, sm->visibleHeight));
    shade->setPosition(sm->centerX, sm->centerY);
    s->suitChoiceShade = shade;
    if (dialogs) dialogs->addChild(shade);

    auto panel = Sprite::create("img/choice-cont.png");
    panel->setPosition(sm->visibleWidth * 0.5f, -2 * panel->getContentSize().height);
    panel->setVisible(false);
    s->suitChoicePanel = panel;
    // Added after the shade at the same order, so the panel is drawn over it.
    if (dialogs) dialogs->addChild(panel);

    const float W = panel->getContentSize().width, H = panel->getContentSize().height;
    // The buttons stand in the middle of the panel's four quarters. On a panel 400 wide their
    // centres are at 50, 150, 250 and 350.
    s->suitButtonBastos->setPosition(W * 1 / 8, H * 0.5f);
    s->suitButtonCopas->setPosition(W * 3 / 8, H * 0.5f);
    s->suitButtonOros->setPosition(W * 5 / 8, H * 0.5f);
    s->suitButtonEspadas->setPosition(W * 7 / 8, H * 0.5f);

    auto title = Label::createWithTTF(services_.strings().getStringForKey("choosetype"), kFont, 30);
    // Anchored by its bottom edge, the title stands just above the panel, and as the panel's child
    // it moves along with it.
    title->setAnchorPoint({0.5f, 0});
    title->setPosition(W * 0.5f, H + 1);
    title->setTextColor({15, 115, 145, 255});
    title->enableOutline({255, 255, 255, 255}, 2);
    panel->addChild(title);

    for (auto* b :
         {&s->suitButtonBastos, &s->suitButtonCopas, &s->suitButtonOros, &s->suitButtonEspadas})
        panel->addChild(*b);
    // A listener can be registered for one node only, so each button gets its own clone and
    // suitTouch itself is never registered.
    for (auto* b :
         {&s->suitButtonBastos, &s->suitButtonCopas, &s->suitButtonOros, &s->suitButtonEspadas})
        D()->getEventDispatcher()->addEventListenerWithSceneGraphPriority(suitTouch->clone(),
                                                                          b->get());

    s->tableRect = Rect(sm->centerX, sm->centerY, sm->cardWidth, sm->cardHeight);

    s->suitIconCopas = Sprite::create("img/signe/tabqaCh.png");
    s->suitIconBastos = Sprite::create("img/signe/zarwataCh.png");
    s->suitIconOros = Sprite::create("img/signe/dhabCh.png");
    s->suitIconEspadas = Sprite::create("img/signe/seefCh.png");

    s->suitBoxLabel = Label::createWithTTF("12", kFont, 30);

    // A small wooden board like the game's others: its frame is the box, the picture lies inside.
    // Its size follows the cards' (placeSuitBox), so a resize gives the box a fresh start would.
    suitBox_ = Sprite::create();
    suitBox_->setColor({92, 58, 30});
    suitBox_->setTextureRect(Rect(0, 0, 1, 1));
    suitBox_->setVisible(false);
    suitBox_->setAnchorPoint({0, 0.5f});
    if (Node* l = tableChild(tableLayer::kSuitBox)) l->addChild(suitBox_);
    // Added before the icons and the label, which have the same order, so that they are drawn over
    // the wood.
    auto wood = Sprite::create("img/wood-2.png");
    wood->setAnchorPoint({0.5f, 0.5f});
    suitBox_->addChild(wood, 0, tableLayer::kSuitBoxWoodTag);

    for (auto* icon :
         {&s->suitIconBastos, &s->suitIconOros, &s->suitIconCopas, &s->suitIconEspadas}) {
        auto& i = *icon;
        i->setAnchorPoint({1, 0.5f});
        i->setVisible(false);
        suitBox_->addChild(i);
    }
    // Agrees with the loop above, which has just hidden all four icons.
    s->shownSuitIcon = nullptr;

    s->suitBoxLabel->setTextColor({33, 79, 141, 255});
    s->suitBoxLabel->setAnchorPoint({0, 0.5f});
    s->suitBoxLabel->enableOutline({255, 255, 255, 255}, 1);
    s->suitBoxLabel->setString("");
    suitBox_->addChild(s->suitBoxLabel);
    placeSuitBox();

    addPackSprite();

    for (auto* slot : {&s->wizardGlow, &s->wizardArrow}) {
        auto sp = Sprite::create(slot == &s->wizardGlow ? "img/wizard/vmglow.png"
                                                        : "img/wizard/swarrow.png");
        // The same spot packPosition falls back on when no place is set.
        sp->setPosition(sm->centerX + 2 * sm->cardWidth, sm->centerY);
        sp->setBlendFunc(BlendMode::Normal);
        sp->setVisible(false);
        if (slot == &s->wizardArrow) sp->setAnchorPoint({0.5f, 0});
        *slot = sp;
        // The glow lies under the pack; the arrow over the hand's name plate, which it crosses
        // on its way to the card.
        if (Node* l = tableChild(slot == &s->wizardArrow ? tableLayer::kNames : tableLayer::kHint))
            l->addChild(sp);
    }
}

void TableController::loadCards() {
    // Clearing the index first makes tableCard answer null for the ranks that no card has.
    tableCards_.fill(nullptr);
    for (Suit suit : kSuits) {
        std::string key(suitKey(suit));
        addCards(key, "baraja/" + key + ".png");
    }
}

void TableController::addCards(const std::string& key, const std::string& sheet) {
    auto* s = S();
    auto* sm = M();
    for (std::size_t i = 0; i < kRanks.size(); ++i) {
        const int rank = kRanks[i];
        TableCard* card = s->makeCard(key, rank);
        // The sheet holds five cards to a row. For i = 7 this gives column 2 and row 1, so with
        // cards of 100 by 150 the picture is cut from x 200, y 150.
        const float col = static_cast<float>(i % 5), row = static_cast<float>(i / 5);
        // Neither picture enters the scene here; the card holds both until a deal or a turn-up
        // adds one to a layer.
        auto face = CardSprite::create();
        face->initWithFile(
            sheet, Rect(sm->cardWidth * col, sm->cardHeight * row, sm->cardWidth, sm->cardHeight));
        face->setPosition(100, 200);
        card->setFaceSprite(face);
        auto back = CardSprite::create();
        back->initWithFile("img/verso_2.png");
        back->setPosition(100, 200);
        card->setBackSprite(back);
        // The pieces own the card. This list and tableCards_ hold plain pointers to the same
        // object, good for as long as the pieces live.
        s->allCards.push_back(card);
        tableCards_[static_cast<std::size_t>(static_cast<int>(card->card().suit) * 13 + rank)] =
            card;
    }
}

// Also appends the card to the table's pack, so callers empty the pack beforehand or the card
// would be listed twice. The pictures are hidden and straightened but not taken off their parent.
void TableController::resetCardSprites(TableCard* card) {
    card->setShownSprite(nullptr);
    for (const auto& sp : {card->getBackSprite(), card->getFaceSprite()}) {
        if (!sp) continue;
        sp->setVisible(false);
        sp->setRotation(0);
        sp->setScale(1);
        sp->setPosition(100, 200);
        sp->setLocalZOrder(1);
    }
    S()->pack.push_back(card);
}

void TableController::reloadCards(std::vector<TableCard*>& source, bool all) {
    auto* s = S();
    // The model has gathered the cards and decided which one stays on the table; the pictures
    // follow. source may be the table pile itself, which is emptied below: walk a copy.
    const std::vector<TableCard*> cards = source;
    // Read from the match's pile, so the match must have gathered its cards before this call. If
    // source is A, B, C and the match's pile ends in C, then A and B go to the pack and C alone
    // stays on the table. With all set, nothing is kept.
    const TableCard* kept =
        !all && !match_.pile().empty() ? tableCard(match_.pile().back()) : nullptr;
    s->pack.clear();
    for (TableCard* c : cards)
        if (c != kept) resetCardSprites(c);
    s->tablePile.clear();
    if (kept) {
        if (auto& face = kept->getFaceSprite()) face->setVisible(true);
        s->tablePile.push_back(const_cast<TableCard*>(kept));
    }
}

void TableController::dealToSeat(TableSeat* seat, const std::string&) {
    auto* sm = M();
    Node* hands = tableChild(tableLayer::kHands);
    auto& cards = seat->getCards();
    for (std::size_t i = 0; i < cards.size(); ++i) {
        TableCard* card = cards[i];
        // Homes run rightwards from the seat's anchor: with the anchor at 200 and a gap of 40, the
        // third card, i = 2, lies at 280.
        card->setHomeX(seat->getAnchorX() + sm->handGapX * static_cast<float>(i));
        card->setHomeY(seat->getAnchorY());
        auto& face = card->getFaceSprite();
        auto& back = card->getBackSprite();
        if (seat->getKind() == 'y') {
            card->setShownSprite(face);
            // A node has one parent at a time, so the picture leaves its old one before it is
            // added to the hands.
            face->removeFromParentAndCleanup(true);
            // The flight starts at the left edge, halfway up, and animateDealtCard takes the card
            // home from there.
            face->setPosition(3, sm->centerY);
            face->setVisible(true);
            addTouch(face.get(), true);
            if (hands) hands->addChild(asNode(face), 1);
        } else {
            // Another seat's face is taken out of the scene and left hidden at the card's home.
            // Only the back is added to the hands, and it gets no touch listener.
            face->removeFromParentAndCleanup(true);
            face->setPosition(card->getHomeX(), card->getHomeY());
            face->setVisible(false);
            card->setShownSprite(back);
            back->removeFromParentAndCleanup(true);
            back->setVisible(true);
            back->setPosition(3, sm->centerY);
            face->setScale(1);
            // A side seat stacks its cards upwards, so the home set above is replaced and both
            // pictures are turned. This has to be done before animateDealtCard, which reads the
            // home as the flight's goal.
            if (seat->isVertical()) {
                card->setHomeX(seat->getAnchorX());
                card->setHomeY(seat->getAnchorY() + sm->handGapY * static_cast<float>(i));
                face->setPosition(card->getHomeX(), card->getHomeY());
                face->setRotation(90);
                back->setRotation(90);
            }
            if (hands) hands->addChild(asNode(back), 1);
        }
        animateDealtCard(card, seat);
    }
}

void TableController::animateDealtCard(TableCard* card, TableSeat* seat) {
    auto& sp = card->getShownSprite();
    // No shown picture means nothing to fly; dealToSeat sets it and the home before calling.
    if (!sp) return;
    if (!shown() && seat->getKind() != 'y') {
        // Unseen, a computer's dealt card is at its home at once: nothing waits for its flight
        // (the human's is waited for: a finger takes a card where it lies).
        sp->setPosition(card->getHomeX(), card->getHomeY());
        // Leaves the card as the flight below would: at its home, at full scale.
        sp->setScale(1.0f);
        return;
    }
    auto move = MoveTo::create(pace_.flight(0.5f), {card->getHomeX(), card->getHomeY()});
    if (seat->getKind() == 'y')
        sp->runAction(move);
    else
        sp->runAction(Spawn::create({move, ScaleTo::create(pace_.flight(0.5f), 1.0f)}));
}

void TableController::startMatch(int seats) {
    match_ = Match(seats);
    // The new Match has lost what followRemote set on the old one, so both settings are made
    // again.
    if (remote_) {
        match_.setOpenTable(true);
        match_.setFirstSeat(remote_->firstSeat);
    }
    // An unknown style name gives Classic. The style comes before the rules and the labels below,
    // which both depend on it.
    cpuStyle_ = cpuStyleFromName(playersettings::cpuStyle(seats)).value_or(CpuStyle::Classic);
    fillSeats();
    // The human's seat is read as a person's; the computer seats by the rule they play.
    memory_ = TableMemory();
    // Events still queued belong to the old match and would otherwise be read into the new memory.
    memoryBacklog_.clear();
    for (int i = 1; i < seats; ++i) memory_.setRule(i, seatRuleAt(i));
    // The style is looked up by the number of seats, so a new match may change the level shown
    // beside the names.
    showLevels();
}

std::string TableController::nameWithLevel(const TableSeat* seat) const {
    // On a remote table the other seats do not play by cpuStyle_, so they too show the bare name.
    if (seat->getKind() == 'y' || remote_) return seat->getName();
    // The computer seats' level beside their names, in the player's language.
    const auto& words = playersettings::texts(playersettings::language());
    return seat->getName() + " (" +
           playersettings::levelText(words, std::string(cpuStyleName(cpuStyle_))) + ")";
}

void TableController::showLevels() {
    for (TableSeat* p : S()->players) {
        if (p->getKind() == 'y' || !p->getNameLabel()) continue;
        p->getNameLabel()->setString(nameWithLevel(p));
        styleNameLabel(p, false);
    }
}

void TableController::resetSeats() {
    // The match is made anew before the seats are cleared, so the scores and places in both start
    // level. TableScene calls this ahead of newGame.
    startMatch(static_cast<int>(S()->players.size()));
    for (TableSeat* p : S()->players) {
        p->setOnTurn(false);
        p->setDone(false);
        p->setScore(0);
        p->setInMatch(true);
        // continueMatch hides the names of seats that are out of the match. With everyone back in
        // they show again, while the player's own stays hidden.
        if (auto& label = p->getNameLabel()) label->setVisible(p->getKind() != 'y');
    }
}

// The table's scene hears the event and answers with resetSeats and a new round, so the scores
// start again from zero.
void TableController::replay() {
    dialogMode_ = DialogMode::None;
    D()->getEventDispatcher()->dispatchCustomEvent("replayNewGame");
}

// Unlike replay, the scene's answer to this event goes straight to the new round without
// resetSeats, so the scores carry on.
void TableController::nextRound() {
    dialogMode_ = DialogMode::None;
    D()->getEventDispatcher()->dispatchCustomEvent("nextRoundGame");
}

void TableController::startRound(bool prepared) {
    auto* s = S();
    // With four players the first round finds the two-seat match from init and makes one for four.
    // A match that is over, or out of cards, is also replaced; otherwise the same match goes on to
    // its next round.
    if (match_.seats() != static_cast<int>(s->players.size()) ||
        match_.phase() == Match::Phase::MatchOver || match_.phase() == Match::Phase::NoCards)
        startMatch(static_cast<int>(s->players.size()));
    // Every card back to the pack, its pictures reset; then the model's shuffle and turn-up.
    s->pack.clear();
    for (TableCard* c : s->allCards) resetCardSprites(c);
    s->tablePile.clear();
    Events started = match_.startRound(prepared);
    told(started);
    if (TableCard* first = getFirstCard(nullptr)) {
        // topCard is a card of its own, not one of those in allCards, so only the suit and the
        // rank are copied into it.
        s->topCard->setSuitKey(first->getSuitKey());
        s->topCard->setRank(first->getRank());
        if (Node* table = tableChild(tableLayer::kTableCards))
            table->addChild(asNode(first->getShownSprite()), 1, tableLayer::kTopCard);
        showSuitToFollow();
    }
    // Until here the pack holds the cards in loading order from the resets; this puts them in the
    // match's shuffled order.
    syncPackAndPile();
}

void TableController::dealRound() {
    auto* s = S();
    // The match deals every hand first; the loop below only shows what it decided.
    Events ev = match_.deal();
    told(ev);
    for (std::size_t i = 0; i < s->players.size(); ++i) {
        TableSeat* p = s->players[i];
        // A seat out of the match gets no cards, and its name is not brought back.
        if (!seatIn(i)) continue;
        if (p->getKind() != 'y' && p->getNameLabel()) p->getNameLabel()->setVisible(true);
        std::vector<TableCard*> cards;
        for (Card c : match_.hand(static_cast<int>(i))) cards.push_back(tableCard(c));
        p->setCards(cards);
        dealToSeat(p, "CPU");
    }
    syncPackAndPile();
    // Comes after the hands are laid out, since passing the turn may start play. The list is
    // tested for being empty because size() - 1 would wrap round.
    if (!ev.empty() && ev[ev.size() - 1].kind == MatchEvent::Kind::TurnGiven) passTurn();
}

void TableController::showPosition() {
    auto* s = S();
    auto* sm = M();
    // Both layers are emptied before the cards are reset and added again, so nothing from the
    // former position stays in view.
    if (Node* hands = tableChild(tableLayer::kHands)) hands->removeAllChildren();
    if (Node* table = tableChild(tableLayer::kTableCards)) table->removeAllChildren();
    s->pack.clear();
    for (TableCard* c : s->allCards) resetCardSprites(c);
    for (std::size_t i = 0; i < s->players.size(); ++i) {
        TableSeat* p = s->players[i];
        p->setInMatch(match_.isActive(static_cast<int>(i)));
        p->setScore(match_.score(static_cast<int>(i)));
        p->setOnTurn(false);
        std::vector<TableCard*> cards;
        for (Card c : match_.hand(static_cast<int>(i))) cards.push_back(tableCard(c));
        p->setCards(cards);
        dealToSeat(p, "CPU");
    }
    syncPackAndPile();
    // The whole pile is turned face up at the centre, but only its last card is added to the scene
    // below.
    for (TableCard* c : s->tablePile) {
        auto& face = c->getFaceSprite();
        face->setVisible(true);
        c->setShownSprite(face);
        face->setPosition(sm->centerX, sm->centerY);
    }
    if (!s->tablePile.empty())
        if (Node* table = tableChild(tableLayer::kTableCards))
            table->addChild(asNode(s->tablePile.back()->getShownSprite()), 1, tableLayer::kTopCard);
    const Card top = match_.top();
    s->topCard->setSuitKey(std::string(suitKey(top.suit)));
    s->topCard->setRank(top.rank);
    showSuitToFollow();
    // The other phases are left to continueMatch, which goes on from them once this returns.
    if (match_.phase() == Match::Phase::Turn) passTurn();
}

void TableController::continueMatch(const SavedMatch& saved) {
    auto* s = S();
    s->tutorialDeal = 0;
    // Seat 0 keeps the name the player has now. A shorter list of names leaves the remaining seats
    // with the ones they were given.
    for (std::size_t i = 1; i < s->players.size() && i < saved.names.size(); ++i) {
        TableSeat* p = s->players[i];
        p->setName(saved.names[i]);
        if (auto& label = p->getNameLabel()) {
            label->setString(saved.names[i]);
            label->setVisible(saved.match.isActive(static_cast<int>(i)));
        }
    }
    // A seat that left at the round end the save stopped on is not done yet: the next-round board
    // names it, as it did before the game was closed.
    const bool roundOver = saved.match.phase() == Match::Phase::RoundOver;
    for (std::size_t i = 0; i < s->players.size(); ++i) {
        const int seat = static_cast<int>(i);
        // With the save stopped at a round's end, a seat that lost in that round gets false here,
        // and one that went out in an earlier round gets true.
        s->players[i]->setDone(!saved.match.isActive(seat) &&
                               !(roundOver && saved.match.lastScore().lost(seat)));
    }
    // The log position, the marks and the layout below go by match_, so it is replaced before
    // them.
    match_ = saved.match;
    // The log as it was, then where the match stands; the mark of who played the card on top
    // (and the suit a 7 named, which is on top until another card covers it).
    restoreLog(saved.log);
    logPosition();
    topPlayedBy_ = match_.playedBy();
    // If seat 2 played the 7 on top and the phase is Turn, the suit has been named and the mark is
    // seat 2's. While the suit is still to be named the phase is NamingSuit and the mark stays -1.
    topNamedBy_ =
        topPlayedBy_ >= 0 && match_.phase() == Match::Phase::Turn && match_.top().rank == 7
            ? topPlayedBy_
            : -1;
    flyingPlayedBy_ = kNoFlight;
    refreshMarks();
    if (suitBox_) suitBox_->setVisible(true);
    const Match::Phase phase = match_.phase();
    // Set before showPosition, which may pass the turn at once. Only a match saved before its deal
    // still has its first turn to give.
    turnGiven_ = phase != Match::Phase::Dealing;
    // Lays the table out and, in the Turn phase, gives the turn (a computer seat then moves).
    showPosition();
    // The hands as play leaves them (closed up round their middle), not as a fresh deal does.
    for (TableSeat* p : s->players) {
        // showPosition has just started the deal flights. Left running, they would carry the cards
        // to their fresh-deal homes after reorderCards has placed them.
        for (TableCard* c : p->getCards())
            if (auto& sp = c->getShownSprite()) sp->stopAllActions();
        // At once: a next-round board opened below turns the hands face up where they lie.
        reorderCards(p, false);
    }
    switch (phase) {
        case Match::Phase::NamingSuit:
            showSeatOnTurn();
            askForSuit();
            // The phase is read from the match again because askForSuit may have moved it on; the
            // local copy still says NamingSuit.
            if (match_.phase() == Match::Phase::Turn) passTurn();
            break;
        case Match::Phase::RoundOver:
            nextRoundDialog();
            break;
        case Match::Phase::Dealing:
            // The first card is up but no hand is dealt, so the deal follows after the same half
            // second newGame waits.
            if (s->mainLayer)
                s->mainLayer->runAction(Sequence::create(
                    {DelayTime::create(0.5f), CallFunc::create([this] { dealRound(); })}));
            break;
        // The Turn phase needs nothing more, as showPosition has already passed the turn.
        default:
            break;
    }
}

bool TableController::setTurnForTest(int seat) {
    // The match has to accept the turn first; if it refuses, no seat is marked.
    if (!match_.setTurn(seat)) return false;
    if (TableSeat* p = seatAt(seat)) p->setOnTurn(true);
    return true;
}

void TableController::setDialogMode(DialogMode mode) {
    dialogMode_ = mode;
    // None leaves the tag alone, so the panel still carries the last mode it was given. init,
    // replay and nextRound set dialogMode_ directly and so touch neither the tag nor the top mark.
    if (S()->woodPanel && mode != DialogMode::None) S()->woodPanel->setTag(static_cast<int>(mode));
    placeTopMark();
}
