// Nodes removed from inside their own call-backs, and nodes kept alive off the stage. Run these
// under the address sanitizer as well: most of the faults they look for are use-after-free.

#include <memory>

#include "CoreFixture.h"

namespace {

using namespace engine;

class RemovalTest : public coretest::CoreTest {
  protected:
    void SetUp() override {
        CoreTest::SetUp();
        scene = runScene();
    }
    std::shared_ptr<Scene> scene;
};

// A call-back that removes its own node (or the node's parent) with cleanup: nothing crashes, the
// rest of the sequence and the node's other actions stop, and the node is freed once nobody holds
// it.
TEST_F(RemovalTest, CallbackRemovesItsNodeOrItsParent) {
    for (bool removeParent : {false, true}) {
        SCOPED_TRACE(removeParent ? "parent" : "node");
        auto parent = Node::create();
        scene->addChild(parent);
        std::weak_ptr<Node> weakNode, weakParent = parent;
        int tail = 0, otherSteps = 0;
        {
            auto node = Node::create();
            parent->addChild(node);
            weakNode = node;
            Node* raw = node.get();
            Node* rawParent = parent.get();
            node->runAction(Sequence::create({DelayTime::create(0.1f), CallFunc::create([=] {
                                                  if (removeParent)
                                                      rawParent->removeFromParentAndCleanup(true);
                                                  else
                                                      raw->removeFromParentAndCleanup(true);
                                              }),
                                              CallFunc::create([&] { ++tail; })}));
            node->runAction(RepeatForever::create(Sequence::create(
                {DelayTime::create(0.05f), CallFunc::create([&] { ++otherSteps; })})));
            node->schedule([&](float) { ++otherSteps; }, 0.05f, "tick");
        }
        parent.reset();
        frames(6);
        int stepsAtRemoval = otherSteps;
        frames(30);
        EXPECT_EQ(tail, 0);
        EXPECT_EQ(otherSteps, stepsAtRemoval);
        EXPECT_TRUE(weakNode.expired());
        EXPECT_EQ(removeParent, weakParent.expired());
        EXPECT_EQ(director()->getActionManager()->getNumberOfRunningActions(), 0u);
    }
}

// Held elsewhere, a node removed inside its own call-back stays alive and usable; its actions and
// timers are gone, and it may be put back on the stage and animated again.
TEST_F(RemovalTest, RemovedNodeHeldByTheGameSurvives) {
    auto sprite = Sprite::create();
    sprite->setTextureRect({0, 0, 20, 30});
    sprite->setPosition(5, 5);
    scene->addChild(sprite, 3, 42);
    int ticks = 0;
    sprite->schedule([&](float) { ++ticks; }, 0.f, "every-frame");
    sprite->runAction(Sequence::create(
        {MoveTo::create(0.1f, {50, 60}),
         CallFunc::create([s = sprite.get()] { s->removeFromParentAndCleanup(true); })}));
    frames(20);
    EXPECT_EQ(sprite->getParent(), nullptr);
    EXPECT_FALSE(sprite->isRunning());
    EXPECT_EQ(sprite->getPosition(), Vec2(50, 60));
    EXPECT_EQ(sprite->getContentSize(), Size(20, 30));
    EXPECT_EQ(sprite->getTag(), 42);
    EXPECT_EQ(sprite->getNumberOfRunningActions(), 0u);
    int ticksAfter = ticks;
    frames(5);
    EXPECT_EQ(ticks, ticksAfter);

    scene->addChild(sprite);
    EXPECT_TRUE(sprite->isRunning());
    EXPECT_EQ(sprite->getLocalZOrder(), 3);
    sprite->runAction(MoveTo::create(0.1f, {0, 0}));
    frames(6);
    EXPECT_EQ(sprite->getPosition(), Vec2(0, 0));
}

// A sprite taken off the table without cleanup keeps its pending actions: they wait and carry on
// when it returns (a card moved between hands).
TEST_F(RemovalTest, RemovedWithoutCleanupKeepsItsActionsPaused) {
    auto card = Sprite::create();
    auto handA = Node::create(), handB = Node::create();
    scene->addChild(handA);
    scene->addChild(handB);
    handA->addChild(card);
    bool arrived = false;
    card->runAction(
        Sequence::create({DelayTime::create(0.2f), CallFunc::create([&] { arrived = true; })}));
    frames(6);
    handB->addChild(card);  // moves it without cleanup
    EXPECT_EQ(card->getParent(), handB.get());
    EXPECT_EQ(handA->getChildrenCount(), 0u);
    frames(6);
    EXPECT_TRUE(arrived);
}

// A timer that unschedules itself, and one that removes its node, run once more at most.
TEST_F(RemovalTest, TimerUnschedulesItselfOrRemovesItsNode) {
    auto node = Node::create();
    scene->addChild(node);
    int selfCalls = 0;
    node->schedule(
        [&, n = node.get()](float) {
            ++selfCalls;
            n->unschedule("self");
        },
        0.1f, "self");
    int removerCalls = 0, siblingCalls = 0;
    std::weak_ptr<Node> weak;
    {
        auto doomed = Node::create();
        weak = doomed;
        scene->addChild(doomed);
        doomed->schedule(
            [&, d = doomed.get()](float) {
                ++removerCalls;
                d->removeFromParentAndCleanup(true);
            },
            0.1f, "remove");
        doomed->schedule([&](float) { ++siblingCalls; }, 0.1f, "sibling");
        doomed->scheduleUpdate();
    }
    frames(60);
    EXPECT_EQ(selfCalls, 1);
    EXPECT_EQ(removerCalls, 1);
    EXPECT_EQ(siblingCalls, 0);
    EXPECT_TRUE(weak.expired());
    EXPECT_FALSE(director()->getScheduler()->isScheduled("self", node.get()));
}

// A touch handler that removes its own node (with its parent holding the only reference), and one
// that removes a node whose listener comes next in the same dispatch.
TEST_F(RemovalTest, TouchHandlerRemovesItsNode) {
    int lowerCalls = 0;
    std::weak_ptr<Node> weakTop, weakLower;
    {
        auto lower = Node::create();
        auto top = Node::create();
        scene->addChild(lower, 1);
        scene->addChild(top, 2);
        weakTop = top;
        weakLower = lower;
        auto l1 = EventListenerTouchOneByOne::create();
        l1->onTouchBegan = [t = top.get(), lw = lower.get()](Touch*, Event*) {
            lw->removeFromParentAndCleanup(true);  // the next listener's node
            t->removeFromParentAndCleanup(true);
            return false;
        };
        dispatcher()->addEventListenerWithSceneGraphPriority(l1, top.get());
        auto l2 = EventListenerTouchOneByOne::create();
        l2->onTouchBegan = [&](Touch*, Event*) {
            ++lowerCalls;
            return true;
        };
        dispatcher()->addEventListenerWithSceneGraphPriority(l2, lower.get());
    }
    dispatcher()->dispatchTouchBegan(0, {10, 10});
    dispatcher()->dispatchTouchEnded(0, {10, 10});
    EXPECT_TRUE(weakTop.expired());
    EXPECT_TRUE(weakLower.expired());
    EXPECT_EQ(lowerCalls, 0);
}

// A handler that takes the touch and removes its node when the finger lifts; the node is held by
// the game, so it survives, and later touches do not reach it.
TEST_F(RemovalTest, TouchEndedRemovesItsNode) {
    auto card = Node::create();
    card->setContentSize({50, 50});
    scene->addChild(card);
    int began = 0, ended = 0;
    auto listener = EventListenerTouchOneByOne::create();
    listener->setSwallowTouches(true);
    listener->onTouchBegan = [&](Touch*, Event*) {
        ++began;
        return true;
    };
    listener->onTouchEnded = [&, c = card.get()](Touch*, Event*) {
        ++ended;
        c->removeFromParentAndCleanup(true);
    };
    dispatcher()->addEventListenerWithSceneGraphPriority(listener, card.get());
    dispatcher()->dispatchTouchBegan(1, {5, 5});
    dispatcher()->dispatchTouchEnded(1, {5, 5});
    EXPECT_EQ(card->getParent(), nullptr);
    dispatcher()->dispatchTouchBegan(2, {5, 5});
    dispatcher()->dispatchTouchEnded(2, {5, 5});
    EXPECT_EQ(began, 1);
    EXPECT_EQ(ended, 1);
}

// A node that is destroyed outright (no one else holds it) while its actions and timers are due
// takes them with it.
TEST_F(RemovalTest, DestroyedNodeTakesItsActionsAndTimers) {
    int calls = 0;
    {
        auto node = Node::create();
        scene->addChild(node);
        node->runAction(
            Sequence::create({DelayTime::create(0.1f), CallFunc::create([&] { ++calls; })}));
        node->schedule([&](float) { ++calls; }, 0.1f, "t");
        node->runAction(Blink::create(1.0f, 3));
        scene->removeAllChildren();
    }
    frames(30);
    EXPECT_EQ(calls, 0);
    EXPECT_EQ(director()->getActionManager()->getNumberOfRunningActions(), 0u);
}

// Removing every child of a layer from a call-back of one of them (the table being cleared).
TEST_F(RemovalTest, CallbackClearsAllSiblings) {
    auto layer = Layer::create();
    scene->addChild(layer);
    int calls = 0;
    for (int i = 0; i < 5; ++i) {
        auto n = Node::create();
        layer->addChild(n);
        n->runAction(
            Sequence::create({DelayTime::create(0.1f), CallFunc::create([&, l = layer.get()] {
                                  ++calls;
                                  l->removeAllChildren();
                              })}));
    }
    frames(10);
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(layer->getChildrenCount(), 0u);
}

// A node's listeners go when it is cleaned up, every time: also listeners it was given again after
// an earlier cleanup, and the rest of them after one was removed on its own.
TEST_F(RemovalTest, CleanupRemovesTheListenersANodeHasThen) {
    auto node = Node::create();
    auto listen = [&] {
        auto l = EventListenerTouchOneByOne::create();
        l->onTouchBegan = [](Touch*, Event*) { return true; };
        dispatcher()->addEventListenerWithSceneGraphPriority(l, node.get());
        return l;
    };
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        scene->addChild(node);
        auto first = listen();
        listen();
        EXPECT_EQ(dispatcher()->countListenersForTarget(node.get()), 2u);
        if (round == 1) dispatcher()->removeEventListener(first.get());
        node->removeFromParentAndCleanup(true);
        EXPECT_EQ(dispatcher()->countListenersForTarget(node.get()), 0u);
    }
    // A node that never had one: its cleanup leaves the others' listeners alone.
    auto other = Node::create();
    scene->addChild(other);
    scene->addChild(node);
    listen();
    other->removeFromParentAndCleanup(true);
    EXPECT_EQ(dispatcher()->countListenersForTarget(node.get()), 1u);
}

}  // namespace
