// Timers in virtual time: the first call after one interval, keyed re-scheduling that keeps the
// elapsed time, removal by key, and no time passing while the frame loop is stopped.

#include <limits>
#include <vector>

#include "CoreFixture.h"

namespace {

using namespace engine;
using coretest::kFrame;

class SchedulerTest : public coretest::CoreTest {
  protected:
    void SetUp() override {
        CoreTest::SetUp();
        scene = runScene();
        node = Node::create();
        scene->addChild(node);
    }
    // Records the frame numbers at which a timer fires.
    Scheduler::Callback recorder(std::vector<int>& out) {
        return [&out](float) { out.push_back(static_cast<int>(director()->getFrameCount())); };
    }
    std::shared_ptr<Scene> scene;
    std::shared_ptr<Node> node;
};

TEST_F(SchedulerTest, FirstCallComesAfterOneInterval) {
    std::vector<int> half, tenth, once;
    node->schedule(recorder(half), 0.5f, "half");
    node->schedule(recorder(tenth), 0.1f, "tenth");
    node->scheduleOnce(recorder(once), 0.25f, "once");
    frames(90);
    EXPECT_EQ(half, (std::vector<int>{30, 60, 90}));
    ASSERT_EQ(tenth.size(), 15u);
    EXPECT_EQ(tenth.front(), 6);
    EXPECT_EQ(tenth.back(), 90);
    EXPECT_EQ(once, (std::vector<int>{15}));
    EXPECT_FALSE(director()->getScheduler()->isScheduled("once", node.get()));
}

// Scheduling a key that already runs changes its interval only: the time already elapsed counts
// towards the new interval, and the call-back stays the first one.
TEST_F(SchedulerTest, ReschedulingAKeyKeepsItsElapsedTime) {
    struct Case {
        const char* name;
        float first, second;
        int framesBefore;
        int expectedFrame;  // of the first call, counted from the start
    };
    const std::vector<Case> cases = {
        {"shorter interval", 1.0f, 0.5f, 24, 30},
        {"longer interval", 0.5f, 1.0f, 24, 60},
        {"same interval", 0.5f, 0.5f, 10, 30},
        {"already past the new interval", 1.0f, 0.2f, 24, 25},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        std::vector<int> calls;
        int secondCallbackCalls = 0;
        node->schedule(recorder(calls), c.first, "turn");
        frames(c.framesBefore);
        node->schedule([&](float) { ++secondCallbackCalls; }, c.second, "turn");
        for (int f = c.framesBefore; f < 120 && calls.empty(); ++f) frames(1);
        ASSERT_FALSE(calls.empty());
        EXPECT_EQ(calls.front(), c.expectedFrame);
        EXPECT_EQ(secondCallbackCalls, 0);
    }
}

TEST_F(SchedulerTest, UnscheduleRemovesOnlyThatKeyOfThatNode) {
    auto other = Node::create();
    scene->addChild(other);
    int a = 0, b = 0, c = 0;
    node->schedule([&](float) { ++a; }, 0.1f, "a");
    node->schedule([&](float) { ++b; }, 0.1f, "b");
    other->schedule([&](float) { ++c; }, 0.1f, "a");
    frames(6);
    node->unschedule("a");
    node->unschedule("missing");
    frames(6);
    EXPECT_EQ(a, 1);
    EXPECT_EQ(b, 2);
    EXPECT_EQ(c, 2);
    // A key removed and scheduled again starts from zero.
    frames(3);
    node->schedule([&](float) { ++a; }, 0.1f, "a");
    frames(5);
    EXPECT_EQ(a, 1);
    frames(1);
    EXPECT_EQ(a, 2);
}

TEST_F(SchedulerTest, RepeatAndDelayCountCalls) {
    std::vector<int> repeated, delayed;
    node->schedule(recorder(repeated), 0.1f, 2, 0.f, "three times");
    node->schedule(recorder(delayed), 0.1f, Scheduler::kRepeatForever, 0.3f, "delayed");
    frames(60);
    EXPECT_EQ(repeated, (std::vector<int>{6, 12, 18}));
    ASSERT_FALSE(delayed.empty());
    EXPECT_EQ(delayed.front(), 24);  // the delay, then one interval
}

// One long frame covers several intervals: the timer fires once for each of them.
TEST_F(SchedulerTest, LongFrameFiresOncePerInterval) {
    int calls = 0;
    int limited = 0;
    node->schedule([&](float) { ++calls; }, 0.1f, "t");
    node->schedule([&](float) { ++limited; }, 0.1f, 3, 0.f, "limited");
    director()->mainLoop(1.0f);
    EXPECT_EQ(calls, 10);
    EXPECT_EQ(limited, 4);
}

// Time while the frame loop is stopped (the application in the background) reaches neither timers
// nor actions: the first frame after a restart counts as zero.
TEST_F(SchedulerTest, BackgroundTimeDoesNotAdvanceTimersOrActions) {
    std::vector<int> calls;
    node->schedule(recorder(calls), 1.0f, "reward");
    node->setPosition(0, 0);
    node->runAction(MoveTo::create(1.0f, {100, 0}));
    frames(30);
    director()->stopAnimation();
    EXPECT_FALSE(director()->isAnimating());
    for (int i = 0; i < 10; ++i) director()->mainLoop(30.f);
    director()->startAnimation();
    director()->mainLoop(120.f);  // the backend's first dt includes the whole pause
    EXPECT_TRUE(calls.empty());
    EXPECT_NEAR(node->getPositionX(), 50, 0.01);
    EXPECT_NEAR(director()->getScheduler()->getElapsed("reward", node.get()), 0.5, 1e-4);
    frames(29);
    EXPECT_TRUE(calls.empty());
    frames(1);
    EXPECT_EQ(calls.size(), 1u);
    EXPECT_EQ(node->getPosition(), Vec2(100, 0));
    // Starting an animation that already runs does not swallow the next frame.
    director()->startAnimation();
    frames(60);
    EXPECT_EQ(calls.size(), 2u);
}

// Timers of a node that leaves the stage pause with their elapsed time and go on when it returns.
TEST_F(SchedulerTest, TimerOfANodeOffStagePauses) {
    std::vector<int> calls;
    node->schedule(recorder(calls), 0.5f, "t");
    frames(20);
    node->removeFromParentAndCleanup(false);
    frames(100);
    EXPECT_TRUE(calls.empty());
    scene->addChild(node);
    frames(10);
    EXPECT_EQ(calls, (std::vector<int>{130}));
}

// Timers and updates added during a frame start with the next one.
TEST_F(SchedulerTest, TimerAddedDuringAFrameStartsNextFrame) {
    std::vector<int> inner;
    int updates = 0;
    node->scheduleOnce(
        [&](float) {
            node->schedule(recorder(inner), 0.1f, "inner");
            director()->getScheduler()->scheduleUpdate([&](float) { ++updates; }, &updates, 0,
                                                       false);
        },
        0.1f, "outer");
    frames(12);
    EXPECT_EQ(inner, (std::vector<int>{12}));
    EXPECT_EQ(updates, 6);
}

TEST_F(SchedulerTest, UpdatesRunByPriorityEveryFrameWithItsDt) {
    std::vector<int> order;
    float seenDt = 0;
    auto* s = director()->getScheduler();
    int t1 = 0, t2 = 0, t3 = 0;  // only their addresses are used, as keys
    s->scheduleUpdate([&](float) { order.push_back(2); }, &t2, 5, false);
    s->scheduleUpdate(
        [&](float dt) {
            order.push_back(1);
            seenDt = dt;
        },
        &t1, -1, false);
    s->scheduleUpdate([&](float) { order.push_back(3); }, &t3, 5, false);
    director()->mainLoop(0.25f);
    EXPECT_EQ(order, (std::vector<int>{1, 2, 3}));
    EXPECT_FLOAT_EQ(seenDt, 0.25f);
    s->unscheduleUpdate(&t2);
    order.clear();
    director()->mainLoop(kFrame);
    EXPECT_EQ(order, (std::vector<int>{1, 3}));
}

}  // namespace

namespace {

class FrameStepTest : public coretest::CoreTest {};

// A frame step that is not a number or negative (a backend's clock misbehaving) counts as zero
// instead of stalling every action and timer for good.
TEST_F(FrameStepTest, InvalidStepCountsAsZero) {
    auto scene = runScene();
    auto node = engine::Node::create();
    scene->addChild(node);
    node->setPosition(0, 0);
    node->runAction(engine::MoveTo::create(0.5f, {10, 0}));
    int calls = 0;
    node->schedule([&](float) { ++calls; }, 0.5f, "t");
    for (float bad :
         {std::numeric_limits<float>::quiet_NaN(), -1.f, -std::numeric_limits<float>::infinity(),
          std::numeric_limits<float>::infinity()})
        director()->mainLoop(bad);
    EXPECT_EQ(director()->getTotalTime(), 0);
    frames(30);
    EXPECT_EQ(node->getPosition(), engine::Vec2(10, 0));
    EXPECT_EQ(calls, 1);
}

}  // namespace
