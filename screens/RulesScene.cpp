/*
 * Shows the rules in a scroll view on a dark page and keeps a thumb beside it in step with the
 * text. init registers the key, wheel and touch listeners on the layer once, then calls gamerules,
 * which builds the child nodes and sets scroll_ and thumb_. Wheel and keys move the text through
 * scrollLines or by setting the offset directly, and updateThumb must follow such a move because
 * the thumb reads its place from the scroll view. followResize discards the children and runs
 * gamerules again, leaving the listeners in place.
 */
#include "screens/RulesScene.h"

#include <algorithm>

#include "engine/core/Director.h"
#include "engine/core/Label.h"
#include "engine/core/ScrollView.h"
#include "engine/core/Sprite.h"
#include "game/ViewState.h"
#include "screens/MenuScene.h"
#include "table/Services.h"
#include "ui/LanguageManager.h"
#include "ui/SlidingButton.h"

using namespace engine;

std::shared_ptr<Scene> RulesScene::createScene(Services& services) {
    auto scene = Scene::create();
    if (auto layer = createNode<RulesScene>(services)) scene->addChild(layer);
    return scene;
}

// The wording is the same as in QVKorvelSceneRules::rulesText, so an edit to one has to be made in
// the other to keep the two screens alike.
std::string RulesScene::rulesText() {
    std::string t;
    t += "App. Infos :\n\n";
    t += "Vorna-Korvel is played with the 40-card Moroccan pack and the objective is to end up "
         "without cards in your hand.\n";
    t += "The 40 cards has 4 suits and are numbered 1-7, 10-12 in each suit :\n";
    t += "10 Copas (Tbaye9)\n";
    t += "10 Espadas (Syouf)\n";
    t += "10 Oros (D'hab)\n";
    t += "10 Bastos (Zraw\xC3\xA9tes)\n";
    t += "* The cards are shuffled automatically at the beginning.\n";
    t += "* 5 cards are dealt out to each player and one on the table.\n";
    t += "\nGame Objective :\n";
    t += " play a card matching the number or symbol printed on screen (top card on table) \n";
    t += " otherwise draw the top card of the deck \n";
    t += "\nGame rules :\n";
    t += " Card  2: if the played card is a 2 (DOS), the next player must draw two cards unless he "
         "has another two (DOS) card\n";
    t += " Card  7: the current player has to change the symbole to play\n";
    t += " Card 10: the current player play again (if the last card is 10 the player pick a card "
         "from deck)\n";
    t += " Card 12: the next player is skipped (is not applicable if the players are just 2)\n";
    t += "\nGame points :\n";
    t += " if one player finished playing his last card the round(game) is finished\n";
    t += " the points are scored from numbers of cards that remain in hand\n";
    t += " if one of these cards is a 2, than the user scores 20\n";
    return t;
}

RulesScene::~RulesScene() = default;

namespace {
// The game's look: the menu's felt behind a dark ink page, cream text, a gold back caption.
constexpr Color4B kPage{24, 32, 28, 242};
constexpr Color4B kText{255, 245, 221, 255};
constexpr Color3B kRulesGold{243, 197, 74};
constexpr Color4B kRulesInk{42, 33, 24, 255};
constexpr float kPageMargin = 8;  // from the window's edges
constexpr float kPadding = 14;    // between the page's edge and its text
constexpr float kTextSize = 12;   // the text's font size; a line is 1.25 of it
constexpr float kWheelLines = 3;  // lines moved by one notch of the wheel
}  // namespace

bool RulesScene::init(Services& services) {
    // Stored before init() runs, because init() and gamerules() use services_ without checking it
    // for null.
    services_ = &services;
    return init();
}

bool RulesScene::init() {
    if (!Layer::init()) return false;
    auto* events = services_->director().getEventDispatcher();
    auto keys = EventListenerKeyboard::create();
    keys->onKeyPressed = [this](KeyCode k, Event*) { onKeyPressed(k); };
    keys->onKeyReleased = [this](KeyCode k, Event* e) { onKeyReleased(k, e); };
    events->addEventListenerWithSceneGraphPriority(keys, this);
    auto mouse = EventListenerMouse::create();
    mouse->onMouseScroll = [this](Vec2, float notches, Event* e) {
        // One notch moves the text 3 lines of 15 units, so 45 units. Stopping the event keeps it
        // from listeners further down the line.
        scrollLines(notches * kWheelLines);
        e->stopPropagation();
    };
    events->addEventListenerWithSceneGraphPriority(mouse, this);
    // The thumb follows a drag, and the slide back from past an end (0.15 s) once it is over.
    auto drag = EventListenerTouchOneByOne::create();
    // Returning true claims the touch; without it the moved and ended handlers would not be
    // called. The scroll view does the dragging, and this listener just reads the result.
    drag->onTouchBegan = [](Touch*, Event*) { return true; };
    drag->onTouchMoved = [this](Touch*, Event*) { updateThumb(); };
    drag->onTouchEnded = [this](Touch*, Event*) {
        updateThumb();
        // The delay outlasts the 0.15 s slide by 0.05 s, so this last update reads the offset at
        // which the text has come to rest.
        scheduleOnce([this](float) { updateThumb(); }, 0.2f, "thumb");
    };
    events->addEventListenerWithSceneGraphPriority(drag, this);
    gamerules();
    return true;
}

// Runs from init and again from followResize, so it expects a layer without children and must not
// register listeners on the layer, which would then pile up with each resize.
void RulesScene::gamerules() {
    auto* s = &services_->view();
    const float W = s->visibleWidth, H = s->visibleHeight;

    // The menu's felt, stretched over the window as the menu stretches it.
    auto felt = Sprite::create("cmn/menubg.png");
    const Size f = felt->getContentSize();
    // An image without a size would mean dividing by zero, so it is left unscaled.
    if (f.width > 0 && f.height > 0) {
        felt->setScaleX(W / f.width);
        felt->setScaleY(H / f.height);
    }
    felt->setPosition(W / 2, H / 2);
    // The drawing order from back to front is felt at -2, page at -1, then the text, with the
    // button at 1 and the thumb at 2.
    addChild(felt, -2);

    auto back = SlidingButton::create();
    back->setTitleFontName("font/DKHobgoblin.otf");
    back->setTitleFontSize(16);
    back->setTitleColor(kRulesGold);
    back->setTitleText(services_->strings().getStringForKey("qv_rulesback"));
    if (Label* title = back->getTitleLabel()) title->enableOutline(kRulesInk, 1);
    back->setAnchorPoint({1, 1});
    back->setPosition(W - 10, H - 5);
    back->addTouchEventListener(
        [this](Node* sender, Button::TouchEventType type) { touchBackEvent(sender, type); });
    const float b = back->getContentSize().height;
    addChild(back, 1, kBackTag);

    // The page fills the window below the back button; the text scrolls inside it.
    const float pageTop = H - 5 - b - 4;
    // pageTop is already an upper edge, so the bottom margin is subtracted once, while the width
    // loses a margin on both sides. With H = 320 and b = 30, pageTop is 281 and the page is 273
    // tall, from 8 to 281.
    const Rect page(kPageMargin, kPageMargin, W - 2 * kPageMargin, pageTop - kPageMargin);
    auto sheet = LayerColor::create(kPage, page.size.width, page.size.height);
    sheet->setPosition(page.origin.x, page.origin.y);
    addChild(sheet, -1);

    auto label = Label::createWithSystemFont(rulesText(), "Arial", kTextSize);
    label->setTextColor(kText);
    // The floor of 40 keeps the wrapping width positive in a very narrow window: W = 40 would
    // otherwise give 24 - 28 = -4.
    label->setMaxLineWidth(std::max(40.f, page.size.width - 2 * kPadding));
    label->setAlignment(TextHAlignment::LEFT);
    label->setAnchorPoint({0, 1});
    const Size t = label->getContentSize();

    const Size view(page.size.width, page.size.height - kPadding);
    // At least as tall as the view, so that a short text still starts at its top.
    const float contentHeight = std::max(view.height, t.height + kPadding);
    auto content = Layer::create();
    content->setContentSize({view.width, contentHeight});
    // The text starts 7 below the content's top, and the view itself 7 below the page's top, which
    // together make the 14 of kPadding.
    label->setPosition(kPadding, contentHeight - kPadding / 2);
    content->addChild(label);

    auto scroll = ScrollView::create(view);
    scroll->setContentSize(content->getContentSize());
    scroll->setPosition(page.origin.x, page.origin.y + kPadding / 2);
    scroll->setDirection(ScrollView::Direction::VERTICAL);
    scroll->setBounceable(true);
    scroll->setContainer(content);
    // The first line of the text stands at the top of the view.
    scroll->setContentOffset(scroll->minContainerOffset(), false);
    // A borrowed pointer: the layer's child list keeps the node alive, so scroll_ is good until
    // the children are removed.
    scroll_ = scroll.get();
    addChild(scroll);

    // A gold thumb on the page's right edge shows where in the text the view is.
    auto thumb = Sprite::create();
    // One unit tall, so that the vertical scale set in updateThumb is the thumb's length itself.
    thumb->setTextureRect(Rect(0, 0, 3, 1));
    thumb->setColor(kRulesGold);
    thumb->setAnchorPoint({1, 1});
    thumb_ = thumb.get();
    addChild(thumb, 2);
    updateThumb();
}

RulesScene* RulesScene::running(Director& director) {
    Scene* scene = director.getRunningScene();
    if (!scene) return nullptr;
    // Looking at direct children is enough, since createScene adds the layer straight to the
    // scene.
    for (const auto& child : scene->getChildren())
        if (auto* rules = dynamic_cast<RulesScene*>(child.get())) return rules;
    return nullptr;
}

void RulesScene::followResize() {
    // Built again for the new size, at the same place in the text.
    float along = 0;
    if (scroll_) {
        // The place is kept as a fraction because a new width wraps the text to a new height. With
        // offsets from -1000 to 0, an offset of -750 is 0.25; if the new range is -800 to 0, the
        // text goes to -600.
        const float travel = scroll_->maxContainerOffset().y - scroll_->minContainerOffset().y;
        if (travel > 0)
            along = (scroll_->getContentOffset().y - scroll_->minContainerOffset().y) / travel;
    }
    removeAllChildren();
    // Both pointers refer to children just removed, so they are cleared before gamerules sets them
    // again.
    scroll_ = nullptr;
    thumb_ = nullptr;
    gamerules();
    const float travel = scroll_->maxContainerOffset().y - scroll_->minContainerOffset().y;
    if (travel > 0)
        scroll_->setContentOffset(
            {0, scroll_->minContainerOffset().y + std::clamp(along, 0.f, 1.f) * travel}, false);
    // gamerules placed the thumb for the top of the text, so it has to be placed again after the
    // offset changes.
    updateThumb();
}

// The pointer is borrowed, null until gamerules has run, and replaced by followResize, so it
// should not be kept across a resize.
ScrollView* RulesScene::scrollView() const {
    return scroll_;
}

void RulesScene::updateThumb() {
    if (!scroll_ || !thumb_) return;
    const Size view = scroll_->getViewSize();
    const float content = scroll_->getContentSize().height;
    const float travel = content - view.height;
    thumb_->setVisible(travel > 0.5f);
    if (travel <= 0.5f) return;
    // The thumb is to the view as the view is to the text: a view of 200 on a text of 1000 gives
    // 40. A text of 5000 would give 8, which is raised to 12 to stay visible.
    const float length = std::max(12.f, view.height * view.height / content);
    // 0 at the top of the text, 1 at its end.
    const float along = std::clamp(
        (scroll_->getContentOffset().y - scroll_->minContainerOffset().y) / travel, 0.f, 1.f);
    const Vec2 top = scroll_->getPosition();
    thumb_->setScaleY(length);
    // The thumb hangs from its top corner and travels the view's height less its own length, so it
    // stays inside at both ends. With a view of 200 and a length of 40, halfway puts its top 80
    // below the view's.
    thumb_->setPosition(top.x + view.width - 2,
                        top.y + view.height - along * (view.height - length));
}

void RulesScene::scrollLines(float lines) {
    if (scroll_) scroll_->scrollBy({0, lines * kTextSize * 1.25f});
    updateThumb();
}

void RulesScene::onKeyPressed(KeyCode key) {
    if (!scroll_) return;
    // A page keeps one line of the last one in view, so the reader does not lose the thread.
    const float pageLines = std::max(1.f, scroll_->getViewSize().height / (kTextSize * 1.25f) - 1);
    switch (key) {
        case KeyCode::KEY_DOWN_ARROW:
            scrollLines(1);
            break;
        case KeyCode::KEY_UP_ARROW:
            scrollLines(-1);
            break;
        case KeyCode::KEY_PG_DOWN:
        case KeyCode::KEY_SPACE:
            scrollLines(pageLines);
            break;
        case KeyCode::KEY_PG_UP:
            scrollLines(-pageLines);
            break;
        case KeyCode::KEY_HOME:
            scroll_->setContentOffset(scroll_->minContainerOffset(), false);
            updateThumb();
            break;
        case KeyCode::KEY_END:
            // The larger of the two limits is taken, so a text that fits its view stays at its
            // top.
            scroll_->setContentOffset(
                {scroll_->getContentOffset().x,
                 std::max(scroll_->minContainerOffset().y, scroll_->maxContainerOffset().y)},
                false);
            updateThumb();
            break;
        default:
            break;
    }
}

void RulesScene::touchBackEvent(Node* /*sender*/, Button::TouchEventType type) {
    if (type != Button::TouchEventType::ENDED) return;
    services_->director().popScene();
}

void RulesScene::onKeyReleased(KeyCode key, Event* /*event*/) {
    if (key != KeyCode::KEY_BACK) return;
    services_->director().replaceSceneWithFade(MenuScene::createScene(*services_), 0.5f);
}
