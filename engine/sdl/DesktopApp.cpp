#include "engine/sdl/DesktopApp.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "engine/core/Director.h"
#include "engine/core/Event.h"
#include "engine/core/FileUtils.h"
#include "engine/core/Log.h"
#include "engine/sdl/SdlAudio.h"

#if defined(__SANITIZE_ADDRESS__)
#define VK_LEAK_CHECKED_BUILD 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define VK_LEAK_CHECKED_BUILD 1
#endif
#endif
#if defined(VK_LEAK_CHECKED_BUILD) && defined(__linux__) && !defined(__ANDROID__)
#include <dlfcn.h>
#include <link.h>
#endif

namespace engine {

namespace {

#if defined(VK_LEAK_CHECKED_BUILD) && defined(__linux__) && !defined(__ANDROID__)
// Leak-checked builds only. The graphics driver's libraries are unloaded when the window closes,
// and the leak check, which runs at exit, then no longer sees the driver's globals that still
// point at its blocks: it reports them as leaks from an unknown module. Every library loaded once
// the renderer exists stays in memory until exit, so the check sees what each one still holds, as
// it does for the libraries that are never unloaded; our own leaks are reported as before.
void keepLoadedLibrariesUntilExit() {
    std::vector<std::string> names;
    dl_iterate_phdr(
        [](dl_phdr_info* info, size_t, void* out) {
            if (info->dlpi_name && info->dlpi_name[0])
                static_cast<std::vector<std::string>*>(out)->emplace_back(info->dlpi_name);
            return 0;
        },
        &names);
    for (const std::string& name : names)
        dlopen(name.c_str(), RTLD_LAZY | RTLD_NOLOAD | RTLD_NODELETE);
}
#else
void keepLoadedLibrariesUntilExit() {}
#endif

// The keys the game plays with, from SDL's key codes; KEY_NONE for the others.
}  // namespace

Vec2 windowToFramePixels(Vec2 window, Size windowSize, Size pixelSize) {
    const float rx = windowSize.width > 0 ? pixelSize.width / windowSize.width : 1.f;
    const float ry = windowSize.height > 0 ? pixelSize.height / windowSize.height : 1.f;
    return {window.x * rx, window.y * ry};
}

DesktopApp::DesktopApp(DesktopOptions options) : options_(std::move(options)) {}

DesktopApp::~DesktopApp() {
    Director* d = Director::getInstance();
    d->getTaskQueue().setWakeUp(nullptr);
    // The installed metrics refer to this app's fonts, which die with it.
    d->setFontMetrics(nullptr);
    sceneRenderer_.reset();
    if (renderer_) SDL_DestroyRenderer(renderer_);
    if (window_) SDL_DestroyWindow(window_);
    if (sdlInit_) SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
}

bool DesktopApp::init() {
    SDL_SetHint(SDL_HINT_VIDEO_ALLOW_SCREENSAVER, "1");
    if (SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) {
        log("window: SDL cannot start video: %s", SDL_GetError());
        return false;
    }
    sdlInit_ = true;
    // Opened hidden and shown once it has its renderer: SDL makes a new window for a renderer
    // that wants other window flags (OpenGL), and a window shown before that would appear, vanish
    // and appear again (a window manager or a tool that found the first one loses it).
    Uint32 flags = SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI | SDL_WINDOW_HIDDEN;
    if (options_.fullscreen) flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
    window_ =
        SDL_CreateWindow(options_.title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                         std::max(1, options_.width), std::max(1, options_.height), flags);
    if (!window_) {
        log("window: cannot open: %s", SDL_GetError());
        return false;
    }
    renderer_ =
        SDL_CreateRenderer(window_, -1, SDL_RENDERER_ACCELERATED | SDL_RENDERER_PRESENTVSYNC);
    if (!renderer_) renderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_SOFTWARE);
    if (!renderer_) {
        log("window: no renderer: %s", SDL_GetError());
        return false;
    }
    if (!options_.hidden) SDL_ShowWindow(window_);
    keepLoadedLibrariesUntilExit();
    sceneRenderer_ = std::make_unique<SdlRenderer>(renderer_, fonts_);
    Director* d = Director::getInstance();
    d->setFontMetrics(std::make_unique<TtfFontMetrics>(fonts_));
    if (options_.audio) d->setAudio(std::make_unique<SdlAudio>());
    // A task posted from another thread wakes an idle wait; SDL_PushEvent is thread-safe.
    wakeEvent_ = SDL_RegisterEvents(1);
    if (wakeEvent_ != static_cast<Uint32>(-1)) {
        const Uint32 type = wakeEvent_;
        d->getTaskQueue().setWakeUp([type] {
            SDL_Event e{};
            e.type = type;
            SDL_PushEvent(&e);
        });
    }
    updateFrameSize();
    d->setNeedsRedraw();
    return true;
}

void DesktopApp::updateFrameSize() {
    if (!window_ || !renderer_) return;
    int ww = 0, wh = 0, pw = 0, ph = 0;
    SDL_GetWindowSize(window_, &ww, &wh);
    SDL_GetRendererOutputSize(renderer_, &pw, &ph);
    if (pw <= 0 || ph <= 0) return;
    windowSize_ = {static_cast<float>(std::max(1, ww)), static_cast<float>(std::max(1, wh))};
    const Size pixels{static_cast<float>(pw), static_cast<float>(ph)};
    const bool changed = !(pixels == pixelSize_);
    pixelSize_ = pixels;
    // The Director keeps its design resolution and policy and recomputes the visible size.
    Director::getInstance()->setFrameSize(pixels.width, pixels.height);
    if (changed && onResize) onResize(pw, ph);
}

Vec2 DesktopApp::windowToPoints(Vec2 window) const {
    return Director::getInstance()->convertFrameToPoints(
        windowToFramePixels(window, windowSize_, pixelSize_));
}

int DesktopApp::touchIdForFinger(SDL_FingerID finger, bool create) {
    if (auto it = fingers_.find(finger); it != fingers_.end()) return it->second;
    if (!create) return -1;
    // The mouse is touch 0; fingers take the smallest free id from 1.
    int id = 1;
    for (bool taken = true; taken; ++id) {
        taken = std::any_of(fingers_.begin(), fingers_.end(),
                            [&](const auto& f) { return f.second == id; });
        if (!taken) break;
    }
    fingers_[finger] = id;
    return id;
}

void DesktopApp::enterBackground() {
    if (background_) return;
    background_ = true;
    if (onEnterBackground) {
        onEnterBackground();
    } else {
        Director::getInstance()->stopAnimation();
    }
}

void DesktopApp::enterForeground() {
    if (!background_) return;
    background_ = false;
    if (onEnterForeground) {
        onEnterForeground();
    } else {
        Director::getInstance()->startAnimation();
    }
}

void DesktopApp::toggleFullscreen() {
    if (!window_) return;
    const bool full = (SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN_DESKTOP) != 0;
    SDL_SetWindowFullscreen(window_, full ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
    updateFrameSize();
}

namespace {
// The keys the screens answer, apart from Escape (the back key) and the full-screen toggles.
KeyCode engineKey(SDL_Keycode key) {
    switch (key) {
        case SDLK_TAB:
            return KeyCode::KEY_TAB;
        case SDLK_RETURN:
            return KeyCode::KEY_RETURN;
        case SDLK_KP_ENTER:
            return KeyCode::KEY_ENTER;
        case SDLK_SPACE:
            return KeyCode::KEY_SPACE;
        case SDLK_BACKSPACE:
            return KeyCode::KEY_BACKSPACE;
        case SDLK_LEFT:
            return KeyCode::KEY_LEFT_ARROW;
        case SDLK_RIGHT:
            return KeyCode::KEY_RIGHT_ARROW;
        case SDLK_UP:
            return KeyCode::KEY_UP_ARROW;
        case SDLK_DOWN:
            return KeyCode::KEY_DOWN_ARROW;
        case SDLK_PAGEUP:
            return KeyCode::KEY_PG_UP;
        case SDLK_PAGEDOWN:
            return KeyCode::KEY_PG_DOWN;
        case SDLK_HOME:
            return KeyCode::KEY_HOME;
        case SDLK_END:
            return KeyCode::KEY_END;
        case SDLK_LSHIFT:
            return KeyCode::KEY_LEFT_SHIFT;
        case SDLK_RSHIFT:
            return KeyCode::KEY_RIGHT_SHIFT;
        case SDLK_d:
            return KeyCode::KEY_D;
        case SDLK_l:
            return KeyCode::KEY_L;
        case SDLK_h:
            return KeyCode::KEY_H;
        case SDLK_1:
        case SDLK_KP_1:
            return KeyCode::KEY_1;
        case SDLK_2:
        case SDLK_KP_2:
            return KeyCode::KEY_2;
        case SDLK_3:
        case SDLK_KP_3:
            return KeyCode::KEY_3;
        case SDLK_4:
        case SDLK_KP_4:
            return KeyCode::KEY_4;
        default:
            return KeyCode::KEY_NONE;
    }
}
}  // namespace

void DesktopApp::handleEvent(const SDL_Event& e) {
    EventDispatcher* input = Director::getInstance()->getEventDispatcher();
    switch (e.type) {
        case SDL_QUIT:
            quit_ = true;
            break;
        case SDL_APP_WILLENTERBACKGROUND:
        case SDL_APP_DIDENTERBACKGROUND:
            enterBackground();
            break;
        case SDL_APP_DIDENTERFOREGROUND:
            enterForeground();
            break;
        case SDL_RENDER_TARGETS_RESET:
        case SDL_RENDER_DEVICE_RESET:
            // The kept frame's pixels are gone with the target.
            sceneRenderer_->forgetKeptFrame();
            Director::getInstance()->setNeedsRedraw();
            break;
        case SDL_WINDOWEVENT:
            // Exposed, resized, shown: what is on screen has to be drawn again.
            Director::getInstance()->setNeedsRedraw();
            switch (e.window.event) {
                case SDL_WINDOWEVENT_MINIMIZED:
                case SDL_WINDOWEVENT_HIDDEN:
                    enterBackground();
                    break;
                case SDL_WINDOWEVENT_RESTORED:
                case SDL_WINDOWEVENT_SHOWN:
                case SDL_WINDOWEVENT_MAXIMIZED:
                    enterForeground();
                    updateFrameSize();
                    break;
                case SDL_WINDOWEVENT_SIZE_CHANGED:
                case SDL_WINDOWEVENT_RESIZED:
                    updateFrameSize();
                    break;
                case SDL_WINDOWEVENT_CLOSE:
                    quit_ = true;
                    break;
                default:
                    break;
            }
            break;
        case SDL_MOUSEBUTTONDOWN:
            // Touches already arrive as finger events; SDL's mouse copies of them are dropped.
            if (e.button.which == SDL_TOUCH_MOUSEID || e.button.button != SDL_BUTTON_LEFT) break;
            mouseDown_ = true;
            input->dispatchTouchBegan(0, windowToPoints({static_cast<float>(e.button.x),
                                                         static_cast<float>(e.button.y)}));
            break;
        case SDL_MOUSEMOTION: {
            if (e.motion.which == SDL_TOUCH_MOUSEID) break;
            const Vec2 at =
                windowToPoints({static_cast<float>(e.motion.x), static_cast<float>(e.motion.y)});
            if (mouseDown_) {
                input->dispatchTouchMoved(0, at);
            } else {
                input->dispatchMouseMove(at);
            }
            break;
        }
        case SDL_MOUSEWHEEL: {
            if (e.wheel.which == SDL_TOUCH_MOUSEID || e.wheel.y == 0) break;
            int x = 0, y = 0;
            SDL_GetMouseState(&x, &y);
            const int notches =
                e.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -e.wheel.y : e.wheel.y;
            // SDL counts a turn away from the user as positive y; the engine as positive scroll
            // down the page, so the sign flips.
            input->dispatchMouseScroll(
                windowToPoints({static_cast<float>(x), static_cast<float>(y)}),
                static_cast<float>(-notches));
            break;
        }
        case SDL_MOUSEBUTTONUP:
            if (e.button.which == SDL_TOUCH_MOUSEID || e.button.button != SDL_BUTTON_LEFT ||
                !mouseDown_)
                break;
            mouseDown_ = false;
            input->dispatchTouchEnded(0, windowToPoints({static_cast<float>(e.button.x),
                                                         static_cast<float>(e.button.y)}));
            break;
        case SDL_FINGERDOWN:
        case SDL_FINGERMOTION:
        case SDL_FINGERUP: {
            // Finger positions are fractions of the window.
            const Vec2 at =
                windowToPoints({e.tfinger.x * windowSize_.width, e.tfinger.y * windowSize_.height});
            const int id = touchIdForFinger(e.tfinger.fingerId, e.type == SDL_FINGERDOWN);
            if (id < 0) break;
            if (e.type == SDL_FINGERDOWN) {
                input->dispatchTouchBegan(id, at);
            } else if (e.type == SDL_FINGERMOTION) {
                input->dispatchTouchMoved(id, at);
            } else {
                input->dispatchTouchEnded(id, at);
                fingers_.erase(e.tfinger.fingerId);
            }
            break;
        }
        case SDL_KEYDOWN:
        case SDL_KEYUP: {
            const bool down = e.type == SDL_KEYDOWN;
            const SDL_Keycode key = e.key.keysym.sym;
            const bool alt = (e.key.keysym.mod & KMOD_ALT) != 0;
            if (key == SDLK_ESCAPE || key == SDLK_AC_BACK) {
                if (!e.key.repeat) input->dispatchKey(KeyCode::KEY_BACK, down);
            } else if (down && !e.key.repeat &&
                       (key == SDLK_F11 || ((key == SDLK_RETURN || key == SDLK_KP_ENTER) && alt))) {
                toggleFullscreen();
            } else if (const KeyCode code = engineKey(key); code != KeyCode::KEY_NONE && !alt) {
                // Held navigation keys repeat their press (the focus walks along the hand, the
                // rules scroll); the others act once.
                const bool repeats =
                    (code >= KeyCode::KEY_LEFT_ARROW && code <= KeyCode::KEY_DOWN_ARROW) ||
                    code == KeyCode::KEY_PG_UP || code == KeyCode::KEY_PG_DOWN;
                if (!e.key.repeat || repeats) input->dispatchKey(code, down);
            }
            break;
        }
        default:
            break;
    }
}

bool DesktopApp::saveScreenshot(const std::string& path) {
    if (!renderer_) return false;
    // The kept frame, as the window shows it (nothing changed: only copied to the window again).
    sceneRenderer_->renderChanged(*Director::getInstance());
    return saveRendererImage(renderer_, path);
}

bool DesktopApp::frame(float dt) {
    SDL_Event e;
    while (SDL_PollEvent(&e)) handleEvent(e);
    Director* d = Director::getInstance();
    if (quit_ || d->isEnded()) return false;
    d->mainLoop(dt);
    if (d->isEnded()) return false;
    ++frames_;
    const bool screenshotDue =
        !options_.screenshotFile.empty() && frames_ >= std::max(1, options_.screenshotFrames);
    // Pictures written since the last frame (the extraction, a repair) may fill places drawn empty.
    const unsigned files = FileUtils::getInstance()->filesGeneration();
    if (!background_ && (d->needsRedraw() || screenshotDue || files != drawnFiles_)) {
        drawnFiles_ = files;
        // Only what changed is drawn again, into the kept frame that is then shown whole.
        sceneRenderer_->renderChanged(*d);
        ++drawn_;
        if (screenshotDue) {
            // Read back before presenting: the back buffer is undefined after a present.
            screenshotFailed_ = !saveRendererImage(renderer_, options_.screenshotFile);
            if (!screenshotFailed_) log("screenshot saved to %s", options_.screenshotFile.c_str());
            quit_ = true;
        }
        SDL_RenderPresent(renderer_);
    }
    if (options_.maxFrames > 0 && frames_ >= options_.maxFrames) quit_ = true;
    return !quit_;
}

float DesktopApp::waitForNextFrame() {
    const double freq = static_cast<double>(SDL_GetPerformanceFrequency());
    if (lastFrame_ == 0) lastFrame_ = SDL_GetPerformanceCounter();
    Director* d = Director::getInstance();
    const double interval = d->getAnimationInterval();
    const double spent = static_cast<double>(SDL_GetPerformanceCounter() - lastFrame_) / freq;
    // Virtual time until something changes; a frame interval at the least.
    double wait = background_ ? std::numeric_limits<double>::infinity() : d->getTimeToNextFrame();
    if (continuous_) wait = 0;
    wait = std::max(wait, interval);
    if (maxWait_ >= 0) wait = std::min(wait, std::max(maxWait_, interval));
    if (wait <= interval) {
        // Vsync paces the loop on a real display; without one (Xvfb, dummy driver) this keeps
        // the loop from spinning faster than the Director's frame interval. A scene change that
        // waits for the next frame (the wait screen done, the menu ready) is not paced: nothing
        // moves meanwhile.
        if (spent < interval && !d->hasPendingSceneChange())
            SDL_Delay(static_cast<Uint32>((interval - spent) * 1000));
    } else if (std::isinf(wait)) {
        SDL_WaitEvent(nullptr);
    } else if (spent < wait) {
        // Whole milliseconds, rounded up: waking a little late reaches the due time, waking early
        // would cost one more wake-up.
        SDL_WaitEventTimeout(nullptr, static_cast<int>(std::ceil((wait - spent) * 1000)));
    }
    const Uint64 now = SDL_GetPerformanceCounter();
    const double real = static_cast<double>(now - lastFrame_) / freq;
    lastFrame_ = now;
    // A stall (a debugger, a dragged window) must not jump the game's timers by seconds; a
    // planned sleep is no stall. Nothing is due during an endless wait, so its length is moot.
    const double limit = 0.25 + (std::isinf(wait) ? 0 : wait);
    const auto dt = static_cast<float>(std::min(real, limit));
    if (wait > interval && SDL_HasEvents(SDL_FIRSTEVENT, SDL_LASTEVENT)) {
        // Input ended an idle wait: what was running catches up first, so that an action the
        // input starts begins now instead of being stepped by the whole wait.
        d->mainLoop(dt);
        return 0;
    }
    return dt;
}

int DesktopApp::run() {
    if (!renderer_) return 1;
    // A fixed number of frames is counted in frames, not in changes.
    if (options_.maxFrames > 0 || !options_.screenshotFile.empty()) continuous_ = true;
    lastFrame_ = SDL_GetPerformanceCounter();
    float dt = 0;
    while (frame(dt)) dt = waitForNextFrame();
    return screenshotFailed_ ? 1 : 0;
}

}  // namespace engine
