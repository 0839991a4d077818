/*
 * Runs callbacks in virtual time: update() first calls the per-frame entries, then advances the
 * timers and fires those that are due. Both kinds live in maps as shared pointers, and update()
 * walks a snapshot of them, so a callback may add, pause or drop entries while the walk goes on.
 * Two marks keep that sound: the removed flag tells a snapshot that its entry has left the map,
 * and the rising serial tells new entries from those that existed when the frame began. Paused
 * targets are kept in a list of their own, so a pause also reaches what is scheduled later.
 */
#include "engine/core/Scheduler.h"

#include <algorithm>
#include <limits>
#include <memory>

namespace engine {
namespace {
// Tolerance for comparing accumulated frame times with an interval: steps of 1/60 s stored as
// floats must reach 0.5 s after exactly 30 frames.
constexpr double kTimerEpsilon = 1e-5;
}  // namespace

void Scheduler::schedule(Callback callback, const void* target, float interval, unsigned repeat,
                         float delay, bool paused, const std::string& key) {
    // For a key that already runs, the new callback, repeat, delay and paused values are dropped
    // along with the call.
    auto it = timers_.find({target, key});
    if (it != timers_.end() && !it->second->removed) {
        // Re-scheduling a running timer keeps its elapsed time: only the interval changes.
        it->second->interval = std::max(0.f, interval);
        return;
    }
    auto timer = std::make_shared<Timer>();
    timer->callback = std::move(callback);
    timer->interval = std::max(0.f, interval);
    timer->repeat = repeat;
    timer->delay = std::max(0.f, delay);
    timer->delayDone = timer->delay <= 0;
    // The target may have been paused before it had any timer, so its state is looked up here.
    timer->paused = paused || isTargetPaused(target);
    timer->serial = ++serial_;
    timers_[{target, key}] = std::move(timer);
}

void Scheduler::unschedule(const std::string& key, const void* target) {
    auto it = timers_.find({target, key});
    if (it == timers_.end()) return;
    // update() may hold this timer in its snapshot; the flag stops it there, since erasing it from
    // the map alone would not.
    it->second->removed = true;
    timers_.erase(it);
}

Scheduler::Timers::iterator Scheduler::firstTimerOf(const void* target) {
    // A target's timers lie together in the map, from its key "" (the least) on.
    return timers_.lower_bound({target, std::string()});
}

void Scheduler::unscheduleAllForTarget(const void* target) {
    for (auto it = firstTimerOf(target); it != timers_.end() && it->first.first == target;) {
        it->second->removed = true;
        it = timers_.erase(it);
    }
    unscheduleUpdate(target);
    // With the pause forgotten, whatever is scheduled for this target later starts running unless
    // it asks to be paused.
    forgetPaused(target);
}

bool Scheduler::isScheduled(const std::string& key, const void* target) const {
    return timers_.count({target, key}) != 0;
}

void Scheduler::scheduleUpdate(Callback callback, const void* target, int priority, bool paused) {
    auto entry = std::make_shared<UpdateEntry>();
    entry->callback = std::move(callback);
    entry->priority = priority;
    entry->paused = paused || isTargetPaused(target);
    entry->serial = ++serial_;
    auto it = updates_.find(target);
    // A target has one per-frame entry. The replaced one may still be waiting in this frame's
    // snapshot, so it is flagged; the new one has a fresh serial and starts next frame.
    if (it != updates_.end()) it->second->removed = true;
    updates_[target] = std::move(entry);
}

void Scheduler::unscheduleUpdate(const void* target) {
    auto it = updates_.find(target);
    if (it == updates_.end()) return;
    it->second->removed = true;
    updates_.erase(it);
}

void Scheduler::pauseTarget(const void* target) {
    // std::less gives a total order even for pointers to unrelated objects, which the binary
    // searches on this list need.
    auto at = std::lower_bound(pausedTargets_.begin(), pausedTargets_.end(), target, std::less<>());
    if (at == pausedTargets_.end() || *at != target) pausedTargets_.insert(at, target);
    for (auto it = firstTimerOf(target); it != timers_.end() && it->first.first == target; ++it)
        it->second->paused = true;
    if (auto it = updates_.find(target); it != updates_.end()) it->second->paused = true;
}

void Scheduler::resumeTarget(const void* target) {
    forgetPaused(target);
    // This also starts timers that were scheduled with paused set, not only those stopped by
    // pauseTarget.
    for (auto it = firstTimerOf(target); it != timers_.end() && it->first.first == target; ++it)
        it->second->paused = false;
    if (auto it = updates_.find(target); it != updates_.end()) it->second->paused = false;
}

bool Scheduler::isTargetPaused(const void* target) const {
    return std::binary_search(pausedTargets_.begin(), pausedTargets_.end(), target, std::less<>());
}

void Scheduler::forgetPaused(const void* target) {
    auto at = std::lower_bound(pausedTargets_.begin(), pausedTargets_.end(), target, std::less<>());
    if (at != pausedTargets_.end() && *at == target) pausedTargets_.erase(at);
}

void Scheduler::update(float dt) {
    // Taken before any callback runs: whatever a callback schedules gets a higher serial and is
    // left out of both snapshots below.
    const unsigned long long frameStart = serial_;
    ++frameSerial_;
    // Most frames of a match have nothing scheduled.
    if (updates_.empty() && timers_.empty()) return;

    // Per-frame updates, by priority then by age. Snapshot first: callbacks may (un)schedule.
    std::vector<std::shared_ptr<UpdateEntry>> updates;
    updates.reserve(updates_.size());
    for (auto& [target, entry] : updates_)
        if (entry->serial <= frameStart) updates.push_back(entry);
    std::stable_sort(updates.begin(), updates.end(), [](const auto& a, const auto& b) {
        return a->priority != b->priority ? a->priority < b->priority : a->serial < b->serial;
    });
    // The flags are read just before each call, so an entry that an earlier callback removed or
    // paused is skipped in this same frame.
    for (auto& entry : updates)
        if (!entry->removed && !entry->paused) entry->callback(dt);

    std::vector<std::pair<TimerKey, std::shared_ptr<Timer>>> timers;
    timers.reserve(timers_.size());
    for (auto& [key, timer] : timers_)
        if (timer->serial <= frameStart) timers.emplace_back(key, timer);
    // The map is ordered by target address, which differs from run to run; the serial makes timers
    // fire in the order they were created.
    std::sort(timers.begin(), timers.end(),
              [](const auto& a, const auto& b) { return a.second->serial < b.second->serial; });
    for (auto& [key, timer] : timers) {
        if (timer->removed || timer->paused) continue;
        timer->elapsed += dt;
        if (!timer->delayDone) {
            if (timer->elapsed + kTimerEpsilon < timer->delay) continue;
            // The time beyond the delay counts towards the first interval: with delay 1, interval
            // 0.5 and steps of 0.6, the second step leaves 0.2 and the third reaches 0.8 and
            // fires.
            timer->elapsed -= timer->delay;
            timer->delayDone = true;
        }
        // An interval of 0 fires once per frame; otherwise as often as dt covers the interval.
        bool fired = false;
        // A long frame is caught up here: dt 0.25 with interval 0.1 calls twice and keeps 0.05 for
        // the next frame. A callback that removes or pauses its timer ends the loop.
        while (!timer->removed && !timer->paused) {
            if (timer->interval <= 0) {
                if (fired) break;
                timer->elapsed = 0;
            } else if (timer->elapsed + kTimerEpsilon < timer->interval) {
                break;
            } else {
                // The tolerance lets a timer fire slightly early, when this difference is just
                // below zero.
                timer->elapsed = std::max(0.0, timer->elapsed - timer->interval);
            }
            fired = true;
            auto callback = timer->callback;  // the callback may unschedule (and free) the timer
            callback(static_cast<float>(timer->interval > 0 ? timer->interval : dt));
            ++timer->timesRun;
            // With repeat 2 the third call makes timesRun 3 and ends the timer; repeat 0 gives a
            // single call.
            if (timer->repeat != kRepeatForever && timer->timesRun > timer->repeat) {
                // If the callback unscheduled the timer and scheduled the same key again, the map
                // now holds the new timer, which must not be erased here.
                if (!timer->removed) unschedule(key.second, key.first);
                break;
            }
        }
    }
}

double Scheduler::timeToNextCall() const {
    for (const auto& [target, entry] : updates_)
        if (!entry->paused) return 0;
    double next = std::numeric_limits<double>::infinity();
    for (const auto& [key, timer] : timers_) {
        if (timer->paused) continue;
        const double delay = timer->delayDone ? 0 : timer->delay;
        const double interval = timer->interval > 0 ? timer->interval : 0;
        // With delay 1, interval 0.5 and 0.25 elapsed, 1.25 remains. An overdue timer counts as 0,
        // not as a negative time.
        next = std::min(next, std::max(0.0, delay + interval - timer->elapsed));
        if (next <= 0) return 0;
    }
    return next;
}

void Scheduler::unscheduleAll() {
    // Flag before clearing, so that an update() in progress calls nothing more from its snapshots.
    for (auto& [key, timer] : timers_) timer->removed = true;
    for (auto& [target, entry] : updates_) entry->removed = true;
    timers_.clear();
    updates_.clear();
    pausedTargets_.clear();
}

float Scheduler::getElapsed(const std::string& key, const void* target) const {
    auto it = timers_.find({target, key});
    return it == timers_.end() ? -1.f : static_cast<float>(it->second->elapsed);
}

}  // namespace engine
