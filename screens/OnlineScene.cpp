/*
 * Draws the online lobby as a single layer whose content node is emptied and filled again for the
 * page held in page_. Taps and keys either move page_ and entry_ or send a request to the shared
 * client session. The session answers through its changed callback, which onEnter() hands to
 * follow(): that picks the page fitting the new stage and calls rebuild(). A quarter-second timer
 * drives the session and the waiting countdown. Once the player is seated, the table scene is
 * pushed over the lobby, and leaving_ blocks further moves until onEnter() runs again.
 */
#include "screens/OnlineScene.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "engine/core/Director.h"
#include "engine/core/Event.h"
#include "engine/core/KeyValueStore.h"
#include "engine/core/Label.h"
#include "engine/core/Sprite.h"
#include "game/ViewState.h"
#include "net/OnlinePlay.h"
#include "net/Protocol.h"
#include "screens/MenuScene.h"
#include "screens/ScreenFrame.h"
#include "table/OnlineTableScene.h"
#include "table/Services.h"
#include "ui/BackdropLayer.h"
#include "ui/LanguageManager.h"
#include "ui/SlidingButton.h"

using namespace engine;
using Stage = net::ClientSession::Stage;
using Change = net::ClientSession::Change;

namespace {

constexpr Color4B kTextWhite{255, 255, 255, 255};
constexpr Color4B kPale{255, 240, 200, 255};
constexpr Color4B kWarn{255, 170, 140, 255};
constexpr Color4B kGreen{150, 230, 150, 255};
// With kKeyGap this sets the keyboard's width: ten keys and nine gaps take 10 * 25 + 9 * 3 = 277
// points.
constexpr float kKey = 25;  // an on-screen key, points
constexpr float kKeyGap = 3;
// The keyboard's rows; the code keyboard leaves out what no code holds.
constexpr const char* kNameRows[] = {"1234567890", "QWERTYUIOP", "ASDFGHJKL-", "ZXCVBNM_."};

net::ClientSession& session() {
    return net::OnlinePlay::session();
}

// The anchor says which point of the text lands on `at`: {0.5, 1} hangs it centred below the
// point, {0, 0.5} starts it there, {1, 0.5} ends it there.
std::shared_ptr<Label> label(const std::string& s, float size, Vec2 at, Vec2 anchor = {0.5f, 0.5f},
                             Color4B colour = kTextWhite) {
    auto l = Label::createWithTTF(s, screens::kScreenFont, size);
    l->setTextColor(colour);
    l->setAnchorPoint(anchor);
    l->setPosition(at);
    return l;
}

// `l` made smaller, if need be, to be at most `width` points wide (a long name, a long text).
std::shared_ptr<Label> fit(std::shared_ptr<Label> l, float width) {
    const float w = l->getContentSize().width;
    // Text that already fits keeps its size, so nothing is ever enlarged. A text 200 points wide
    // with 150 to fill gets scale 0.75. Empty text has no width and must not be divided by.
    if (w > width && w > 0) l->setScale(width / w);
    return l;
}

// A wooden button with a caption that runs `then` when tapped.
std::shared_ptr<SlidingButton> button(const std::string& caption, Vec2 at, float scale,
                                      std::function<void()> then) {
    auto b = screens::captionButton(caption, scale);
    b->setPosition(at);
    // Only ENDED runs the action; the other touch events are ignored, and an empty `then` makes a
    // button that does nothing.
    b->addTouchEventListener([then = std::move(then)](Node*, Button::TouchEventType type) {
        if (type == Button::TouchEventType::ENDED && then) then();
    });
    return b;
}

// A picture button (the shipped round ones) that runs `then` when tapped.
std::shared_ptr<SlidingButton> pictureButton(const std::string& normal, const std::string& pressed,
                                             Vec2 at, float scale, std::function<void()> then) {
    auto b = SlidingButton::create(normal, pressed, "");
    b->setScale(scale);
    b->setPosition(at);
    b->addTouchEventListener([then = std::move(then)](Node*, Button::TouchEventType type) {
        if (type == Button::TouchEventType::ENDED && then) then();
    });
    return b;
}

// Runs `then` when a touch begins and ends on `node`.
void onTap(Director& director, Node* node, std::function<void()> then) {
    auto l = EventListenerTouchOneByOne::create();
    l->setSwallowTouches(true);
    // A node hidden by itself or by a parent takes no touch, even when the finger is inside its
    // area.
    l->onTouchBegan = [node](Touch* t, Event*) {
        return node->isVisibleInTree() && node->hitTest(t->getLocation());
    };
    l->onTouchEnded = [node, then = std::move(then)](Touch* t, Event*) {
        // The place is tested again on release, so sliding off the node before lifting the finger
        // calls the tap off.
        if (node->hitTest(t->getLocation())) then();
    };
    director.getEventDispatcher()->addEventListenerWithSceneGraphPriority(l, node);
}

}  // namespace

std::shared_ptr<Scene> OnlineScene::createScene(Services& services, Page page) {
    auto scene = Scene::create();
    if (auto layer = createNode<OnlineScene>(services)) {
        // The page asked for is kept here as well, because page_ may be turned to Name below;
        // submitEntry() goes on to afterName_ once a name is accepted.
        layer->afterName_ = page;
        layer->page_ = page;
        scene->addChild(layer);
        // The first use asks for the display name before anything else.
        if (session().identity().name.empty() ||
            !net::isValidDisplayName(session().identity().name))
            layer->page_ = Page::Name;
        // init() puts up only an empty content node, so the first page is drawn here, after page_
        // has its final value.
        layer->rebuild();
    }
    return scene;
}

void OnlineScene::installMenuEntry(Services& services) {
    // 1 opens the friends page, 2 the invitations, and any other number quick match. The function
    // holds `services` by reference, so that object must outlive the menu entry.
    MenuScene::setOnlineEntry([&services](int which) {
        const auto page = which == 1 ? Page::Friends : which == 2 ? Page::Invitations : Page::Quick;
        services.director().pushSceneWithFade(createScene(services, page), 0.3f);
    });
    // A seat counts as kept while the store holds a non-empty string under the seat key; follow()
    // empties it when the session is back in the lobby. Without a store the answer is false.
    MenuScene::setOnlineSeatKept([&services] {
        auto* s = services.director().getStore();
        return s && !s->getStringForKey(OnlineTableScene::kOnlineSeatKey, "").empty();
    });
}

std::string OnlineScene::text(const char* key) const {
    return services_->strings().getStringForKey(key);
}

// `pattern` with its first %d or %s replaced by `value`.
std::string OnlineScene::fill(const char* key, const std::string& value) const {
    return OnlineTableScene::fillIn(text(key), value);
}

bool OnlineScene::init(Services& services) {
    // Must be set before init(), which reads the view, the texts and the director through it.
    services_ = &services;
    return init();
}

// Puts up what stays for the layer's whole life: backdrop, picture, back button, key listener and
// timer. The page itself goes into the content node, the only part rebuild() empties.
bool OnlineScene::init() {
    if (!Layer::init()) return false;
    auto* s = &services_->view();
    const float W = s->visibleWidth, H = s->visibleHeight;
    if (auto grey = BackdropLayer::createLayer()) addChild(grey, -9);
    auto background = Sprite::create("cmn/menubg.png");
    const Size bg = background->getContentSize();
    // Width and height are scaled apart, so the picture fills the whole screen whatever its
    // proportions. A picture without a size is left unscaled rather than divided by zero.
    if (bg.width > 0 && bg.height > 0) background->setScale(W / bg.width, H / bg.height);
    background->setPosition(W / 2, H / 2);
    addChild(background, -8);
    // The content node lies above the background and below the back button, which is a child of
    // the layer and so survives each rebuild.
    addChild(Node::create(), 1, kContentTag);

    auto backButton = SlidingButton::create();
    backButton->setTitleFontName(screens::kScreenFont);
    backButton->setTitleFontSize(16);
    backButton->setTitleColor({243, 197, 74});
    backButton->setTitleText(text("qv_rulesback"));
    if (Label* title = backButton->getTitleLabel()) title->enableOutline({42, 33, 24, 255}, 1);
    backButton->setAnchorPoint({1, 1});
    backButton->setPosition(W - 10, H - 5);
    backButton->addTouchEventListener([this](Node*, Button::TouchEventType type) {
        if (type == Button::TouchEventType::ENDED) back();
    });
    addChild(backButton, 2, screens::kFrameBackTag);

    auto keys = EventListenerKeyboard::create();
    // The back key does the same as the back button. Return submits only on the three pages with a
    // text field, and backspace goes through typeKey() with the delete key's tag, so both ways of
    // deleting follow one path.
    keys->onKeyReleased = [this](KeyCode key, Event*) {
        if (key == KeyCode::KEY_BACK) back();
        if ((key == KeyCode::KEY_RETURN || key == KeyCode::KEY_ENTER) &&
            (page_ == Page::Name || page_ == Page::AddFriend || page_ == Page::JoinCode))
            submitEntry();
        if (key == KeyCode::KEY_BACKSPACE) typeKey(kKeyDeleteTag);
    };
    services_->director().getEventDispatcher()->addEventListenerWithSceneGraphPriority(keys, this);
    schedule([this](float dt) { tick(dt); }, 0.25f, "online");
    return true;
}

void OnlineScene::onEnter() {
    Layer::onEnter();
    // Set when a scene push or pop was asked for; cleared here, or follow() would ignore each
    // later change once the player is back from a table.
    leaving_ = false;
    // The session is shared and holds one callback, so the lobby takes it each time it is shown
    // and gives it up in onExit().
    session().changed = [this](Change c) { follow(c); };
    // Back from a table: the lobby again.
    if (session().stage() == Stage::Over) session().dismissResult();
    // The wait may have ended while another scene lay on top. Without this the page would count
    // down for a queue the player is no longer in.
    if (page_ == Page::Waiting && session().stage() != Stage::Queued) page_ = Page::Quick;
    rebuild();
}

void OnlineScene::onExit() {
    // The callback captures this layer, so it must not stay in the shared session once the layer
    // is off the screen or destroyed.
    session().changed = nullptr;
    Layer::onExit();
}

// The session is driven on every page, not just while waiting. page_ is read after that call,
// since a change reported during it can turn the page.
void OnlineScene::tick(float dt) {
    session().tick(dt);
    if (page_ != Page::Waiting) return;
    // Rounded up, so 4.2 seconds left reads 5 and 0 appears only when no time is left.
    const int seconds = static_cast<int>(std::ceil(session().waitLeft()));
    // The timer runs four times a second, but the label is written only when the whole number
    // changes.
    if (seconds == shownSeconds_) return;
    shownSeconds_ = seconds;
    if (auto* status = dynamic_cast<Label*>(getChildByTag(kContentTag)->getChildByTag(kStatusTag)))
        status->setString(fill("on_waiting", std::to_string(seconds)));
}

void OnlineScene::follow(Change change) {
    // A scene change is already under way; acting on another stage change now could push a second
    // table.
    if (leaving_) return;
    auto& s = session();
    if (change == Change::Stage) {
        // Seated (or back in the seat), or told how a match ended while the game was away.
        if (s.stage() == Stage::Playing || s.stage() == Stage::Over) {
            // Set before the push, so changes that come in before the lobby is shown again are
            // dropped.
            leaving_ = true;
            services_->director().pushScene(OnlineTableScene::createScene(*services_));
            return;
        }
        // The quick-match buttons only send the request; the page turns here, once the session is
        // really queued.
        if (s.stage() == Stage::Queued) page_ = Page::Waiting;
        if (s.stage() == Stage::AtTable && page_ != Page::Table) {
            // Seated at a friend's table: the friends to invite as they are now (one may have
            // added this player since the friends page was shown).
            page_ = Page::Table;
            s.askFriends();
        }
        // Leads out of pages whose stage has ended. The order matters: a player who has left a
        // table is moved from Table to Friends first, and the block below then sees Friends and
        // asks for the code and the list.
        if (s.stage() == Stage::Lobby && page_ == Page::Waiting) page_ = Page::Quick;
        if (s.stage() == Stage::Lobby && page_ == Page::Table) page_ = Page::Friends;
        if (s.stage() == Stage::Lobby) {
            // At no table: nothing to come back to after a restart.
            if (auto* store = services_->director().getStore())
                store->setStringForKey(OnlineTableScene::kOnlineSeatKey, "");
            // Welcomed (again): what this page shows comes from the server.
            if (page_ == Page::Friends || page_ == Page::Table) {
                s.askFriendCode();
                s.askFriends();
            }
            if (page_ == Page::Invitations) s.askInvitations();
            if (page_ == Page::Board) s.askBoard();
        }
    }
    // The session answers a friend code nobody has with this error. Other errors only cause the
    // redraw below.
    if (change == Change::Error && s.lastError() == "not-found" && page_ == Page::AddFriend)
        refused_ = true;
    // submitEntry() empties the field after sending a code, so a list arriving with an empty field
    // and no refusal returns to the friends page. A half-typed code or a shown refusal keeps the
    // player here.
    if (change == Change::Friends && page_ == Page::AddFriend && !s.friends().empty() &&
        !refused_ && entry_.empty())
        page_ = Page::Friends;
    // Done for each change that reaches this point, since the page shows names, codes and lists
    // straight from the session.
    rebuild();
}

// Opens a page afresh: typed text, shift and an old refusal are dropped. The requests are sent
// first and the page is drawn at once from what the session holds now; the answers come in through
// follow(), which draws it again.
void OnlineScene::show(Page page) {
    page_ = page;
    entry_.clear();
    shift_ = false;
    refused_ = false;
    auto& s = session();
    if (page == Page::Friends || page == Page::Table) {
        s.askFriendCode();
        s.askFriends();
    }
    if (page == Page::Invitations) s.askInvitations();
    if (page == Page::Board) s.askBoard();
    rebuild();
}

// Goes up one level. Waiting returns to Quick, while Table, AddFriend and JoinCode return to
// Friends; the remaining pages close the lobby. Waiting and Table also tell the session, so the
// player does not keep a place in the queue or a seat behind the new page.
void OnlineScene::back() {
    auto& s = session();
    switch (page_) {
        case Page::Waiting:
            s.cancelWaiting();
            return show(Page::Quick);
        case Page::Table:
            s.leave();
            return show(Page::Friends);
        case Page::AddFriend:
        case Page::JoinCode:
            return show(Page::Friends);
        default:
            break;
    }
    // The queue is given up even if page_ is not Waiting, so that no match is found for a player
    // who has left the lobby.
    if (s.stage() == Stage::Queued) s.cancelWaiting();
    leaving_ = true;
    services_->director().popScene();
}

std::string OnlineScene::statusLine() const {
    const auto& s = session();
    // Tested first, so a lost or missing connection shows on each page, the name page included.
    // There the name is still being chosen, and the line is otherwise blank.
    if (s.stage() == Stage::Connecting) return text("on_connecting");
    if (page_ == Page::Name) return " ";
    return fill("on_signedin", s.identity().name);
}

// Throws the whole page away and draws it again from page_, the entry fields and the session.
// Nothing may be kept only in a content node, and a pointer to one is not valid after this call.
void OnlineScene::rebuild() {
    Node* content = getChildByTag(kContentTag);
    if (!content) return;
    content->removeAllChildren();
    // Matches no real countdown, so tick() writes the next value unless buildWaiting() has
    // recorded the one it drew.
    shownSeconds_ = -1;
    auto* vs = &services_->view();
    const float W = vs->visibleWidth, H = vs->visibleHeight;
    const char* titleKey = "on_title";
    switch (page_) {
        case Page::Name:
            titleKey = "on_name";
            break;
        case Page::Friends:
        case Page::AddFriend:
        case Page::JoinCode:
        case Page::Table:
            titleKey = "on_friends";
            break;
        case Page::Invitations:
            titleKey = "on_invites";
            break;
        case Page::Board:
            titleKey = "on_board";
            break;
        default:
            break;
    }
    auto title = label(text(titleKey), 22, {W / 2, H - 6}, {0.5f, 1});
    // The title is made first because its measured width limits the status line. On a screen 480
    // wide, a title of 100 starts at 190 and leaves 190 - 18 = 172 points: 10 for the left margin
    // and 8 for the gap.
    const float titleLeft = W / 2 - title->getContentSize().width / 2;
    content->addChild(title, 1, screens::kFrameTitleTag);
    // Who is signed in, or that the game is still reaching the server, left of the title.
    const bool connecting = session().stage() == Stage::Connecting;
    content->addChild(
        fit(label(statusLine(), 12, {10, H - 12}, {0, 1}, connecting ? kWarn : kGreen),
            titleLeft - 18));
    // Why no server answers yet (a refused certificate, nobody there), along the bottom edge.
    if (const char* key =
            connecting ? OnlineTableScene::problemKey(session().connectProblem()) : nullptr)
        content->addChild(fit(label(text(key), 11, {W / 2, 5}, {0.5f, 0}, kWarn), W - 20), 3,
                          kProblemTag);
    switch (page_) {
        case Page::Name:
            return buildName();
        case Page::Quick:
            return buildQuick();
        case Page::Waiting:
            return buildWaiting();
        case Page::Friends:
            return buildFriends();
        case Page::Invitations:
            return buildInvitations();
        case Page::Board:
            return buildBoard();
        case Page::Table:
            return buildTable();
        case Page::AddFriend:
            return buildCodeEntry("on_entercode");
        case Page::JoinCode:
            return buildCodeEntry("on_entertable");
    }
}

void OnlineScene::buildName() {
    auto* vs = &services_->view();
    const float W = vs->visibleWidth, H = vs->visibleHeight;
    Node* content = getChildByTag(kContentTag);
    content->addChild(label(text("on_namewhy"), 12, {W / 2, H - 44}, {0.5f, 1}, kPale));
    // The false asks for the full keyboard, with shift and space. It starts 20 points below the
    // hint.
    buildKeys(false, H - 64);
}

// Serves both the friend's code and the table's code; typeKey() and submitEntry() tell them apart
// by page_.
void OnlineScene::buildCodeEntry(const char* titleKey) {
    auto* vs = &services_->view();
    const float W = vs->visibleWidth, H = vs->visibleHeight;
    Node* content = getChildByTag(kContentTag);
    content->addChild(label(text(titleKey), 12, {W / 2, H - 44}, {0.5f, 1}, kPale));
    buildKeys(true, H - 64);
}

// Draws the field and the on-screen keys downwards from `top`. It runs again after each accepted
// key, so the letters on the keys can follow the shift state and the text typed so far.
void OnlineScene::buildKeys(bool codeOnly, float top) {
    auto* vs = &services_->view();
    const float W = vs->visibleWidth;
    Node* content = getChildByTag(kContentTag);
    // The field: what is typed so far, or why it was refused.
    auto field = LayerColor::create(screens::kBackingColour, 10 * (kKey + kKeyGap) + 20, 26);
    field->setPosition(W / 2 - field->getContentSize().width / 2, top - 26);
    content->addChild(field);
    // The underscore stands for the cursor; an empty field shows a blank.
    content->addChild(label(entry_.empty() ? std::string(" ") : entry_ + "_", 16, {W / 2, top - 13},
                            {0.5f, 0.5f}, kTextWhite),
                      2, kEntryTag);
    // refused_ is shared by all entry pages, so the page decides the message. typeKey() clears it
    // when the player goes on typing.
    if (refused_)
        content->addChild(label(text(page_ == Page::Name ? "on_namebad" : "on_notfound"), 11,
                                {W / 2, top - 34}, {0.5f, 1}, kWarn));
    auto keys = Node::create();
    content->addChild(keys, 2, kKeysTag);
    const float rowsTop = top - 50;
    // Centres the widest row: on a screen 480 wide it starts at 240 - 138.5 = 101.5. The shorter
    // rows start at the same left edge.
    const float left = W / 2 - (10 * kKey + 9 * kKeyGap) / 2;
    auto addKey = [&](const std::string& face, float x, float y, float w, int tag) {
        auto k = LayerColor::create({70, 52, 34, 240}, w, kKey);
        k->setPosition(x, y);
        k->addChild(label(face, 13, {w / 2, kKey / 2}));
        // The plain pointer is taken for the tap listener; the key itself is owned by the `keys`
        // node.
        Node* raw = k.get();
        keys->addChild(k, 1, tag);
        onTap(services_->director(), raw, [this, tag] { typeKey(tag); });
    };
    for (int r = 0; r < 4; ++r) {
        const std::string row = kNameRows[r];
        for (std::size_t i = 0; i < row.size(); ++i) {
            char c = row[i];
            // The position comes from i, so a left-out key leaves a gap and the others stay where
            // they are on the full keyboard.
            if (codeOnly && net::kCodeAlphabet.find(c) == std::string_view::npos) continue;
            std::string face(1, c);
            if (!codeOnly && c >= 'A' && c <= 'Z') {
                // The same rule as in typeKey(): capital at the start, after a space or with
                // shift. Change both together, or a key would show one letter and type another.
                const bool upper = shift_ || entry_.empty() || entry_.back() == ' ';
                if (!upper) face[0] = static_cast<char>(c - 'A' + 'a');
            }
            // The tag carries the character from the row, a capital even when the key shows a
            // small letter; typeKey() turns the tag back into that character.
            addKey(face, left + static_cast<float>(i) * (kKey + kKeyGap),
                   rowsTop - static_cast<float>(r + 1) * (kKey + kKeyGap), kKey,
                   kKeyTag + static_cast<unsigned char>(c));
        }
    }
    // The last row: shift, space, delete and OK, a quarter of the row each.
    const float lastY = rowsTop - 5 * (kKey + kKeyGap);
    const float rowWidth = 10 * kKey + 9 * kKeyGap;
    // Three gaps between four keys: (277 - 9) / 4 = 67 points each, so one key starts 70 after the
    // other.
    const float wide = (rowWidth - 3 * kKeyGap) / 4;
    const float stepWide = wide + kKeyGap;
    // Codes use neither case nor spaces. Delete and OK keep their third and fourth places either
    // way.
    if (!codeOnly) {
        addKey(text("on_shift"), left, lastY, wide, kKeyShiftTag);
        addKey(text("on_space"), left + stepWide, lastY, wide, kKeyTag + ' ');
    }
    addKey(text("on_delete"), left + 2 * stepWide, lastY, wide, kKeyDeleteTag);
    addKey(text("on_ok"), left + 3 * stepWide, lastY, wide, kKeyOkTag);
}

// Takes the tag of an on-screen key, or the delete tag from the hardware backspace. OK leaves at
// once; the other keys that change something clear the refusal and redraw the page.
void OnlineScene::typeKey(int tag) {
    const bool name = page_ == Page::Name;
    if (tag == kKeyOkTag) return submitEntry();
    if (tag == kKeyShiftTag) {
        shift_ = !shift_;
    } else if (tag == kKeyDeleteTag) {
        // Removing from an empty string is undefined, so delete does nothing to an empty field.
        if (!entry_.empty()) entry_.pop_back();
    } else if (tag >= kKeyTag && tag < kKeyTag + 128) {
        char c = static_cast<char>(tag - kKeyTag);
        // The limit depends on the page: a name, a friend's code, or else a table's code.
        const std::size_t most = name ? static_cast<std::size_t>(net::kMaxNameLength)
                                 : page_ == Page::AddFriend ? net::kFriendCodeLength
                                                            : net::kTableCodeLength;
        // A full field returns before the redraw, which leaves shift and any refusal message as
        // they were.
        if (entry_.size() >= most) return;
        // Tags hold capitals, so small letters are made here: A, N, N typed into an empty field
        // gives "Ann".
        if (name && c >= 'A' && c <= 'Z' && !(shift_ || entry_.empty() || entry_.back() == ' '))
            c = static_cast<char>(c - 'A' + 'a');
        // A name never gets a leading space or two in a row.
        if (name && c == ' ' && (entry_.empty() || entry_.back() == ' ')) return;
        entry_ += c;
        // Shift holds for one character only.
        shift_ = false;
    }
    refused_ = false;
    rebuild();
}

void OnlineScene::submitEntry() {
    auto& s = session();
    if (page_ == Page::Name) {
        // typeKey() allows one space at the end, as another word may follow; it is cut here, so
        // "Ann " is submitted as "Ann".
        std::string name = entry_;
        while (!name.empty() && name.back() == ' ') name.pop_back();
        auto* store = services_->director().getStore();
        // The rename is tried on a copy, and the session hears of the name only if that worked.
        // Without a store the name is refused too.
        net::Identity id = s.identity();
        if (!store || !id.rename(*store, name)) {
            refused_ = true;
            return rebuild();
        }
        s.rename(name);
        // With Name itself as the page to go on to, the player would be asked again, so Quick
        // takes its place.
        return show(afterName_ == Page::Name ? Page::Quick : afterName_);
    }
    if (page_ == Page::AddFriend) {
        // A code of the wrong length or with other characters is refused here, without asking the
        // server.
        if (!net::isCodeText(entry_, net::kFriendCodeLength)) {
            refused_ = true;
            return rebuild();
        }
        // Sent before the field is cleared. The page stays open until follow() brings the friends
        // list or the refusal.
        s.addFriend(entry_);
        entry_.clear();
        return rebuild();
    }
    if (page_ == Page::JoinCode) {
        if (!net::isCodeText(entry_, net::kTableCodeLength)) {
            refused_ = true;
            return rebuild();
        }
        // Only a request: the table page opens from follow() when the session reports that the
        // player is at the table.
        s.joinTable(entry_);
        entry_.clear();
        rebuild();
    }
}

void OnlineScene::buildQuick() {
    auto* vs = &services_->view();
    const float W = vs->visibleWidth, H = vs->visibleHeight;
    Node* content = getChildByTag(kContentTag);
    content->addChild(label(text("on_quick"), 16, {W / 2, H - 52}, {0.5f, 1}, kPale));
    // The three table sizes side by side, the quick-match picture above the middle one.
    auto picture = Sprite::create("img/random.png");
    picture->setPosition(W / 2, H - 100);
    content->addChild(picture);
    for (int seats = 2; seats <= 4; ++seats) {
        // Seats 2, 3 and 4 land at -120, 0 and +120 points from the middle.
        const float x = W / 2 + static_cast<float>(seats - 3) * 120;
        auto b = button(fill("on_seats", std::to_string(seats)), {x, H / 2 - 20}, 1.f,
                        [seats] { session().quickMatch(seats); });
        content->addChild(b, 1, kQuickTag + seats);
    }
    content->addChild(label(text("on_fill"), 11, {W / 2, H / 2 - 50}, {0.5f, 1}, kPale));
    // The other online pages along the bottom, between the card fans of the background: friends,
    // invitations, leaderboard, name.
    const float y = 40;
    content->addChild(pictureButton("img/ifriend.png", "img/ifriendp.png", {W / 2 - 97, y}, 0.7f,
                                    [this] { show(Page::Friends); }));
    content->addChild(pictureButton("img/invits.png", "img/invitsp.png", {W / 2 - 59, y}, 0.7f,
                                    [this] { show(Page::Invitations); }));
    content->addChild(
        button(text("on_board"), {W / 2 + 3, y}, 0.8f, [this] { show(Page::Board); }));
    content->addChild(button(text("on_rename"), {W / 2 + 81, y}, 0.8f, [this] {
        // Replaces the page the lobby was opened with, so that renaming from here returns here.
        afterName_ = Page::Quick;
        show(Page::Name);
    }));
}

void OnlineScene::buildWaiting() {
    auto* vs = &services_->view();
    const float W = vs->visibleWidth, H = vs->visibleHeight;
    Node* content = getChildByTag(kContentTag);
    const auto& s = session();
    content->addChild(label(fill("on_seats", std::to_string(s.queuedSeats())), 16, {W / 2, H - 60},
                            {0.5f, 1}, kPale));
    const int seconds = static_cast<int>(std::ceil(s.waitLeft()));
    // Records what is drawn just below, so tick() leaves the label alone until the number changes.
    shownSeconds_ = seconds;
    content->addChild(label(fill("on_waiting", std::to_string(seconds)), 18, {W / 2, H / 2 + 20}),
                      1, kStatusTag);
    content->addChild(label(text("on_fill"), 11, {W / 2, H / 2 - 10}, {0.5f, 1}, kPale));
    // back() cancels the queue on this page and returns to Quick.
    content->addChild(button(text("on_cancel"), {W / 2, 60}, 1.f, [this] { back(); }));
}

void OnlineScene::buildFriends() {
    auto* vs = &services_->view();
    const float W = vs->visibleWidth, H = vs->visibleHeight;
    Node* content = getChildByTag(kContentTag);
    const auto& s = session();
    // The dots stand in until the server has sent the player's code; its arrival draws the page
    // again.
    content->addChild(label(fill("on_mycode", s.friendCode().empty() ? "..." : s.friendCode()), 14,
                            {W / 2, H - 50}, {0.5f, 1}, kPale));
    content->addChild(button(text("on_addfriend"), {W / 2 - 90, H - 90}, 0.9f,
                             [this] { show(Page::AddFriend); }));
    content->addChild(
        button(text("on_joincode"), {W / 2 + 90, H - 90}, 0.9f, [this] { show(Page::JoinCode); }));
    // A private table of 2, 3 or 4 seats; friends are invited from it.
    content->addChild(label(text("on_opentable"), 13, {W / 2, H - 122}, {0.5f, 1}));
    for (int seats = 2; seats <= 4; ++seats)
        content->addChild(button(fill("on_seats", std::to_string(seats)),
                                 {W / 2 + static_cast<float>(seats - 3) * 100, H - 155}, 0.7f,
                                 [seats] { session().openTable(seats); }),
                          1, kOpenTableTag + seats);
    const float listTop = H - 180;
    if (s.friends().empty()) {
        content->addChild(label(text("on_nofriends"), 12, {W / 2, listTop}, {0.5f, 1}, kPale));
        return;
    }
    // At most six lines, and the backing grows with them: three friends give 3 * 18 + 6 = 60
    // points.
    const std::size_t shown = std::min<std::size_t>(s.friends().size(), 6);
    auto backing =
        LayerColor::create(screens::kBackingColour, 260, static_cast<float>(shown) * 18 + 6);
    backing->setPosition(W / 2 - 130, listTop - static_cast<float>(shown) * 18 - 3);
    content->addChild(backing);
    for (std::size_t i = 0; i < shown; ++i) {
        const auto& f = s.friends()[i];
        const float y = listTop - 9 - static_cast<float>(i) * 18;
        // The name may reach from W / 2 - 120 to W / 2 + 60; the rest of the line is left for the
        // state, which ends at W / 2 + 120.
        content->addChild(fit(label(f.name, 12, {W / 2 - 120, y}, {0, 0.5f}), 180));
        content->addChild(label(text(f.online ? "on_online" : "on_away"), 11, {W / 2 + 120, y},
                                {1, 0.5f}, f.online ? kGreen : kPale));
    }
}

void OnlineScene::buildTable() {
    auto* vs = &services_->view();
    const float W = vs->visibleWidth, H = vs->visibleHeight;
    Node* content = getChildByTag(kContentTag);
    const auto& s = session();
    content->addChild(
        label(fill("on_tablecode", s.tableCode()), 16, {W / 2, H - 50}, {0.5f, 1}, kPale));
    // The seats, as the host sees them fill.
    const float left = std::max(10.f, W / 2 - 230);
    for (std::size_t i = 0; i < s.seatInfo().size(); ++i) {
        const auto& seat = s.seatInfo()[i];
        // Any kind other than empty or computer is shown by the name the session gives.
        const std::string who = seat.kind == "empty"      ? text("on_empty")
                                : seat.kind == "computer" ? text("on_computer")
                                                          : seat.name;
        content->addChild(fit(label(std::to_string(i + 1) + ". " + who, 13,
                                    {left, H - 90 - static_cast<float>(i) * 20}, {0, 0.5f},
                                    seat.kind == "person" ? kTextWhite : kPale),
                              W / 2 - left - 4));
    }
    // The first seat is the host's; only there do the invite and start buttons appear.
    const bool host = s.seat() == 0;
    if (host) {
        // Friends to invite, on the right: the name, then its button at the window's edge.
        const float x = W / 2 + 10;
        const float buttonX = W - 36;
        if (s.friends().empty())
            content->addChild(
                fit(label(text("on_nofriends"), 11, {x, H - 90}, {0, 0.5f}, kPale), W - 10 - x));
        for (std::size_t i = 0; i < std::min<std::size_t>(s.friends().size(), 5); ++i) {
            const auto& f = s.friends()[i];
            const float y = H - 90 - static_cast<float>(i) * 26;
            content->addChild(
                fit(label(f.name, 12, {x, y}, {0, 0.5f}, f.online ? kTextWhite : kPale),
                    buttonX - 30 - x));
            const bool sent = invitedNow_.find(f.player) != std::string::npos;
            // The player's id is copied into the handler, because `f` refers to the session's
            // list, which may have changed by the time the button is tapped. The rebuild then
            // shows the new caption.
            content->addChild(button(text(sent ? "on_invited" : "on_invite"), {buttonX, y}, 0.55f,
                                     [this, player = f.player] {
                                         session().invite(player);
                                         invitedNow_ += player + ",";
                                         rebuild();
                                     }));
        }
        content->addChild(
            button(text("on_start"), {W / 2 - 70, 40}, 1.f, [] { session().startTable(); }));
    } else {
        content->addChild(label(text("on_waithost"), 13, {W / 2, 90}, {0.5f, 0.5f}, kPale));
    }
    // Beside the start button for the host, in the middle for a guest. back() leaves the table and
    // returns to Friends.
    content->addChild(
        button(text("on_leave"), {W / 2 + (host ? 70.f : 0.f), 40}, 1.f, [this] { back(); }));
}

void OnlineScene::buildInvitations() {
    auto* vs = &services_->view();
    const float W = vs->visibleWidth, H = vs->visibleHeight;
    Node* content = getChildByTag(kContentTag);
    const auto& s = session();
    auto picture = Sprite::create("img/invits.png");
    picture->setPosition(W / 2, H - 75);
    content->addChild(picture);
    if (s.invitations().empty()) {
        content->addChild(label(text("on_noinvites"), 13, {W / 2, H / 2}, {0.5f, 0.5f}, kPale));
        return;
    }
    // Each invitation on a line: who invites, then accept and refuse at the right.
    const std::size_t shown = std::min<std::size_t>(s.invitations().size(), 5);
    const float left = std::max(10.f, W / 2 - 230);
    // The buttons stay 40 points inside the right edge on a narrow screen and stop 200 right of
    // the middle on a wide one: 440 for a width of 480, 484 for 568.
    const float refuseX = std::min(W - 40, W / 2 + 200);
    const float acceptX = refuseX - 62;
    auto backing = LayerColor::create(screens::kBackingColour, refuseX + 34 - left + 6,
                                      static_cast<float>(shown) * 34);
    // The lines are 34 apart and centred on their y, the first at H - 130, so the backing starts
    // 17 above that and ends 17 below the last line.
    backing->setPosition(left - 6, H - 130 - static_cast<float>(shown) * 34 + 17);
    content->addChild(backing);
    for (std::size_t i = 0; i < shown; ++i) {
        const auto& inv = s.invitations()[i];
        const float y = H - 130 - static_cast<float>(i) * 34;
        content->addChild(fit(label(fill("on_invitefrom", inv.name), 13, {left, y}, {0, 0.5f}),
                              acceptX - 34 - left));
        // `from` is copied, as the list that `inv` refers to may be replaced before the tap.
        content->addChild(button(text("on_accept"), {acceptX, y}, 0.6f,
                                 [from = inv.from] { session().answer(from, true); }));
        content->addChild(button(text("on_refuse"), {refuseX, y}, 0.6f,
                                 [from = inv.from] { session().answer(from, false); }));
    }
}

void OnlineScene::buildBoard() {
    auto* vs = &services_->view();
    const float W = vs->visibleWidth, H = vs->visibleHeight;
    Node* content = getChildByTag(kContentTag);
    const auto& b = session().board();
    const float top = H - 48;
    // The two panels need 444 points: the list is 250 wide, then a gap of 14, then 180 for the
    // player's figures. At a width of 480 they run from 15 to 459.
    const float left = std::max(10.f, W / 2 - 225);
    const std::size_t lines = b.top.size();
    // Counted as at least one line, so an empty board still shows a panel 28 points high.
    auto backing = LayerColor::create(screens::kBackingColour, 250,
                                      static_cast<float>(std::max<std::size_t>(lines, 1)) * 20 + 8);
    backing->setPosition(left, top - backing->getContentSize().height);
    content->addChild(backing);
    for (std::size_t i = 0; i < lines; ++i) {
        const float y = top - 14 - static_cast<float>(i) * 20;
        content->addChild(
            fit(label(std::to_string(i + 1) + ". " + b.top[i].name, 13, {left + 8, y}, {0, 0.5f}),
                190));
        content->addChild(
            label(std::to_string(b.top[i].rating), 13, {left + 242, y}, {1, 0.5f}, kPale));
    }
    // The player's own figures on the right.
    const float x = left + 270;
    // A rank of 0 or less means the player has no place yet, and a text is shown in place of the
    // number.
    const std::string rank = b.rank > 0 ? std::to_string(b.rank) : text("on_unranked");
    const std::pair<std::string, std::string> figures[] = {
        {text("on_rank"), rank},
        {text("on_rating"), std::to_string(b.rating)},
        {text("on_played"), std::to_string(b.played)},
        {text("on_won"), std::to_string(b.won)},
    };
    // The 4 here and in the loop below is the length of `figures`; a new row must change all
    // three.
    auto mine = LayerColor::create(screens::kBackingColour, 180, 4 * 22 + 8);
    mine->setPosition(x - 6, top - mine->getContentSize().height);
    content->addChild(mine);
    for (int i = 0; i < 4; ++i) {
        const float y = top - 15 - static_cast<float>(i) * 22;
        content->addChild(label(figures[i].first, 13, {x, y}, {0, 0.5f}, kPale));
        content->addChild(label(figures[i].second, 13, {x + 168, y}, {1, 0.5f}));
    }
    // Above the bottom edge's line of why no server answers.
    content->addChild(label(text("on_ratingwhy"), 10, {W / 2, 26}, {0.5f, 0.5f}, kPale));
}
