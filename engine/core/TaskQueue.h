#pragma once
// Tasks handed to the main thread from any thread. Each frame runs the tasks that were queued
// before the frame began, in order; a task queued while the queue is being drained runs at the next
// frame.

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
    // Runs on the main thread only.
    void drain() {
        std::vector<std::function<void()>> batch;
        {
            std::lock_guard lock(mutex_);
            batch.swap(tasks_);
        }
        for (auto& task : batch) task();
    }
    size_t pending() const {
        std::lock_guard lock(mutex_);
        return tasks_.size();
    }
    void clear() {
        std::lock_guard lock(mutex_);
        tasks_.clear();
    }

  private:
    mutable std::mutex mutex_;
    std::vector<std::function<void()>> tasks_;
    std::function<void()> wakeUp_;
};

}  // namespace engine
