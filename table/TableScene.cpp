#include "table/TableScene.h"

#include <algorithm>

#include "engine/core/Director.h"
#include "engine/core/KeyValueStore.h"
#include "engine/core/Label.h"
#include "engine/core/Sprite.h"
#include "game/Random.h"
#include "game/Rules.h"
#include "table/RemoteTable.h"
#include "table/TableController.h"
#include "table/TableDeps.h"
#include "table/TableView.h"

using namespace engine;

int TableScene::readInt(const char* key, int fallback) const {
    auto* store = D()->getStore();
    return store ? store->getIntegerForKey(key, fallback) : fallback;
}

std::shared_ptr<Scene> TableScene::createScene(Services& services, TableSetup setup) {
    auto scene = Scene::create();
    if (auto layer = createNode<TableScene>(services, std::move(setup)))
        scene->addChild(layer, 0, 0);
    HostBridge::rewardAdIsNotShowing();
    return scene;
}

TableScene* TableScene::running(Director& director) {
    Scene* scene = director.getRunningScene();
    Node* layer = scene ? scene->getChildByTag(0) : nullptr;
    if (!layer) return nullptr;
    if (lastRunning_ && layer == static_cast<Node*>(lastRunning_)) return lastRunning_;
    auto* table = dynamic_cast<TableScene*>(layer);
    if (table) lastRunning_ = table;
    return table;
}

TableScene::~TableScene() {
    if (lastRunning_ == this) lastRunning_ = nullptr;
}

bool TableScene::init(Services& services, TableSetup setup) {
    services_ = &services;
    controller_ = std::make_unique<TableController>(services);
    setup_ = std::move(setup);
    return init();
}

bool TableScene::init() {
    if (onTableMade) onTableMade(*controller_);
    auto* s = S();
    auto* sm = M();
    sm->refreshComputerNames();
    if (!Layer::init()) return false;
    controller_->ensureTableMetrics();

    auto keys = EventListenerKeyboard::create();
    keys->onKeyReleased = [this](KeyCode k, Event* e) { onKeyReleased(k, e); };
    keys->onKeyPressed = [this](KeyCode k, Event*) { controller_->onTableKey(k); };
    D()->getEventDispatcher()->addEventListenerWithSceneGraphPriority(keys, this);

    const int carpetNumber = readInt("ncarpet", 1);
    auto carpet = Sprite::create("img/carpet/bg_tapis_" + std::to_string(carpetNumber) + ".png");
    carpet_ = carpet.get();
    addChild(carpet, -10);
    // A tap or click on the table while cards fly hurries them to where they are going; it is
    // heard after every piece of the table (the carpet is drawn first), so cards and buttons keep
    // their touches.
    auto hurry = EventListenerTouchOneByOne::create();
    hurry->onTouchBegan = [this](Touch*, Event*) { return controller_->hurry(); };
    D()->getEventDispatcher()->addEventListenerWithSceneGraphPriority(hurry, carpet.get());
    fitCarpet();

    const int tags[] = {0, 4, 5, 2, 1, 6, 7};
    for (int i = 0; i < 7; ++i) {
        auto layer = Layer::create();
        addChild(layer, -10 + i, tags[i]);
    }

    // Only 2, 3 and 4 seats exist: a count outside that range is taken as the nearest. A match
    // continued has the seats it was saved with.
    const int players = setup_.saved ? setup_.saved->tableSize() : std::clamp(setup_.seats, 2, 4);
    auto* store = D()->getStore();
    if (platform::soundSwitchOn(store))
        if (auto* audio = D()->getAudio())
            audio->playEffect("snds/" + sm->soundExt + "/dispatch." + sm->soundExt);
    s->mainLayer = this;
    auto* f = controller_.get();
    if (setup_.remote) {
        // The tutorial is the single-player table's: it stays for the next one.
        s->tutorialDeal = 0;
        f->followRemote(std::move(*setup_.remote));
        for (int i = 1; i < players; ++i) f->seat(i, std::make_unique<RemoteSeat>(*f, i));
    } else {
        s->tutorialDeal = readInt("smartwizard", 1);
        if (store) store->setIntegerForKey("smartwizard", 0);
    }
    f->init();
    s->cpuCount = players - 1;
    initPlayers();
    f->loadCards();
    initGame();
    if (setup_.saved)
        f->continueMatch(*setup_.saved);
    else if (!f->isRemote())
        newGame(false);
    // The saved match is the table's own now: nothing keeps a second copy.
    setup_.saved.reset();
    return true;
}

void TableScene::fitCarpet() {
    auto* sm = M();
    if (!carpet_) return;
    const Size c = carpet_->getContentSize();
    if (c.width > 0 && c.height > 0)
        carpet_->setScale(sm->visibleWidth / c.width, sm->visibleHeight / c.height);
    carpet_->setPosition(sm->centerX, sm->centerY);
}

void TableScene::followResize() {
    fitCarpet();
    controller_.get()->relayoutTable();
}

void TableScene::initPlayers() {
    auto* s = S();
    auto* sm = M();
    s->players.clear();
    const float h = (0.7f * sm->cardHeight + 3.5f) * 0.5f;
    Node* bars = getChildByTag(5);
    Node* names = getChildByTag(6);

    auto makeBar = [&](float w, float hgt, Vec2 at, Vec2 anchor) {
        auto bar = Sprite::create();
        bar->setColor({0, 255, 0});
        bar->setTextureRect(Rect(0, 0, w, hgt));
        bar->setPosition(at);
        bar->setAnchorPoint(anchor);
        bar->setOpacity(150);
        bar->setVisible(false);
        bars->addChild(bar);
        return bar;
    };
    auto makeLabel = [&](const std::string& text, Vec2 at, float rotation, Vec2 anchor) {
        auto label = Label::createWithTTF(text, tableview::kFont, 35);
        label->setPosition(at);
        label->setRotation(rotation);
        label->setAnchorPoint(anchor);
        names->addChild(label);
        return label;
    };

    TableSeat* me = s->makePlayer('y', 'b', sm->bottomHandX, sm->bottomHandY + 5);
    me->setTurnBar(
        makeBar(sm->cardWidth, 3.5f,
                {sm->visibleWidth * 0.5f, (sm->cardHeight + 3.5f) * 0.5f + sm->bottomHandY + 5},
                {0.5f, 0.5f}));
    me->setName(services_->strings().getStringForKey("you"));
    auto myLabel = makeLabel("", {sm->visibleWidth * 0.5f, sm->bottomHandY + 5}, 0, {0.5f, 0.5f});
    myLabel->setVisible(false);
    me->setNameLabel(myLabel);
    auto* f = controller_.get();
    f->styleNameLabel(me, false);
    f->placeSeatMarks(me);
    s->players.push_back(me);

    clockShuffle(sm->cpuNames);
    const auto picked =
        pickNameIndices(sm->cpuNames.size(), s->cpuCount, [] { return gameRand(); });

    for (int i = 0; i < s->cpuCount; ++i) {
        const char pos = s->cpuCount == 1 ? 't' : "rtl"[i];
        std::string name = static_cast<std::size_t>(i) < picked.size()
                               ? sm->cpuNames[picked[static_cast<std::size_t>(i)]]
                               : std::string();
        float x = 0, y = 0;
        Size barSize;
        Vec2 barAt, labelAt, anchor{0.5f, 0.5f};
        float rotation = 0;
        switch (pos) {
            case 'r':
                x = sm->rightHandX, y = sm->rightHandY;
                barSize = {3.5f, 0.7f * sm->cardWidth};
                barAt = {sm->rightHandX - h, sm->visibleHeight * 0.5f};
                labelAt = {sm->rightHandX, sm->visibleHeight * 0.5f};
                rotation = -90;
                break;
            case 'l':
                x = sm->leftHandX, y = sm->leftHandY;
                barSize = {3.5f, 0.7f * sm->cardWidth};
                barAt = {sm->leftHandX + h, sm->visibleHeight * 0.5f};
                labelAt = {sm->leftHandX, sm->visibleHeight * 0.5f};
                rotation = 90;
                break;
            default:
                x = sm->topHandX, y = sm->topHandY - 10;
                barSize = {0.7f * sm->cardWidth, 3.5f};
                barAt = {sm->visibleWidth * 0.5f, sm->topHandY - 10 - h};
                labelAt = {sm->visibleWidth * 0.5f, sm->topHandY - 10};
                if (sm->bannerStepBack) {
                    barAt = {2 * sm->cardWidth, sm->topHandY - 10 - h};
                    labelAt = {2 * sm->cardWidth, sm->topHandY - 10};
                    anchor = {0, 0.5f};
                }
                break;
        }
        TableSeat* seat = s->makePlayer('o', pos, x, y);
        seat->setName(name);
        seat->setDone(false);
        seat->setTurnBar(makeBar(barSize.width, barSize.height, barAt, anchor));
        auto label = makeLabel(f->nameWithLevel(seat), labelAt, rotation, anchor);
        seat->setNameLabel(label);
        // Readable at all times: a plate of its own, beside the hand rather than across it.
        f->styleNameLabel(seat, false);
        f->placeSeatMarks(seat);
        s->players.push_back(seat);
    }
}

void TableScene::initGame() {
    controller_.get()->setUpTable(setup_.options);
    // Bound to this layer, so the listener goes away with the table and a later table does not
    // hear a new-match request meant for another one.
    auto l = EventListenerCustom::create("replayNewGame", [this](Event*) { replayNewGame(); });
    D()->getEventDispatcher()->addEventListenerWithSceneGraphPriority(l, this);
    auto next = EventListenerCustom::create("nextRoundGame", [this](Event*) { newGame(true); });
    D()->getEventDispatcher()->addEventListenerWithSceneGraphPriority(next, this);
}

void TableScene::newGame(bool again) {
    auto* s = S();
    auto* f = controller_.get();
    if (again) s->tutorialDeal = 0;
    s->tablePile.clear();
    if (Node* hands = getChildByTag(2)) hands->removeAllChildren();
    if (Node* table = getChildByTag(4)) table->removeAllChildren();
    // A board made for the last round is not reused; take it off the table rather than leave one
    // hidden sprite behind per round.
    if (s->nextRoundPanel) s->nextRoundPanel->removeFromParent();
    s->nextRoundPanel = nullptr;
    // Every card goes back to the pack, so no hand may keep pointing at one (an eliminated seat is
    // not dealt again and would otherwise keep its old cards).
    for (TableSeat* p : s->players) p->getCards().clear();
    f->setTurnGiven(false);
    // The model gathers and shuffles the pack and turns the first card up; the tutorial's first
    // game is the prepared deal.
    f->startRound(s->tutorialDeal > 0);
    if (f->suitBox()) f->suitBox()->setVisible(true);
    if (!s->players.empty()) s->players[0]->setOnTurn(true);
    runAction(
        Sequence::create({DelayTime::create(0.5f), CallFunc::create([this] { startDealing(); })}));
}

void TableScene::startDealing() {
    controller_.get()->dealRound();
}

void TableScene::replayNewGame() {
    auto* f = controller_.get();
    f->resetSeats();
    newGame(true);
    f->showSeatOnTurn();
}

void TableScene::onKeyReleased(KeyCode key, Event*) {
    if (key != KeyCode::KEY_BACK) return;
    auto* s = S();
    const DialogMode mode = controller_.get()->dialogMode();
    // On the leave dialog the back key answers it as its "no" does; the boards have no such
    // answer and ignore it.
    if (s->woodPanel && s->woodPanel->isVisible() && mode == DialogMode::Leave) {
        controller_.get()->dismissLeaveDialog();
        return;
    }
    if (s->woodPanel && s->woodPanel->isVisible() && mode != DialogMode::None &&
        mode != DialogMode::Hint)
        return;
    // The next-round board lives on its own panel; it is a board like the others.
    if (s->nextRoundPanel && s->nextRoundPanel->getParent() && s->nextRoundPanel->isVisible())
        return;
    controller_.get()->openLeaveDialog();
}
