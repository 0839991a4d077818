/*
 * Steps a stack of scenes frame by frame and draws the top one. Replace, push and pop requests
 * collect in pending_, and mainLoop applies them before anything else steps, so a callback can ask
 * for a change without losing the scene it runs in. A fade lives in transition_: applyChange
 * creates it, mainLoop ages it, render reads its progress, and finishTransition ends it and turns
 * input back on. Changes to the picture raise Node's draw-change count, which render records for
 * needsRedraw to compare.
 */
#include "engine/core/Director.h"

#include <cmath>
#include <limits>

#include "engine/core/KeyValueStore.h"
#include "engine/core/Label.h"
#include "engine/core/Log.h"
#include "engine/core/Renderer.h"

namespace engine {

Director::Director()
    : audio_(std::make_unique<RecordingAudio>()),
      device_(std::make_unique<Device>()),
      fontMetrics_(std::make_unique<EstimatedFontMetrics>()) {}

Director::~Director() {
    reset();
}

void Director::reset() {
    pending_.clear();
    if (transition_) {
        auto t = std::move(transition_);
        if (t->in) {
            if (t->in->isRunning()) t->in->onExit();
            t->in->cleanup();
        }
    }
    // The stack is emptied before any scene exits, so exit code that asks for the running scene
    // gets null, not one being torn down.
    auto stack = std::move(stack_);
    stack_.clear();
    for (auto it = stack.rbegin(); it != stack.rend(); ++it) {
        // Scenes covered by a push have already exited, so only a running one gets onExit; cleanup
        // is called either way.
        if ((*it)->isRunning()) (*it)->onExit();
        (*it)->cleanup();
    }
    stack.clear();
    actions_.removeAllActions();
    scheduler_.unscheduleAll();
    dispatcher_.removeAllEventListeners();
    // A fade dropped above had switched input off and will not reach finishTransition, so it is
    // switched on here.
    dispatcher_.setEnabled(true);
    tasks_.clear();
    ended_ = false;
    animating_ = true;
    resumeFrame_ = false;
    frames_ = 0;
    totalTime_ = 0;
    unseen_ = false;
    Node::noteDrawChange();
}

void Director::mainLoop(float dt) {
    if (!animating_ || ended_) return;
    // The first frame after a restart still applies changes and runs tasks; only its time step is
    // dropped.
    if (resumeFrame_) {
        dt = 0;
        resumeFrame_ = false;
    }
    // A step that is negative or not finite (a misbehaving clock) counts as zero: NaN would stall
    // every action and fire every timer, infinity would loop a repeating timer without end.
    if (!std::isfinite(dt) || dt < 0) dt = 0;
    ++frames_;
    totalTime_ += dt;
    applyPendingChanges();
    tasks_.drain();
    actions_.update(dt);
    scheduler_.update(dt);
    if (transition_) {
        transition_->elapsed += dt;
        // The tolerance lets float steps that add up to a hair under the duration finish the fade
        // on the expected frame, not one later.
        if (transition_->elapsed + 1e-6 >= transition_->duration) finishTransition();
        Node::noteDrawChange();  // the fade's colour moved
    }
}

double Director::getTimeToNextFrame() const {
    if (!animating_ || ended_) return std::numeric_limits<double>::infinity();
    if (!pending_.empty() || transition_ || resumeFrame_ || tasks_.pending() > 0) return 0;
    // The actions first: something moving every frame (the usual answer) ends the question.
    const double actions = actions_.timeToNextChange();
    if (actions <= 0) return 0;
    return std::min(actions, scheduler_.timeToNextCall());
}

void Director::runFor(double seconds, float step) {
    if (step <= 0) return;
    // Rounding matters: 1 second in steps of 1/60 divides to about 59.999997 in floating point,
    // which truncation would turn into 59 frames, not 60.
    const long frames = std::lround(seconds / step);
    for (long i = 0; i < frames && !ended_; ++i) mainLoop(step);
}

void Director::stopAnimation() {
    animating_ = false;
}

void Director::startAnimation() {
    // Only a real restart skips time; calling this while already animating leaves the next step
    // intact.
    if (!animating_) resumeFrame_ = true;
    animating_ = true;
}

void Director::enterScene(Scene* scene) {
    if (scene && !scene->isRunning()) scene->onEnter();
}

void Director::exitScene(Scene* scene, bool cleanup) {
    if (!scene) return;
    if (scene->isRunning()) scene->onExit();
    if (cleanup) scene->cleanup();
}

void Director::runWithScene(std::shared_ptr<Scene> scene) {
    if (!scene) return;
    // With a scene already on the stack this becomes a queued replace, so the new scene starts on
    // the next frame.
    if (!stack_.empty()) {
        replaceScene(std::move(scene));
        return;
    }
    stack_.push_back(scene);
    enterScene(scene.get());
}

void Director::queueChange(Change change, std::shared_ptr<Scene> scene, float fade, Color3B color) {
    // A replace or push without a scene is dropped here; only a pop carries none.
    if (change != Change::Pop && !scene) return;
    pending_.push_back({change, std::move(scene), fade, color});
}

void Director::replaceScene(std::shared_ptr<Scene> scene) {
    queueChange(Change::Replace, std::move(scene), 0, kBlack);
}

void Director::replaceSceneWithFade(std::shared_ptr<Scene> scene, float duration, Color3B color) {
    queueChange(Change::Replace, std::move(scene), duration, color);
}

void Director::pushScene(std::shared_ptr<Scene> scene) {
    queueChange(Change::Push, std::move(scene), 0, kBlack);
}

void Director::pushSceneWithFade(std::shared_ptr<Scene> scene, float duration, Color3B color) {
    queueChange(Change::Push, std::move(scene), duration, color);
}

void Director::popScene() {
    queueChange(Change::Pop, nullptr, 0, kBlack);
}

void Director::end() {
    ended_ = true;
}

Scene* Director::getRunningScene() const {
    if (transition_) return transition_->in.get();
    return stack_.empty() ? nullptr : stack_.back().get();
}

void Director::applyPendingChanges() {
    // The list is moved out first, so a change requested by a scene's enter or exit code goes into
    // the fresh pending_ and waits for the next frame without disturbing this loop. Once a change
    // ends the run, the rest are discarded.
    auto changes = std::move(pending_);
    pending_.clear();
    for (auto& c : changes) {
        if (ended_) break;
        applyChange(std::move(c));
    }
}

void Director::applyChange(PendingChange pending) {
    Node::noteDrawChange();
    // A new change ends a fade still in progress at once.
    if (transition_) finishTransition();
    const Change change = pending.change;
    std::shared_ptr<Scene> next = std::move(pending.scene);
    const float fade = pending.fade;

    if (change == Change::Pop) {
        // The last scene is neither popped nor exited here; it stays on the stack until reset()
        // tears it down.
        if (stack_.size() <= 1) {
            // Popping the last scene ends the application.
            ended_ = true;
            return;
        }
        // This reference keeps the scene alive after pop_back until its exit and cleanup are done.
        std::shared_ptr<Scene> top = stack_.back();
        stack_.pop_back();
        exitScene(top.get(), true);
        enterScene(stack_.back().get());
        return;
    }
    if (!next) return;
    std::shared_ptr<Scene> out = stack_.empty() ? nullptr : stack_.back();
    const bool replace = change == Change::Replace;
    // With an empty stack there is nothing to fade from, so the scene is entered directly.
    if (fade > 0 && out) {
        // During the fade the new scene already runs (its actions and timers step) but input is
        // off; the outgoing scene is drawn for the first half.
        transition_ = std::make_unique<Transition>();
        transition_->in = next;
        transition_->out = out;
        transition_->replaceOut = replace;
        transition_->duration = fade;
        transition_->color = pending.color;
        // A replaced scene leaves the stack at once, and the transition's own reference keeps it
        // drawable. A pushed-over scene stays below for a later pop.
        if (replace) {
            stack_.pop_back();
        }
        // Cleanup is withheld because the scene is still drawn; finishTransition does it for a
        // replace, and a push keeps the scene for its return.
        exitScene(out.get(), false);
        stack_.push_back(next);
        enterScene(next.get());
        dispatcher_.setEnabled(false);
        return;
    }
    if (replace && out) {
        stack_.pop_back();
        exitScene(out.get(), true);
    } else if (out) {
        exitScene(out.get(), false);
    }
    stack_.push_back(next);
    enterScene(next.get());
}

void Director::finishTransition() {
    if (!transition_) return;
    // Moving the transition out first means cleanup code already sees no fade in progress; the
    // outgoing scene's reference is dropped on return.
    auto t = std::move(transition_);
    if (t->replaceOut) exitScene(t->out.get(), true);
    dispatcher_.setEnabled(true);
    Node::noteDrawChange();
}

void Director::setFrameSize(float width, float height) {
    // At least one pixel each way keeps the divisions by the frame size and by the scale valid.
    frameSize_ = {std::max(1.f, width), std::max(1.f, height)};
    setDesignResolutionSize(designSize_.width, designSize_.height, policy_);
}

void Director::setDesignResolutionSize(float width, float height, ResolutionPolicy policy) {
    designSize_ = {width, height};
    policy_ = policy;
    Node::noteDrawChange();
    // The requested width does not affect the visible size here. A 1920 by 1080 frame with design
    // height 320 gives 568.9, rounded up to 569 points. The small subtraction stops float noise
    // just above a whole number from adding a point.
    if (policy == ResolutionPolicy::FIXED_HEIGHT) {
        // The design height spans the frame; the width follows the frame's aspect, rounded up to
        // whole points so that the whole design area stays visible.
        float w = std::ceil(frameSize_.width * height / frameSize_.height - 1e-4f);
        visibleSize_ = {w, height};
    } else {
        visibleSize_ = designSize_;
    }
    frameScaleX_ = frameSize_.width / visibleSize_.width;
    frameScaleY_ = frameSize_.height / visibleSize_.height;
}

Vec2 Director::convertFrameToPoints(Vec2 pixel) const {
    // The y axis flips: in a 960 by 640 frame showing 480 by 320 points, pixel (100, 40) becomes
    // point (50, 300).
    return {pixel.x / frameScaleX_, (frameSize_.height - pixel.y) / frameScaleY_};
}

void Director::setAudio(std::unique_ptr<AudioEngine> audio) {
    // Null restores the default, so getAudio() always has an object to return; the device and font
    // metrics setters work alike.
    audio_ = audio ? std::move(audio) : std::make_unique<RecordingAudio>();
}

KeyValueStore* Director::getStore() {
    // The memory store is made on first use, also after setStore(nullptr), which discards the
    // previous store.
    if (!store_) store_ = std::make_unique<MemoryStore>();
    return store_.get();
}

void Director::setStore(std::unique_ptr<KeyValueStore> store) {
    store_ = std::move(store);
}

void Director::setDevice(std::unique_ptr<Device> device) {
    device_ = device ? std::move(device) : std::make_unique<Device>();
}

void Director::setFontMetrics(std::unique_ptr<FontMetrics> metrics) {
    fontMetrics_ = metrics ? std::move(metrics) : std::make_unique<EstimatedFontMetrics>();
}

void Director::render(Renderer& renderer) const {
    // Recorded before drawing, so a change noted during the visit still counts as needing another
    // redraw.
    drawnChanges_ = Node::getDrawChanges();
    const Affine identity;
    if (transition_) {
        const double t =
            transition_->duration > 0 ? transition_->elapsed / transition_->duration : 1;
        const bool firstHalf = t < 0.5;
        const Scene* shown = firstHalf ? transition_->out.get() : transition_->in.get();
        if (shown) shown->visit(renderer, identity, 255, kWhite);
        // The overlay is opaque at the midpoint, hiding the swap of scenes. A quarter of the way
        // through, alpha is 0.5, stored as 128; at three quarters it is 0.5 again, over the new
        // scene.
        double alpha = firstHalf ? t * 2 : (1 - t) * 2;
        alpha = std::clamp(alpha, 0.0, 1.0);
        renderer.drawRect(identity, visibleSize_,
                          Color4B{transition_->color.r, transition_->color.g, transition_->color.b,
                                  static_cast<std::uint8_t>(std::lround(alpha * 255))});
        return;
    }
    if (!stack_.empty()) stack_.back()->visit(renderer, identity, 255, kWhite);
}

}  // namespace engine
