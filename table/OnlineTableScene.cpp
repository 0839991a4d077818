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
#include "game/ViewState.h"
#include "net/OnlinePlay.h"
#include "table/Services.h"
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

Size cardSize(TextureCache& textures) {
    if (auto sheet = textures.getSize("baraja/bastos1.png"))
        return {sheet->width / 5, sheet->height / 2};
    return {51, 81};
}

std::shared_ptr<Sprite> cardFace(TextureCache& textures, Card card) {
    const Size c = cardSize(textures);
    const auto at = std::find(kRanks.begin(), kRanks.end(), card.rank) - kRanks.begin();
    const float col = static_cast<float>(at % 5), row = static_cast<float>(at / 5);
    auto face = Sprite::create();
    face->initWithFile("baraja/" + std::string(suitKey(card.suit)) + ".png",
                       Rect(c.width * col, c.height * row, c.width, c.height));
    return face;
}

const char* suitPicture(Suit s, bool small) {
    switch (s) {
        case Suit::Bastos:
            return small ? "img/signe/zarwataCh.png" : "img/signe/zarwata.png";
        case Suit::Oros:
            return small ? "img/signe/dhabCh.png" : "img/signe/dhab.png";
        case Suit::Copas:
            return small ? "img/signe/tabqaCh.png" : "img/signe/tabqa.png";
        default:
            return small ? "img/signe/seefCh.png" : "img/signe/seef.png";
    }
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
    auto scene = Scene::create();
    if (auto layer = createNode<OnlineTableScene>(services)) scene->addChild(layer);
    return scene;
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

bool OnlineTableScene::init(Services& services) {
    services_ = &services;
    return init();
}

bool OnlineTableScene::init() {
    if (!Layer::init()) return false;
    auto* vs = &services_->view();
    const float W = vs->visibleWidth, H = vs->visibleHeight;
    auto carpet = Sprite::create("img/carpet/bg_tapis_1.png");
    const Size c = carpet->getContentSize();
    if (c.width > 0 && c.height > 0) carpet->setScale(W / c.width, H / c.height);
    carpet->setPosition(W / 2, H / 2);
    addChild(carpet, -10);
    addChild(Node::create(), 1, kSeatsTag);

    auto keys = EventListenerKeyboard::create();
    keys->onKeyReleased = [this](KeyCode k, Event*) { onKey(k); };
    services_->director().getEventDispatcher()->addEventListenerWithSceneGraphPriority(keys, this);
    schedule([this](float dt) { tick(dt); }, 0.25f, "online-table");
    return true;
}

void OnlineTableScene::onEnter() {
    Layer::onEnter();
    session().changed = [this](Change c) { follow(c); };
    chatsShown_ = session().chats().size();
    // Kept until the match is over or left: a game closed or killed meanwhile comes back here.
    if (auto* store = services_->director().getStore())
        store->setStringForKey(OnlineTableScene::kOnlineSeatKey, session().room());
    if (logToStdout) {
        std::printf("online: seat %d of %d\n", session().seat() + 1, session().seats());
        std::fflush(stdout);
    }
    rebuild();
}

void OnlineTableScene::onExit() {
    session().changed = nullptr;
    Layer::onExit();
}

void OnlineTableScene::tick(float dt) {
    session().tick(dt);
    const int seconds = static_cast<int>(std::ceil(session().turnLeft()));
    if (seconds == shownSeconds_) return;
    shownSeconds_ = seconds;
    Node* root = getChildByTag(kSeatsTag);
    if (auto* status = root ? dynamic_cast<Label*>(root->getChildByTag(kStatusTag)) : nullptr) {
        const auto& s = session();
        if (!s.view() || s.view()->turn < 0) return;
        const int turn = s.view()->turn;
        const std::string who =
            turn == s.seat() ? text("on_yourturn")
            : static_cast<std::size_t>(turn) < s.seatInfo().size()
                ? fill("on_theirturn", s.seatInfo()[static_cast<std::size_t>(turn)].name)
                : std::string();
        status->setString(who + "  " + std::to_string(seconds) + " s");
    }
}

void OnlineTableScene::follow(Change change) {
    if (leaving_) return;
    auto& s = session();
    if (change == Change::Chat) {
        while (chatsShown_ < s.chats().size()) showChat(s.chats()[chatsShown_++]);
        return;
    }
    if (change == Change::Stage && s.stage() == Stage::Lobby) return backToLobby();
    if (change == Change::Stage && s.stage() == Stage::Over)
        if (auto* store = services_->director().getStore())
            store->setStringForKey(OnlineTableScene::kOnlineSeatKey, "");
    if (change == Change::Stage && s.stage() == Stage::Over && logToStdout) {
        const auto me = static_cast<std::size_t>(std::max(0, s.seat()));
        const auto& places = s.result().places;
        std::printf("online: match over, place %d of %d\n", me < places.size() ? places[me] : 0,
                    static_cast<int>(places.size()));
        std::fflush(stdout);
    }
    if (change == Change::State) {
        const int n = s.view() ? static_cast<int>(s.view()->hand.size()) : 0;
        selected_ = std::clamp(selected_, 0, std::max(0, n - 1));
    }
    rebuild();
}

Vec2 OnlineTableScene::seatPlace(int seat) const {
    auto* vs = &services_->view();
    const float W = vs->visibleWidth, H = vs->visibleHeight;
    const auto& s = session();
    const int n = std::max(2, s.seats());
    const int r = (seat - s.seat() + n) % n;
    if (r == 0) return {W / 2, 0};
    // The others around the table in the order of play: left, top, right.
    if (n == 2) return {W / 2, H - 50};
    if (n == 3) return r == 1 ? Vec2{W * 0.2f, H - 60} : Vec2{W * 0.8f, H - 60};
    if (r == 1) return {60, H / 2 + 20};
    if (r == 2) return {W / 2, H - 50};
    return {W - 60, H / 2 + 20};
}

void OnlineTableScene::rebuild() {
    Node* root = getChildByTag(kSeatsTag);
    if (!root) return;
    root->removeAllChildren();
    shownSeconds_ = -1;
    auto* vs = &services_->view();
    const float W = vs->visibleWidth, H = vs->visibleHeight;
    const auto& s = session();

    // Leaving, and the faces of the quick chat.
    auto leave = SlidingButton::create();
    leave->setTitleFontName(kFont);
    leave->setTitleFontSize(15);
    leave->setTitleColor({243, 197, 74});
    leave->setTitleText(text("on_leave"));
    if (Label* t = leave->getTitleLabel()) t->enableOutline({42, 33, 24, 255}, 1);
    leave->setAnchorPoint({1, 1});
    leave->setPosition(W - 8, H - 4);
    leave->addTouchEventListener([this](Node*, Button::TouchEventType type) {
        if (type == Button::TouchEventType::ENDED) askLeave();
    });
    root->addChild(leave, 3, kLeaveTag);
    auto chat = SlidingButton::create("img/emojis/uemoji.png", "img/emojis/uemoji.png", "");
    const Size cs = chat->getContentSize();
    if (cs.width > 0) chat->setScale(30 / cs.width);
    chat->setPosition(W - 24, 24);
    chat->addTouchEventListener([this](Node*, Button::TouchEventType type) {
        if (type == Button::TouchEventType::ENDED) toggleFaces();
    });
    root->addChild(chat, 3, kChatButtonTag);

    if (s.stage() == Stage::Over) return buildResult(root);
    if (!s.view()) {
        root->addChild(label(text(s.stage() == Stage::Connecting ? "on_connecting" : "plswait"), 16,
                             {W / 2, H / 2}));
        return;
    }
    buildSeats(root);
    buildCentre(root);
    buildHand(root);
    // The turn line, its seconds counted down by tick().
    root->addChild(label(" ", 14, {10, H - 10}, {0, 1}, kGold), 3, kStatusTag);
    if (s.stage() == Stage::Connecting)
        root->addChild(label(text("on_connecting"), 12, {10, H - 30}, {0, 1}, kRed));
    if (s.myTurn() && s.view()->phase == Match::Phase::NamingSuit) buildSuitChoice(root);
    tick(0);
}

void OnlineTableScene::buildSeats(Node* root) {
    const auto& s = session();
    const auto& v = *s.view();
    const Size c = cardSize(services_->textures());
    for (int seat = 0; seat < v.seats; ++seat) {
        if (seat == s.seat()) continue;
        const Vec2 at = seatPlace(seat);
        const int count = v.counts[static_cast<std::size_t>(seat)];
        // The backs of the cards the seat holds (a few, overlapping), never their faces.
        const int shown = std::min(count, 6);
        for (int i = 0; i < shown; ++i) {
            auto back = Sprite::create("img/verso_2.png");
            const Size b = back->getContentSize();
            if (b.width > 0) back->setScale(0.55f * c.width / b.width);
            back->setPosition(at.x + (static_cast<float>(i) - (shown - 1) / 2.f) * 9, at.y);
            back->setRotation((static_cast<float>(i) - (shown - 1) / 2.f) * 6);
            root->addChild(back);
        }
        std::string name = static_cast<std::size_t>(seat) < s.seatInfo().size()
                               ? s.seatInfo()[static_cast<std::size_t>(seat)].name
                               : std::string();
        if (!v.active[static_cast<std::size_t>(seat)]) name += " (" + text("on_out") + ")";
        const bool onTurn = v.turn == seat;
        root->addChild(label(name + "  " + std::to_string(count), 12,
                             {at.x, at.y - 0.4f * c.height}, {0.5f, 1},
                             onTurn ? kGold : kTextWhite));
    }
}

void OnlineTableScene::buildCentre(Node* root) {
    auto* vs = &services_->view();
    const float W = vs->visibleWidth, H = vs->visibleHeight;
    const auto& s = session();
    const auto& v = *s.view();
    const Size c = cardSize(services_->textures());
    const float y = H / 2 + 10;
    // The pack: tapped to draw on one's turn.
    auto pack = Sprite::create("img/versomore_2.png");
    const Size p = pack->getContentSize();
    if (p.width > 0) pack->setScale(c.width / p.width);
    pack->setPosition(W / 2 - c.width * 0.8f, y);
    Node* packNode = pack.get();
    root->addChild(pack, 1, kPackTag);
    onTap(services_->director(), packNode, [] { session().draw(); });
    root->addChild(label(std::to_string(v.pack), 12, {W / 2 - c.width * 0.8f, y - c.height * 0.6f},
                         {0.5f, 1}));
    // The card on top of the pile, and the suit to play when a 7 named another.
    if (v.top.rank != 0) {
        auto top = cardFace(services_->textures(), v.top);
        top->setPosition(W / 2 + c.width * 0.8f, y);
        root->addChild(top, 1, kPileTag);
    }
    if (v.suit != Suit::None && v.suit != v.top.suit) {
        auto icon = Sprite::create(suitPicture(v.suit, true));
        const Size i = icon->getContentSize();
        if (i.height > 0) icon->setScale(0.45f * c.height / i.height);
        icon->setPosition(W / 2 + c.width * 1.8f, y);
        root->addChild(icon, 1);
    }
    if (v.penalty > 0)
        root->addChild(label("+" + std::to_string(v.penalty), 20, {W / 2, y + c.height * 0.7f},
                             {0.5f, 0.5f}, kRed));
    if (v.phase == Match::Phase::RoundOver)
        root->addChild(label(text("on_roundover"), 16, {W / 2, y - c.height * 0.9f}));
}

void OnlineTableScene::buildHand(Node* root) {
    auto* vs = &services_->view();
    const float W = vs->visibleWidth;
    const auto& s = session();
    const auto& v = *s.view();
    const Size c = cardSize(services_->textures());
    const auto n = v.hand.size();
    if (n == 0) return;
    const float step = std::min(c.width + 4, (W - 120) / static_cast<float>(n));
    const float left = W / 2 - step * static_cast<float>(n - 1) / 2;
    const bool turn = s.myTurn() && v.phase == Match::Phase::Turn;
    const Card match = net::cardToMatch(v);
    auto hand = Node::create();
    root->addChild(hand, 2, kHandTag);
    for (std::size_t i = 0; i < n; ++i) {
        const Card card = v.hand[i];
        auto face = cardFace(services_->textures(), card);
        const bool legal = isLegal(card, match, v.penalty);
        const bool lifted = turn && legal;
        face->setPosition(left + step * static_cast<float>(i), c.height / 2 + 6 + (lifted ? 8 : 0));
        if (turn && !legal) face->setColor({150, 150, 150});
        Node* raw = face.get();
        hand->addChild(face, static_cast<int>(i), kCardTag + static_cast<int>(i));
        onTap(services_->director(), raw, [card] { session().play(card); });
        if (turn && static_cast<int>(i) == selected_) {
            auto mark = LayerColor::create({243, 197, 74, 255}, c.width * 0.6f, 3);
            mark->setPosition(left + step * static_cast<float>(i) - c.width * 0.3f, 2);
            hand->addChild(mark, 100);
        }
    }
}

void OnlineTableScene::buildSuitChoice(Node* root) {
    auto* vs = &services_->view();
    const float W = vs->visibleWidth, H = vs->visibleHeight;
    auto panel = LayerColor::create(kPanel, 4 * 70 + 20, 130);
    panel->setPosition(W / 2 - panel->getContentSize().width / 2, H / 2 - 55);
    root->addChild(panel, 5, kSuitsTag);
    panel->addChild(label(text("choosetype"), 14, {panel->getContentSize().width / 2, 118}));
    for (std::size_t i = 0; i < kSuits.size(); ++i) {
        const Suit suit = kSuits[i];
        auto icon = Sprite::create(suitPicture(suit, false));
        const Size sz = icon->getContentSize();
        if (sz.height > 0) icon->setScale(80 / sz.height);
        icon->setPosition(20 + 35 + static_cast<float>(i) * 70, 55);
        Node* raw = icon.get();
        panel->addChild(icon, 0, kSuitTag + static_cast<int>(suit));
        onTap(services_->director(), raw, [suit] { session().nameSuit(suit); });
    }
}

void OnlineTableScene::buildResult(Node* root) {
    auto* vs = &services_->view();
    const float W = vs->visibleWidth, H = vs->visibleHeight;
    const auto& s = session();
    auto panel = LayerColor::create(kPanel, 300, 170);
    panel->setPosition(W / 2 - 150, H / 2 - 85);
    root->addChild(panel, 5, kResultTag);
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
    Node* root = getChildByTag(kSeatsTag);
    if (!root) return;
    if (root->getChildByTag(kFacesTag)) {
        root->removeChildByTag(kFacesTag);
        return;
    }
    auto* vs = &services_->view();
    const float W = vs->visibleWidth;
    const float cell = 30;
    auto panel = LayerColor::create(kPanel, kOwnEmojiColumns * cell + 8, kOwnEmojiRows * cell + 8);
    panel->setPosition(W - panel->getContentSize().width - 8, 44);
    root->addChild(panel, 6, kFacesTag);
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

void OnlineTableScene::showChat(const net::ClientSession::Chat& chat) {
    Node* root = getChildByTag(kSeatsTag);
    if (!root || chat.emoji < 0) return;
    const Size c = cardSize(services_->textures());
    Vec2 at = seatPlace(chat.seat);
    if (chat.seat == session().seat())
        at = {at.x + c.width * 2.5f, c.height + 30};
    else
        at.y -= 0.75f * c.height;
    auto bubble = Sprite::create("img/chatbtn.png");
    const Size b = bubble->getContentSize();
    if (b.width > 0) bubble->setScale(44 / b.width);
    bubble->setPosition(at);
    auto face = emojiFace(chat.emoji, 26);
    face->setPosition(at);
    Node* bubbleRaw = bubble.get();
    Node* faceRaw = face.get();
    // Not part of the rebuilt tree: it outlives a new state for its few seconds.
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
    auto& s = session();
    if (key == KeyCode::KEY_BACK) {
        if (s.stage() == Stage::Over) return backToLobby();
        return askLeave();
    }
    if (!s.view()) return;
    const auto& v = *s.view();
    const int n = static_cast<int>(v.hand.size());
    if (v.phase == Match::Phase::NamingSuit && s.myTurn()) {
        const int k = static_cast<int>(key) - static_cast<int>(KeyCode::KEY_1);
        if (k >= 0 && k < 4) s.nameSuit(kSuits[static_cast<std::size_t>(k)]);
        return;
    }
    switch (key) {
        case KeyCode::KEY_LEFT_ARROW:
            selected_ = n ? (selected_ + n - 1) % n : 0;
            return rebuild();
        case KeyCode::KEY_RIGHT_ARROW:
            selected_ = n ? (selected_ + 1) % n : 0;
            return rebuild();
        case KeyCode::KEY_RETURN:
        case KeyCode::KEY_ENTER:
        case KeyCode::KEY_SPACE:
            if (selected_ < n) s.play(v.hand[static_cast<std::size_t>(selected_)]);
            return;
        case KeyCode::KEY_D:
            s.draw();
            return;
        default:
            return;
    }
}

void OnlineTableScene::askLeave() {
    auto& s = session();
    if (s.stage() == Stage::Over) return backToLobby();
    Node* root = getChildByTag(kSeatsTag);
    if (!root || root->getChildByTag(kResultTag)) return;
    // A question board of its own: leaving gives the seat to the computer for the rest.
    auto* vs = &services_->view();
    const float W = vs->visibleWidth, H = vs->visibleHeight;
    auto panel = LayerColor::create(kPanel, 320, 120);
    panel->setPosition(W / 2 - 160, H / 2 - 60);
    root->addChild(panel, 9, kResultTag);
    panel->addChild(label(text("on_leavesure"), 13, {160, 85}));
    auto answer = [&](const char* key, float x, bool yes) {
        auto b = SlidingButton::create("img/back_button.png", "img/back_button.png", "");
        b->setTitleFontName(kFont);
        b->setTitleFontSize(15);
        b->setTitleColor({255, 255, 255});
        b->setTitleText(text(key));
        b->setScale(0.8f);
        b->setPosition(x, 30);
        b->addTouchEventListener([this, yes](Node*, Button::TouchEventType type) {
            if (type != Button::TouchEventType::ENDED) return;
            if (yes) {
                session().leave();
                return backToLobby();
            }
            rebuild();
        });
        panel->addChild(b);
    };
    answer("yousureyes", 80, true);
    answer("yousureno", 240, false);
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
