#include "screens/MenuScene.h"

#include <algorithm>

#include "engine/core/Director.h"
#include "engine/core/KeyValueStore.h"
#include "engine/core/Label.h"
#include "engine/core/Log.h"
#include "game/ViewState.h"
#include "platform/AdsManager.h"
#include "platform/HostBridge.h"
#include "platform/RemoteSettings.h"
#include "platform/RewardTimer.h"
#include "screens/OptionsScene.h"
#include "screens/RulesScene.h"
#include "screens/ScreenFrame.h"
#include "screens/StatsScene.h"
#include "screens/TutorialScene.h"
#include "table/MatchKeeper.h"
#include "table/Services.h"
#include "table/TableController.h"
#include "table/TableScene.h"
#include "ui/BackdropLayer.h"
#include "ui/FocusRing.h"
#include "ui/LanguageManager.h"
#include "ui/SlidingButton.h"

using namespace engine;

namespace {

constexpr const char* kPrivacyFont = "fonts/SlimJim.ttf";
constexpr const char* kDialogFont = "font/DKHobgoblin.otf";
// The game's colours: gold titles with a dark ink edge, cream captions.
constexpr Color4B kGold{243, 197, 74, 255};
constexpr Color4B kInk{42, 33, 24, 255};
constexpr Color4B kCream{255, 245, 221, 255};
// Space kept between pieces of the menu and from the screen's edges, in points.
constexpr float kMargin = 8;

bool soundOn(Director* d) {
    auto* store = d->getStore();
    return store ? store->getBoolForKey("sndeffects", true) : true;
}

void storePlayers(Director* d, int players) {
    if (auto* store = d->getStore()) store->setIntegerForKey("nbusers", players);
}

// A table of this many seats with the player's options, continuing `saved` when there is one.
std::shared_ptr<Scene> tableScene(Services& services, int players,
                                  std::optional<SavedMatch> saved = std::nullopt) {
    return TableScene::createScene(
        services,
        {players, platform::GameOptions::load(services.director().getStore()), std::move(saved)});
}

MenuScene::OnlineEntry& onlineEntry() {
    static MenuScene::OnlineEntry entry;
    return entry;
}

}  // namespace

void MenuScene::setOnlineEntry(OnlineEntry entry) {
    onlineEntry() = std::move(entry);
}

namespace {
std::function<bool()>& onlineSeatKept() {
    static std::function<bool()> kept;
    return kept;
}
}  // namespace

void MenuScene::setOnlineSeatKept(std::function<bool()> kept) {
    onlineSeatKept() = std::move(kept);
}

std::shared_ptr<Scene> MenuScene::createScene(Services& services) {
    auto scene = Scene::create();
    if (auto layer = createNode<MenuScene>(services)) scene->addChild(layer);
    return scene;
}

MenuScene* MenuScene::running(Director& director) {
    Scene* scene = director.getRunningScene();
    if (!scene) return nullptr;
    for (const auto& child : scene->getChildren())
        if (auto* menu = dynamic_cast<MenuScene*>(child.get())) return menu;
    return nullptr;
}

MenuScene::~MenuScene() = default;

void MenuScene::onEnter() {
    Layer::onEnter();
    leaving_ = false;
    // Back to an online seat the game left when it last ended: once per run of the game, as soon
    // as the menu has come in (its fade over), tried again for a few seconds meanwhile.
    static bool askedForSeat = false;
    if (!askedForSeat && onlineEntry() && onlineSeatKept()) {
        askedForSeat = true;
        if (onlineSeatKept()()) goBackToOnlineSeat(40);
    }
    // The window changed shape while a screen lay over this menu: a new menu is built for it.
    auto* s = S();
    if (builtFor_.width != s->visibleWidth || builtFor_.height != s->visibleHeight)
        scheduleOnce(
            [this](float) {
                Director* d = D();
                if (MenuScene::running(*d) && !d->isTransitioning())
                    d->replaceScene(MenuScene::createScene(*services_));
            },
            0, "rebuild");
}

ViewState* MenuScene::S() const {
    return &services_->view();
}

Director* MenuScene::D() const {
    return &services_->director();
}

std::string MenuScene::text(const char* key) const {
    return services_->strings().getStringForKey(key);
}

bool MenuScene::init(Services& services) {
    services_ = &services;
    return init();
}

bool MenuScene::init() {
    auto* s = S();
    if (!Layer::init()) return false;

    auto keys = EventListenerKeyboard::create();
    keys->onKeyReleased = [this](KeyCode k, Event* e) { onKeyReleased(k, e); };
    D()->getEventDispatcher()->addEventListenerWithSceneGraphPriority(keys, this);
    auto mouse = EventListenerMouse::create();
    mouse->onMouseMove = [this](Vec2 at, Event*) {
        pointer_ = at;
        pointerSeen_ = true;
        hoverAt(at);
    };
    D()->getEventDispatcher()->addEventListenerWithSceneGraphPriority(mouse, this);

    const float W = s->visibleWidth, H = s->visibleHeight;
    builtFor_ = {W, H};
    if (auto grey = BackdropLayer::createLayer()) addChild(grey, -9);
    auto background = Sprite::create("cmn/menubg.png");
    const Size bg = background->getContentSize();
    if (bg.width > 0 && bg.height > 0) background->setScale(W / bg.width, H / bg.height);
    background->setPosition(W / 2, H / 2);
    addChild(background, -8);

    // The same stack of tagged layers as the table; the menu's dialogs go into the top one (7).
    const struct {
        int z, tag;
    } layers[] = {{-6, 0}, {-5, 4}, {-4, 5}, {-3, 2}, {-2, 1}, {-1, 6}, {0, 7}};
    for (const auto& l : layers) addChild(Layer::create(), l.z, l.tag);

    auto panel = Sprite::create("img/wood-2.png");
    panel->setPosition(W / 2, -2 * panel->getContentSize().height);
    panel->setVisible(false);
    adPanel = panel.get();
    container(kDialogLayer)->addChild(panel, 1);

    schedule([this](float dt) { updateMenu(dt); }, 2.0f, "updateMenu");
    // Above everything of the menu, so that it hears the keys first.
    auto ring = FocusRing::create();
    focusRing = ring.get();
    ring->onFocusChanged = [this](Node*, Node*) {
        updateCaption();
        lightTiles();
    };
    addChild(ring, 100, kFocusTag);
    addMenuButtons();
    return true;
}

std::vector<Rect> MenuScene::cardFanAreas(float W, float H) {
    // Measured on the picture: the left fan takes the lower-left corner up to a third of the
    // height, the right fan the lower-right one.
    return {Rect(0, 0, 0.235f * W, 0.34f * H), Rect(0.73f * W, 0, 0.27f * W, 0.34f * H)};
}

void MenuScene::addMenuButtons() {
    auto* s = S();
    const float W = s->visibleWidth, H = s->visibleHeight;
    Node* buttons = container(kButtonsLayer);
    auto handler = [this](Node* sender, Button::TouchEventType type) {
        onMenuButtonTouched(sender, type);
    };

    // The privacy link (and consent beside it) sit at the bottom, between the two card fans of
    // the background: the lower-left corner belongs to a fan at every window shape.
    auto privacy = Button::create();
    privacy->setTitleFontName(kPrivacyFont);
    privacy->setTitleFontSize(10);
    privacy->setTitleColor(kWhite);
    privacy->setTitleText(text("privacypolicy"));
    privacy->setTouchEnabled(true);
    const Size p = privacy->getContentSize();
    privacy->addTouchEventListener(handler);
    privacyButton = privacy.get();
    buttons->addChild(privacy, 1, kPrivacyTag);

    Button* consentButton = nullptr;
    auto* store = D()->getStore();
    if (store && store->getBoolForKey("IN_EEA", false)) {
        auto consent = Button::create();
        consent->setTitleFontName(kPrivacyFont);
        consent->setTitleFontSize(10);
        consent->setTitleColor(kWhite);
        consent->setTitleText("Consent");
        consent->setTouchEnabled(true);
        consent->addTouchEventListener(handler);
        consentButton = consent.get();
        addChild(consent, 1, kConsentTag);
    }
    const float linksY = p.height / 2 + 10;
    if (consentButton) {
        const float gap = 2 * kMargin;
        const float d = consentButton->getContentSize().width;
        const float left = W / 2 - (p.width + gap + d) / 2;
        privacy->setPosition(left + p.width / 2, linksY);
        consentButton->setPosition(left + p.width + gap + d / 2, linksY);
    } else {
        privacy->setPosition(W / 2, linksY);
    }

    auto make = [&](const std::string& normal, const std::string& pressed, int tag) {
        auto b = SlidingButton::create(normal, pressed, "");
        b->addTouchEventListener(handler);
        buttons->addChild(b, 1, tag);
        return b.get();
    };
    auto badge = [](SlidingButton* b) {
        // In the top-right corner, clear of the number and of the word under the table.
        auto ad = Sprite::create("cmn/menuplayad.png");
        const Size c = b->getContentSize();
        ad->setAnchorPoint({1, 1});
        ad->setPosition(c.width, c.height);
        b->addChild(ad, 2, kBadgeTag);
        // Built disabled; the first tick gives them their state.
        b->setEnable(false, AdsManager::TIME_REWARDED_ADS);
    };

    // The round buttons along the top, the game's name to their right where it fits. They stand a
    // button and a half apart; on a narrow screen they draw closer (never nearer than a margin)
    // and then smaller, so that the name keeps room enough to be read (0.6 of its size).
    wizardButton = make("img/wizard.png", "img/wizardp.png", kWizardTag);
    const Size full = wizardButton->getContentSize();
    const float titleRoom =
        0.6f * Label::createWithTTF("Vorna-Korvel", kDialogFont, 30)->getContentSize().width;
    const float rowScale =
        full.width > 0 ? std::clamp((W - 9 * kMargin - titleRoom) / (6.5f * full.width), 0.7f, 1.f)
                       : 1.f;
    const Size w{full.width * rowScale, full.height * rowScale};
    const float step =
        std::max(w.width + kMargin,
                 std::min(1.5f * w.width, (W - 4 * kMargin - titleRoom - 1.5f * w.width) / 5));
    wizardButton->initPosition(w.width, H - w.height);
    rateButton = make("img/star5.png", "img/star5p.png", kRateTag);
    rateButton->initPosition(w.width + step, H - w.height);
    rulesButton = make("img/rules.png", "img/rulesp.png", kRulesTag);
    rulesButton->initPosition(w.width + 2 * step, H - w.height);
    const bool on = soundOn(D());
    soundButton = make(on ? "img/soundon.png" : "img/soundoff.png",
                       on ? "img/soundonp.png" : "img/soundoffp.png", kSoundTag);
    soundButton->initPosition(w.width + 3 * step, H - w.height);
    // The options and the statistics continue the same row, at the same spacing.
    optionsButton = make("img/settings.png", "img/settingsp.png", kOptionsTag);
    optionsButton->initPosition(w.width + 4 * step, H - w.height);
    statsButton = make("img/scores.png", "img/scoresp.png", kStatsTag);
    statsButton->initPosition(w.width + 5 * step, H - w.height);
    for (SlidingButton* b :
         {wizardButton, rateButton, rulesButton, soundButton, optionsButton, statsButton})
        b->setScale(rowScale);
    addTitle(1.5f * w.width + 5 * step + 2 * kMargin, W - 2 * kMargin, H - w.height, w.height);
    addCaption();

    // The players tiles at a sixth, a half and five sixths of the width; on a narrow screen they
    // shrink until they keep a margin between them and from the edges, and they stay under the
    // top row and its captions.
    twoPlayersButton = make("cmn/menuplay2.png", "cmn/menuplay2h.png", kTwoPlayersTag);
    const Size tile = twoPlayersButton->getContentSize();
    float scale = 1;
    if (tile.width > 0 && tile.height > 0) {
        scale = std::min(scale, (W / 3 - 2 * kMargin) / tile.width);
        const float topRoom = H - 1.5f * w.height - captionLabel->getContentSize().height - kMargin;
        scale = std::min(scale, 2 * (topRoom - H / 2) / tile.height);
        scale = std::max(scale, 0.1f);
    }
    twoPlayersButton->initPosition(W / 6, H / 2);
    threePlayersButton = make("cmn/menuplay3.png", "cmn/menuplay3h.png", kThreePlayersTag);
    threePlayersButton->initPosition(W / 2, H / 2);
    if (AdsManager::SHOW_REWARDED_ADS) badge(threePlayersButton);
    fourPlayersButton = make("cmn/menuplay4.png", "cmn/menuplay4h.png", kFourPlayersTag);
    fourPlayersButton->initPosition(5 * W / 6, H / 2);
    if (AdsManager::SHOW_REWARDED_ADS) badge(fourPlayersButton);
    for (SlidingButton* b : {twoPlayersButton, threePlayersButton, fourPlayersButton})
        b->setScale(scale);
    addOnlineButtons();
    addContinueButton();

    // Tab order: the tiles, the round buttons, the online pictures, then the links.
    for (Button* b :
         {static_cast<Button*>(twoPlayersButton), static_cast<Button*>(threePlayersButton),
          static_cast<Button*>(fourPlayersButton), continueButton,
          static_cast<Button*>(wizardButton), static_cast<Button*>(rateButton),
          static_cast<Button*>(rulesButton), static_cast<Button*>(soundButton),
          static_cast<Button*>(optionsButton), static_cast<Button*>(statsButton),
          static_cast<Button*>(onlineButtons[0]), static_cast<Button*>(onlineButtons[1]),
          static_cast<Button*>(onlineButtons[2]), privacyButton, consentButton})
        if (b) focusRing->addButton(b);
}

void MenuScene::addTitle(float left, float right, float centreY, float rowHeight) {
    auto title = Label::createWithTTF("Vorna-Korvel", kDialogFont, 30, {}, TextHAlignment::CENTER);
    title->setTextColor(kGold);
    title->enableOutline(kInk, 2);
    title->setAnchorPoint({0.5f, 0.5f});
    const Size t = title->getContentSize();
    const float room = right - left;
    if (t.width <= 0 || t.height <= 0 || room <= 0) return;
    const float scale = std::min({1.f, room / t.width, (rowHeight + kMargin) / t.height});
    // Smaller than this it would no longer read as a title: leave the space empty.
    if (scale < 0.55f) return;
    title->setScale(scale);
    title->setPosition(left + room / 2, centreY);
    titleLabel = title.get();
    container(kButtonsLayer)->addChild(title, 1, kTitleTag);
}

void MenuScene::addCaption() {
    auto caption = Label::createWithTTF(" ", kDialogFont, 14, {}, TextHAlignment::CENTER);
    caption->setTextColor(kCream);
    caption->enableOutline(kInk, 1);
    caption->setAnchorPoint({0.5f, 1});
    caption->setVisible(false);
    captionLabel = caption.get();
    container(kButtonsLayer)->addChild(caption, 5, kCaptionTag);
}

const char* MenuScene::captionKey(const Node* button) const {
    if (!button) return nullptr;
    if (button == wizardButton) return "wizardmW";
    if (button == rateButton) return "wizardm5";
    if (button == rulesButton) return "wizardm2";
    if (button == soundButton) return "wizardm3";
    if (button == optionsButton) return "opt_title";
    if (button == statsButton) return "st_title";
    return nullptr;
}

void MenuScene::hoverAt(Vec2 location) {
    Node* over = nullptr;
    for (Node* b : {static_cast<Node*>(wizardButton), static_cast<Node*>(rateButton),
                    static_cast<Node*>(rulesButton), static_cast<Node*>(soundButton),
                    static_cast<Node*>(optionsButton), static_cast<Node*>(statsButton)})
        if (b && b->isVisibleInTree() && b->hitTest(location)) over = b;
    Node* tile = nullptr;
    for (SlidingButton* b : {twoPlayersButton, threePlayersButton, fourPlayersButton})
        if (b && b->isVisibleInTree() && b->hitTest(location)) tile = b;
    if (tile != hoveredTile_) {
        hoveredTile_ = tile;
        lightTiles();
    }
    if (over == hovered_) return;
    hovered_ = over;
    updateCaption();
}

void MenuScene::lightTiles() {
    Node* focused = focusRing ? focusRing->focused() : nullptr;
    for (SlidingButton* b : {twoPlayersButton, threePlayersButton, fourPlayersButton})
        if (b) b->setLit(b == hoveredTile_ || b == focused);
}

void MenuScene::updateCaption() {
    if (!captionLabel) return;
    // The pointer wins over the keyboard focus: it is where the player looks.
    Node* target = captionKey(hovered_) ? hovered_ : focusRing ? focusRing->focused() : nullptr;
    const char* key = captionKey(target);
    if (!key) {
        captionLabel->setVisible(false);
        return;
    }
    captionLabel->setString(text(key));
    const Rect b = target->getBoundingBox();
    const float W = S()->visibleWidth;
    const float half = captionLabel->getContentSize().width / 2;
    // Under its button, kept inside the screen.
    const float x =
        std::clamp(b.getMidX(), kMargin + half, std::max(kMargin + half, W - kMargin - half));
    captionLabel->setPosition(x, b.getMinY() - 2);
    captionLabel->setVisible(true);
}

void MenuScene::addContinueButton() {
    const int savedSize = MatchKeeper().savedTableSize();
    if (savedSize == 0) return;
    auto* s = S();
    const float W = s->visibleWidth, H = s->visibleHeight;
    std::string caption = text("mn_continue");
    if (auto at = caption.find("%d"); at != std::string::npos)
        caption.replace(at, 2, std::to_string(savedSize));
    auto button = Button::create();
    button->setTitleFontName(kDialogFont);
    button->setTitleFontSize(16);
    button->setTitleColor(kWhite);
    button->setTitleText(caption);
    button->setTouchEnabled(true);
    button->addTouchEventListener(
        [this](Node* sender, Button::TouchEventType type) { onMenuButtonTouched(sender, type); });
    // Midway between the players tiles and the links at the bottom, on a stretched wooden board.
    float tilesBottom =
        H / 2 - twoPlayersButton->getContentSize().height * twoPlayersButton->getScaleY() / 2;
    if (onlineButtons[0]) tilesBottom = onlineButtons[0]->getBoundingBox().getMinY();
    const float linksTop =
        privacyButton ? privacyButton->getPositionY() + privacyButton->getContentSize().height / 2
                      : 0;
    const float y = (tilesBottom + linksTop) / 2;
    const Size c = button->getContentSize();
    button->setPosition(W / 2, y);
    auto board = Sprite::create("img/back_button.png");
    const Size b = board->getContentSize();
    if (b.width > 0 && b.height > 0)
        board->setScale((c.width + 28) / b.width, (c.height + 16) / b.height);
    board->setPosition(W / 2, y);
    Node* buttons = container(kButtonsLayer);
    buttons->addChild(board, 1);
    continueButton = button.get();
    buttons->addChild(button, 2, kContinueTag);
}

void MenuScene::goBackToOnlineSeat(int tries) {
    scheduleOnce(
        [this, tries](float) {
            if (MenuScene::running(*D()) != this || leaving_) return;
            if (D()->isTransitioning()) {
                if (tries > 1) goBackToOnlineSeat(tries - 1);
                return;
            }
            leaving_ = true;
            onlineEntry()(0);
        },
        0.25f, "online-seat");
}

void MenuScene::addOnlineButtons() {
    if (!onlineEntry()) return;
    auto* s = S();
    const float W = s->visibleWidth, H = s->visibleHeight;
    Node* buttons = container(kButtonsLayer);
    // A row of the three online pictures under the players tiles, between the card fans, as
    // large as the round buttons of the top row where the room allows.
    const float tilesBottom =
        H / 2 - twoPlayersButton->getContentSize().height * twoPlayersButton->getScaleY() / 2;
    const float linksTop =
        privacyButton ? privacyButton->getPositionY() + privacyButton->getContentSize().height / 2
                      : 0;
    const bool saved = MatchKeeper().savedTableSize() != 0;
    // With a saved match the continue board goes under the row.
    const float room = (tilesBottom - linksTop) * (saved ? 0.55f : 1.f) - kMargin;
    const struct {
        const char* normal;
        const char* pressed;
        int tag;
    } pictures[] = {{"img/random.png", "img/randomp.png", kOnlineQuickTag},
                    {"img/ifriend.png", "img/ifriendp.png", kOnlineFriendTag},
                    {"img/invits.png", "img/invitsp.png", kOnlineInvitesTag}};
    for (int i = 0; i < 3; ++i) {
        auto b = SlidingButton::create(pictures[i].normal, pictures[i].pressed, "");
        b->addTouchEventListener([this](Node* sender, Button::TouchEventType type) {
            onMenuButtonTouched(sender, type);
        });
        const Size c = b->getContentSize();
        const float scale =
            c.height > 0 ? std::clamp(room / c.height, 0.4f, wizardButton->getScaleY()) : 1.f;
        b->setScale(scale);
        const float step = c.width * scale * 1.4f;
        b->initPosition(W / 2 + static_cast<float>(i - 1) * step,
                        tilesBottom - kMargin / 2 - c.height * scale / 2);
        onlineButtons[i] = b.get();
        buttons->addChild(b, 1, pictures[i].tag);
    }
}

void MenuScene::continueGame() {
    auto saved = MatchKeeper().findSaved();
    if (!saved) return;
    const int size = saved->tableSize();
    leaving_ = true;
    storePlayers(D(), size);
    D()->pushSceneWithFade(tableScene(*services_, size, std::move(saved)), 0.3f);
}

void MenuScene::onMenuButtonTouched(Node* sender, Button::TouchEventType type) {
    // A finger has no pointer to hover with: a round button names itself while it is held, and
    // the name goes with the finger (a mouse's name stays while the pointer is over it).
    if (sender && captionKey(sender)) {
        if (type == Button::TouchEventType::BEGAN) {
            hovered_ = sender;
            updateCaption();
        } else if (type == Button::TouchEventType::ENDED ||
                   type == Button::TouchEventType::CANCELED) {
            hovered_ = nullptr;
            if (pointerSeen_) {
                hoverAt(pointer_);
            } else {
                updateCaption();
            }
        }
    }
    if (!sender || !sender->isVisible() || type != Button::TouchEventType::ENDED) return;
    if (leaving_) return;
    switch (sender->getTag()) {
        case kTwoPlayersTag:
            afterGivingUpSaved([this] { startGame(2); });
            break;
        case kContinueTag:
            continueGame();
            break;
        case kThreePlayersTag:
        case kFourPlayersTag: {
            const int players = sender->getTag() == kThreePlayersTag ? 3 : 4;
            afterGivingUpSaved([this, players] {
                if (AdsManager::SHOW_REWARDED_ADS && !AdsManager::TIME_REWARDED_ADS) {
                    watchAdDialog(players);
                } else {
                    startGame(players);
                }
            });
            break;
        }
        case kWizardTag:
            leaving_ = true;
            D()->replaceSceneWithFade(TutorialScene::createScene(*services_), 0.5f);
            break;
        case kRateTag:
            HostBridge::rateGame();
            break;
        case kRulesTag:
            leaving_ = true;
            D()->pushSceneWithFade(RulesScene::createScene(*services_), 0.5f);
            break;
        case kSoundTag: {
            auto* store = D()->getStore();
            const bool was = soundOn(D());
            if (store) store->setBoolForKey("sndeffects", !was);
            soundButton->loadTextures(was ? "img/soundoff.png" : "img/soundon.png",
                                      was ? "img/soundoffp.png" : "img/soundonp.png", "");
            break;
        }
        case kOptionsTag:
            leaving_ = true;
            D()->pushSceneWithFade(OptionsScene::createScene(*services_), 0.5f);
            break;
        case kStatsTag:
            leaving_ = true;
            D()->pushSceneWithFade(StatsScene::createScene(*services_), 0.5f);
            break;
        case kOnlineQuickTag:
        case kOnlineFriendTag:
        case kOnlineInvitesTag:
            if (onlineEntry()) {
                leaving_ = true;
                onlineEntry()(sender->getTag() - kOnlineQuickTag);
            }
            break;
        case kPrivacyTag:
            D()->openURL(HostBridge::getPrivacyUrl());
            break;
        case kConsentTag:
            HostBridge::consent();
            break;
        default:
            break;
    }
}

void MenuScene::afterGivingUpSaved(std::function<void()> then) {
    auto* dialog = dynamic_cast<Layer*>(container(kDialogLayer));
    if (MatchKeeper().savedTableSize() == 0 || !dialog) {
        then();
        return;
    }
    // Starting a new match gives the saved one up (counted as left): one question first.
    const bool byKeyboard = focusRing->focused() != nullptr;
    Node* board = screens::askQuestion(*services_, dialog, text("mn_newsure"), std::move(then),
                                       [this] { focusRing->closeScope(); });
    // The keyboard stays on the question while it is open, starting on its safe answer.
    focusRing->openScope();
    auto* yes = dynamic_cast<Button*>(board->getChildByTag(screens::kQuestionYesTag));
    auto* no = dynamic_cast<Button*>(board->getChildByTag(screens::kQuestionNoTag));
    focusRing->addButton(yes);
    focusRing->addButton(no);
    if (byKeyboard) focusRing->focus(no);
}

bool MenuScene::closeGiveUpQuestion() {
    auto* dialog = dynamic_cast<Layer*>(container(kDialogLayer));
    if (!dialog || !dialog->getChildByTag(screens::kQuestionTag)) return false;
    screens::closeQuestion(dialog);
    focusRing->closeScope();
    return true;
}

void MenuScene::startGame(int players) {
    // A new match while another was saved: that one is given up.
    MatchKeeper().abandonSaved();
    leaving_ = true;
    storePlayers(D(), players);
    D()->pushSceneWithFade(tableScene(*services_, players), 0.3f);
}

void MenuScene::updateMenu(float /*dt*/) {
    if (HostBridge::isConnected()) AdsManager::updateState();
    if (!AdsManager::SHOW_REWARDED_ADS) return;
    const bool enable = AdsManager::TIME_REWARDED_ADS || AdsManager::interstitialRewardAdReady;
    threePlayersButton->setEnable(enable, AdsManager::TIME_REWARDED_ADS);
    fourPlayersButton->setEnable(enable, AdsManager::TIME_REWARDED_ADS);
}

void MenuScene::watchAdDialog(int players) {
    auto* s = S();
    const float W = s->visibleWidth, H = s->visibleHeight;
    adPlayers_ = players;
    Node* dialog = container(kDialogLayer);

    // A second open (the buttons under the overlay still take touches) replaces the overlay.
    dialog->removeChildByTag(kOverlayTag);
    auto overlay = Sprite::create();
    overlay->setTextureRect(Rect(0, 0, W, H));
    overlay->setColor({166, 166, 166});
    overlay->setOpacity(220);
    overlay->setPosition(W / 2, H / 2);
    dialog->addChild(overlay, -100, kOverlayTag);

    adPanel->stopAllActions();
    const Size P = adPanel->getContentSize();
    adPanel->setPosition(W / 2, -2 * P.height);
    adPanel->removeAllChildren();
    adPanel->setTag(kPanelTag);

    auto close = SlidingButton::create("img/popupclose.png", "img/popupclose.png", "");
    const Size e = close->getContentSize();
    close->initPosition(P.width - e.width / 2, P.height - e.height / 2);
    close->addTouchEventListener([this](Node* sender, Button::TouchEventType type) {
        if (type == Button::TouchEventType::ENDED && sender->getTag() == kCloseTag)
            dismissAdDialog();
    });
    adPanel->addChild(close, 0, kCloseTag);

    auto question =
        Label::createWithTTF(text("ad_watch_play"), kDialogFont, 20, {}, TextHAlignment::CENTER);
    question->setTextColor({33, 79, 141, 255});
    question->setPosition(P.width / 2, P.height / 2);
    adPanel->addChild(question);

    Sprite* accept = addDialogButton(text("ad_watch_ok"), kAcceptTag, true);
    Sprite* cancel = addDialogButton(text("ad_watch_cancel"), kCancelTag, false);

    // The keyboard stays in the dialog while it is open; a player who came by keyboard starts
    // on its accept button.
    const bool byKeyboard = focusRing->focused() != nullptr;
    if (focusRing->scopeCount() > 1) focusRing->closeScope();
    focusRing->openScope();
    focusRing->addItem(accept, [this] {
        if (adPanel->isVisible()) acceptAdDialog();
    });
    focusRing->addItem(cancel, [this] {
        if (adPanel->isVisible()) dismissAdDialog();
    });
    focusRing->addButton(close.get());

    adPanel->setVisible(true);
    // Only a shown piece takes the focus.
    if (byKeyboard) focusRing->focus(accept);
    adPanel->runAction(
        Sequence::create({MoveTo::create(0.1f, {adPanel->getPositionX(), H / 2 + 50}),
                          MoveTo::create(0.1f, {adPanel->getPositionX(), H / 2})}));
}

Sprite* MenuScene::addDialogButton(const std::string& caption, int tag, bool alignLeft) {
    const Size P = adPanel->getContentSize();
    auto sprite = Sprite::create("img/back_button.png");
    sprite->setAnchorPoint({alignLeft ? 0.f : 1.f, 0.5f});
    sprite->setPosition(alignLeft ? 10 : P.width - 10, 0);
    adPanel->addChild(sprite, 0, tag);

    auto label = Label::createWithTTF(caption, kDialogFont, 15);
    label->setTextColor({255, 255, 255, 255});
    const Size sprSize = sprite->getContentSize();
    if (sprSize.width > 0) sprite->setScaleX((label->getContentSize().width + 20) / sprSize.width);
    // Centred on the stretched sprite, in the panel's co-ordinates.
    const float drawnWidth = sprSize.width * sprite->getScaleX();
    const float centreX = alignLeft ? 10 + drawnWidth / 2 : P.width - 10 - drawnWidth / 2;
    label->setPosition(centreX, 0);
    adPanel->addChild(label);

    auto listener = EventListenerTouchOneByOne::create();
    listener->setSwallowTouches(true);
    Sprite* target = sprite.get();
    listener->onTouchBegan = [target, tag](Touch* touch, Event*) {
        if (target->getTag() != tag) return false;
        const Vec2 p = target->convertTouchToNodeSpace(*touch);
        const Size c = target->getContentSize();
        return Rect(0, 0, c.width, c.height).containsPoint(p);
    };
    listener->onTouchEnded = [this, tag](Touch*, Event*) {
        if (!adPanel->isVisible()) return;
        if (tag == kAcceptTag) {
            acceptAdDialog();
        } else {
            dismissAdDialog();
        }
    };
    D()->getEventDispatcher()->addEventListenerWithSceneGraphPriority(listener, target);
    return target;
}

void MenuScene::dismissAdDialog() {
    auto* s = S();
    adPanel->stopAllActions();
    adPanel->setVisible(false);
    adPanel->setPosition(s->visibleWidth / 2, -2 * adPanel->getContentSize().height);
    container(kDialogLayer)->removeChildByTag(kOverlayTag, true);
    if (focusRing && focusRing->scopeCount() > 1) focusRing->closeScope();
}

void MenuScene::acceptAdDialog() {
    dismissAdDialog();
    MatchKeeper().abandonSaved();
    storePlayers(D(), adPlayers_);
    HostBridge::setRewardedSeats(adPlayers_);
    AdsManager::interstitialRewardAdReady = false;
    const std::string network = services_->remote().getAdsNetwork();
    if (network == "huawei" || network == "yodo1") {
        AdsManager::showHRewardedVideo();
    } else {
        AdsManager::showInterstitialReward(0);
    }
    AdsManager::TIME_REWARDED_ADS = true;
    engine::logDebug(" RewardTime: Calling ... ");
    if (services_->remote().getRewardTime() >= 1) services_->rewardTimer().schedule();
}

void MenuScene::onKeyReleased(KeyCode key, Event* /*event*/) {
    if (key != KeyCode::KEY_BACK) return;
    // On the watch-ad dialog the back key answers it as its close button does, on the question
    // before a new match it answers no; only the bare menu ends the application.
    if (closeGiveUpQuestion()) return;
    if (adPanel && adPanel->isVisible()) {
        dismissAdDialog();
        return;
    }
    D()->end();
}
