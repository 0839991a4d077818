#include "table/OnlineTableScene.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "engine/core/Director.h"
#include "engine/core/Event.h"
#include "engine/core/KeyValueStore.h"
#include "engine/core/Label.h"
#include "engine/core/Sprite.h"
#include "engine/core/TextureCache.h"
#include "game/Rules.h"
#include "game/TableCard.h"
#include "game/TableSeat.h"
#include "game/ViewState.h"
#include "net/OnlinePlay.h"
#include "platform/GameOptions.h"
#include "table/RemoteTable.h"
#include "table/Services.h"
#include "table/TableController.h"
#include "table/TableScene.h"
#include "ui/CardSprite.h"
#include "ui/LanguageManager.h"
#include "ui/SlidingButton.h"

using namespace engine;
using Stage = net::ClientSession::Stage;
using Change = net::ClientSession::Change;

namespace {

constexpr const char* kFont = "font/DKHobgoblin.otf";
constexpr Color4B kTextWhite{255, 255, 255, 255};
constexpr Color4B kGold{243, 197, 74, 255};
constexpr Color4B kRed{255, 120, 100, 255};
constexpr Color4B kPanel{20, 30, 24, 220};
constexpr int kOwnEmojiRows = 3;
constexpr int kOwnEmojiColumns = 6;
// A face stays over the seat that sent it this long.
constexpr float kChatSeconds = 2.5f;

bool logToStdout = false;

net::ClientSession& session() {
    return net::OnlinePlay::session();
}

std::shared_ptr<Label> label(const std::string& s, float size, Vec2 at, Vec2 anchor = {0.5f, 0.5f},
                             Color4B colour = kTextWhite) {
    auto l = Label::createWithTTF(s, kFont, size);
    l->setTextColor(colour);
    l->enableOutline({42, 33, 24, 255}, 1);
    l->setAnchorPoint(anchor);
    l->setPosition(at);
    return l;
}

void onTap(Director& director, Node* node, std::function<void()> then) {
    auto l = EventListenerTouchOneByOne::create();
    l->setSwallowTouches(true);
    l->onTouchBegan = [node](Touch* t, Event*) {
        return node->isVisibleInTree() && node->hitTest(t->getLocation());
    };
    l->onTouchEnded = [node, then = std::move(then)](Touch* t, Event*) {
        if (node->hitTest(t->getLocation())) then();
    };
    director.getEventDispatcher()->addEventListenerWithSceneGraphPriority(l, node);
}

// One face of the strip of faces: the strip holds square faces one above the other.
std::shared_ptr<Sprite> emojiFace(int index, float size) {
    auto strip = Sprite::create("img/emojis/temojis.png");
    const Size s = strip->getContentSize();
    if (s.width <= 0) return strip;
    const int count = std::max(1, static_cast<int>(s.height / s.width));
    const float step = s.height / static_cast<float>(count);
    auto face = Sprite::create();
    face->initWithFile("img/emojis/temojis.png",
                       Rect(0, step * static_cast<float>(index % count), s.width, step));
    face->setScale(size / s.width);
    return face;
}

}  // namespace

void OnlineTableScene::setLogToStdout(bool on) {
    logToStdout = on;
}

std::shared_ptr<Scene> OnlineTableScene::createScene(Services& services) {
    auto& s = session();
    const int seats = std::max(2, s.seats());
    // The player's moves go to the server; each comes back as a move of the server's states.
    auto remote =
        std::make_shared<RemoteTable>(SeatTurn{std::max(0, s.seat()), seats}, [](const Move& m) {
            switch (m.kind) {
                case Move::Kind::Play:
                    return session().play(m.card);
                case Move::Kind::Draw:
                    return session().draw();
                case Move::Kind::NameSuit:
                    return session().nameSuit(m.suit);
                case Move::Kind::NextRound:
                    break;
            }
            return false;
        });
    TableSetup setup{seats, platform::GameOptions::load(services.director().getStore()),
                     std::nullopt, remote->hooks()};
    auto scene = TableScene::createScene(services, std::move(setup));
    auto* tableLayer = dynamic_cast<TableScene*>(scene->getChildByTag(0));
    if (tableLayer && tableLayer->controller()) remote->attach(*tableLayer->controller());
    if (auto layer = createNode<OnlineTableScene>(services, remote))
        scene->addChild(layer, 10, kOverlayTag);
    return scene;
}

TableController* OnlineTableScene::table() const {
    return remote_ ? remote_->table() : nullptr;
}

std::string OnlineTableScene::text(const char* key) const {
    return services_->strings().getStringForKey(key);
}

std::string OnlineTableScene::fill(const char* key, const std::string& value) const {
    return fillIn(text(key), value);
}

std::string OnlineTableScene::fillIn(std::string s, const std::string& value) {
    for (const char* mark : {"%d", "%s"})
        if (const auto at = s.find(mark); at != std::string::npos) return s.replace(at, 2, value);
    return s;
}

const char* OnlineTableScene::problemKey(net::ConnectProblem problem) {
    switch (problem) {
        case net::ConnectProblem::None:
            break;
        case net::ConnectProblem::Unreachable:
            return "on_noanswer";
        case net::ConnectProblem::NotTrusted:
            return "on_untrusted";
        case net::ConnectProblem::WrongHost:
            return "on_wronghost";
        case net::ConnectProblem::Secure:
            return "on_notsecure";
    }
    return nullptr;
}

bool OnlineTableScene::init(Services& services, std::shared_ptr<RemoteTable> remote) {
    services_ = &services;
    remote_ = std::move(remote);
    // The table's leave board's yes: the server gives the seat to the computer.
    remote_->onLeave = [this] { leaveTable(); };
    return init();
}

bool OnlineTableScene::init() {
    if (!Layer::init()) return false;
    auto* vs = &services_->view();
    const float W = vs->visibleWidth;
    // The bottom corners, clear of the table's buttons at the top and of every hand: the turn
    // line (its seconds counted down by tick()) at the left, leaving and the faces at the right.
    addChild(label(" ", 14, {10, 10}, {0, 0}, kGold), 3, kStatusTag);
    // While the server is out of reach the table stands still: a board over its middle says so,
    // and why when the failed tries tell (rebuilt by showStatus()).

    // Leaving (the table's own question board asks first), and the faces of the quick chat.
    auto leave = SlidingButton::create();
    leave->setTitleFontName(kFont);
    leave->setTitleFontSize(15);
    leave->setTitleColor({243, 197, 74});
    leave->setTitleText(text("on_leave"));
    if (Label* t = leave->getTitleLabel()) t->enableOutline({42, 33, 24, 255}, 1);
    leave->setAnchorPoint({1, 0.5f});
    leave->setPosition(W - 48, 24);
    leave->addTouchEventListener([this](Node*, Button::TouchEventType type) {
        if (type != Button::TouchEventType::ENDED) return;
        if (session().stage() == Stage::Over) return backToLobby();
        if (TableController* t = table()) t->openLeaveDialog();
    });
    addChild(leave, 3, kLeaveTag);
    auto chat = SlidingButton::create("img/emojis/uemoji.png", "img/emojis/uemoji.png", "");
    const Size cs = chat->getContentSize();
    if (cs.width > 0) chat->setScale(30 / cs.width);
    chat->setPosition(W - 24, 24);
    chat->addTouchEventListener([this](Node*, Button::TouchEventType type) {
        if (type == Button::TouchEventType::ENDED) toggleFaces();
    });
    addChild(chat, 3, kChatButtonTag);

    auto keys = EventListenerKeyboard::create();
    keys->onKeyReleased = [this](KeyCode k, Event*) { onKey(k); };
    services_->director().getEventDispatcher()->addEventListenerWithSceneGraphPriority(keys, this);
    // Every frame: the server's states are shown as soon as the table may show them.
    schedule([this](float dt) { tick(dt); }, 0.0f, "online-table");
    return true;
}

std::vector<std::string> OnlineTableScene::names() const {
    std::vector<std::string> out;
    for (const auto& info : session().seatInfo()) out.push_back(info.name);
    return out;
}

void OnlineTableScene::onEnter() {
    Layer::onEnter();
    auto& s = session();
    s.changed = [this](Change c) { follow(c); };
    chatsShown_ = s.chats().size();
    // Kept until the match is over or left: a game closed or killed meanwhile comes back here.
    if (auto* store = services_->director().getStore())
        store->setStringForKey(OnlineTableScene::kOnlineSeatKey, s.room());
    if (logToStdout) {
        std::printf("online: seat %d of %d\n", s.seat() + 1, s.seats());
        std::fflush(stdout);
    }
    remote_->setNames(names());
    // The state the table opens on: a fresh deal is dealt, anything else laid out from the view.
    pushState();
    if (s.stage() == Stage::Over) buildResult();
    showStatus();
}

void OnlineTableScene::onExit() {
    session().changed = nullptr;
    Layer::onExit();
}

void OnlineTableScene::pushState() {
    const auto& s = session();
    if (!s.view()) return;
    auto events = net::readEvents(s.lastEvents(), s.view()->seats);
    // Events that cannot be read are a state the table cannot follow: laid out anew from the view.
    remote_->push(events.value_or(Events{}), *s.view());
    if (!events) remote_->relay();
}

void OnlineTableScene::tick(float dt) {
    session().tick(dt);
    if (!leaving_) remote_->tick(dt);
    // The player's turn comes: the faces make way for the pile.
    const TableController* t = table();
    const bool mine = t && t->turnShown() == 0;
    if (mine && !myTurnShown_ && getChildByTag(kFacesTag)) removeChildByTag(kFacesTag);
    myTurnShown_ = mine;
    showStatus();
}

void OnlineTableScene::showStatus() {
    const auto& s = session();
    showConnecting();
    fitStatus();
    auto* status = dynamic_cast<Label*>(getChildByTag(kStatusTag));
    if (!status) return;
    std::string line = " ";
    const TableController* t = table();
    if (s.stage() == Stage::Over || !s.view() || s.view()->turn < 0) {
        // Nothing to say: the match is over, or no state has come yet.
    } else if (t && t->match().roundOver()) {
        // The table shows the round's end while the server pauses: nobody's turn.
        line = text("on_roundover");
    } else {
        // The seat the table shows on turn (it may be a move behind the server); the seconds are
        // the server's, for that seat once the server has given it the turn too.
        const int n = std::max(2, s.seats());
        const int turn = t && t->turnShown() >= 0 ? (t->turnShown() + std::max(0, s.seat())) % n
                                                  : s.view()->turn;
        line = turn == s.seat() ? text("on_yourturn")
               : static_cast<std::size_t>(turn) < s.seatInfo().size()
                   ? fill("on_theirturn", s.seatInfo()[static_cast<std::size_t>(turn)].name)
                   : std::string(" ");
        if (turn == s.view()->turn)
            line += "  " + std::to_string(static_cast<int>(std::ceil(s.turnLeft()))) + " s";
    }
    if (line == shownStatus_) return;
    shownStatus_ = line;
    status->setString(line);
    fitStatus();
}

void OnlineTableScene::showConnecting() {
    const auto& s = session();
    const bool down = s.stage() == Stage::Connecting;
    const char* key = down ? problemKey(s.connectProblem()) : nullptr;
    const std::string shown = !down ? std::string() : key ? text(key) : std::string(" ");
    if (shown == shownConnecting_) return;
    shownConnecting_ = shown;
    removeChildByTag(kConnectingTag);
    if (!down) return;
    auto* vs = &services_->view();
    auto reaching = label(text("on_connecting"), 14, {0, 0}, {0.5f, 0.5f}, kRed);
    std::shared_ptr<Label> why;
    if (key) why = label(shown, 12, {0, 0}, {0.5f, 0.5f}, kTextWhite);
    const float width = std::min(
        vs->visibleWidth - 20,
        std::max(reaching->getContentSize().width, why ? why->getContentSize().width : 0.f) + 20);
    const float height = why ? 48 : 28;
    auto panel = LayerColor::create(kPanel, width, height);
    panel->setPosition(std::round(vs->centerX - width / 2), std::round(vs->centerY - height / 2));
    addChild(panel, 6, kConnectingTag);
    for (const auto& l : {reaching, why}) {
        if (!l) continue;
        const float w = l->getContentSize().width;
        if (w > width - 10) l->setScale((width - 10) / w);
    }
    reaching->setPosition(width / 2, why ? height - 15 : height / 2);
    panel->addChild(reaching);
    if (why) {
        why->setPosition(width / 2, 14);
        panel->addChild(why, 1, kProblemTag);
    }
}

// The turn line keeps to the corner left of the player's hand, smaller if a long hand leaves
// little room.
void OnlineTableScene::fitStatus() {
    auto* status = dynamic_cast<Label*>(getChildByTag(kStatusTag));
    const TableController* t = table();
    if (!status || !t || t->pieces().players.empty()) return;
    float left = services_->view().visibleWidth;
    for (const TableCard* c : t->pieces().players[0]->getCards())
        if (const auto& sp = c->getShownSprite())
            left = std::min(left, sp->getWorldBoundingBox().getMinX());
    const float room = left - 14, w = status->getContentSize().width;
    status->setScale(w > room && w > 0 ? std::max(0.5f, room / w) : 1.f);
}

void OnlineTableScene::follow(Change change) {
    if (leaving_) return;
    auto& s = session();
    switch (change) {
        case Change::Chat:
            while (chatsShown_ < s.chats().size()) showChat(s.chats()[chatsShown_++]);
            return;
        case Change::State:
            return pushState();
        case Change::Table:
            remote_->setNames(names());
            return;
        case Change::Error:
            // The server refused the player's move: the player may move again.
            if (s.lastError() == "not-your-turn" || s.lastError() == "illegal") remote_->refused();
            return;
        case Change::Stage:
            break;
        default:
            return;
    }
    if (s.stage() == Stage::Lobby) return backToLobby();
    if (s.stage() == Stage::Over) {
        if (auto* store = services_->director().getStore())
            store->setStringForKey(OnlineTableScene::kOnlineSeatKey, "");
        if (logToStdout) {
            const auto me = static_cast<std::size_t>(std::max(0, s.seat()));
            const auto& places = s.result().places;
            std::printf("online: match over, place %d of %d\n", me < places.size() ? places[me] : 0,
                        static_cast<int>(places.size()));
            std::fflush(stdout);
        }
        buildResult();
    }
    showStatus();
}

void OnlineTableScene::buildResult() {
    if (getChildByTag(kResultTag)) removeChildByTag(kResultTag);
    auto* vs = &services_->view();
    const float W = vs->visibleWidth, H = vs->visibleHeight;
    const auto& s = session();
    auto panel = LayerColor::create(kPanel, 300, 170);
    panel->setPosition(W / 2 - 150, H / 2 - 85);
    addChild(panel, 5, kResultTag);
    panel->addChild(label(text("on_over"), 18, {150, 150}, {0.5f, 0.5f}, kGold));
    const auto& places = s.result().places;
    const auto me = static_cast<std::size_t>(std::max(0, s.seat()));
    if (me < places.size()) {
        std::string line = text("on_place");
        for (const std::string& v :
             {std::to_string(places[me]), std::to_string(static_cast<int>(places.size()))})
            if (const auto at = line.find("%d"); at != std::string::npos) line.replace(at, 2, v);
        panel->addChild(label(line, 14, {150, 115}));
        panel->addChild(label(fill("on_newrating", std::to_string(s.rating())), 13, {150, 90}));
    }
    auto again = SlidingButton::create("img/back_button.png", "img/back_button.png", "");
    again->setTitleFontName(kFont);
    again->setTitleFontSize(15);
    again->setTitleColor({255, 255, 255});
    again->setTitleText(text("qv_rulesback"));
    again->setPosition(150, 38);
    again->addTouchEventListener([this](Node*, Button::TouchEventType type) {
        if (type == Button::TouchEventType::ENDED) backToLobby();
    });
    panel->addChild(again);
}

void OnlineTableScene::toggleFaces() {
    if (getChildByTag(kFacesTag)) {
        removeChildByTag(kFacesTag);
        return;
    }
    auto* vs = &services_->view();
    const float W = vs->visibleWidth, H = vs->visibleHeight;
    float cell = 30;
    // Over the middle of the table, just above the player's hand (its cards stay in sight and
    // within reach), like the table's own boards; it closes when a face is chosen, the chat
    // button is tapped again or the player's turn comes.
    // Between the player's hand with its plate and the top seat's plate and hand, smaller faces
    // when that room is short.
    float handTop = vs->cardHeight, ceiling = H - 4;
    if (const TableController* t = table(); t && !t->pieces().players.empty()) {
        const TableSeat* me = t->pieces().players[0];
        for (const TableCard* c : me->getCards())
            if (const auto& sp = c->getShownSprite())
                handTop = std::max(handTop, sp->getWorldBoundingBox().getMaxY());
        if (const auto& plate = me->getNameLabel(); plate && plate->isVisible())
            handTop = std::max(handTop, plate->getWorldBoundingBox().getMaxY());
        for (const TableSeat* p : t->pieces().players) {
            if (p->getPlace() != 't') continue;
            for (const TableCard* c : p->getCards())
                if (const auto& sp = c->getShownSprite())
                    ceiling = std::min(ceiling, sp->getWorldBoundingBox().getMinY());
            if (const auto& plate = p->getNameLabel(); plate && plate->isVisible())
                ceiling = std::min(ceiling, plate->getWorldBoundingBox().getMinY());
        }
    }
    const float bottom = handTop + 6;
    cell = std::clamp((ceiling - 4 - bottom - 8) / kOwnEmojiRows, 18.f, cell);
    const float width = kOwnEmojiColumns * cell + 8, height = kOwnEmojiRows * cell + 8;
    auto panel = LayerColor::create(kPanel, width, height);
    panel->setPosition(std::round(W / 2 - width / 2), std::round(bottom));
    addChild(panel, 6, kFacesTag);
    for (int i = 0; i < kOwnEmojiRows * kOwnEmojiColumns && i < net::kEmojiCount; ++i) {
        auto face = emojiFace(i, cell - 4);
        face->setPosition(
            4 + cell * (static_cast<float>(i % kOwnEmojiColumns) + 0.5f),
            4 + cell * (static_cast<float>(kOwnEmojiRows - 1 - i / kOwnEmojiColumns) + 0.5f));
        Node* raw = face.get();
        panel->addChild(face);
        onTap(services_->director(), raw, [this, i] {
            session().chat(i);
            toggleFaces();
        });
    }
}

Vec2 OnlineTableScene::bubblePlace(int seat) const {
    auto* vs = &services_->view();
    const auto& s = session();
    const int n = std::max(2, s.seats());
    const int local = (seat - std::max(0, s.seat()) + n) % n;
    const TableController* t = table();
    if (local == 0 || !t || static_cast<std::size_t>(local) >= t->pieces().players.size())
        return {vs->visibleWidth / 2 + vs->cardWidth * 2.5f, vs->cardHeight + 30};
    // Beside the seat's name plate, towards the middle of the table.
    const TableSeat* p = t->pieces().players[static_cast<std::size_t>(local)];
    Vec2 at{p->getAnchorX(), p->getAnchorY()};
    if (const auto& plate = p->getNameLabel()) at = plate->getPosition();
    const Vec2 middle{vs->centerX, vs->centerY};
    return at + (middle - at) * 0.25f;
}

void OnlineTableScene::showChat(const net::ClientSession::Chat& chat) {
    if (chat.emoji < 0) return;
    const Vec2 at = bubblePlace(chat.seat);
    auto bubble = Sprite::create("img/chatbtn.png");
    const Size b = bubble->getContentSize();
    if (b.width > 0) bubble->setScale(44 / b.width);
    bubble->setPosition(at);
    auto face = emojiFace(chat.emoji, 26);
    face->setPosition(at);
    Node* bubbleRaw = bubble.get();
    Node* faceRaw = face.get();
    addChild(bubble, 7);
    addChild(face, 8);
    scheduleOnce(
        [this, bubbleRaw, faceRaw](float) {
            removeChild(bubbleRaw);
            removeChild(faceRaw);
        },
        kChatSeconds, "chat" + std::to_string(chatsShown_));
}

void OnlineTableScene::onKey(KeyCode key) {
    // The table's keys play; once the match is over, Back goes back to the online screens.
    if (key == KeyCode::KEY_BACK && session().stage() == Stage::Over) backToLobby();
}

void OnlineTableScene::leaveTable() {
    // The table's leave board said yes: the computer takes the seat for the rest of the match.
    if (leaving_) return;
    leaving_ = true;
    session().changed = nullptr;
    session().leave();
    if (auto* store = services_->director().getStore())
        store->setStringForKey(OnlineTableScene::kOnlineSeatKey, "");
}

void OnlineTableScene::backToLobby() {
    if (leaving_) return;
    leaving_ = true;
    session().changed = nullptr;
    if (auto* store = services_->director().getStore())
        store->setStringForKey(OnlineTableScene::kOnlineSeatKey, "");
    if (session().stage() == Stage::Over) session().dismissResult();
    // Back to the online screens that opened this table.
    services_->director().popScene();
}
