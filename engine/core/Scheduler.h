#pragma once
// Per-frame updates and timers in virtual time. Nothing here reads a clock: the frame loop passes
// dt to update(). A timer is identified by its target and its key; scheduling a key that already
// runs for that target only takes the new interval and keeps the time already elapsed.

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace engine {

class Scheduler {
  public:
    using Callback = std::function<void(float dt)>;
    static constexpr unsigned kRepeatForever = ~0u;

    // A timer calls `callback` every `interval` seconds (the first call after delay + interval),
    // `repeat` + 1 times in all, or forever. An interval of 0 calls it every frame.
    void schedule(Callback callback, const void* target, float interval, unsigned repeat,
                  float delay, bool paused, const std::string& key);
    void schedule(Callback callback, const void* target, float interval, bool paused,
                  const std::string& key) {
        schedule(std::move(callback), target, interval, kRepeatForever, 0.f, paused, key);
    }
    void unschedule(const std::string& key, const void* target);
    void unscheduleAllForTarget(const void* target);
    bool isScheduled(const std::string& key, const void* target) const;

    // Per-frame update, lower priority first.
    void scheduleUpdate(Callback callback, const void* target, int priority, bool paused);
    void unscheduleUpdate(const void* target);

    void pauseTarget(const void* target);
    void resumeTarget(const void* target);
    bool isTargetPaused(const void* target) const;

    // Advances every timer by dt. Timers and updates added during this call start next frame.
    void update(float dt);
    void unscheduleAll();
    // Virtual time until the next call: 0 while a per-frame update or an interval-0 timer runs,
    // infinity when nothing is scheduled (paused targets do not count).
    double timeToNextCall() const;

    // Elapsed time of a timer since its last call (for tests and diagnostics); -1 when unknown.
    float getElapsed(const std::string& key, const void* target) const;

  private:
    struct Timer {
        Callback callback;
        double interval = 0;
        double delay = 0;
        double elapsed = 0;
        unsigned repeat = kRepeatForever;
        unsigned timesRun = 0;
        bool paused = false;
        bool removed = false;
        bool delayDone = false;
        unsigned long long serial = 0;
    };
    struct UpdateEntry {
        Callback callback;
        int priority = 0;
        bool paused = false;
        bool removed = false;
        unsigned long long serial = 0;
    };
    using TimerKey = std::pair<const void*, std::string>;
    using Timers = std::map<TimerKey, std::shared_ptr<Timer>>;
    Timers::iterator firstTimerOf(const void* target);
    void forgetPaused(const void* target);

    Timers timers_;
    std::map<const void*, std::shared_ptr<UpdateEntry>> updates_;
    // The paused targets, sorted (a node pauses whenever it leaves the stage: no block per pause).
    std::vector<const void*> pausedTargets_;
    unsigned long long serial_ = 0;
    unsigned long long frameSerial_ = 0;
};

}  // namespace engine
