#pragma once
// The desktop window and its frame loop. It opens a resizable, high-DPI window with a vsynced
// renderer, installs the SDL font metrics and audio in the Director, feeds real frame time to
// Director::mainLoop, draws the running scene and turns mouse, finger and key events into the
// engine's touches and keys.
//
//   engine::DesktopApp app(options);
//   if (!app.init()) return 1;
//   engine::Director::getInstance()->runWithScene(createDemoScene());
//   return app.run();

#include <SDL.h>

#include <functional>
#include <map>
#include <memory>
#include <string>

#include "engine/core/Types.h"
#include "engine/sdl/SdlRenderer.h"
#include "engine/sdl/TtfFonts.h"

namespace engine {

struct DesktopOptions {
    std::string title = "Vorna-Korvel";
    int width = 1280;  // window size in screen units (not pixels on a high-DPI screen)
    int height = 720;
    bool fullscreen = false;
    bool hidden = false;  // no window on screen (tests)
    // Take a PNG of the frame after `screenshotFrames` frames and quit (when the file is set).
    std::string screenshotFile;
    int screenshotFrames = 1;
    // Stop after this many frames (0 = run until quit).
    int maxFrames = 0;
    // Install SdlAudio in the Director (otherwise the Director's audio is left alone).
    bool audio = true;
};

// A window co-ordinate in frame pixels, for a window of `windowSize` units drawn in `pixelSize`
// pixels (a high-DPI window has more pixels than units).
Vec2 windowToFramePixels(Vec2 window, Size windowSize, Size pixelSize);

class DesktopApp {
  public:
    explicit DesktopApp(DesktopOptions options = {});
    ~DesktopApp();
    DesktopApp(const DesktopApp&) = delete;
    DesktopApp& operator=(const DesktopApp&) = delete;

    // Opens the window and the renderer and installs metrics (and audio); false with a log line
    // when SDL cannot.
    bool init();
    // Runs frames until the window closes, the Director ends or the frame limit; returns the exit
    // status (non-zero when a requested screenshot could not be saved).
    int run();
    // One frame: events, Director::mainLoop(dt), and drawing and presenting when something on
    // screen may have changed. False once the app should quit.
    bool frame(float dt);
    // Sleeps until the next frame is due and returns its dt (the real time since the previous
    // call). While something moves that is the Director's frame interval; otherwise the wait
    // lasts until the Director's next due call-back or the next event (input, a window event, a
    // task posted from another thread), so an idle game does not wake at all. The dt is capped
    // at a quarter second past the planned wait: a stall (a debugger, a dragged window) must not
    // jump the game's timers.
    float waitForNextFrame();
    // Every frame paced at the frame interval, never an idle wait (fixed frame counts, aids that
    // count frames).
    void setContinuousFrames(bool on) { continuous_ = on; }
    // The longest idle wait in seconds (an aid that must look at a flag now and then).
    void setMaxWait(double seconds) { maxWait_ = seconds; }
    // Frames drawn and presented so far.
    long long drawnFrames() const { return drawn_; }
    // Handles one SDL event (the loop calls it; tests feed synthetic events).
    void handleEvent(const SDL_Event& event);
    bool shouldQuit() const { return quit_; }
    void requestQuit() { quit_ = true; }

    // Draws the current scene and saves it (see saveRendererImage); false on failure.
    bool saveScreenshot(const std::string& path);
    void toggleFullscreen();
    // Re-reads the pixel size of the output and hands it to the Director.
    void updateFrameSize();

    // Called when the window is minimised or the app goes to the background, and when it comes
    // back. By default they stop and restart the Director's animation.
    std::function<void()> onEnterBackground;
    std::function<void()> onEnterForeground;
    // Called after the frame size changed, with the new size in pixels.
    std::function<void(int width, int height)> onResize;

    SDL_Window* window() const { return window_; }
    SDL_Renderer* sdlRenderer() const { return renderer_; }
    SdlRenderer* sceneRenderer() const { return sceneRenderer_.get(); }
    FontLibrary& fonts() { return fonts_; }
    bool isInBackground() const { return background_; }
    // A window co-ordinate in world points.
    Vec2 windowToPoints(Vec2 window) const;

  private:
    void enterBackground();
    void enterForeground();
    int touchIdForFinger(SDL_FingerID finger, bool create);

    DesktopOptions options_;
    bool sdlInit_ = false;
    SDL_Window* window_ = nullptr;
    SDL_Renderer* renderer_ = nullptr;
    FontLibrary fonts_;
    std::unique_ptr<SdlRenderer> sceneRenderer_;
    bool quit_ = false;
    bool background_ = false;
    bool mouseDown_ = false;
    std::map<SDL_FingerID, int> fingers_;
    Size windowSize_{1, 1};
    Size pixelSize_{1, 1};
    long long frames_ = 0;
    long long drawn_ = 0;
    bool screenshotFailed_ = false;
    bool continuous_ = false;
    double maxWait_ = -1;
    Uint64 lastFrame_ = 0;
    Uint32 wakeEvent_ = 0;
    unsigned drawnFiles_ = 0;  // FileUtils::filesGeneration() at the last drawn frame
};

}  // namespace engine
