/*
 * Shows the main menu and leads from it to a match or to the other screens. init() builds a stack
 * of tagged layers, parks a hidden dialog panel and lets menugame() fill in the buttons, nearly
 * all of which report to touchMenuGamesEvent(). A match starts directly, from a saved one, or, for
 * three and four players, may first go through the ad dialog. leaving_ and the shared gameStarting
 * flag block further taps once a scene change has begun. A timer keeps the three and four player
 * buttons in step with the state of the ads.
 */
#include "screens/QVKorvelSceneMenu.h"

#include "engine/core/Director.h"
#include "engine/core/KeyValueStore.h"
#include "engine/core/Label.h"
#include "engine/core/Log.h"
#include "game/QVShared.h"
#include "platform/AdmobHelper.h"
#include "platform/FirebaseHelper.h"
#include "platform/GlobalConfig.h"
#include "platform/QVJNIHelper.h"
#include "screens/QVKorvelSceneOptions.h"
#include "screens/QVKorvelSceneRules.h"
#include "screens/QVKorvelSceneStats.h"
#include "screens/QVKorvelSceneWizard.h"
#include "table/KorvelScene.h"
#include "table/MatchKeeper.h"
#include "table/QVFunctions.h"
#include "ui/LanguageManager.h"
#include "ui/QVButton.h"
#include "ui/QVLYRLayerColor.h"

using namespace engine;

namespace {

constexpr const char* kPrivacyFont = "fonts/SlimJim.ttf";
constexpr const char* kDialogFont = "font/DKHobgoblin.otf";

QVShared* S() {
    return QVShared::getInstance();
}
Director* D() {
    return Director::getInstance();
}

// Sound counts as on when there is no store or nothing has been saved yet.
bool soundOn() {
    auto* store = D()->getStore();
    return store ? store->getBoolForKey("sndeffects", true) : true;
}

// startGame() and continueGame() write the count before they create the table's scene;
// acceptAdDialog() writes it without creating one.
void storePlayers(int players) {
    if (auto* store = D()->getStore()) store->setIntegerForKey("nbusers", players);
}

std::string text(const char* key) {
    return LanguageManager::getInstance()->getStringForKey(key);
}

}  // namespace

std::shared_ptr<Scene> QVKorvelSceneMenu::createScene() {
    auto scene = Scene::create();
    if (auto layer = createNode<QVKorvelSceneMenu>()) scene->addChild(layer);
    return scene;
}

// Looks only at the direct children of the running scene, where createScene() puts the menu. Null
// while another screen is running, so callers have to test the result.
QVKorvelSceneMenu* QVKorvelSceneMenu::running() {
    Scene* scene = D()->getRunningScene();
    if (!scene) return nullptr;
    for (const auto& child : scene->getChildren())
        if (auto* menu = dynamic_cast<QVKorvelSceneMenu*>(child.get())) return menu;
    return nullptr;
}

QVKorvelSceneMenu::~QVKorvelSceneMenu() = default;

void QVKorvelSceneMenu::onEnter() {
    Layer::onEnter();
    // The menu is entered again when a screen pushed over it closes. Without this reset it would
    // go on ignoring every tap after the first visit elsewhere. The shared gameStarting flag is
    // separate and is not cleared here.
    leaving_ = false;
}

bool QVKorvelSceneMenu::init() {
    auto* s = S();
    // The shared state is initialised before its visible size is read for the layout.
    s->init();
    if (!Layer::init()) return false;

    auto keys = EventListenerKeyboard::create();
    keys->onKeyReleased = [this](KeyCode k, Event* e) { onKeyReleased(k, e); };
    D()->getEventDispatcher()->addEventListenerWithSceneGraphPriority(keys, this);

    const float W = s->visibleWidth, H = s->visibleHeight;
    if (auto grey = QVLYRLayerColor::createLayer()) addChild(grey, -9);
    auto background = Sprite::create("cmn/menubg.png");
    const Size bg = background->getContentSize();
    // Width and height are scaled separately, so the picture fills the window without keeping its
    // proportions. The test avoids dividing by zero when the picture has no size.
    if (bg.width > 0 && bg.height > 0) background->setScale(W / bg.width, H / bg.height);
    background->setPosition(W / 2, H / 2);
    addChild(background, -8);

    // The same stack of tagged layers as the table, so that the controller finds its dialog layer
    // (7) whichever of the two is its main layer.
    const struct {
        int z, tag;
    } layers[] = {{-6, 0}, {-5, 4}, {-4, 5}, {-3, 2}, {-2, 1}, {-1, 6}, {0, 7}};
    // The drawing order and the tag differ: tag 4 is drawn at -5 and tag 1 at -2. All of them lie
    // above the background at -8, and tag 7 comes out on top.
    for (const auto& l : layers) addChild(Layer::create(), l.z, l.tag);

    s->mainLayer = getSharedPtr();
    QVFunctions::getInstance()->init();

    auto panel = Sprite::create("img/wood-2.png");
    // Parked below the window and hidden. The same panel serves each opening of the dialog, and
    // adPanel is a plain pointer to it while the dialog layer holds it.
    panel->setPosition(W / 2, -2 * panel->getContentSize().height);
    panel->setVisible(false);
    adPanel = panel.get();
    container(kDialogLayer)->addChild(panel, 1);

    // updateMenu() uses the button pointers that menugame() sets, so menugame() has to run before
    // the first tick, two seconds on.
    schedule([this](float dt) { updateMenu(dt); }, 2.0f, "updateMenu");
    menugame();
    return true;
}

void QVKorvelSceneMenu::menugame() {
    auto* s = S();
    const float W = s->visibleWidth, H = s->visibleHeight;
    Node* buttons = container(kButtonsLayer);
    // One handler for the whole menu; it tells the buttons apart by their tags, so each tag must
    // be unique among them.
    auto handler = [this](Node* sender, Button::TouchEventType type) {
        touchMenuGamesEvent(sender, type);
    };

    auto privacy = Button::create();
    privacy->setTitleFontName(kPrivacyFont);
    privacy->setTitleFontSize(10);
    privacy->setTitleColor(kWhite);
    privacy->setTitleText(text("privacypolicy"));
    privacy->setTouchEnabled(true);
    const Size p = privacy->getContentSize();
    privacy->setPosition(p.width / 2 + 10, p.height / 2 + 10);
    privacy->addTouchEventListener(handler);
    privacyButton = privacy.get();
    buttons->addChild(privacy, 1, kPrivacyTag);

    auto* store = D()->getStore();
    // Shown only when the store holds a true IN_EEA; with no store or no entry the button is left
    // out. It is added to the menu itself and not to the buttons layer.
    if (store && store->getBoolForKey("IN_EEA", false)) {
        auto consent = Button::create();
        consent->setTitleFontName(kPrivacyFont);
        consent->setTitleFontSize(10);
        consent->setTitleColor(kWhite);
        consent->setTitleText("Consent");
        consent->setTouchEnabled(true);
        // Placed by the privacy button's height to stand above it: with a height of 12, that one
        // is centred at 16 and this one at 60.
        consent->setPosition(consent->getContentSize().width / 2 + 10, 5 * p.height);
        consent->addTouchEventListener(handler);
        addChild(consent, 1, kConsentTag);
    }

    // Returns a plain pointer for the member fields; the buttons layer holds the button. The
    // pointers are therefore good only as long as that layer keeps its children.
    auto make = [&](const std::string& normal, const std::string& pressed, int tag) {
        auto b = QVButton::create(normal, pressed, "");
        b->addTouchEventListener(handler);
        buttons->addChild(b, 1, tag);
        return b.get();
    };
    // Used only when rewarded ads are shown. Otherwise the buttons must stay enabled, because
    // updateMenu() then returns before it would enable them.
    auto badge = [](QVButton* b) {
        auto ad = Sprite::create("cmn/menuplayad.png");
        ad->setAnchorPoint({0, 0});
        ad->setPosition(0, 0);
        b->addChild(ad, 2, kBadgeTag);
        // Built disabled; the first tick gives them their state.
        b->setEnable(false);
    };

    twoPlayersButton = make("cmn/menuplay2.png", "cmn/menuplay2h.png", kTwoPlayersTag);
    // The three buttons stand at the centres of three equal columns: 80, 240 and 400 in a window
    // 480 wide.
    twoPlayersButton->initPosition(W / 6, H / 2);
    threePlayersButton = make("cmn/menuplay3.png", "cmn/menuplay3h.png", kThreePlayersTag);
    threePlayersButton->initPosition(W / 2, H / 2);
    if (AdmobHelper::SHOW_REWARDED_ADS) badge(threePlayersButton);
    fourPlayersButton = make("cmn/menuplay4.png", "cmn/menuplay4h.png", kFourPlayersTag);
    fourPlayersButton->initPosition(5 * W / 6, H / 2);
    if (AdmobHelper::SHOW_REWARDED_ADS) badge(fourPlayersButton);

    wizardButton = make("img/wizard.png", "img/wizardp.png", kWizardTag);
    // The wizard picture's size sets the spacing of the whole top row, in steps of one and a half
    // widths: with a width of 40 the centres are at 40, 100, 160, 220, 280 and 340.
    const Size w = wizardButton->getContentSize();
    wizardButton->initPosition(w.width, H - w.height);
    rateButton = make("img/star5.png", "img/star5p.png", kRateTag);
    rateButton->initPosition(2.5f * w.width, H - w.height);
    rulesButton = make("img/rules.png", "img/rulesp.png", kRulesTag);
    rulesButton->initPosition(4 * w.width, H - w.height);
    const bool on = soundOn();
    soundButton = make(on ? "img/soundon.png" : "img/soundoff.png",
                       on ? "img/soundonp.png" : "img/soundoffp.png", kSoundTag);
    soundButton->initPosition(5.5f * w.width, H - w.height);
    // The options and the statistics continue the same row, at the same spacing.
    optionsButton = make("img/settings.png", "img/settingsp.png", kOptionsTag);
    optionsButton->initPosition(7 * w.width, H - w.height);
    statsButton = make("img/scores.png", "img/scoresp.png", kStatsTag);
    statsButton->initPosition(8.5f * w.width, H - w.height);
    addContinueButton();
}

void QVKorvelSceneMenu::addContinueButton() {
    // A size of 0 means there is no saved match, and then no button is built and continueButton is
    // not set here.
    const int savedSize = MatchKeeper().savedTableSize();
    if (savedSize == 0) return;
    auto* s = S();
    const float W = s->visibleWidth, H = s->visibleHeight;
    std::string caption = text("mn_continue");
    // Puts the table size in place of the first %d; a translation without one is shown unchanged.
    if (auto at = caption.find("%d"); at != std::string::npos)
        caption.replace(at, 2, std::to_string(savedSize));
    auto button = Button::create();
    button->setTitleFontName(kDialogFont);
    button->setTitleFontSize(16);
    button->setTitleColor(kWhite);
    button->setTitleText(caption);
    button->setTouchEnabled(true);
    button->addTouchEventListener(
        [this](Node* sender, Button::TouchEventType type) { touchMenuGamesEvent(sender, type); });
    // Midway between the players buttons and the bottom edge, on a stretched wooden board.
    const float below = H / 2 - twoPlayersButton->getContentSize().height / 2;
    const Size c = button->getContentSize();
    button->setPosition(W / 2, below / 2);
    auto board = Sprite::create("img/back_button.png");
    const Size b = board->getContentSize();
    // Stretched to the caption plus 28 in width and 16 in height: a caption of 120 by 20 gets a
    // board of 148 by 36.
    if (b.width > 0 && b.height > 0)
        board->setScale((c.width + 28) / b.width, (c.height + 16) / b.height);
    board->setPosition(W / 2, below / 2);
    Node* buttons = container(kButtonsLayer);
    // The board lies one level below the button, so the caption stays readable on it. Only the
    // button has a touch handler.
    buttons->addChild(board, 1);
    continueButton = button.get();
    buttons->addChild(button, 2, kContinueTag);
}

void QVKorvelSceneMenu::continueGame() {
    const int size = MatchKeeper().offerSaved();
    // Returns before the flags are set, so the menu still answers taps when there is nothing to
    // continue.
    if (size == 0) return;
    S()->gameStarting = true;
    leaving_ = true;
    storePlayers(size);
    D()->pushSceneWithFade(KorvelScene::createScene(), 0.3f);
}

void QVKorvelSceneMenu::touchMenuGamesEvent(Node* sender, Button::TouchEventType type) {
    if (!sender || !sender->isVisible() || type != Button::TouchEventType::ENDED) return;
    // The change of scene fades, and a second tap during the fade would otherwise push another
    // scene.
    if (S()->gameStarting || leaving_) return;
    switch (sender->getTag()) {
        case kTwoPlayersTag:
            startGame(2);
            break;
        case kContinueTag:
            continueGame();
            break;
        case kThreePlayersTag:
        case kFourPlayersTag: {
            const int players = sender->getTag() == kThreePlayersTag ? 3 : 4;
            // The dialog comes up only while rewarded ads are in use and no reward time is
            // running. During reward time, three and four players start as directly as two.
            if (AdmobHelper::SHOW_REWARDED_ADS && !AdmobHelper::TIME_REWARDED_ADS) {
                watchAdDialog(players);
            } else {
                startGame(players);
            }
            break;
        }
        case kWizardTag:
            leaving_ = true;
            // The wizard replaces the menu, whereas the rules, options, statistics and table are
            // pushed over it and come back to it.
            D()->replaceSceneWithFade(QVKorvelSceneWizard::createScene(), 0.5f);
            break;
        case kRateTag:
            QVJNIHelper::rateGame();
            break;
        case kRulesTag:
            leaving_ = true;
            D()->pushSceneWithFade(QVKorvelSceneRules::createScene(), 0.5f);
            break;
        case kSoundTag: {
            auto* store = D()->getStore();
            const bool was = soundOn();
            if (store) store->setBoolForKey("sndeffects", !was);
            // Chosen from the state before the switch: if the sound was on, the pictures for off
            // are loaded.
            soundButton->loadTextures(was ? "img/soundoff.png" : "img/soundon.png",
                                      was ? "img/soundoffp.png" : "img/soundonp.png", "");
            break;
        }
        case kOptionsTag:
            leaving_ = true;
            D()->pushSceneWithFade(QVKorvelSceneOptions::createScene(), 0.5f);
            break;
        case kStatsTag:
            leaving_ = true;
            D()->pushSceneWithFade(QVKorvelSceneStats::createScene(), 0.5f);
            break;
        case kPrivacyTag:
            D()->openURL(QVJNIHelper::getPrivacyUrl());
            break;
        case kConsentTag:
            QVJNIHelper::consent();
            break;
        default:
            break;
    }
}

void QVKorvelSceneMenu::startGame(int players) {
    // A new match while another was saved: that one is given up.
    MatchKeeper().abandonSaved();
    // Both flags are set before the push, so that no other tap is taken from here on.
    S()->gameStarting = true;
    leaving_ = true;
    storePlayers(players);
    D()->pushSceneWithFade(KorvelScene::createScene(), 0.3f);
}

void QVKorvelSceneMenu::updateMenu(float /*dt*/) {
    // Refreshed only while connected; offline, the buttons below follow the last known ad state.
    if (QVJNIHelper::isConnected()) AdmobHelper::updateState();
    if (!AdmobHelper::SHOW_REWARDED_ADS) return;
    // Either is enough: a running reward time lets the match start without an ad, and a ready ad
    // lets the dialog offer one.
    const bool enable = AdmobHelper::TIME_REWARDED_ADS || AdmobHelper::interstitialRewardAdReady;
    threePlayersButton->setEnable(enable);
    fourPlayersButton->setEnable(enable);
}

void QVKorvelSceneMenu::watchAdDialog(int players) {
    auto* s = S();
    const float W = s->visibleWidth, H = s->visibleHeight;
    // Remembered for acceptAdDialog(), which is called from a button that does not carry the
    // number of players.
    adPlayers_ = players;
    Node* dialog = container(kDialogLayer);

    // A second open (the buttons under the overlay still take touches) replaces the overlay.
    dialog->removeChildByTag(kOverlayTag);
    auto overlay = Sprite::create();
    // The sprite has no picture, so this gives it the size of the window. At z -100 it is drawn
    // beneath the panel, which sits at 1 in the same layer.
    overlay->setTextureRect(Rect(0, 0, W, H));
    overlay->setColor({166, 166, 166});
    overlay->setOpacity(220);
    overlay->setPosition(W / 2, H / 2);
    dialog->addChild(overlay, -100, kOverlayTag);

    // The panel may still be sliding from an earlier opening, so its actions are stopped before it
    // goes back to its starting place.
    adPanel->stopAllActions();
    const Size P = adPanel->getContentSize();
    adPanel->setPosition(W / 2, -2 * P.height);
    // Drops the close button, question and answers of the last opening; they are built again below
    // and would otherwise pile up.
    adPanel->removeAllChildren();
    adPanel->setTag(kPanelTag);

    auto close = QVButton::create("img/popupclose.png", "img/popupclose.png", "");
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

    addDialogButton(text("ad_watch_ok"), kAcceptTag, true);
    addDialogButton(text("ad_watch_cancel"), kCancelTag, false);

    adPanel->setVisible(true);
    // Rises past the middle and settles back: with H = 320 it goes to 210 in a tenth of a second,
    // then down to 160 in another.
    adPanel->runAction(
        Sequence::create({MoveTo::create(0.1f, {adPanel->getPositionX(), H / 2 + 50}),
                          MoveTo::create(0.1f, {adPanel->getPositionX(), H / 2})}));
}

void QVKorvelSceneMenu::addDialogButton(const std::string& caption, int tag, bool alignLeft) {
    const Size P = adPanel->getContentSize();
    auto sprite = Sprite::create("img/back_button.png");
    sprite->setAnchorPoint({alignLeft ? 0.f : 1.f, 0.5f});
    sprite->setPosition(alignLeft ? 10 : P.width - 10, 0);
    adPanel->addChild(sprite, 0, tag);

    auto label = Label::createWithTTF(caption, kDialogFont, 15);
    label->setTextColor({255, 255, 255, 255});
    const Size sprSize = sprite->getContentSize();
    // Stretched to the caption's width plus 20. The label is a child of the panel and not of this
    // sprite, so its letters are not stretched too.
    if (sprSize.width > 0) sprite->setScaleX((label->getContentSize().width + 20) / sprSize.width);
    // Centred on the stretched sprite, in the panel's co-ordinates.
    const float drawnWidth = sprSize.width * sprite->getScaleX();
    // With a sprite 50 wide and a caption of 80, the scale is 2 and the drawn width 100. In a
    // panel 300 wide, the left label is then centred at 60 and the right one at 240.
    const float centreX = alignLeft ? 10 + drawnWidth / 2 : P.width - 10 - drawnWidth / 2;
    label->setPosition(centreX, 0);
    adPanel->addChild(label);

    auto listener = EventListenerTouchOneByOne::create();
    listener->setSwallowTouches(true);
    Sprite* target = sprite.get();
    // The touch is converted to the sprite's own space, so it is compared with the unscaled size.
    // Returning true claims the touch, which brings its end to onTouchEnded.
    listener->onTouchBegan = [target, tag](Touch* touch, Event*) {
        if (target->getTag() != tag) return false;
        const Vec2 p = target->convertTouchToNodeSpace(*touch);
        const Size c = target->getContentSize();
        return Rect(0, 0, c.width, c.height).containsPoint(p);
    };
    listener->onTouchEnded = [this, tag](Touch*, Event*) {
        // The dialog may have closed between the start and the end of the touch; its answer is
        // then ignored.
        if (!adPanel->isVisible()) return;
        if (tag == kAcceptTag) {
            acceptAdDialog();
        } else {
            dismissAdDialog();
        }
    };
    D()->getEventDispatcher()->addEventListenerWithSceneGraphPriority(listener, target);
}

// Shared by the close button, the refusal and the acceptance. The panel's children stay until the
// next opening clears them, so this can run from a handler of one of them without removing it.
void QVKorvelSceneMenu::dismissAdDialog() {
    auto* s = S();
    adPanel->stopAllActions();
    adPanel->setVisible(false);
    adPanel->setPosition(s->visibleWidth / 2, -2 * adPanel->getContentSize().height);
    container(kDialogLayer)->removeChildByTag(kOverlayTag, true);
}

void QVKorvelSceneMenu::acceptAdDialog() {
    dismissAdDialog();
    // Accepting gives up a saved match, as startGame() does, although no scene is pushed here.
    MatchKeeper().abandonSaved();
    storePlayers(adPlayers_);
    // The ready ad counts as used from here on, until the flag is set again elsewhere.
    AdmobHelper::interstitialRewardAdReady = false;
    const std::string network = FirebaseHelper::getInstance()->getAdsNetwork();
    // These two networks use another call to show their ad; any other name takes the interstitial.
    if (network == "huawei" || network == "yodo1") {
        AdmobHelper::showHRewardedVideo();
    } else {
        AdmobHelper::showInterstitialReward(0);
    }
    // Set straight after the call to show the ad, without waiting for a result. From then on, a
    // tap on three or four players starts the match without the dialog.
    AdmobHelper::TIME_REWARDED_ADS = true;
    engine::logDebug(" RewardTime: Calling ... ");
    // The schedule is started only for a reward time of at least 1; for 0 the flag set above stays
    // as it is here.
    if (FirebaseHelper::getInstance()->getRewardTime() >= 1)
        GlobalConfig::getInstance()->schedule();
}

void QVKorvelSceneMenu::onKeyReleased(KeyCode key, Event* /*event*/) {
    // Back ends the application from the menu even while the ad dialog is open, as the dialog is
    // not checked.
    if (key == KeyCode::KEY_BACK) D()->end();
}
