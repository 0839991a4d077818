// Touch dispatch: the node drawn on top is asked first, a taken touch is swallowed, its moves and
// end go only to its taker, and only nodes of the running scene hear anything.

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "CoreFixture.h"

namespace {

using namespace engine;

class TouchTest : public coretest::CoreTest {
  public:
    void SetUp() override {
        CoreTest::SetUp();
        scene = runScene();
        log.clear();
    }

    // A 100×100 node at the origin whose listener writes "name:phase" into the log. It takes
    // touches that begin inside it when `takes` is set.
    std::shared_ptr<Node> target(const std::string& name, bool takes = true, bool swallow = true) {
        auto node = Node::create();
        node->setContentSize({100, 100});
        attachListener(node.get(), name, takes, swallow);
        return node;
    }
    void attachListener(Node* node, const std::string& name, bool takes, bool swallow) {
        auto l = EventListenerTouchOneByOne::create();
        l->setSwallowTouches(swallow);
        l->onTouchBegan = [this, name, takes, node](Touch* t, Event*) {
            log.push_back(name + ":began");
            return takes && node->hitTest(t->getLocation());
        };
        l->onTouchMoved = [this, name](Touch*, Event*) { log.push_back(name + ":moved"); };
        l->onTouchEnded = [this, name](Touch*, Event*) { log.push_back(name + ":ended"); };
        l->onTouchCancelled = [this, name](Touch*, Event*) { log.push_back(name + ":cancelled"); };
        dispatcher()->addEventListenerWithSceneGraphPriority(l, node);
    }
    void tap(Vec2 at = {50, 50}) {
        dispatcher()->dispatchTouchBegan(0, at);
        dispatcher()->dispatchTouchEnded(0, at);
    }
    // Names of the listeners whose began handler was asked, in order.
    std::vector<std::string> asked() const {
        std::vector<std::string> out;
        for (auto& e : log)
            if (e.size() > 6 && e.compare(e.size() - 6, 6, ":began") == 0)
                out.push_back(e.substr(0, e.size() - 6));
        return out;
    }

    std::shared_ptr<Scene> scene;
    std::vector<std::string> log;
};

// Which listener is asked first and which one ends up with the touch, for a table of layouts.
TEST_F(TouchTest, TopmostNodeIsAskedFirstAndSwallows) {
    struct Case {
        const char* name;
        std::function<void(TouchTest&, Scene&)> build;
        std::vector<std::string> asked;
        std::string endedBy;
    };
    const std::vector<Case> cases = {
        {"higher z wins",
         [](TouchTest& t, Scene& s) {
             s.addChild(t.target("high"), 5);
             s.addChild(t.target("low"), 1);
         },
         {"high"},
         "high"},
        {"equal z: added last is on top",
         [](TouchTest& t, Scene& s) {
             s.addChild(t.target("first"), 2);
             s.addChild(t.target("second"), 2);
         },
         {"second"},
         "second"},
        {"reordered to the top",
         [](TouchTest& t, Scene& s) {
             auto a = t.target("a");
             s.addChild(a, 1);
             s.addChild(t.target("b"), 3);
             a->setLocalZOrder(4);
         },
         {"a"},
         "a"},
        {"child above its parent",
         [](TouchTest& t, Scene& s) {
             auto parent = t.target("parent");
             parent->addChild(t.target("child"));
             s.addChild(parent);
         },
         {"child"},
         "child"},
        {"negative z child below its parent",
         [](TouchTest& t, Scene& s) {
             auto parent = t.target("parent");
             parent->addChild(t.target("under"), -1);
             s.addChild(parent);
         },
         {"parent"},
         "parent"},
        {"child of a lower sibling stays below the upper sibling",
         [](TouchTest& t, Scene& s) {
             auto lower = Node::create();
             lower->addChild(t.target("nested"), 100);
             s.addChild(lower, 1);
             s.addChild(t.target("upper"), 2);
         },
         {"upper"},
         "upper"},
        {"a node that does not take it lets it through",
         [](TouchTest& t, Scene& s) {
             s.addChild(t.target("below"), 1);
             s.addChild(t.target("glass", false), 2);
         },
         {"glass", "below"},
         "below"},
        {"a touch outside the top node goes on",
         [](TouchTest& t, Scene& s) {
             s.addChild(t.target("below"), 1);
             auto top = t.target("offset");
             top->setPosition(200, 200);
             s.addChild(top, 2);
         },
         {"offset", "below"},
         "below"},
        {"a taker that does not swallow shares it",
         [](TouchTest& t, Scene& s) {
             s.addChild(t.target("below"), 1);
             s.addChild(t.target("shared", true, false), 2);
         },
         {"shared", "below"},
         "shared,below"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        c.build(*this, *scene);
        tap();
        EXPECT_EQ(asked(), c.asked);
        std::string ended;
        for (auto& e : log) {
            auto pos = e.find(":ended");
            if (pos == std::string::npos) continue;
            ended += (ended.empty() ? "" : ",") + e.substr(0, pos);
        }
        EXPECT_EQ(ended, c.endedBy);
    }
}

// Moves and the end of a touch go only to the listener that took it, even when the finger wanders
// over other nodes; a new touch is dispatched afresh.
// The order of the listeners is kept between touches; every change of the tree or of the
// listeners between two touches is seen by the next one.
TEST_F(TouchTest, OrderFollowsChangesBetweenTouches) {
    auto a = target("a", false);
    auto b = target("b", false);
    auto c = target("c", false);
    scene->addChild(a, 1);
    scene->addChild(b, 2);
    auto holder = Node::create();
    scene->addChild(holder, 3);
    holder->addChild(c);
    struct Step {
        const char* change;
        std::function<void()> apply;
        std::vector<std::string> asked;
    };
    const std::vector<Step> steps = {
        {"as built", [] {}, {"c", "b", "a"}},
        {"nothing changed", [] {}, {"c", "b", "a"}},
        {"a brought to the top", [&] { a->setLocalZOrder(9); }, {"a", "c", "b"}},
        {"c's holder taken off the stage",
         [&] { holder->removeFromParentAndCleanup(false); },
         {"a", "b"}},
        {"the holder back at b's level, added later",
         [&] { scene->addChild(holder, 2); },
         {"a", "c", "b"}},
        {"b's listener removed",
         [&] { dispatcher()->removeEventListenersForTarget(b.get()); },
         {"a", "c"}},
        {"a second listener on b",
         [&] { attachListener(b.get(), "b2", false, true); },
         {"a", "c", "b2"}},
        {"a child added on top of a",
         [&] { a->addChild(target("d", false)); },
         {"d", "a", "c", "b2"}},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.change);
        step.apply();
        log.clear();
        tap();
        EXPECT_EQ(asked(), step.asked);
    }
}

TEST_F(TouchTest, MovedAndEndedGoOnlyToTheTaker) {
    auto left = target("left");
    auto right = target("right");
    right->setPosition(200, 0);
    scene->addChild(left);
    scene->addChild(right);
    dispatcher()->dispatchTouchBegan(3, {50, 50});
    dispatcher()->dispatchTouchMoved(3, {250, 50});
    dispatcher()->dispatchTouchMoved(3, {260, 50});
    dispatcher()->dispatchTouchEnded(3, {260, 50});
    // The right node is on top and is asked first, but the touch starts outside it.
    EXPECT_EQ(log, (std::vector<std::string>{"right:began", "left:began", "left:moved",
                                             "left:moved", "left:ended"}));
    log.clear();
    dispatcher()->dispatchTouchMoved(3, {250, 50});  // unknown touch: ignored
    dispatcher()->dispatchTouchEnded(3, {250, 50});
    EXPECT_TRUE(log.empty());
    tap({250, 50});
    EXPECT_EQ(log, (std::vector<std::string>{"right:began", "right:ended"}));
    EXPECT_EQ(dispatcher()->activeTouchCount(), 0u);
}

TEST_F(TouchTest, TouchLocationIsConvertedToNodeSpace) {
    auto parent = Node::create();
    parent->setPosition(100, 40);
    parent->setScale(2);
    scene->addChild(parent);
    auto node = Node::create();
    node->setContentSize({10, 10});
    node->setPosition(5, 5);
    parent->addChild(node);
    Vec2 local{-1, -1};
    auto l = EventListenerTouchOneByOne::create();
    l->onTouchBegan = [&](Touch* t, Event* e) {
        local = e->getCurrentTarget()->convertTouchToNodeSpace(*t);
        return true;
    };
    dispatcher()->addEventListenerWithSceneGraphPriority(l, node.get());
    tap({116, 52});
    EXPECT_FLOAT_EQ(local.x, 3);
    EXPECT_FLOAT_EQ(local.y, 1);
}

// Only listeners of nodes on the running scene hear touches: not a node that was never added, one
// taken off the stage, one whose scene lies below a pushed scene, or one on a scene not yet shown.
TEST_F(TouchTest, OnlyNodesOfTheRunningSceneHear) {
    auto detached = target("detached");
    auto removed = target("removed");
    scene->addChild(removed);
    removed->removeFromParentAndCleanup(false);
    auto menuButton = target("menu");
    scene->addChild(menuButton);
    tap();
    EXPECT_EQ(asked(), (std::vector<std::string>{"menu"}));

    log.clear();
    auto table = Scene::create();
    auto card = target("card");
    table->addChild(card);
    tap();  // the table is not shown yet
    EXPECT_EQ(asked(), (std::vector<std::string>{"menu"}));

    log.clear();
    director()->pushScene(table);
    coretest::CoreTest::frames(1);
    tap();
    EXPECT_EQ(asked(), (std::vector<std::string>{"card"}));
    EXPECT_FALSE(menuButton->isRunning());

    log.clear();
    director()->popScene();
    coretest::CoreTest::frames(1);
    tap();
    EXPECT_EQ(asked(), (std::vector<std::string>{"menu"}));
}

// A listener without a node (fixed priority) hears touches before node listeners and may swallow.
TEST_F(TouchTest, FixedPriorityListenersComeFirst) {
    scene->addChild(target("node"));
    auto l = EventListenerTouchOneByOne::create();
    l->setSwallowTouches(true);
    bool take = false;
    l->onTouchBegan = [&](Touch*, Event*) {
        log.push_back("fixed:began");
        return take;
    };
    dispatcher()->addEventListenerWithFixedPriority(l, -1);
    tap();
    EXPECT_EQ(asked(), (std::vector<std::string>{"fixed", "node"}));
    log.clear();
    take = true;
    tap();
    EXPECT_EQ(asked(), (std::vector<std::string>{"fixed"}));
}

// During a fade between scenes input is off; afterwards the new scene hears touches and keys.
TEST_F(TouchTest, InputIsOffDuringAFade) {
    scene->addChild(target("menu"));
    auto table = Scene::create();
    table->addChild(target("table"));
    int keys = 0;
    auto keyNode = Node::create();
    table->addChild(keyNode);
    auto kl = EventListenerKeyboard::create();
    kl->onKeyReleased = [&](KeyCode, Event*) { ++keys; };
    dispatcher()->addEventListenerWithSceneGraphPriority(kl, keyNode.get());

    director()->pushSceneWithFade(table, 0.3f);
    frames(1);
    EXPECT_TRUE(director()->isTransitioning());
    tap();
    dispatcher()->dispatchKey(KeyCode::KEY_BACK, false);
    EXPECT_TRUE(log.empty());
    EXPECT_EQ(keys, 0);
    frames(18);
    EXPECT_FALSE(director()->isTransitioning());
    tap();
    dispatcher()->dispatchKey(KeyCode::KEY_BACK, false);
    EXPECT_EQ(asked(), (std::vector<std::string>{"table"}));
    EXPECT_EQ(keys, 1);
}

// A listener removed or disabled by the handler of another one in the same dispatch is not called.
TEST_F(TouchTest, ListenerRemovedDuringDispatchIsNotCalled) {
    auto lower = target("lower");
    scene->addChild(lower, 1);
    auto top = Node::create();
    top->setContentSize({100, 100});
    scene->addChild(top, 2);
    auto l = EventListenerTouchOneByOne::create();
    l->onTouchBegan = [&](Touch*, Event*) {
        log.push_back("top:began");
        dispatcher()->removeEventListenersForTarget(lower.get());
        return false;
    };
    dispatcher()->addEventListenerWithSceneGraphPriority(l, top.get());
    tap();
    EXPECT_EQ(asked(), (std::vector<std::string>{"top"}));
}

// A handler that takes a node off the stage (without cleanup, so it keeps its listener) stops that
// node from hearing the rest of the dispatch.
TEST_F(TouchTest, NodeTakenOffStageDuringDispatchIsNotAsked) {
    auto lower = target("lower");
    scene->addChild(lower, 1);
    auto top = Node::create();
    top->setContentSize({100, 100});
    scene->addChild(top, 2);
    auto l = EventListenerTouchOneByOne::create();
    l->onTouchBegan = [&](Touch*, Event*) {
        log.push_back("top:began");
        lower->removeFromParentAndCleanup(false);
        return false;
    };
    dispatcher()->addEventListenerWithSceneGraphPriority(l, top.get());
    tap();
    EXPECT_EQ(asked(), (std::vector<std::string>{"top"}));
}

// A touch whose listener's node left the stage after taking it still hears its end, so a pressed
// state is never left behind.
TEST_F(TouchTest, TakerThatLeftTheStageStillHearsTheEnd) {
    auto card = target("card");
    scene->addChild(card);
    dispatcher()->dispatchTouchBegan(0, {10, 10});
    card->removeFromParentAndCleanup(false);
    dispatcher()->dispatchTouchEnded(0, {10, 10});
    EXPECT_EQ(log, (std::vector<std::string>{"card:began", "card:ended"}));
}

TEST_F(TouchTest, ButtonReportsEndedInsideAndCanceledOutside) {
    auto button = Button::create();
    button->setTitleText("PLAY");
    button->setPosition(100, 100);
    scene->addChild(button);
    std::vector<Button::TouchEventType> events;
    button->addTouchEventListener([&](Node*, Button::TouchEventType t) { events.push_back(t); });
    Size s = button->getContentSize();
    ASSERT_GT(s.width, 0);
    dispatcher()->dispatchTouchBegan(0, {100, 100});
    EXPECT_TRUE(button->isHighlighted());
    dispatcher()->dispatchTouchEnded(0, {100, 100});
    dispatcher()->dispatchTouchBegan(0, {100, 100});
    dispatcher()->dispatchTouchMoved(0, {400, 300});
    EXPECT_FALSE(button->isHighlighted());
    dispatcher()->dispatchTouchEnded(0, {400, 300});
    using T = Button::TouchEventType;
    EXPECT_EQ(events, (std::vector<T>{T::BEGAN, T::ENDED, T::BEGAN, T::MOVED, T::CANCELED}));

    events.clear();
    button->setEnabled(false);
    tap({100, 100});
    button->setEnabled(true);
    button->setVisible(false);
    tap({100, 100});
    EXPECT_TRUE(events.empty());
}

// A button whose handler removes it (a dialog closing itself) survives the call.
TEST_F(TouchTest, ButtonRemovingItsDialogInItsHandler) {
    std::weak_ptr<Node> weakDialog;
    int calls = 0;
    {
        auto dialog = Layer::create();
        weakDialog = dialog;
        scene->addChild(dialog);
        auto button = Button::create();
        button->setTitleText("OK");
        button->setPosition(100, 100);
        dialog->addChild(button);
        button->addTouchEventListener([&, d = dialog.get()](Node*, Button::TouchEventType t) {
            if (t != Button::TouchEventType::ENDED) return;
            ++calls;
            d->removeFromParentAndCleanup(true);
        });
    }
    tap({100, 100});
    tap({100, 100});
    EXPECT_EQ(calls, 1);
    EXPECT_TRUE(weakDialog.expired());
}

TEST_F(TouchTest, CustomEventsReachRunningNodesAndFixedListeners) {
    auto onStage = Node::create();
    scene->addChild(onStage);
    auto offStage = Node::create();
    std::vector<std::string> heard;
    int payload = 7;
    auto add = [&](Node* n, const std::string& who) {
        auto l = EventListenerCustom::create("rewarded", [&heard, who, &payload](Event* e) {
            EXPECT_EQ(e->getUserData(), &payload);
            heard.push_back(who);
        });
        dispatcher()->addEventListenerWithSceneGraphPriority(l, n);
    };
    add(onStage.get(), "stage");
    add(offStage.get(), "off");
    dispatcher()->addCustomEventListener("rewarded", [&](Event*) { heard.push_back("fixed"); });
    dispatcher()->addCustomEventListener("other", [&](Event*) { heard.push_back("other"); });
    dispatcher()->dispatchCustomEvent("rewarded", &payload);
    EXPECT_EQ(heard, (std::vector<std::string>{"fixed", "stage"}));
    heard.clear();
    onStage->removeFromParentAndCleanup(true);
    dispatcher()->dispatchCustomEvent("rewarded", &payload);
    EXPECT_EQ(heard, (std::vector<std::string>{"fixed"}));
}

// A custom event reaches its listeners in the order a touch would: fixed priorities first (by
// priority, then age), then the node drawn on top first; listeners of other events and touch
// listeners in between change nothing.
TEST_F(TouchTest, CustomEventsKeepTheOrderOfTheWholeTree) {
    std::vector<std::string> heard, touched;
    auto a = Node::create(), b = Node::create(), c = Node::create(), d = Node::create();
    scene->addChild(a, 0);
    scene->addChild(b, 2);
    a->addChild(c, -1);
    scene->addChild(d, 2);
    auto both = [&](Node* n, const std::string& who) {
        auto t = EventListenerTouchOneByOne::create();
        t->onTouchBegan = [&touched, who](Touch*, Event*) {
            touched.push_back(who);
            return false;
        };
        dispatcher()->addEventListenerWithSceneGraphPriority(t, n);
        dispatcher()->addEventListenerWithSceneGraphPriority(
            EventListenerCustom::create("round", [&heard, who](Event*) { heard.push_back(who); }),
            n);
        dispatcher()->addEventListenerWithSceneGraphPriority(
            EventListenerCustom::create("other", [&heard](Event*) { heard.push_back("other"); }),
            n);
    };
    // Added in an order unlike the drawing's.
    both(b.get(), "b");
    both(c.get(), "c");
    dispatcher()->addEventListenerWithFixedPriority(
        EventListenerCustom::create("round", [&](Event*) { heard.push_back("fixed 5"); }), 5);
    both(a.get(), "a");
    dispatcher()->addCustomEventListener("round", [&](Event*) { heard.push_back("fixed 1"); });
    both(d.get(), "d");
    dispatcher()->dispatchTouchBegan(1, {10, 10});
    dispatcher()->dispatchTouchEnded(1, {10, 10});
    dispatcher()->dispatchCustomEvent("round");
    EXPECT_EQ(touched, (std::vector<std::string>{"d", "b", "a", "c"}));
    EXPECT_EQ(heard, (std::vector<std::string>{"fixed 1", "fixed 5", "d", "b", "a", "c"}));
    // Again after the tree changed (no order kept from the touch).
    heard.clear();
    b->setLocalZOrder(-3);
    dispatcher()->dispatchCustomEvent("round");
    EXPECT_EQ(heard, (std::vector<std::string>{"fixed 1", "fixed 5", "d", "a", "c", "b"}));
}

}  // namespace

namespace {

using namespace engine;

class TouchAcrossFadeTest : public coretest::CoreTest {};

// A finger that went down on a button just before a fade and is lifted during it: the button hears
// that the touch is over (cancelled, so it does not act) and is not left pressed on the scene
// below.
TEST_F(TouchAcrossFadeTest, TouchLiftedDuringAFadeIsCancelled) {
    auto menu = runScene();
    auto button = Button::create();
    button->setTitleText("RULES");
    button->setPosition(100, 100);
    menu->addChild(button);
    std::vector<Button::TouchEventType> events;
    button->addTouchEventListener([&](Node*, Button::TouchEventType t) { events.push_back(t); });

    dispatcher()->dispatchTouchBegan(0, {100, 100});
    ASSERT_TRUE(button->isHighlighted());
    director()->pushSceneWithFade(Scene::create(), 0.5f);
    frames(2);
    ASSERT_TRUE(director()->isTransitioning());
    dispatcher()->dispatchTouchMoved(0, {101, 100});
    dispatcher()->dispatchTouchEnded(0, {100, 100});
    EXPECT_FALSE(button->isHighlighted());
    EXPECT_EQ(dispatcher()->activeTouchCount(), 0u);
    using T = Button::TouchEventType;
    EXPECT_EQ(events, (std::vector<T>{T::BEGAN, T::CANCELED}));
}

}  // namespace

namespace {

using namespace engine;

class KeyTest : public coretest::CoreTest {};

// The back key reaches only the scene on top: the menu below the table must not hear it (it would
// end the application).
TEST_F(KeyTest, BackKeyReachesOnlyTheTopScene) {
    std::vector<std::string> heard;
    auto listen = [&](Node* n, const std::string& who) {
        auto l = EventListenerKeyboard::create();
        l->onKeyReleased = [&heard, who](KeyCode k, Event*) {
            if (k == KeyCode::KEY_BACK) heard.push_back(who);
        };
        dispatcher()->addEventListenerWithSceneGraphPriority(l, n);
    };
    auto menu = runScene();
    auto menuLayer = Layer::create();
    menu->addChild(menuLayer);
    listen(menuLayer.get(), "menu");
    auto table = Scene::create();
    auto tableLayer = Layer::create();
    table->addChild(tableLayer);
    listen(tableLayer.get(), "table");

    dispatcher()->dispatchKey(KeyCode::KEY_BACK, false);
    director()->pushScene(table);
    frames(1);
    dispatcher()->dispatchKey(KeyCode::KEY_BACK, true);  // pressed: nobody listens to it
    dispatcher()->dispatchKey(KeyCode::KEY_BACK, false);
    director()->popScene();
    frames(1);
    dispatcher()->dispatchKey(KeyCode::KEY_BACK, false);
    EXPECT_EQ(heard, (std::vector<std::string>{"menu", "table", "menu"}));
}

}  // namespace
