// The main-thread queue fed from other threads (ads and host call-backs arrive on their own).

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "CoreFixture.h"

namespace {

using namespace engine;

class TaskQueueTest : public coretest::CoreTest {};

// Thousands of tasks from several threads: every one runs, on the main thread, at a frame, and the
// tasks of each thread run in the order that thread queued them.
TEST_F(TaskQueueTest, TasksFromManyThreadsAllRunInOrderOnTheMainThread) {
    constexpr int kThreads = 8;
    constexpr int kPerThread = 2000;
    const auto mainId = std::this_thread::get_id();
    std::vector<std::vector<int>> seen(kThreads);
    std::atomic<int> offMain{0};
    std::atomic<bool> go{false};
    std::atomic<bool> inFrame{false};
    std::atomic<int> outsideFrame{0};

    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            while (!go) std::this_thread::yield();
            for (int i = 0; i < kPerThread; ++i) {
                director()->performFunctionInMainThread([&, t, i] {
                    if (std::this_thread::get_id() != mainId) ++offMain;
                    if (!inFrame) ++outsideFrame;
                    seen[t].push_back(i);  // only the main thread touches `seen`
                });
            }
        });
    }
    go = true;
    // Frames run while the producers are still queueing.
    for (int f = 0; f < 50; ++f) {
        inFrame = true;
        director()->mainLoop(coretest::kFrame);
        inFrame = false;
        std::this_thread::yield();
    }
    for (auto& th : threads) th.join();
    inFrame = true;
    director()->mainLoop(coretest::kFrame);
    inFrame = false;

    EXPECT_EQ(offMain, 0);
    EXPECT_EQ(outsideFrame, 0);
    EXPECT_EQ(director()->getTaskQueue().pending(), 0u);
    for (int t = 0; t < kThreads; ++t) {
        ASSERT_EQ(seen[t].size(), static_cast<size_t>(kPerThread)) << "thread " << t;
        for (int i = 0; i < kPerThread; ++i) ASSERT_EQ(seen[t][i], i) << "thread " << t;
    }
}

// A task queued while the queue drains, or during the actions of a frame, runs at the next frame.
TEST_F(TaskQueueTest, TaskQueuedDuringAFrameRunsNextFrame) {
    auto scene = runScene();
    std::vector<std::pair<std::string, unsigned long long>> runs;
    auto frameNo = [] { return director()->getFrameCount(); };
    director()->performFunctionInMainThread([&] {
        runs.emplace_back("first", frameNo());
        director()->performFunctionInMainThread([&] { runs.emplace_back("chained", frameNo()); });
    });
    scene->runAction(CallFunc::create([&] {
        director()->performFunctionInMainThread(
            [&] { runs.emplace_back("from action", frameNo()); });
    }));
    EXPECT_TRUE(runs.empty());  // nothing runs before a frame
    frames(3);
    using R = std::pair<std::string, unsigned long long>;
    EXPECT_EQ(runs, (std::vector<R>{{"first", 1}, {"chained", 2}, {"from action", 2}}));
}

// Tasks wait while the frame loop is stopped and run at the first frame after it restarts.
TEST_F(TaskQueueTest, TasksWaitWhileInTheBackground) {
    int runs = 0;
    director()->stopAnimation();
    director()->performFunctionInMainThread([&] { ++runs; });
    frames(5);
    EXPECT_EQ(runs, 0);
    director()->startAnimation();
    frames(1);
    EXPECT_EQ(runs, 1);
}

}  // namespace
