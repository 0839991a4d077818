#pragma once
// The Director runs the game: it owns the scene stack and the engine services (scheduler, action
// manager, event dispatcher, main-thread task queue, audio, key-value store, device, font
// metrics) and steps one frame of virtual time per mainLoop(dt). It never reads a clock: the
// backend that drives the frame loop (the SDL window, a test, the simulator) passes dt.
//
// Frame order: pending scene change, then the tasks queued for the main thread, then actions,
// per-frame updates and timers, then the transition in progress.

#include <memory>
#include <string>
#include <vector>

#include "engine/core/Action.h"
#include "engine/core/Audio.h"
#include "engine/core/Device.h"
#include "engine/core/Event.h"
#include "engine/core/Node.h"
#include "engine/core/ProcessWide.h"
#include "engine/core/Scheduler.h"
#include "engine/core/TaskQueue.h"
#include "engine/core/Types.h"

namespace engine {

class KeyValueStore;
class FontMetrics;
class Renderer;

enum class ResolutionPolicy {
    // The design height always spans the frame's height; the width follows the aspect ratio.
    FIXED_HEIGHT,
    // The design size is shown as it is, stretched to the frame.
    EXACT_FIT,
};

// Process-wide: made by EngineObjects; getInstance() is the one it made.
class Director : public ProcessWide<Director> {
  public:
    Director();
    ~Director();
    Director(const Director&) = delete;
    Director& operator=(const Director&) = delete;

    // Ends every scene and clears every service's state (scenes, timers, actions, listeners,
    // tasks); keeps the installed store, audio, device and metrics. For tests and restarts.
    void reset();

    // One frame of virtual time. Does nothing while the animation is stopped; the first frame
    // after startAnimation() counts as dt = 0, so time in the background never reaches timers.
    void mainLoop(float dt);
    // Steps `seconds` of virtual time in frames of `step` (tests and the simulator).
    void runFor(double seconds, float step = 1.f / 60.f);
    void stopAnimation();
    void startAnimation();
    bool isAnimating() const { return animating_; }
    unsigned long long getFrameCount() const { return frames_; }
    double getTotalTime() const { return totalTime_; }
    void setAnimationInterval(double seconds) { animationInterval_ = seconds; }
    double getAnimationInterval() const { return animationInterval_; }
    // Virtual time until the next frame can change anything: 0 while something moves every frame
    // (an action, a per-frame update, a fade between scenes, a queued task or scene change), the
    // time until the next timer or discrete action step otherwise, and infinity when nothing is
    // scheduled or the animation is stopped. A frame loop may sleep that long (or until input).
    double getTimeToNextFrame() const;
    // Whether what render() draws may differ from the last time it drew: a node, the tree, the
    // scene stack, a fade or the metrics changed, or a backend asked (a texture arrived, the
    // window was exposed).
    // A scene change asked for and not yet made (it is made at the start of the next frame).
    bool hasPendingSceneChange() const { return !pending_.empty(); }
    bool needsRedraw() const { return Node::getDrawChanges() != drawnChanges_; }
    void setNeedsRedraw() { Node::noteDrawChange(); }
    // Nothing will ever be drawn or looked at (a simulation's frame loop): views may leave out
    // what only shows (texts, their layout, marks placed by others), never what decides or
    // times anything. Off unless the frame loop's owner says so; reset() turns it off.
    void setUnseen(bool on) { unseen_ = on; }
    bool isUnseen() const { return unseen_; }
    void setDisplayStats(bool on) { displayStats_ = on; }
    bool isDisplayStats() const { return displayStats_; }

    // Scenes. runWithScene starts at once; the other changes happen at the start of the next
    // frame, so a call-back may change the scene it runs in.
    void runWithScene(std::shared_ptr<Scene> scene);
    void replaceScene(std::shared_ptr<Scene> scene);
    void replaceSceneWithFade(std::shared_ptr<Scene> scene, float duration, Color3B color = kBlack);
    void pushScene(std::shared_ptr<Scene> scene);
    void pushSceneWithFade(std::shared_ptr<Scene> scene, float duration, Color3B color = kBlack);
    void popScene();
    void end();
    bool isEnded() const { return ended_; }
    // The scene that receives input; during a transition the scene being shown.
    Scene* getRunningScene() const;
    size_t getSceneCount() const { return stack_.size(); }
    bool isTransitioning() const { return transition_ != nullptr; }

    // Metrics. The frame is the window or screen in pixels; points are design units.
    void setFrameSize(float width, float height);
    Size getFrameSize() const { return frameSize_; }
    void setDesignResolutionSize(float width, float height, ResolutionPolicy policy);
    Size getDesignResolutionSize() const { return designSize_; }
    Size getVisibleSize() const { return visibleSize_; }
    Size getWinSize() const { return visibleSize_; }
    Vec2 getVisibleOrigin() const { return {0, 0}; }
    // Pixels of the frame per point.
    float getFrameScaleX() const { return frameScaleX_; }
    float getFrameScaleY() const { return frameScaleY_; }
    // Pixels of the pictures per point (the resolution bucket's factor).
    void setContentScaleFactor(float f) {
        contentScale_ = f > 0 ? f : 1.f;
        Node::noteDrawChange();
    }
    float getContentScaleFactor() const { return contentScale_; }
    // A frame pixel (origin top-left, y down) in world points (origin bottom-left, y up).
    Vec2 convertFrameToPoints(Vec2 pixel) const;

    // Services.
    Scheduler* getScheduler() { return &scheduler_; }
    ActionManager* getActionManager() { return &actions_; }
    EventDispatcher* getEventDispatcher() { return &dispatcher_; }
    // Safe from any thread.
    TaskQueue& getTaskQueue() { return tasks_; }
    void performFunctionInMainThread(std::function<void()> task) { tasks_.post(std::move(task)); }
    AudioEngine* getAudio() { return audio_.get(); }
    void setAudio(std::unique_ptr<AudioEngine> audio);
    KeyValueStore* getStore();
    void setStore(std::unique_ptr<KeyValueStore> store);
    Device* getDevice() { return device_.get(); }
    void setDevice(std::unique_ptr<Device> device);
    FontMetrics* getFontMetrics() { return fontMetrics_.get(); }
    void setFontMetrics(std::unique_ptr<FontMetrics> metrics);
    bool openURL(const std::string& url) { return device_->openURL(url); }

    // Draws the running scene (and the transition overlay) through a backend's renderer.
    void render(Renderer& renderer) const;

  private:
    enum class Change { None, Replace, Push, Pop };
    struct PendingChange {
        Change change = Change::None;
        std::shared_ptr<Scene> scene;
        float fade = 0;
        Color3B color;
    };
    struct Transition {
        std::shared_ptr<Scene> in;
        std::shared_ptr<Scene> out;
        bool replaceOut = false;  // the outgoing scene leaves the stack (replace) or stays (push)
        double duration = 0;
        double elapsed = 0;
        Color3B color;
    };
    void applyPendingChanges();
    void applyChange(PendingChange change);
    void finishTransition();
    void enterScene(Scene* scene);
    void exitScene(Scene* scene, bool cleanup);

    std::vector<std::shared_ptr<Scene>> stack_;
    std::unique_ptr<Transition> transition_;
    void queueChange(Change change, std::shared_ptr<Scene> scene, float fade, Color3B color);
    // Changes asked for during a frame, applied in order at the start of the next one.
    std::vector<PendingChange> pending_;
    bool ended_ = false;
    bool animating_ = true;
    bool resumeFrame_ = false;
    bool displayStats_ = false;
    bool unseen_ = false;
    unsigned long long frames_ = 0;
    double totalTime_ = 0;
    double animationInterval_ = 1.0 / 60;
    // The draw-change count at the last render().
    mutable unsigned long long drawnChanges_ = ~0ull;

    Size frameSize_{480, 320};
    Size designSize_{480, 320};
    Size visibleSize_{480, 320};
    ResolutionPolicy policy_ = ResolutionPolicy::FIXED_HEIGHT;
    float frameScaleX_ = 1, frameScaleY_ = 1;
    float contentScale_ = 1;

    Scheduler scheduler_;
    ActionManager actions_;
    EventDispatcher dispatcher_;
    TaskQueue tasks_;
    std::unique_ptr<AudioEngine> audio_;
    std::unique_ptr<KeyValueStore> store_;
    std::unique_ptr<Device> device_;
    std::unique_ptr<FontMetrics> fontMetrics_;
};

}  // namespace engine
