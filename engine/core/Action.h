#pragma once
// Timed actions on nodes, stepped in virtual time. An action is advanced by a time step and reports
// how much of the step it did not need once it has finished; containers (Sequence, Spawn, Repeat)
// hand that remainder on, so one large step that spans several actions ends each of them at its
// exact end time and a call-back at the end of a sequence runs in the frame in which the action
// before it ends, never a frame early or late.

#include <algorithm>
#include <concepts>
#include <cstddef>
#include <functional>
#include <initializer_list>
#include <list>
#include <memory>
#include <type_traits>
#include <vector>

#include "engine/core/Types.h"

namespace engine {

class Node;

// Actions are made and dropped by the thousand in a match (a card's flight is a few of them):
// their blocks come from per-thread lists of freed blocks of their size instead of the general
// heap. Under AddressSanitizer every block comes from the heap, so that a use after free is still
// caught.
namespace actionpool {
void* allocate(std::size_t bytes);
void release(void* block, std::size_t bytes) noexcept;
}  // namespace actionpool

template <class T>
struct PoolAllocator {
    using value_type = T;
    PoolAllocator() = default;
    template <class U>
    PoolAllocator(const PoolAllocator<U>&) noexcept {}
    T* allocate(std::size_t n) {
        static_assert(alignof(T) <= alignof(std::max_align_t));
        return static_cast<T*>(actionpool::allocate(n * sizeof(T)));
    }
    void deallocate(T* p, std::size_t n) noexcept { actionpool::release(p, n * sizeof(T)); }
    template <class U>
    bool operator==(const PoolAllocator<U>&) const noexcept {
        return true;
    }
};

// An action (or anything else the actions hold) in a pooled block.
template <class T, class... Args>
std::shared_ptr<T> makePooled(Args&&... args) {
    return std::allocate_shared<T>(PoolAllocator<T>{}, std::forward<Args>(args)...);
}

class Action {
  public:
    virtual ~Action() = default;
    virtual void startWithTarget(Node* target) { target_ = target; }
    // Called once when the action finishes or is stopped.
    virtual void stop() {}
    // Advances by dt. Returns the unused part of dt (>= 0) when the action has finished, or a
    // negative value while it still runs.
    virtual double advance(double dt) = 0;
    virtual bool isDone() const = 0;
    virtual double getDuration() const { return 0; }
    virtual std::shared_ptr<Action> clone() const = 0;
    // Virtual time until stepping this action can next change a node or run a call-back; 0 when
    // it may change something on every step (a move, a fade, an action not started yet). The frame
    // loop may sleep that long when nothing else is due.
    virtual double timeToNextChange() const { return 0; }

    Node* getTarget() const { return target_; }
    int getTag() const { return tag_; }
    void setTag(int tag) { tag_ = tag; }

    // Set by the action manager once the action has left it (finished or stopped).
    bool removedFromManager = false;

  protected:
    Node* target_ = nullptr;
    int tag_ = -1;
};

using ActionPtr = std::shared_ptr<Action>;

// An action with a duration; update(t) receives the progress from 0 to 1.
class ActionInterval : public Action {
  public:
    explicit ActionInterval(double duration) : duration_(duration < 0 ? 0 : duration) {}
    void startWithTarget(Node* target) override;
    double advance(double dt) override;
    bool isDone() const override { return done_; }
    double getDuration() const override { return duration_; }
    double getElapsed() const { return elapsed_; }
    virtual void update(float t) = 0;

  protected:
    double duration_;
    double elapsed_ = 0;
    bool done_ = false;
};

// An action that happens at once when reached.
class ActionInstant : public Action {
  public:
    void startWithTarget(Node* target) override {
        Action::startWithTarget(target);
        done_ = false;
    }
    double advance(double dt) override;
    bool isDone() const override { return done_; }
    virtual void execute() = 0;

  protected:
    bool done_ = false;
};

class MoveTo : public ActionInterval {
  public:
    static std::shared_ptr<MoveTo> create(float duration, Vec2 to);
    MoveTo(float duration, Vec2 to) : ActionInterval(duration), to_(to) {}
    void startWithTarget(Node* target) override;
    void update(float t) override;
    ActionPtr clone() const override { return makePooled<MoveTo>(*this); }

  private:
    Vec2 from_, to_;
};

class MoveBy : public ActionInterval {
  public:
    static std::shared_ptr<MoveBy> create(float duration, Vec2 delta);
    MoveBy(float duration, Vec2 delta) : ActionInterval(duration), delta_(delta) {}
    void startWithTarget(Node* target) override;
    void update(float t) override;
    ActionPtr clone() const override { return makePooled<MoveBy>(*this); }

  private:
    Vec2 from_, delta_;
};

class ScaleTo : public ActionInterval {
  public:
    static std::shared_ptr<ScaleTo> create(float duration, float scale);
    static std::shared_ptr<ScaleTo> create(float duration, float sx, float sy);
    ScaleTo(float duration, float sx, float sy) : ActionInterval(duration), toX_(sx), toY_(sy) {}
    void startWithTarget(Node* target) override;
    void update(float t) override;
    ActionPtr clone() const override { return makePooled<ScaleTo>(*this); }

  private:
    float fromX_ = 1, fromY_ = 1, toX_, toY_;
};

class RotateBy : public ActionInterval {
  public:
    static std::shared_ptr<RotateBy> create(float duration, float degrees);
    RotateBy(float duration, float degrees) : ActionInterval(duration), delta_(degrees) {}
    void startWithTarget(Node* target) override;
    void update(float t) override;
    ActionPtr clone() const override { return makePooled<RotateBy>(*this); }

  private:
    float from_ = 0, delta_;
};

class RotateTo : public ActionInterval {
  public:
    static std::shared_ptr<RotateTo> create(float duration, float degrees);
    RotateTo(float duration, float degrees) : ActionInterval(duration), to_(degrees) {}
    void startWithTarget(Node* target) override;
    void update(float t) override;
    ActionPtr clone() const override { return makePooled<RotateTo>(*this); }

  private:
    float from_ = 0, to_;
};

// Fades from the opacity the node has when the action starts.
class FadeTo : public ActionInterval {
  public:
    static std::shared_ptr<FadeTo> create(float duration, std::uint8_t opacity);
    FadeTo(float duration, std::uint8_t opacity) : ActionInterval(duration), to_(opacity) {}
    void startWithTarget(Node* target) override;
    void update(float t) override;
    ActionPtr clone() const override { return makePooled<FadeTo>(*this); }

  private:
    std::uint8_t from_ = 255, to_;
};

struct FadeIn {
    static std::shared_ptr<FadeTo> create(float duration) { return FadeTo::create(duration, 255); }
};
struct FadeOut {
    static std::shared_ptr<FadeTo> create(float duration) { return FadeTo::create(duration, 0); }
};

// Toggles visibility `times` times over the duration; restores the original visibility when done.
class Blink : public ActionInterval {
  public:
    static std::shared_ptr<Blink> create(float duration, int times);
    Blink(float duration, int times) : ActionInterval(duration), times_(times < 1 ? 1 : times) {}
    void startWithTarget(Node* target) override;
    void update(float t) override;
    void stop() override;
    double timeToNextChange() const override;
    ActionPtr clone() const override { return makePooled<Blink>(*this); }

  private:
    int times_;
    bool originalVisible_ = true;
};

class DelayTime : public ActionInterval {
  public:
    static std::shared_ptr<DelayTime> create(float duration);
    explicit DelayTime(float duration) : ActionInterval(duration) {}
    void update(float) override {}
    // A millisecond past the end, as for a blink's flip: rounding in the elapsed time must not
    // leave the delay a hair short (one more wake-up), and a delay ending with a blink's flip
    // ends in the same frame.
    double timeToNextChange() const override {
        return done_ ? 0 : std::max(0.0, duration_ - elapsed_) + 1e-3;
    }
    ActionPtr clone() const override { return makePooled<DelayTime>(*this); }
};

// Calls a function when reached. The function is kept in the action itself (no separate
// std::function block) when it is given as a lambda.
class CallFunc : public ActionInstant {
  public:
    static std::shared_ptr<CallFunc> create(std::function<void()> fn);
    template <class F>
    requires std::invocable<F&> && std::copy_constructible<std::decay_t<F>> &&
        (!std::is_same_v<std::decay_t<F>, std::function<void()>>)&&(
            !std::is_same_v<std::decay_t<F>,
                            std::nullptr_t>)static std::shared_ptr<CallFunc> create(F&& fn);
};

namespace detail {
template <class F>
class CallFuncOf final : public CallFunc {
  public:
    explicit CallFuncOf(F fn) : fn_(std::move(fn)) {}
    // Whoever steps the action keeps it alive while the call runs (the manager keeps what left it
    // during a step, a container keeps the child it steps), so the call may stop it.
    void execute() override { fn_(); }
    ActionPtr clone() const override { return makePooled<CallFuncOf>(*this); }

  private:
    F fn_;
};

class CallStdFunction final : public CallFunc {
  public:
    explicit CallStdFunction(std::function<void()> fn) : fn_(std::move(fn)) {}
    void execute() override {
        auto fn = fn_;  // the call may stop this action and release it
        if (fn) fn();
    }
    ActionPtr clone() const override { return makePooled<CallStdFunction>(*this); }

  private:
    std::function<void()> fn_;
};
}  // namespace detail

template <class F>
requires std::invocable<F&> && std::copy_constructible<std::decay_t<F>> &&
    (!std::is_same_v<std::decay_t<F>, std::function<void()>>)&&(
        !std::is_same_v<std::decay_t<F>, std::nullptr_t>)
        std::shared_ptr<CallFunc> CallFunc::create(F&& fn) {
    return makePooled<detail::CallFuncOf<std::decay_t<F>>>(std::forward<F>(fn));
}

class Show : public ActionInstant {
  public:
    static std::shared_ptr<Show> create() { return makePooled<Show>(); }
    void execute() override;
    ActionPtr clone() const override { return makePooled<Show>(*this); }
};

class Hide : public ActionInstant {
  public:
    static std::shared_ptr<Hide> create() { return makePooled<Hide>(); }
    void execute() override;
    ActionPtr clone() const override { return makePooled<Hide>(*this); }
};

// The children of a container, in pooled blocks.
using ActionList = std::vector<ActionPtr, PoolAllocator<ActionPtr>>;

class Sequence : public Action {
  public:
    static std::shared_ptr<Sequence> create(std::initializer_list<ActionPtr> actions);
    static std::shared_ptr<Sequence> create(std::vector<ActionPtr> actions);
    explicit Sequence(std::vector<ActionPtr> actions) : actions_(actions.begin(), actions.end()) {}
    explicit Sequence(ActionList actions) : actions_(std::move(actions)) {}
    void startWithTarget(Node* target) override;
    void stop() override;
    double advance(double dt) override;
    bool isDone() const override { return current_ >= actions_.size(); }
    double getDuration() const override;
    double timeToNextChange() const override;
    ActionPtr clone() const override;

  private:
    ActionList actions_;
    size_t current_ = 0;
    bool currentStarted_ = false;
    // Set by stop(): a child's call-back stopped the whole action, so the rest must not run.
    bool halted_ = false;
};

class Spawn : public Action {
  public:
    static std::shared_ptr<Spawn> create(std::initializer_list<ActionPtr> actions);
    explicit Spawn(std::vector<ActionPtr> actions) : actions_(actions.begin(), actions.end()) {}
    explicit Spawn(ActionList actions) : actions_(std::move(actions)) {}
    void startWithTarget(Node* target) override;
    void stop() override;
    double advance(double dt) override;
    bool isDone() const override { return done_; }
    double getDuration() const override;
    double timeToNextChange() const override;
    ActionPtr clone() const override;

  private:
    ActionList actions_;
    std::vector<bool, PoolAllocator<bool>> finished_;
    bool done_ = false;
    bool halted_ = false;
};

class Repeat : public Action {
  public:
    static std::shared_ptr<Repeat> create(ActionPtr action, unsigned times);
    Repeat(ActionPtr action, unsigned times) : inner_(std::move(action)), times_(times) {}
    void startWithTarget(Node* target) override;
    void stop() override;
    double advance(double dt) override;
    bool isDone() const override { return count_ >= times_; }
    double getDuration() const override { return inner_->getDuration() * times_; }
    double timeToNextChange() const override {
        return count_ < times_ ? inner_->timeToNextChange() : 0;
    }
    ActionPtr clone() const override;

  private:
    ActionPtr inner_;
    unsigned times_;
    unsigned count_ = 0;
    bool halted_ = false;
};

class RepeatForever : public Action {
  public:
    static std::shared_ptr<RepeatForever> create(ActionPtr action);
    explicit RepeatForever(ActionPtr action) : inner_(std::move(action)) {}
    void startWithTarget(Node* target) override;
    void stop() override;
    double advance(double dt) override;
    bool isDone() const override { return false; }
    double timeToNextChange() const override { return inner_->timeToNextChange(); }
    ActionPtr clone() const override;

  private:
    ActionPtr inner_;
    bool halted_ = false;
};

// Runs an action, then a call in the step in which the action ends: the same as
// Sequence::create({action, CallFunc::create(fn)}) (the action starts at the first step, as a
// sequence's first child does, and a call that stops it ends it), in one pooled block with the
// function inside instead of a sequence, its list and a call action.
class CallAfter : public Action {
  public:
    template <class F>
    static ActionPtr create(ActionPtr action, F&& fn);
    explicit CallAfter(ActionPtr action) : inner_(std::move(action)) {}
    void startWithTarget(Node* target) override;
    void stop() override;
    double advance(double dt) override;
    bool isDone() const override { return stage_ == Stage::Done; }
    double getDuration() const override { return inner_->getDuration(); }
    double timeToNextChange() const override {
        return stage_ == Stage::Inner && innerStarted_ ? inner_->timeToNextChange() : 0;
    }

  protected:
    virtual void call() = 0;
    ActionPtr inner_;

  private:
    enum class Stage : unsigned char { Inner, Call, Done };
    Stage stage_ = Stage::Inner;
    bool innerStarted_ = false;
    bool called_ = false;
    bool halted_ = false;
};

namespace detail {
template <class F>
class CallAfterOf final : public CallAfter {
  public:
    CallAfterOf(ActionPtr action, F fn) : CallAfter(std::move(action)), fn_(std::move(fn)) {}
    ActionPtr clone() const override { return makePooled<CallAfterOf>(inner_->clone(), fn_); }

  private:
    void call() override { fn_(); }
    F fn_;
};
}  // namespace detail

template <class F>
ActionPtr CallAfter::create(ActionPtr action, F&& fn) {
    return makePooled<detail::CallAfterOf<std::decay_t<F>>>(std::move(action), std::forward<F>(fn));
}

// Runs every node's actions. Holds its targets weakly: a node that is destroyed takes its actions
// with it, and a node whose action removes it from the tree stays alive until that step returns.
class ActionManager {
  public:
    void addAction(ActionPtr action, Node* target, bool paused);
    void removeAllActionsFromTarget(Node* target);
    void removeAction(Action* action);
    void removeActionByTag(int tag, Node* target);
    size_t getNumberOfRunningActionsInTarget(const Node* target) const;
    size_t getNumberOfRunningActions() const;
    void pauseTarget(Node* target);
    void resumeTarget(Node* target);
    // Steps the actions that existed when the call began; actions added meanwhile start next frame.
    void update(float dt);
    // Steps one target's actions ahead by `dt` now (an animation hurried by the player).
    void advanceTarget(Node* target, float dt);
    void removeAllActions();
    // Virtual time until the next step of any running action can change something (0: every
    // frame); infinity when no action runs.
    double timeToNextChange() const;

  private:
    struct Entry {
        Node* target = nullptr;
        std::weak_ptr<Node> node;
        std::vector<ActionPtr> actions;
        bool paused = false;
        // Left the manager while a step ran; freed when the step is over.
        bool gone = false;
        // Where the entry is in its list (the target keeps a pointer to the entry).
        std::list<Entry>::iterator self;
    };
    using Entries = std::list<Entry>;
    Entries::iterator find(const Node* target);
    Entries::iterator make(Node* target, bool paused);
    void erase(Entries::iterator it);
    // Actions that left the manager while a step ran stay alive until it is over: the step holds
    // them by plain pointers.
    void retire(ActionPtr action);
    void endStep();
    // Targets in the order their first action arrived (the order they step in); each target
    // points to its entry (Node::actionEntry_).
    Entries entries_;
    // Entries taken out during a step (kept until it is over), and emptied ones kept for reuse so
    // that a node's first action allocates nothing.
    Entries gone_, spare_;
    std::vector<ActionPtr> retired_;
    int stepping_ = 0;
    // A frame's snapshot: the entries to step, each with the index of its first action in
    // stepActions_; kept between frames so that a frame allocates nothing.
    struct Step {
        Entry* entry;
        std::size_t first;
    };
    std::vector<Step> steps_;
    std::vector<Action*> stepActions_;
};

}  // namespace engine
