/*
 * Runs a picture tour whose whole state is the page number in `step`. build() makes the node tree,
 * and showStep() then shows the one picture that belongs to the page. Buttons and arrow keys both
 * end in the same touch handlers, which change `step` and call showStep() again. A resize throws
 * the tree away, builds it anew and puts the page back. The raw pointers to buttons and pictures
 * are borrowed from the tree, so they hold only until its children are removed.
 */
#include "screens/TutorialScene.h"

#include <algorithm>
#include <string>

#include "engine/core/Director.h"
#include "engine/core/KeyValueStore.h"
#include "engine/core/Label.h"
#include "game/ViewState.h"
#include "screens/MenuScene.h"
#include "table/Services.h"
#include "ui/BackdropLayer.h"
#include "ui/FocusRing.h"
#include "ui/LanguageManager.h"
#include "ui/SlidingButton.h"

using namespace engine;

namespace {
constexpr const char* kFont = "fonts/zorque.ttf";
// Has to match the number of pages from kFirstPage to kLastPage, since showStep() maps each page
// to one picture.
constexpr int kPictures = 5;
}  // namespace

std::shared_ptr<Scene> TutorialScene::createScene(Services& services) {
    auto scene = Scene::create();
    if (auto layer = createNode<TutorialScene>(services)) scene->addChild(layer);
    return scene;
}

TutorialScene::~TutorialScene() = default;

bool TutorialScene::init(Services& services) {
    services_ = &services;
    return init();
}

bool TutorialScene::init() {
    if (!Layer::init()) return false;

    auto keys = EventListenerKeyboard::create();
    keys->onKeyReleased = [this](KeyCode k, Event* e) { onKeyReleased(k, e); };
    // Tied to this layer and not to a child, so the back key keeps working when followResize()
    // removes the children.
    services_->director().getEventDispatcher()->addEventListenerWithSceneGraphPriority(keys, this);

    build();
    for (auto* b : tourButtons) b->disappear();
    return true;
}

// The order matters: the layer with tag 0 must exist before the helpers look it up, and the
// navigation must be placed before addPagePictures() measures the room it leaves.
void TutorialScene::build() {
    auto* s = &services_->view();
    const float W = s->visibleWidth, H = s->visibleHeight;
    if (auto grey = BackdropLayer::createLayer()) addChild(grey, -9);
    addChild(Layer::create(), -6, 0);
    addChild(Layer::create(), -5, 7);

    // Inside the layer with tag 0 the dimming lies at depth 2: over the tour buttons at 1, under
    // the navigation at 3 and the pictures from 20 up.
    auto dim = Sprite::create();
    dim->setTextureRect(Rect(0, 0, W, H));
    dim->setColor({55, 55, 55});
    dim->setOpacity(220);
    dim->setAnchorPoint({0, 0});
    dim->setPosition(0, 0);
    getChildByTag(0)->addChild(dim, 2);
    // One below the first page; addMenuButtons() raises it to 8 at the end of the build.
    step = 7;

    next_ = addNavigation("wizardm14", {35, 125, 0}, {255, 0, 0}, {230, 250, 230}, {1, 1},
                          {W - 5, H - 5}, true,
                          [this](Node* n, Button::TouchEventType t) { touchNextEvent(n, t); });
    // The parent is the coloured backing, wider than the button itself. Its width puts the
    // previous button to the left of the next one with a gap of 5 points.
    const float a = next_->getParent()->getContentSize().width;
    previous_ = addNavigation(
        "wizardm15", {35, 125, 0}, {255, 0, 0}, {230, 250, 230}, {1, 1}, {W - a - 10, H - 5}, false,
        [this](Node* n, Button::TouchEventType t) { touchPreviousEvent(n, t); });
    leave_ =
        addNavigation("wizardm16", {125, 0, 0}, {0, 0, 0}, {235, 215, 215}, {0, 0}, {5, 5}, true,
                      [this](Node* n, Button::TouchEventType t) { touchCancelEvent(n, t); });
    // The keyboard: Tab walks previous, next and leave, Enter presses; the left and right arrows
    // turn the pages, as a reader expects (heard before the ring, which would move with them).
    auto ring = FocusRing::create();
    ring->addButton(previous_);
    ring->addButton(next_);
    ring->addButton(leave_);
    addChild(ring, 100);
    // An empty node that only carries the arrow listener: its depth of 101 against the ring's 100
    // is what gets the arrows heard first.
    auto pager = Node::create();
    addChild(pager, 101);
    auto arrows = EventListenerKeyboard::create();
    auto isArrow = [](KeyCode k) {
        return k == KeyCode::KEY_LEFT_ARROW || k == KeyCode::KEY_RIGHT_ARROW;
    };
    // The press is stopped as well, so that the ring sees neither half of an arrow stroke; the
    // page turns on the release.
    arrows->onKeyPressed = [isArrow](KeyCode k, Event* e) {
        if (isArrow(k)) e->stopPropagation();
    };
    arrows->onKeyReleased = [this, isArrow](KeyCode k, Event* e) {
        if (!isArrow(k)) return;
        e->stopPropagation();
        // The handlers ignore the sender and act on ENDED only, so a key can stand in for a
        // finished touch.
        if (k == KeyCode::KEY_RIGHT_ARROW)
            touchNextEvent(nullptr, Button::TouchEventType::ENDED);
        else
            touchPreviousEvent(nullptr, Button::TouchEventType::ENDED);
    };
    services_->director().getEventDispatcher()->addEventListenerWithSceneGraphPriority(arrows,
                                                                                       pager.get());

    addPagePictures();
    addMenuButtons();
}

// Looks at the direct children of the running scene, where createScene() puts the layer; null when
// no scene runs or it holds no tutorial.
TutorialScene* TutorialScene::running(Director& director) {
    Scene* scene = director.getRunningScene();
    if (!scene) return nullptr;
    for (const auto& child : scene->getChildren())
        if (auto* wizard = dynamic_cast<TutorialScene*>(child.get())) return wizard;
    return nullptr;
}

// Rebuilds the children but not the layer itself, so init() and its key listener are not repeated.
void TutorialScene::followResize() {
    // Built again for the new size, on the same page; the tour buttons are long gone.
    const std::int32_t page = step;
    removeAllChildren();
    // These lists point at nodes that have just been removed, so they are emptied before anything
    // walks them.
    pageImages.clear();
    tourButtons.clear();
    build();
    // build() has made a new set of tour buttons; they are taken out at once so that the opening
    // is not played again.
    for (auto* b : tourButtons) b->removeFromParent();
    tourButtons.clear();
    // build() has set the page back to the first, so the saved one is restored before it is shown.
    step = page;
    showStep();
}

// Makes a button on a coloured backing and returns the button. The tree owns both, and callers
// reach the backing through getParent() for its size and position.
Button* TutorialScene::addNavigation(const char* key, Color3B titleColor, Color3B buttonColor,
                                     Color3B background, Vec2 anchor, Vec2 position, bool pulse,
                                     Button::Callback handler) {
    auto button = Button::create();
    button->setTitleFontName(kFont);
    button->setTitleFontSize(15);
    button->setTitleColor(titleColor);
    button->setTitleText(services_->strings().getStringForKey(key));
    button->setColor(buttonColor);
    button->setTouchEnabled(true);
    button->setAnchorPoint({0, 0});
    button->setPosition(2, 2);
    button->addTouchEventListener(std::move(handler));

    const Size size = button->getContentSize();
    auto back = Sprite::create();
    // Five points larger each way; with the button at (2, 2) this leaves a rim of 2 at the left
    // and bottom and 3 at the right and top.
    back->setTextureRect(Rect(0, 0, size.width + 5, size.height + 5));
    back->setColor(background);
    back->setAnchorPoint(anchor);
    back->setPosition(position);
    if (pulse)
        back->runAction(RepeatForever::create(Sequence::create(
            {FadeOut::create(0.3f), FadeIn::create(0.3f), DelayTime::create(1.0f)})));
    Button* raw = button.get();
    back->addChild(button, 15);
    getChildByTag(0)->addChild(back, 3);
    return raw;
}

// Needs the navigation buttons in place, since their backings bound the space for the pictures.
void TutorialScene::addPagePictures() {
    auto* s = &services_->view();
    Node* pages = getChildByTag(0);
    pageImages.clear();
    // The pictures lie between the navigation along the top and the leave button at the bottom;
    // a picture taller than that band (a small window) shrinks to fit it, so that no caption is
    // covered.
    const float W = s->visibleWidth, H = s->visibleHeight;
    float top = H, bottom = 0;
    for (Button* b : {next_, previous_, leave_}) {
        if (!b || !b->getParent()) continue;
        const Rect r = b->getParent()->getBoundingBox();
        // A backing centred in the upper half lowers the top of the band, any other raises its
        // bottom, so the loop works in any order.
        if (r.getMidY() > H / 2) {
            top = std::min(top, r.getMinY());
        } else {
            bottom = std::max(bottom, r.getMaxY());
        }
    }
    constexpr float kGap = 4;
    // At least 1, so that the scale stays positive when the window leaves no room between the
    // buttons.
    const float bandHeight = std::max(1.f, top - bottom - 2 * kGap);
    for (int i = 0; i < kPictures; ++i) {
        auto picture = Sprite::create("img/wizard/gameplay" + std::to_string(i + 1) + ".png");
        const Size p = picture->getContentSize();
        // A picture without a size is not scaled, which avoids a division by zero. A picture of
        // 480 by 320 in a band 240 high and a window 480 wide gets min(1, 0.75, 0.98) = 0.75.
        if (p.width > 0 && p.height > 0)
            picture->setScale(std::min({1.f, bandHeight / p.height, (W - 2 * kGap) / p.width}));
        picture->setPosition(W / 2, (top + bottom) / 2);
        picture->setVisible(false);
        pageImages.push_back(picture.get());
        pages->addChild(picture, 20 + i);
    }
}

void TutorialScene::addMenuButtons() {
    auto* s = &services_->view();
    Node* pages = getChildByTag(0);
    auto* store = services_->director().getStore();
    // Sound counts as on when there is no store or nothing is saved yet; this picks the picture of
    // the sound button.
    const bool sound = store ? store->getBoolForKey("sndeffects", true) : true;
    const struct {
        const char* normal;
        const char* pressed;
        float x, y;
        int tag;
    } homes[] = {
        {"img/playgame.png", "img/playgamep.png", s->visibleWidth / 2, s->visibleHeight / 2, 1001},
        {"img/buttonemp.png", "img/buttonempp.png", 342, 156, 1008},
        {"img/star5.png", "img/star5p.png", 130, 156, 1005},
        {"img/rules.png", "img/rulesp.png", 328, 103, 1006},
        {"img/like.png", "img/likep.png", 144, 103, 1003},
        {"img/wizard.png", "img/wizard.png", 183, 64, 1007},
        {sound ? "img/soundon.png" : "img/soundoff.png",
         sound ? "img/soundonp.png" : "img/soundoffp.png", 289, 64, 1004},
    };
    tourButtons.clear();
    for (const auto& h : homes) {
        auto b = SlidingButton::create(h.normal, h.pressed, "");
        b->initPosition(h.x, h.y);
        if (h.tag == 1008) {
            auto four = Label::createWithTTF("4", kFont, 25);
            const Size c = b->getContentSize();
            four->setPosition(c.width / 2, c.height / 2);
            b->addChild(four);
        }
        tourButtons.push_back(b.get());
        pages->addChild(b, 1, h.tag);
    }
    // From 7 to 8, the first page.
    ++step;
    showStep();
}

// On page 10 the index 10 - 8 = 2 is shown, which is gameplay3; the other pictures are hidden.
void TutorialScene::showStep() {
    for (auto* b : tourButtons) b->disappear();
    for (int i = 0; i < static_cast<int>(pageImages.size()); ++i)
        pageImages[i]->setVisible(i == step - kFirstPage);
}

void TutorialScene::touchNextEvent(Node* /*sender*/, Button::TouchEventType type) {
    if (type != Button::TouchEventType::ENDED) return;
    ++step;
    for (auto* p : pageImages) p->setVisible(false);
    // Going on from page 12 starts again at page 8.
    if (step > kLastPage) step = kFirstPage;
    showStep();
}

void TutorialScene::touchPreviousEvent(Node* /*sender*/, Button::TouchEventType type) {
    if (type != Button::TouchEventType::ENDED) return;
    // Stops at the first page instead of wrapping: 9 goes to 8, and 8 stays 8.
    step = step < kFirstPage + 1 ? kFirstPage : step - 1;
    showStep();
}

void TutorialScene::touchCancelEvent(Node* /*sender*/, Button::TouchEventType type) {
    if (type != Button::TouchEventType::ENDED) return;
    leave();
}

void TutorialScene::onKeyReleased(KeyCode key, Event* /*event*/) {
    if (key == KeyCode::KEY_BACK) leave();
}

// Shared by the leave button and the back key.
void TutorialScene::leave() {
    services_->director().replaceSceneWithFade(MenuScene::createScene(*services_), 0.5f);
}
