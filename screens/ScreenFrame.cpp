/*
 * Gives a layer the common frame of a screen and lets it ask a yes/no question on top.
 * buildScreenFrame adds the background, title, back button and back key handling; askQuestion adds
 * a touch-blocking overlay and a board with two buttons from captionButton. Whether a question is
 * open is not stored anywhere: the tags on the layer's children tell, so the key handler looks for
 * the board and closeQuestion removes board and overlay by tag.
 */
#include "screens/ScreenFrame.h"

#include "engine/core/Director.h"
#include "engine/core/Event.h"
#include "engine/core/Label.h"
#include "engine/core/Sprite.h"
#include "game/ViewState.h"
#include "table/Services.h"
#include "ui/BackdropLayer.h"
#include "ui/LanguageManager.h"
#include "ui/SlidingButton.h"

using namespace engine;

namespace screens {
namespace {

std::string text(Services& services, const char* key) {
    return services.strings().getStringForKey(key);
}

}  // namespace

// Adds to whatever the layer already holds, so it is meant to run once per layer: a second call
// would add another set of nodes and another key listener.
void buildScreenFrame(Services& services, Layer* layer, const std::string& title) {
    auto* s = &services.view();
    // The handlers below copy this pointer and use it long after the call has returned, so the
    // director must outlive them.
    Director* d = &services.director();
    const float W = s->visibleWidth, H = s->visibleHeight;
    if (auto grey = BackdropLayer::createLayer()) layer->addChild(grey, -9);
    auto background = Sprite::create("cmn/menubg.png");
    const Size bg = background->getContentSize();
    // Width and height are scaled separately, so the picture fills the window whatever its shape.
    // The check avoids dividing by zero for an image without a size.
    if (bg.width > 0 && bg.height > 0) background->setScale(W / bg.width, H / bg.height);
    background->setPosition(W / 2, H / 2);
    layer->addChild(background, -8);

    auto label = Label::createWithTTF(title, kScreenFont, 22);
    label->setTextColor({255, 255, 255, 255});
    label->setAnchorPoint({0.5f, 1});
    label->setPosition(W / 2, H - 6);
    layer->addChild(label, 1, kFrameTitleTag);

    // The rules screen's back button: the game's lettering, gold with a dark outline.
    auto back = SlidingButton::create();
    back->setTitleFontName(kScreenFont);
    back->setTitleFontSize(16);
    back->setTitleColor({243, 197, 74});
    back->setTitleText(text(services, "qv_rulesback"));
    if (Label* title = back->getTitleLabel()) title->enableOutline({42, 33, 24, 255}, 1);
    back->setAnchorPoint({1, 1});
    back->setPosition(W - 10, H - 5);
    back->addTouchEventListener([d](Node*, Button::TouchEventType type) {
        if (type == Button::TouchEventType::ENDED) d->popScene();
    });
    layer->addChild(back, 1, kFrameBackTag);

    auto keys = EventListenerKeyboard::create();
    keys->onKeyReleased = [layer, d](KeyCode key, Event*) {
        if (key != KeyCode::KEY_BACK) return;
        // The back key first closes an open question, then leaves.
        if (layer->getChildByTag(kQuestionTag)) {
            closeQuestion(layer);
        } else {
            d->popScene();
        }
    };
    d->getEventDispatcher()->addEventListenerWithSceneGraphPriority(keys, layer);
}

// The caller gets a button that has no parent yet and must place and add it.
std::shared_ptr<SlidingButton> captionButton(const std::string& caption, float scale) {
    auto b = SlidingButton::create("img/back_button.png", "img/back_button.png", "");
    b->setTitleFontName(kScreenFont);
    b->setTitleFontSize(15);
    b->setTitleColor({255, 255, 255});
    b->setTitleText(caption);
    // A long caption (a language's longer words) is made smaller to stay on the wood.
    if (Label* title = b->getTitleLabel()) {
        // Title and button are compared before the button's own scale is set, which then shrinks
        // or enlarges both together. On a button 200 wide the room is 176, so a caption 220 wide
        // is scaled to 0.8; a shorter one is left alone.
        const float room = b->getContentSize().width * 0.88f, w = title->getContentSize().width;
        if (room > 0 && w > room) title->setScale(room / w);
    }
    b->setScale(scale);
    return b;
}

Node* askQuestion(Services& services, Layer* layer, const std::string& question,
                  std::function<void()> onYes, std::function<void()> onClosed) {
    // A question still open is removed first, so the tags on the layer belong to one question at a
    // time.
    closeQuestion(layer);
    auto* s = &services.view();
    const float W = s->visibleWidth, H = s->visibleHeight;

    // The grey overlay takes every touch outside the board, so nothing under it answers.
    auto overlay = LayerColor::create({166, 166, 166, 220}, W, H);
    auto swallow = EventListenerTouchOneByOne::create();
    swallow->setSwallowTouches(true);
    swallow->onTouchBegan = [](Touch*, Event*) { return true; };
    services.director().getEventDispatcher()->addEventListenerWithSceneGraphPriority(swallow,
                                                                                     overlay.get());
    // Order 10 lies below the board's 11, so the answer buttons are in front of the overlay and
    // can still be touched.
    layer->addChild(overlay, 10, kQuestionOverlayTag);

    auto board = Sprite::create("img/wood-2.png");
    const Size P = board->getContentSize();
    board->setPosition(W / 2, H / 2);
    layer->addChild(board, 11, kQuestionTag);

    auto label = Label::createWithTTF(question, kScreenFont, 20, {}, TextHAlignment::CENTER);
    label->setTextColor({33, 79, 141, 255});
    label->setPosition(P.width / 2, P.height * 0.62f);
    board->addChild(label);

    // The callbacks are captured by copy because a button is pressed after askQuestion has
    // returned.
    auto answer = [layer, onClosed](const std::string& caption, int tag, float x,
                                    std::function<void()> then) {
        auto b = captionButton(caption, 0.8f);
        b->setPosition(x, 0);
        b->addTouchEventListener([layer, then, onClosed](Node*, Button::TouchEventType type) {
            if (type != Button::TouchEventType::ENDED) return;
            // The question goes before the callbacks run, so that onYes may open another one;
            // closing afterwards would remove the new question instead. onClosed comes first for
            // either answer, then the action of the button pressed.
            closeQuestion(layer);
            if (onClosed) onClosed();
            if (then) then();
        });
        return std::make_pair(b, tag);
    };
    // The buttons sit evenly about the middle: on a board 300 wide, at 81 and 219, both 69 from
    // the centre. No has no action of its own, so it just closes the question and runs onClosed.
    for (auto [b, tag] :
         {answer(text(services, "yousureyes"), kQuestionYesTag, P.width * 0.27f, onYes),
          answer(text(services, "yousureno"), kQuestionNoTag, P.width * 0.73f, nullptr)}) {
        b->setPositionY(P.height * 0.22f);
        board->addChild(b, 1, tag);
    }
    // The layer owns the board, so the returned pointer is good until the question is closed.
    return board.get();
}

void closeQuestion(Layer* layer) {
    // Safe inside the board's own touch handlers: each call holds its node alive.
    layer->removeChildByTag(kQuestionTag);
    // The overlay has to go with the board, or it would stay and keep swallowing touches.
    layer->removeChildByTag(kQuestionOverlayTag);
}

}  // namespace screens
