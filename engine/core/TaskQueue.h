#pragma once
// Tasks handed to the main thread from any thread. Each frame runs the tasks that were queued
// before the frame began, in order; a task queued while the queue is being drained runs at the next
// frame.

#include <atomic>
#include <cstddef>
#include <functional>
#include <mutex>
#include <vector>

namespace engine {

class TaskQueue {
  public:
    void post(std::function<void()> task) {
        std::function<void()> wake;
        {
            std::lock_guard lock(mutex_);
            tasks_.push_back(std::move(task));
            queued_.store(tasks_.size(), std::memory_order_release);
            wake = wakeUp_;
        }
        if (wake) wake();
    }
    // Called (from the posting thread) after each post, so that a frame loop sleeping until its
    // next due time wakes for the task. It must be safe to call from any thread.
    void setWakeUp(std::function<void()> wake) {
        std::lock_guard lock(mutex_);
        wakeUp_ = std::move(wake);
    }
    // Runs on the main thread only. A frame with nothing queued takes no lock, and the batch's
    // buffer is kept for the next one.
    void drain() {
        if (queued_.load(std::memory_order_acquire) == 0) return;
        std::vector<std::function<void()>> batch = std::move(spare_);
        batch.clear();
        {
            std::lock_guard lock(mutex_);
            batch.swap(tasks_);
            queued_.store(0, std::memory_order_relaxed);
        }
        for (auto& task : batch) task();
        batch.clear();
        spare_ = std::move(batch);
    }
    // Takes no lock (a frame loop asks it at every frame).
    size_t pending() const { return queued_.load(std::memory_order_acquire); }
    void clear() {
        std::lock_guard lock(mutex_);
        tasks_.clear();
        queued_.store(0, std::memory_order_relaxed);
    }

  private:
    mutable std::mutex mutex_;
    std::vector<std::function<void()>> tasks_;
    // tasks_.size(), readable without the lock.
    std::atomic<std::size_t> queued_{0};
    // The main thread's last batch buffer, emptied.
    std::vector<std::function<void()>> spare_;
    std::function<void()> wakeUp_;
};

}  // namespace engine
