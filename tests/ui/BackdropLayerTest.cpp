/*
 * Puts the backdrop in a 480 x 320 scene and checks its colour, its opacity and that its size is
 * the visible size. It then lays it over a button and sends one touch, which must still reach the
 * button below.
 */
#include <gtest/gtest.h>

#include "engine/core/Director.h"
#include "ui/BackdropLayer.h"
#include "ui/SlidingButton.h"

TEST(BackdropLayer, OpaqueGreyOverTheScreenThatLetsTouchesThrough) {
    auto* d = engine::Director::getInstance();
    d->reset();
    d->setDesignResolutionSize(480, 320, engine::ResolutionPolicy::EXACT_FIT);
    auto scene = engine::Scene::create();
    d->runWithScene(scene);

    auto layer = BackdropLayer::createLayer();
    ASSERT_NE(layer, nullptr);
    EXPECT_EQ(layer->getColor(), (engine::Color3B{239, 239, 239}));
    EXPECT_EQ(layer->getOpacity(), 255);
    EXPECT_EQ(layer->getContentSize(), d->getVisibleSize());

    // Even above a button the layer does not take the touch (the screens put it under everything).
    auto button = SlidingButton::create();
    button->setContentSize({40, 20});
    button->setPosition(100, 100);
    int releases = 0;
    button->addTouchEventListener([&](engine::Node*, engine::Button::TouchEventType t) {
        releases += t == engine::Button::TouchEventType::ENDED;
    });
    scene->addChild(button, 0);
    // Order 5 puts the layer above the button's 0, so a layer that took touches would leave
    // releases at 0.
    scene->addChild(layer, 5);
    EXPECT_EQ(d->getEventDispatcher()->countListenersForTarget(layer.get()), 0u);
    d->getEventDispatcher()->dispatchTouchBegan(1, {100, 100});
    // Same touch id and point as the press, so the button reports ENDED.
    d->getEventDispatcher()->dispatchTouchEnded(1, {100, 100});
    EXPECT_EQ(releases, 1);
    d->reset();
}
