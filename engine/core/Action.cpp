/*
 * Runs timed and instant actions on nodes, alone or nested in containers. An action is started on
 * its target and then advanced by the frame step: a negative result means it is still running or
 * was halted, and zero or more is the part of the step it did not use. Containers pass that
 * remainder to the next child, so a chain loses no time between its parts. The manager keeps one
 * entry per node with actions, steps a snapshot of them, and holds whatever leaves during a step
 * until the outermost step ends. Memory for actions can be recycled through free lists kept per
 * thread.
 */
#include "engine/core/Action.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "engine/core/Node.h"

namespace engine {
namespace {
// Frame steps arrive as floats; an interval whose accumulated time is within this margin of its
// duration has ended (thirty steps of 1/60 s end a 0.5 s action exactly on the thirtieth frame).
constexpr double kTimeEpsilon = 1e-5;
}  // namespace

void ActionInterval::startWithTarget(Node* target) {
    Action::startWithTarget(target);
    elapsed_ = 0;
    done_ = false;
}

// Returns what is left of the step at the end. With a duration of 0.5, 0.48 elapsed and a step of
// 0.05, the time reaches 0.53 and 0.03 is returned. An end reached early through the margin would
// give a small negative remainder, which callers would read as still running, so it is raised to
// zero.
double ActionInterval::advance(double dt) {
    if (done_) return dt;
    elapsed_ += dt;
    if (elapsed_ + kTimeEpsilon >= duration_) {
        double left = std::max(0.0, elapsed_ - duration_);
        elapsed_ = duration_;
        // Set before the last update on purpose: Blink looks at this flag to leave out the update
        // at 1.
        done_ = true;
        update(1.f);
        return left;
    }
    update(duration_ > 0 ? static_cast<float>(elapsed_ / duration_) : 1.f);
    return -1;
}

// Uses no time, so the whole step is handed on. The flag is set before execute() so that a
// call-back which advances this action again cannot run it twice.
double ActionInstant::advance(double dt) {
    if (!done_) {
        done_ = true;
        execute();
    }
    return dt;
}

std::shared_ptr<MoveTo> MoveTo::create(float duration, Vec2 to) {
    return makePooled<MoveTo>(duration, to);
}
void MoveTo::startWithTarget(Node* target) {
    ActionInterval::startWithTarget(target);
    // The start is read when the action starts, not when it is created, so a move later in a
    // sequence sets out from where the earlier ones left the node.
    from_ = target->getPosition();
}
void MoveTo::update(float t) {
    // At the end the target value itself is set, because from + (to - from) in floats can miss it
    // by a rounding error.
    if (target_) target_->setPosition(t >= 1.f ? to_ : from_ + (to_ - from_) * t);
}

std::shared_ptr<MoveBy> MoveBy::create(float duration, Vec2 delta) {
    return makePooled<MoveBy>(duration, delta);
}
void MoveBy::startWithTarget(Node* target) {
    ActionInterval::startWithTarget(target);
    from_ = target->getPosition();
}
// The position is computed from the start each time, not added to the current one. Steps therefore
// gather no rounding drift, but two moves running on one node overwrite each other instead of
// adding up.
void MoveBy::update(float t) {
    if (target_) target_->setPosition(from_ + delta_ * t);
}

std::shared_ptr<ScaleTo> ScaleTo::create(float duration, float scale) {
    return makePooled<ScaleTo>(duration, scale, scale);
}
std::shared_ptr<ScaleTo> ScaleTo::create(float duration, float sx, float sy) {
    return makePooled<ScaleTo>(duration, sx, sy);
}
void ScaleTo::startWithTarget(Node* target) {
    ActionInterval::startWithTarget(target);
    fromX_ = target->getScaleX();
    fromY_ = target->getScaleY();
}
void ScaleTo::update(float t) {
    if (!target_) return;
    target_->setScaleX(t >= 1.f ? toX_ : fromX_ + (toX_ - fromX_) * t);
    target_->setScaleY(t >= 1.f ? toY_ : fromY_ + (toY_ - fromY_) * t);
}

std::shared_ptr<RotateBy> RotateBy::create(float duration, float degrees) {
    return makePooled<RotateBy>(duration, degrees);
}
void RotateBy::startWithTarget(Node* target) {
    ActionInterval::startWithTarget(target);
    from_ = target->getRotation();
}
void RotateBy::update(float t) {
    if (target_) target_->setRotation(from_ + delta_ * t);
}

std::shared_ptr<RotateTo> RotateTo::create(float duration, float degrees) {
    return makePooled<RotateTo>(duration, degrees);
}
void RotateTo::startWithTarget(Node* target) {
    ActionInterval::startWithTarget(target);
    from_ = target->getRotation();
}
void RotateTo::update(float t) {
    if (target_) target_->setRotation(t >= 1.f ? to_ : from_ + (to_ - from_) * t);
}

std::shared_ptr<FadeTo> FadeTo::create(float duration, std::uint8_t opacity) {
    return makePooled<FadeTo>(duration, opacity);
}
void FadeTo::startWithTarget(Node* target) {
    ActionInterval::startWithTarget(target);
    from_ = target->getOpacity();
}
void FadeTo::update(float t) {
    if (!target_) return;
    float v = from_ + (static_cast<float>(to_) - from_) * t;
    // Rounds to the nearest step: halfway from 255 to 0 is 127.5, which becomes 128. The clamp
    // keeps the cast to eight bits from wrapping if the progress ever lies outside 0 to 1.
    target_->setOpacity(static_cast<std::uint8_t>(std::clamp(std::lround(v), 0L, 255L)));
}

std::shared_ptr<Blink> Blink::create(float duration, int times) {
    return makePooled<Blink>(duration, times);
}
void Blink::startWithTarget(Node* target) {
    ActionInterval::startWithTarget(target);
    originalVisible_ = target->isVisible();
}
// Each slice is hidden in its first half and shown in its second. For two blinks a slice is 0.5,
// so progress 0.1 hides the node and 0.3 shows it. Progress 1 would fall on the start of a slice
// and hide the node, hence the return once done; stop() then restores the visibility.
void Blink::update(float t) {
    if (!target_ || done_) return;
    float slice = 1.f / static_cast<float>(times_);
    float m = std::fmod(t, slice);
    target_->setVisible(m > slice / 2);
}
double Blink::timeToNextChange() const {
    if (done_ || duration_ <= 0) return 0;
    // The visibility flips at every half slice of the duration. The wait ends a millisecond past
    // the flip, so that rounding in update() cannot leave the flip for one more half slice.
    const double half = duration_ / (2.0 * times_);
    // With a duration of 1 and two blinks, half is 0.25. At 0.3 elapsed the next flip is at (1 +
    // 1) * 0.25 = 0.5, so the wait is 0.2 plus the millisecond. The end of the action caps it.
    const double next = std::min(duration_, (std::floor(elapsed_ / half) + 1) * half);
    return std::max(0.0, next - elapsed_) + 1e-3;
}
// Runs after a normal end as well as after a removal, so either way the node gets back the
// visibility it had at the start.
void Blink::stop() {
    if (target_) target_->setVisible(originalVisible_);
}

std::shared_ptr<DelayTime> DelayTime::create(float duration) {
    return makePooled<DelayTime>(duration);
}

std::shared_ptr<CallFunc> CallFunc::create(std::function<void()> fn) {
    return makePooled<detail::CallStdFunction>(std::move(fn));
}

void Show::execute() {
    if (target_) target_->setVisible(true);
}
void Hide::execute() {
    if (target_) target_->setVisible(false);
}

std::shared_ptr<Sequence> Sequence::create(std::initializer_list<ActionPtr> actions) {
    return makePooled<Sequence>(ActionList(actions));
}
std::shared_ptr<Sequence> Sequence::create(std::vector<ActionPtr> actions) {
    return makePooled<Sequence>(std::move(actions));
}
// No child is started here. Each one starts in advance() when its turn comes, so that it reads the
// node's values as the previous child left them.
void Sequence::startWithTarget(Node* target) {
    Action::startWithTarget(target);
    current_ = 0;
    currentStarted_ = false;
    halted_ = false;
}
void Sequence::stop() {
    halted_ = true;
    // Only a child that has started and not yet finished is stopped; finished ones were stopped in
    // advance() and later ones hold nothing to undo.
    if (current_ < actions_.size() && currentStarted_) actions_[current_]->stop();
}
double Sequence::advance(double dt) {
    while (current_ < actions_.size()) {
        // Keep the child alive: an instant child may stop this whole sequence.
        ActionPtr child = actions_[current_];
        if (!currentStarted_) {
            child->startWithTarget(target_);
            currentStarted_ = true;
        }
        double left = child->advance(dt);
        // Stopped from inside the child (a call-back that stopped its node's actions, also when
        // this sequence is nested in another container): nothing after it may run.
        if (halted_ || removedFromManager) return -1;
        if (left < 0) return -1;
        child->stop();
        // The remainder goes to the next child within the same call. Two children of 0.3 given a
        // step of 0.4 end with the first finished and the second 0.1 in.
        dt = left;
        ++current_;
        currentStarted_ = false;
    }
    return dt;
}
double Sequence::timeToNextChange() const {
    // Zero asks for a step without delay: the next child has still to be started, or the sequence
    // has ended and has to be removed.
    if (current_ >= actions_.size() || !currentStarted_) return 0;
    return actions_[current_]->timeToNextChange();
}
double Sequence::getDuration() const {
    double d = 0;
    for (auto& a : actions_) d += a->getDuration();
    return d;
}
// The children are cloned too, since they carry the state of their run and two sequences sharing
// them would disturb each other.
ActionPtr Sequence::clone() const {
    ActionList copies;
    for (auto& a : actions_) copies.push_back(a->clone());
    return makePooled<Sequence>(std::move(copies));
}

std::shared_ptr<Spawn> Spawn::create(std::initializer_list<ActionPtr> actions) {
    return makePooled<Spawn>(ActionList(actions));
}
// Unlike in a sequence, the children all start here, before any is advanced, so each reads the
// node's untouched values. An empty spawn is done at once and passes the whole step on.
void Spawn::startWithTarget(Node* target) {
    Action::startWithTarget(target);
    finished_.assign(actions_.size(), false);
    done_ = actions_.empty();
    halted_ = false;
    for (auto& a : actions_) a->startWithTarget(target);
}
void Spawn::stop() {
    halted_ = true;
    for (size_t i = 0; i < actions_.size(); ++i)
        if (!finished_[i]) actions_[i]->stop();
}
double Spawn::advance(double dt) {
    if (done_) return dt;
    double left = dt;
    bool all = true;
    for (size_t i = 0; i < actions_.size(); ++i) {
        if (finished_[i]) continue;
        ActionPtr child = actions_[i];
        double l = child->advance(dt);
        if (l < 0) {
            all = false;
        } else {
            // If a call-back of this child halted the spawn, Spawn::stop() has already stopped the
            // child, so a child's stop() must bear a second call.
            child->stop();
            finished_[i] = true;
            left = std::min(left, l);
        }
        if (halted_ || removedFromManager) return -1;
    }
    if (!all) return -1;
    done_ = true;
    return left;
}
double Spawn::timeToNextChange() const {
    if (done_ || finished_.size() != actions_.size()) return 0;
    double next = std::numeric_limits<double>::infinity();
    for (size_t i = 0; i < actions_.size(); ++i)
        if (!finished_[i]) next = std::min(next, actions_[i]->timeToNextChange());
    // Infinity here means that no unfinished child was found, which calls for a step now and not
    // for an endless wait.
    return std::isinf(next) ? 0 : next;
}
double Spawn::getDuration() const {
    double d = 0;
    for (auto& a : actions_) d = std::max(d, a->getDuration());
    return d;
}
ActionPtr Spawn::clone() const {
    ActionList copies;
    for (auto& a : actions_) copies.push_back(a->clone());
    return makePooled<Spawn>(std::move(copies));
}

std::shared_ptr<Repeat> Repeat::create(ActionPtr action, unsigned times) {
    return makePooled<Repeat>(std::move(action), times);
}
void Repeat::startWithTarget(Node* target) {
    Action::startWithTarget(target);
    count_ = 0;
    halted_ = false;
    if (times_ > 0) inner_->startWithTarget(target);
}
void Repeat::stop() {
    halted_ = true;
    if (count_ < times_) inner_->stop();
}
// One step may finish several rounds: with rounds of 0.1 and a step of 0.25, two end and the third
// is left 0.05 in. Each round starts the inner action afresh, so a repeated MoveBy travels on from
// where it stopped. With zero times the inner action is never started and the step is returned
// whole.
double Repeat::advance(double dt) {
    while (count_ < times_) {
        double left = inner_->advance(dt);
        if (left < 0 || halted_ || removedFromManager) return -1;
        inner_->stop();
        ++count_;
        dt = left;
        if (count_ < times_) inner_->startWithTarget(target_);
    }
    return dt;
}
ActionPtr Repeat::clone() const {
    return makePooled<Repeat>(inner_->clone(), times_);
}

std::shared_ptr<RepeatForever> RepeatForever::create(ActionPtr action) {
    return makePooled<RepeatForever>(std::move(action));
}
void RepeatForever::startWithTarget(Node* target) {
    Action::startWithTarget(target);
    halted_ = false;
    inner_->startWithTarget(target);
}
void RepeatForever::stop() {
    halted_ = true;
    inner_->stop();
}
// Never reports an end, so this action runs until it is removed or its container is stopped.
double RepeatForever::advance(double dt) {
    // A zero-length inner action runs once per frame instead of looping without end.
    bool instant = inner_->getDuration() <= 0;
    // Bounds the work of one step. An inner action of 10 microseconds would need about 1600 rounds
    // for a 16 ms step; after 1000 the rest of the time is dropped.
    for (int guard = 0; guard < 1000; ++guard) {
        double left = inner_->advance(dt);
        if (left < 0 || halted_ || removedFromManager) return -1;
        inner_->stop();
        inner_->startWithTarget(target_);
        if (instant) return -1;
        dt = left;
        if (dt <= 0) return -1;
    }
    return -1;
}
ActionPtr RepeatForever::clone() const {
    return makePooled<RepeatForever>(inner_->clone());
}

void CallAfter::startWithTarget(Node* target) {
    Action::startWithTarget(target);
    stage_ = Stage::Inner;
    innerStarted_ = false;
    called_ = false;
    halted_ = false;
}
void CallAfter::stop() {
    halted_ = true;
    if (stage_ == Stage::Inner && innerStarted_) inner_->stop();
}
double CallAfter::advance(double dt) {
    // Step for step what a sequence of the action and a call does.
    if (stage_ == Stage::Inner) {
        ActionPtr inner = inner_;  // a call-back of the inner action may stop this one
        if (!innerStarted_) {
            inner->startWithTarget(target_);
            innerStarted_ = true;
        }
        const double left = inner->advance(dt);
        if (halted_ || removedFromManager) return -1;
        if (left < 0) return -1;
        inner->stop();
        dt = left;
        // Moving on before the call means that a stop() from inside call() no longer touches the
        // inner action, which has been stopped above.
        stage_ = Stage::Call;
    }
    if (stage_ == Stage::Call) {
        if (!called_) {
            // Set first, so that stepping this action again from inside call(), or after call()
            // has halted it, does not make the call twice.
            called_ = true;
            call();
        }
        if (halted_ || removedFromManager) return -1;
        stage_ = Stage::Done;
    }
    return dt;
}

// ---------------------------------------------------------------------------------------------

namespace actionpool {
namespace {

#if defined(__SANITIZE_ADDRESS__)
// Recycled blocks would hide uses of freed memory from the address sanitizer, so with it each
// block goes through the heap.
constexpr bool kPooled = false;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kPooled = false;
#else
constexpr bool kPooled = true;
#endif
#else
constexpr bool kPooled = true;
#endif

// Blocks of 16 to 256 bytes in steps of 16; a freed block keeps the next free one in its first
// bytes. At most kKept blocks of a size are kept; the rest go back to the heap.
constexpr std::size_t kGrain = 16;
constexpr std::size_t kClasses = 16;
// The limit holds for each size and thread. With every size full, a thread keeps 4096 * (16 + 32 +
// ... + 256) bytes, about 8.9 MB.
constexpr unsigned kKept = 4096;

struct FreeBlock {
    FreeBlock* next;
};

// Plain data, so that it can still be read after the thread's destructors have run (an action
// released by a static's destructor then goes straight back to the heap).
struct Lists {
    FreeBlock* head[kClasses];
    unsigned count[kClasses];
    bool closed;
};
// One set per thread, so no lock is needed. A block freed on another thread than the one that took
// it simply joins that thread's list.
thread_local Lists lists{};

struct Drain {
    ~Drain() {
        lists.closed = true;
        for (std::size_t c = 0; c < kClasses; ++c) {
            while (FreeBlock* b = lists.head[c]) {
                lists.head[c] = b->next;
                ::operator delete(b);
            }
            lists.count[c] = 0;
        }
    }
};
// A thread-local object need not be set up in a thread that never uses it, and then its destructor
// does not run there. That is why release() touches it when a list gets its first block.
thread_local Drain drain;

}  // namespace

void* allocate(std::size_t bytes) {
    // Rounds up to a class: 40 bytes give 55 / 16 - 1 = 2, the 48-byte blocks; 256 gives 15, the
    // last class; 257 gives 16 and goes to the heap. Zero bytes would wrap around below zero,
    // hence the separate test.
    const std::size_t c = (bytes + kGrain - 1) / kGrain - 1;
    if (!kPooled || bytes == 0 || c >= kClasses) return ::operator new(bytes);
    if (FreeBlock* b = lists.head[c]) {
        lists.head[c] = b->next;
        --lists.count[c];
        return b;
    }
    // The full size of the class is taken, not the size asked for, because the block may later
    // serve a larger request of the same class.
    return ::operator new((c + 1) * kGrain);
}

// The size must fall in the same class as the one given to allocate(): the block carries no size
// of its own, and in a wrong list it could be handed out for a request it is too small for.
void release(void* block, std::size_t bytes) noexcept {
    if (!block) return;
    const std::size_t c = (bytes + kGrain - 1) / kGrain - 1;
    if (!kPooled || bytes == 0 || c >= kClasses || lists.closed || lists.count[c] >= kKept) {
        ::operator delete(block);
        return;
    }
    if (lists.count[c] == 0) (void)&drain;  // the lists are emptied when the thread ends
    auto* b = static_cast<FreeBlock*>(block);
    b->next = lists.head[c];
    lists.head[c] = b;
    ++lists.count[c];
}

}  // namespace actionpool

// ---------------------------------------------------------------------------------------------

ActionManager::Entries::iterator ActionManager::find(const Node* target) {
    // The node itself points to its entry, so finding it takes no search. Whatever takes an entry
    // out of the list has to clear that pointer.
    auto* entry = target ? static_cast<Entry*>(target->actionEntry_) : nullptr;
    return entry ? entry->self : entries_.end();
}

ActionManager::Entries::iterator ActionManager::make(Node* target, bool paused) {
    if (spare_.empty()) spare_.emplace_back();
    auto it = spare_.begin();
    // Splicing moves the list element without copying it, so its address and iterator stay good
    // for actionEntry_ and self, and a spare entry is reused with the capacity of its action list.
    entries_.splice(entries_.end(), spare_, it);
    it->target = target;
    // Stays empty for a node not owned by a shared pointer; update() could then not lock it and
    // would skip its actions.
    it->node = target->weak_from_this();
    it->paused = paused;
    it->gone = false;
    it->self = it;
    target->actionEntry_ = &*it;
    return it;
}

void ActionManager::erase(Entries::iterator it) {
    it->target->actionEntry_ = nullptr;
    for (auto& a : it->actions) retire(std::move(a));
    it->actions.clear();
    it->node.reset();
    // During a step the snapshot may still point to this entry. It is flagged and parked in gone_,
    // where make() cannot reuse it for another node until the step is over.
    if (stepping_ > 0) {
        it->gone = true;
        gone_.splice(gone_.end(), entries_, it);
    } else {
        spare_.splice(spare_.end(), entries_, it);
    }
}

// Takes over the pointer. Outside a step nothing is stored and this reference is dropped on
// return.
void ActionManager::retire(ActionPtr action) {
    if (stepping_ > 0 && action) retired_.push_back(std::move(action));
}

void ActionManager::endStep() {
    // Steps can nest when a call-back steps the manager; only the outermost may release what the
    // snapshots point to.
    if (--stepping_ > 0) return;
    // Released before the entries go back: an action's end may run a node's destructor, which
    // comes back here.
    if (!retired_.empty()) {
        // Moved out before clearing, so that a destructor coming back here does not change the
        // vector being cleared. The emptied buffer is put back afterwards to keep its capacity.
        std::vector<ActionPtr> retired = std::move(retired_);
        retired_.clear();
        retired.clear();
        if (retired_.empty()) retired_ = std::move(retired);
    }
    if (gone_.empty()) return;
    for (auto& e : gone_) e.gone = false;
    spare_.splice(spare_.end(), gone_);
}

void ActionManager::addAction(ActionPtr action, Node* target, bool paused) {
    if (!action || !target) return;
    auto it = find(target);
    // The paused argument counts only when the entry is made; a node that already has actions
    // keeps its present state. An action added during update() is not in the running snapshot and
    // waits for a later step.
    if (it == entries_.end()) it = make(target, paused);
    action->removedFromManager = false;
    action->startWithTarget(target);
    it->actions.push_back(std::move(action));
}

void ActionManager::removeAllActionsFromTarget(Node* target) {
    auto it = find(target);
    if (it == entries_.end()) return;
    // The actions are taken out and the entry erased before any stop() runs, so code called from
    // stop() finds the node without actions and may add new ones, which then survive.
    auto actions = std::move(it->actions);
    it->actions.clear();
    erase(it);
    for (auto& a : actions) {
        if (!a->removedFromManager) {
            a->removedFromManager = true;
            a->stop();
        }
    }
    for (auto& a : actions) retire(std::move(a));
}

void ActionManager::removeAction(Action* action) {
    if (!action || action->removedFromManager) return;
    auto it = find(action->getTarget());
    if (it == entries_.end()) return;
    auto& list = it->actions;
    auto pos = std::find_if(list.begin(), list.end(),
                            [&](const ActionPtr& a) { return a.get() == action; });
    if (pos == list.end()) return;
    // Holds the action through stop(), since the list may have had the last reference. update()
    // comes here for actions that ended by themselves too.
    ActionPtr keep = std::move(*pos);
    list.erase(pos);
    if (list.empty()) erase(it);
    // Marked before stop(), so that a removal of the same action from inside it returns at once,
    // and the containers' advance() sees that it must go no further.
    keep->removedFromManager = true;
    keep->stop();
    retire(std::move(keep));
}

// Removes only the first match in the order of adding. The return is needed, as the removal has
// changed the list being walked.
void ActionManager::removeActionByTag(int tag, Node* target) {
    auto it = find(target);
    if (it == entries_.end()) return;
    for (auto& a : it->actions) {
        if (a->getTag() == tag) {
            removeAction(a.get());
            return;
        }
    }
}

size_t ActionManager::getNumberOfRunningActionsInTarget(const Node* target) const {
    const auto* entry = target ? static_cast<const Entry*>(target->actionEntry_) : nullptr;
    return entry ? entry->actions.size() : 0;
}

size_t ActionManager::getNumberOfRunningActions() const {
    size_t n = 0;
    for (auto& e : entries_) n += e.actions.size();
    return n;
}

// Without an entry there is nothing to pause, and nothing is remembered for later actions. A pause
// from a call-back also holds back the node's remaining actions in the current step.
void ActionManager::pauseTarget(Node* target) {
    auto it = find(target);
    if (it != entries_.end()) it->paused = true;
}

void ActionManager::resumeTarget(Node* target) {
    auto it = find(target);
    if (it != entries_.end()) it->paused = false;
}

void ActionManager::update(float dt) {
    // The snapshot lives in buffers kept from frame to frame (taken out while the step runs, so
    // that a call-back stepping the manager again gets buffers of its own). It holds entries and
    // actions by plain pointers: whatever leaves the manager meanwhile is kept until the step
    // ends (retire, gone_).
    if (entries_.empty()) return;
    std::vector<Step> steps = std::move(steps_);
    std::vector<Action*> actions = std::move(stepActions_);
    steps.clear();
    actions.clear();
    for (Entry& entry : entries_) {
        if (entry.paused) continue;
        // Stores an index and not a pointer, because the vector of actions may still grow and
        // move. Nodes with two and three actions get first values 0 and 2, giving the ranges 0 to
        // 2 and 2 to 5 below.
        steps.push_back({&entry, actions.size()});
        for (auto& a : entry.actions) actions.push_back(a.get());
    }

    ++stepping_;
    for (std::size_t s = 0; s < steps.size(); ++s) {
        const std::size_t end = s + 1 < steps.size() ? steps[s + 1].first : actions.size();
        Entry* entry = steps[s].entry;
        auto alive = entry->node.lock();  // keeps the node alive while its actions run
        if (!alive) continue;
        for (std::size_t i = steps[s].first; i < end; ++i) {
            Action* action = actions[i];
            if (action->removedFromManager) continue;
            // Every action of an entry that left has left with it.
            if (entry->gone || entry->paused) break;
            double left = action->advance(dt);
            // Zero or more means ended. An action whose own call-back removed it has been stopped
            // already and is left alone.
            if (left >= 0 && !action->removedFromManager) removeAction(action);
        }
    }
    endStep();
    steps.clear();
    actions.clear();
    steps_ = std::move(steps);
    stepActions_ = std::move(actions);
}

void ActionManager::advanceTarget(Node* target, float dt) {
    auto it = find(target);
    if (it == entries_.end() || it->paused) return;
    auto alive = it->node.lock();
    if (!alive) return;
    // Copies the owning pointers, so call-backs may add or remove actions freely and the plain
    // entry list needs no parking. The entry is looked up again on each round because it may have
    // left meanwhile.
    const std::vector<ActionPtr> actions = it->actions;
    for (auto& action : actions) {
        if (action->removedFromManager) continue;
        if (find(target) == entries_.end()) break;
        double left = action->advance(dt);
        if (left >= 0 && !action->removedFromManager) removeAction(action.get());
    }
}

// Infinity means that nothing is due: no action runs, or the nodes are paused or gone. Zero cannot
// be beaten, so the search ends there.
double ActionManager::timeToNextChange() const {
    double next = std::numeric_limits<double>::infinity();
    for (const Entry& entry : entries_) {
        if (entry.paused || entry.node.expired()) continue;
        for (const auto& action : entry.actions) {
            if (action->removedFromManager) continue;
            next = std::min(next, action->timeToNextChange());
            if (next <= 0) return 0;
        }
    }
    return next;
}

void ActionManager::removeAllActions() {
    Entries entries;
    // The entries are moved aside and the nodes' pointers cleared before the first stop(). An
    // action added from inside a stop() thus gets a new entry in entries_ and is not swept away.
    entries.splice(entries.end(), entries_);
    for (Entry& entry : entries) entry.target->actionEntry_ = nullptr;
    for (Entry& entry : entries)
        for (auto& a : entry.actions) {
            a->removedFromManager = true;
            a->stop();
        }
    for (Entry& entry : entries) {
        for (auto& a : entry.actions) retire(std::move(a));
        entry.actions.clear();
        entry.node.reset();
        // Tells an update() under way to skip the entry, which then waits in gone_ for the end of
        // the step; otherwise it goes straight back to the spares.
        entry.gone = stepping_ > 0;
    }
    (stepping_ > 0 ? gone_ : spare_).splice(stepping_ > 0 ? gone_.end() : spare_.end(), entries);
}

}  // namespace engine
