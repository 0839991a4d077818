/*
 * Builds a self-running scene whose nodes are laid out as fractions of the Director's visible
 * size. That size is read once, so the Director needs its frame size beforehand, and nothing here
 * lays the scene out again after a resize. The card animates through its own action, while the
 * chip and the back key respond through listeners bound to nodes of the scene.
 */
#include "engine/sdl/DemoScene.h"

#include "engine/core/Action.h"
#include "engine/core/Director.h"
#include "engine/core/Event.h"
#include "engine/core/Label.h"
#include "engine/core/Sprite.h"
#include "engine/sdl/TtfFonts.h"

namespace engine {

std::shared_ptr<Scene> createDemoScene() {
    Director* d = Director::getInstance();
    const Size vs = d->getVisibleSize();
    auto scene = Scene::create();
    auto layer = LayerColor::create(Color4B{18, 92, 52, 255});
    scene->addChild(layer);

    // A card: white face with a red inner panel, moving, turning and fading in a loop.
    const Size card{vs.height * 0.22f, vs.height * 0.32f};
    auto face = Sprite::create();
    // Both sides derive from the height, so the card keeps its shape on a wide window: a height of
    // 720 gives 158.4 by 230.4.
    face->setContentSize(card);
    face->setPosition(vs.width * 0.25f, vs.height * 0.5f);
    // The fades below run on the face alone; cascading carries its opacity to the panel.
    face->setCascadeOpacityEnabled(true);
    auto panel = Sprite::create();
    panel->setContentSize({card.width * 0.8f, card.height * 0.85f});
    panel->setColor(Color3B{196, 32, 40});
    panel->setPosition(card.width / 2, card.height / 2);
    face->addChild(panel);
    layer->addChild(face, 1);
    // Each round ends as it began, so the loop repeats without a jump: x returns to a quarter of
    // the width, two half turns make 360 degrees, and the scale goes back to 1. One round takes
    // 4.9 seconds, the spawned move and growth sharing 1.2 of them.
    face->runAction(RepeatForever::create(Sequence::create({
        MoveTo::create(1.2f, Vec2(vs.width * 0.75f, vs.height * 0.5f)),
        RotateBy::create(0.6f, 180),
        FadeOut::create(0.5f),
        FadeIn::create(0.5f),
        Spawn::create({MoveTo::create(1.2f, Vec2(vs.width * 0.25f, vs.height * 0.5f)),
                       ScaleTo::create(1.2f, 1.25f)}),
        RotateBy::create(0.6f, 180),
        ScaleTo::create(0.3f, 1.f),
    })));

    // A bold sans of the system as fontconfig finds it, else the fallback font.
    std::string font = systemFontFile("DejaVu Sans:style=Bold");
    if (font.empty()) font = findFallbackFontFile();
    auto title = Label::createWithTTF("Vorna-Korvel", font, vs.height * 0.09f);
    title->enableOutline(Color4B{20, 20, 20, 255}, 2);
    title->setTextColor(Color4B{255, 214, 64, 255});
    title->setPosition(vs.width / 2, vs.height * 0.88f);
    layer->addChild(title, 2);

    auto hint = Label::createWithTTF("Drag the blue chip", font, vs.height * 0.04f);
    hint->setPosition(vs.width / 2, vs.height * 0.1f);
    layer->addChild(hint, 2);

    // A chip that follows the finger or the mouse.
    auto chip = Sprite::create();
    chip->setContentSize({vs.height * 0.12f, vs.height * 0.12f});
    chip->setColor(Color3B{40, 110, 220});
    chip->setPosition(vs.width / 2, vs.height * 0.25f);
    layer->addChild(chip, 3);
    auto drag = EventListenerTouchOneByOne::create();
    drag->setSwallowTouches(true);
    // The node comes from the event, so the callback captures no pointer to the chip.
    drag->onTouchBegan = [](Touch* t, Event* e) {
        return e->getCurrentTarget()->hitTest(t->getLocation());
    };
    drag->onTouchMoved = [](Touch* t, Event* e) {
        Node* n = e->getCurrentTarget();
        // Adding the movement, not jumping to the touch, keeps the chip under the point where it
        // was grabbed.
        n->setPosition(n->getPosition() + t->getDelta());
    };
    d->getEventDispatcher()->addEventListenerWithSceneGraphPriority(drag, chip.get());

    // The back key ends the demo.
    auto keys = EventListenerKeyboard::create();
    // DesktopApp delivers Escape as this key too.
    keys->onKeyReleased = [](KeyCode key, Event*) {
        if (key == KeyCode::KEY_BACK) Director::getInstance()->end();
    };
    d->getEventDispatcher()->addEventListenerWithSceneGraphPriority(keys, layer.get());
    return scene;
}

}  // namespace engine
