/*
 * Builds a scene with one layer that shows the rules as a long label inside a vertical scroll
 * view. init registers the back key and then calls gamerules, which creates the back button first
 * because its height decides where the scroll view goes, then measures the text and sizes the page
 * from it. The screen is left by two routes: touchBackEvent pops the scene, while onKeyReleased
 * replaces it with a newly created menu.
 */
#include "screens/QVKorvelSceneRules.h"

#include "engine/core/Director.h"
#include "engine/core/Label.h"
#include "engine/core/ScrollView.h"
#include "game/QVShared.h"
#include "screens/QVKorvelSceneMenu.h"
#include "ui/LanguageManager.h"
#include "ui/QVButton.h"

using namespace engine;

std::shared_ptr<Scene> QVKorvelSceneRules::createScene() {
    auto scene = Scene::create();
    // If the layer cannot be made, the caller still gets a scene, just without the rules in it.
    if (auto layer = createNode<QVKorvelSceneRules>()) scene->addChild(layer);
    return scene;
}

std::string QVKorvelSceneRules::rulesText() {
    std::string t;
    t += "App. Infos :\n\n";
    t += "Vorna-Korvel is played with the 40-card Moroccan pack and the objective is to end up "
         "without cards in your hand.\n";
    t += "The 40 cards has 4 suits and are numbered 1-7, 10-12 in each suit :\n";
    t += "10 Copas (Tbaye9)\n";
    t += "10 Espadas (Syouf)\n";
    t += "10 Oros (D'hab)\n";
    // The two escapes are the UTF-8 bytes of é. The second one ends at the t because t is not a
    // hex digit; a letter from a to f there would be read as part of it.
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

QVKorvelSceneRules::~QVKorvelSceneRules() = default;

bool QVKorvelSceneRules::init() {
    // A failed base init stops here, before a listener or a child has been added.
    if (!Layer::init()) return false;
    auto keys = EventListenerKeyboard::create();
    keys->onKeyReleased = [this](KeyCode k, Event* e) { onKeyReleased(k, e); };
    Director::getInstance()->getEventDispatcher()->addEventListenerWithSceneGraphPriority(keys,
                                                                                          this);
    gamerules();
    return true;
}

void QVKorvelSceneRules::gamerules() {
    auto* s = QVShared::getInstance();
    const float W = s->visibleWidth, H = s->visibleHeight;

    auto back = QVButton::create();
    back->setTitleText(LanguageManager::getInstance()->getStringForKey("qv_rulesback"));
    back->setAnchorPoint({1, 1});
    back->setPosition(W - 10, H - 5);
    back->addTouchEventListener(
        [this](Node* sender, Button::TouchEventType type) { touchBackEvent(sender, type); });
    const float b = back->getContentSize().height;
    addChild(back, 1, kBackTag);

    auto label = Label::createWithSystemFont(rulesText(), "Arial", 12);
    label->setTextColor({70, 70, 70, 255});
    label->setMaxLineWidth(W - 80);
    label->setAlignment(TextHAlignment::LEFT);
    // Read after the line width is set, since wrapping decides how tall the text is.
    const float t = label->getContentSize().height;

    auto page = LayerColor::create({255, 255, 255, 255}, W, 1.1f * t);
    // The page is a tenth taller than the text, which is centred in it, so 0.05 t stays free above
    // and below: with t = 1000 the text fills 50 to 1050 of 1100.
    label->setPosition(W / 2, 1.1f * t / 2);
    page->addChild(label);

    auto scroll = ScrollView::create({W, H});
    scroll->setContentSize(page->getContentSize());
    // This puts the view's top at H - 10 - b, 5 below the button's lower edge: with H = 320 and b
    // = 30, at 280 against 285.
    scroll->setPosition(0, -10 - b);
    scroll->setDirection(ScrollView::Direction::VERTICAL);
    scroll->setBounceable(true);
    scroll->setContainer(page);
    // The first line of the text stands at the top of the view, just under the back button.
    scroll->setContentOffset({0, H - 1.05f * t}, false);
    addChild(scroll);
}

void QVKorvelSceneRules::touchBackEvent(Node* /*sender*/, Button::TouchEventType type) {
    if (type != Button::TouchEventType::ENDED) return;
    Director::getInstance()->popScene();
}

void QVKorvelSceneRules::onKeyReleased(KeyCode key, Event* /*event*/) {
    if (key != KeyCode::KEY_BACK) return;
    Director::getInstance()->replaceSceneWithFade(QVKorvelSceneMenu::createScene(), 0.5f);
}
