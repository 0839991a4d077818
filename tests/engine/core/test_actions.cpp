// Action timing in virtual time: call-backs at the exact end of what comes before them, one large
// step spanning several actions, containers, and actions started while a frame is being stepped.

#include <string>
#include <vector>

#include "CoreFixture.h"

namespace {

using namespace engine;
using coretest::kFrame;

class ActionTest : public coretest::CoreTest {
  protected:
    void SetUp() override {
        CoreTest::SetUp();
        scene = runScene();
        node = Node::create();
        scene->addChild(node);
    }

    // Steps frames of 1/60 s until `fired` becomes true; returns the frame number (1-based) or -1.
    int frameWhen(const bool& fired, int limit = 600) {
        for (int f = 1; f <= limit; ++f) {
            director()->mainLoop(kFrame);
            if (fired) return f;
        }
        return -1;
    }

    std::shared_ptr<Scene> scene;
    std::shared_ptr<Node> node;
};

// A call-back placed after actions of a known total length fires in the frame in which that total
// is reached, at 60 frames per second.
TEST_F(ActionTest, CallbackFiresInTheFrameItsPredecessorsEnd) {
    struct Case {
        const char* name;
        std::function<ActionPtr(std::function<void()>)> make;
        int frame;
    };
    const std::vector<Case> cases = {
        {"move 0.2",
         [](auto cb) {
             return Sequence::create({MoveTo::create(0.2f, {100, 0}), CallFunc::create(cb)});
         },
         12},
        {"delay 0.5",
         [](auto cb) {
             return Sequence::create({DelayTime::create(0.5f), CallFunc::create(cb)});
         },
         30},
        {"move 0.2 then delay 0.3",
         [](auto cb) {
             return Sequence::create(
                 {MoveTo::create(0.2f, {1, 1}), DelayTime::create(0.3f), CallFunc::create(cb)});
         },
         30},
        {"nested sequences",
         [](auto cb) {
             return Sequence::create(
                 {Sequence::create({DelayTime::create(0.1f), MoveBy::create(0.1f, {5, 0})}),
                  Sequence::create(
                      {Sequence::create({DelayTime::create(0.3f)}), CallFunc::create(cb)})});
         },
         30},
        {"spawn waits for its longest",
         [](auto cb) {
             return Sequence::create(
                 {Spawn::create({MoveTo::create(0.2f, {3, 3}), FadeOut::create(0.4f)}),
                  CallFunc::create(cb)});
         },
         24},
        {"repeat 3 of 0.1",
         [](auto cb) {
             return Sequence::create(
                 {Repeat::create(DelayTime::create(0.1f), 3), CallFunc::create(cb)});
         },
         18},
        {"1.0 s delay",
         [](auto cb) {
             return Sequence::create({DelayTime::create(1.0f), CallFunc::create(cb)});
         },
         60},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        director()->reset();
        SetUp();
        bool fired = false;
        node->runAction(c.make([&] { fired = true; }));
        EXPECT_EQ(frameWhen(fired), c.frame);
    }
}

// One step of 1.0 s through move 0.2 + delay 0.3 + call-back + move 0.2: each action ends at its
// own end time, so the call-back sees the first move finished and the second move lands exactly.
TEST_F(ActionTest, OneLargeStepEndsEveryActionAtItsEnd) {
    node->setPosition(0, 0);
    Vec2 seenByCallback{-1, -1};
    int calls = 0;
    node->runAction(Sequence::create({MoveTo::create(0.2f, {100, 50}), DelayTime::create(0.3f),
                                      CallFunc::create([&] {
                                          seenByCallback = node->getPosition();
                                          ++calls;
                                      }),
                                      MoveTo::create(0.2f, {-40, 10})}));
    director()->mainLoop(1.0f);
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(seenByCallback, Vec2(100, 50));
    EXPECT_EQ(node->getPosition(), Vec2(-40, 10));
    EXPECT_EQ(node->getNumberOfRunningActions(), 0u);
}

// Containers hand on the unused part of a step: a repeat of call-backs every 0.1 s fires once per
// 0.1 s whether the time comes in many small frames or one big one.
TEST_F(ActionTest, RepeatsCountTheSameInSmallAndLargeSteps) {
    for (float step : {kFrame, 0.05f, 1.0f}) {
        SCOPED_TRACE(step);
        director()->reset();
        SetUp();
        int calls = 0;
        node->runAction(Repeat::create(
            Sequence::create({DelayTime::create(0.1f), CallFunc::create([&] { ++calls; })}), 5));
        int forever = 0;
        auto other = Node::create();
        scene->addChild(other);
        other->runAction(RepeatForever::create(
            Sequence::create({DelayTime::create(0.1f), CallFunc::create([&] { ++forever; })})));
        director()->runFor(1.0, step);
        EXPECT_EQ(calls, 5);
        EXPECT_EQ(forever, 10);
        EXPECT_EQ(node->getNumberOfRunningActions(), 0u);
        EXPECT_EQ(other->getNumberOfRunningActions(), 1u);
    }
}

TEST_F(ActionTest, SpawnRunsItsActionsTogether) {
    node->setPosition(0, 0);
    node->setScale(1);
    node->runAction(Spawn::create({MoveTo::create(0.4f, {40, 0}), ScaleTo::create(0.2f, 3)}));
    frames(12);  // 0.2 s
    EXPECT_FLOAT_EQ(node->getScale(), 3);
    EXPECT_NEAR(node->getPositionX(), 20, 0.01);
    frames(12);
    EXPECT_EQ(node->getPosition(), Vec2(40, 0));
    EXPECT_EQ(node->getNumberOfRunningActions(), 0u);
}

TEST_F(ActionTest, FadeStartsFromTheCurrentOpacity) {
    node->setOpacity(100);
    node->runAction(Sequence::create({FadeOut::create(0.5f), FadeIn::create(0.5f)}));
    frames(15);
    EXPECT_NEAR(node->getOpacity(), 50, 1);
    frames(15);
    EXPECT_EQ(node->getOpacity(), 0);
    frames(15);  // the fade-in starts from 0, not from 100 or 255
    EXPECT_NEAR(node->getOpacity(), 128, 1);
    frames(15);
    EXPECT_EQ(node->getOpacity(), 255);
}

TEST_F(ActionTest, RotateByAddsToTheCurrentRotation) {
    node->setRotation(30);
    node->runAction(RotateBy::create(0.5f, 90));
    frames(30);
    EXPECT_FLOAT_EQ(node->getRotation(), 120);
}

// A blink that is stopped, finished or repeated forever and stopped leaves the node as visible as
// it was before.
TEST_F(ActionTest, BlinkRestoresVisibility) {
    struct Case {
        const char* name;
        bool visibleBefore;
        std::function<ActionPtr()> make;
        int framesBeforeStop;
    };
    const std::vector<Case> cases = {
        {"stopped halfway", true, [] { return Blink::create(1.0f, 4); }, 7},
        {"finished", true, [] { return Blink::create(0.5f, 3); }, 40},
        {"forever, stopped", true, [] { return RepeatForever::create(Blink::create(0.3f, 2)); },
         50},
        {"inside a sequence, stopped", true,
         [] {
             return Sequence::create({Blink::create(1.0f, 5), DelayTime::create(1.0f)});
         },
         8},
        {"hidden node stays hidden", false, [] { return Blink::create(1.0f, 4); }, 20},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        node->stopAllActions();
        node->setVisible(c.visibleBefore);
        node->runAction(c.make());
        bool changed = false;
        for (int f = 0; f < c.framesBeforeStop; ++f) {
            frames(1);
            changed = changed || node->isVisible() != c.visibleBefore;
        }
        EXPECT_TRUE(changed);
        node->stopAllActions();
        EXPECT_EQ(node->isVisible(), c.visibleBefore);
    }
}

// An action started while a frame is being stepped (from a call-back or a timer) first moves at the
// next frame, so it takes its whole duration counted from there.
TEST_F(ActionTest, ActionStartedDuringAFrameCountsFromTheNextFrame) {
    auto other = Node::create();
    scene->addChild(other);
    int startFrame = -1, sameNodeEnd = -1, otherNodeEnd = -1, timerStartedEnd = -1;
    node->runAction(Sequence::create(
        {DelayTime::create(0.1f), CallFunc::create([&] {
             startFrame = static_cast<int>(director()->getFrameCount());
             node->runAction(Sequence::create({DelayTime::create(0.2f), CallFunc::create([&] {
                                                   sameNodeEnd = static_cast<int>(
                                                       director()->getFrameCount());
                                               })}));
             other->runAction(Sequence::create({MoveTo::create(0.2f, {9, 9}), CallFunc::create([&] {
                                                    otherNodeEnd = static_cast<int>(
                                                        director()->getFrameCount());
                                                })}));
         })}));
    node->scheduleOnce(
        [&](float) {
            other->runAction(Sequence::create({DelayTime::create(0.2f), CallFunc::create([&] {
                                                   timerStartedEnd = static_cast<int>(
                                                       director()->getFrameCount());
                                               })}));
        },
        0.1f, "later");
    frames(60);
    EXPECT_EQ(startFrame, 6);
    EXPECT_EQ(sameNodeEnd, 18);
    EXPECT_EQ(otherNodeEnd, 18);
    EXPECT_EQ(timerStartedEnd, 18);
}

// Stopping actions from inside a call-back stops the rest of every sequence around it, also when
// the call-back sits in a nested container.
TEST_F(ActionTest, StoppingFromANestedCallbackStopsTheRest) {
    struct Case {
        const char* name;
        std::function<ActionPtr(std::function<void()> stop, std::function<void()> after)> make;
    };
    const std::vector<Case> cases = {
        {"flat sequence",
         [](auto stop, auto after) {
             return Sequence::create({CallFunc::create(stop), CallFunc::create(after)});
         }},
        {"nested sequence",
         [](auto stop, auto after) {
             return Sequence::create(
                 {Sequence::create({CallFunc::create(stop), CallFunc::create(after)})});
         }},
        {"sequence in a spawn",
         [](auto stop, auto after) {
             return Spawn::create(
                 {Sequence::create({CallFunc::create(stop), CallFunc::create(after)}),
                  DelayTime::create(1.0f)});
         }},
        {"sequence in a repeat",
         [](auto stop, auto after) {
             return Repeat::create(
                 Sequence::create({CallFunc::create(stop), CallFunc::create(after)}), 3);
         }},
        {"sequence in repeat forever",
         [](auto stop, auto after) {
             return RepeatForever::create(Sequence::create(
                 {DelayTime::create(0.1f), CallFunc::create(stop), CallFunc::create(after)}));
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        int after = 0;
        node->runAction(c.make([&] { node->stopAllActions(); }, [&] { ++after; }));
        frames(30);
        EXPECT_EQ(after, 0);
        EXPECT_EQ(node->getNumberOfRunningActions(), 0u);
    }
}

// A call-back that stops the actions and starts new ones on the same node: the new ones run from
// the next frame and the old sequence does not carry on.
TEST_F(ActionTest, CallbackMayRestartItsNode) {
    int oldTail = 0, fresh = 0;
    node->runAction(
        Sequence::create({DelayTime::create(0.1f), CallFunc::create([&] {
                              node->stopAllActions();
                              node->runAction(Sequence::create(
                                  {DelayTime::create(0.1f), CallFunc::create([&] { ++fresh; })}));
                          }),
                          CallFunc::create([&] { ++oldTail; })}));
    frames(12);
    EXPECT_EQ(oldTail, 0);
    EXPECT_EQ(fresh, 1);
}

// An action run on a node that is not on the stage waits; it starts when the node is added.
TEST_F(ActionTest, ActionsOfANodeOffStageWaitForIt) {
    auto off = Node::create();
    off->setPosition(0, 0);
    off->runAction(MoveTo::create(0.2f, {60, 0}));
    frames(30);
    EXPECT_EQ(off->getPosition(), Vec2(0, 0));
    scene->addChild(off);
    frames(6);
    EXPECT_NEAR(off->getPositionX(), 30, 0.01);
    // Taken off the stage without cleanup, it pauses and resumes where it was.
    off->removeFromParentAndCleanup(false);
    frames(30);
    EXPECT_NEAR(off->getPositionX(), 30, 0.01);
    scene->addChild(off);
    frames(6);
    EXPECT_EQ(off->getPosition(), Vec2(60, 0));
}

TEST_F(ActionTest, StopActionByTagLeavesTheOthers) {
    auto move = MoveBy::create(1.0f, {60, 0});
    move->setTag(7);
    node->runAction(move);
    node->runAction(FadeOut::create(1.0f));
    frames(30);
    node->stopActionByTag(7);
    float x = node->getPositionX();
    frames(30);
    EXPECT_FLOAT_EQ(node->getPositionX(), x);
    EXPECT_EQ(node->getOpacity(), 0);
}

// CallAfter is the sequence of its action and a call, in one action: driven through the same
// frames, both leave the node at the same places, call at the same moments (seeing the same
// position and number of running actions), wake the frame loop at the same times and leave the
// manager in the same frame, whatever the step, also when the call or a stop ends them early.
TEST_F(ActionTest, CallAfterStepsAsItsSequenceDoes) {
    struct Case {
        const char* name;
        std::function<ActionPtr()> action;
        std::vector<float> steps;
        // Run between the action's start and its first step, and in the call.
        std::function<void(Node&)> beforeFirstStep, inCall;
        int stopAfterFrame = -1;
    };
    auto none = [](Node&) {};
    const std::vector<Case> cases = {
        {"move in frames",
         [] {
             return MoveTo::create(0.2f, {100, 40});
         },
         {kFrame},
         none,
         none},
        {"move in one large step",
         [] {
             return MoveTo::create(0.2f, {100, 40});
         },
         {1.0f},
         none,
         none},
        {"delay in uneven steps",
         [] { return DelayTime::create(0.5f); },
         {0.07f, 0.2f, 0.01f},
         none,
         none},
        {"spawn of move and scale",
         [] {
             return Spawn::create({MoveTo::create(0.2f, {5, 5}), ScaleTo::create(0.3f, 2)});
         },
         {kFrame},
         none,
         none},
        {"starts where the node is at its first step",
         [] {
             return MoveTo::create(0.2f, {100, 0});
         },
         {kFrame},
         [](Node& n) { n.setPosition(50, 50); },
         none},
        {"the call stops the node's actions",
         [] { return DelayTime::create(0.1f); },
         {kFrame},
         none,
         [](Node& n) { n.stopAllActions(); }},
        {"the call starts a new action",
         [] { return DelayTime::create(0.1f); },
         {kFrame},
         none,
         [](Node& n) {
             n.runAction(MoveBy::create(0.1f, {10, 0}));
         }},
        {"stopped before its end",
         [] {
             return MoveTo::create(0.5f, {80, 0});
         },
         {kFrame},
         none,
         none,
         10},
    };
    struct Trace {
        std::vector<Vec2> places;
        std::vector<std::size_t> running;
        std::vector<double> wakes;
        std::vector<int> callFrames;
        std::vector<Vec2> seenInCall;
        std::vector<std::size_t> runningInCall;
    };
    auto play = [&](const Case& c, bool asSequence) {
        director()->reset();
        SetUp();
        Trace t;
        int frame = 0;
        node->setPosition(0, 0);
        auto call = [&, c] {
            t.callFrames.push_back(frame);
            t.seenInCall.push_back(node->getPosition());
            t.runningInCall.push_back(node->getNumberOfRunningActions());
            c.inCall(*node);
        };
        node->runAction(asSequence
                            ? ActionPtr(Sequence::create({c.action(), CallFunc::create(call)}))
                            : CallAfter::create(c.action(), call));
        c.beforeFirstStep(*node);
        for (frame = 1; frame <= 90; ++frame) {
            director()->mainLoop(c.steps[static_cast<std::size_t>(frame) % c.steps.size()]);
            if (frame == c.stopAfterFrame) node->stopAllActions();
            t.places.push_back(node->getPosition());
            t.running.push_back(node->getNumberOfRunningActions());
            t.wakes.push_back(director()->getActionManager()->timeToNextChange());
        }
        return t;
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Trace seq = play(c, true), one = play(c, false);
        EXPECT_EQ(one.places, seq.places);
        EXPECT_EQ(one.running, seq.running);
        EXPECT_EQ(one.wakes, seq.wakes);
        EXPECT_EQ(one.callFrames, seq.callFrames);
        EXPECT_EQ(one.seenInCall, seq.seenInCall);
        EXPECT_EQ(one.runningInCall, seq.runningInCall);
        EXPECT_EQ(one.callFrames.size(), c.stopAfterFrame < 0 ? 1u : 0u);
    }
}

// A call kept in the action (a lambda) and one given as a std::function both run once, when
// reached, and a copy of the action calls again.
TEST_F(ActionTest, CallFuncRunsItsLambdaOrFunctionOnce) {
    int lambda = 0, function = 0;
    const std::function<void()> counted = [&] { ++function; };
    auto a = CallFunc::create([&] { ++lambda; });
    auto b = CallFunc::create(counted);
    node->runAction(Sequence::create({DelayTime::create(0.1f), a, b, a->clone(), b->clone()}));
    frames(30);
    EXPECT_EQ(lambda, 2);
    EXPECT_EQ(function, 2);
    EXPECT_EQ(node->getNumberOfRunningActions(), 0u);
}

}  // namespace
