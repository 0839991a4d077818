// The desktop window under SDL's dummy video driver: events fed to the app arrive as the engine's
// touches (in world points) and keys, window state reaches the Director, and the frame loop runs,
// draws and saves its screenshot.

#include <SDL_image.h>

#include <vector>

#include "SdlFixture.h"
#include "engine/sdl/DemoScene.h"
#include "engine/sdl/DesktopApp.h"

namespace {

using namespace engine;

// Checks how a window coordinate becomes frame pixels, then drives a hidden DesktopApp with
// hand-made SDL events passed straight to handleEvent rather than through SDL's queue. The fixture
// joins the app to the shared Director and a small scene, where a touch listener writes what
// arrives to a log that the tests compare. The Director is global, so the app is initialised
// before a scene runs and the Director is reset before the app goes. The last two tests build
// further apps of their own and follow run() to its exit code.
TEST(WindowToPixels, ScalesByThePixelsOfTheWindow) {
    struct Case {
        Vec2 window;
        Size windowSize, pixelSize;
        Vec2 want;
    } cases[] = {
        {{100, 50}, {400, 200}, {400, 200}, {100, 50}},
        {{100, 50}, {400, 200}, {800, 400}, {200, 100}},  // high-DPI: two pixels per unit
        {{0, 0}, {0, 0}, {800, 400}, {0, 0}},  // a window of no size does not divide by 0
    };
    // Each axis is scaled by its own pair of sizes: in the second case x is 100 * 800 / 400 = 200
    // and y is 50 * 400 / 200 = 100.
    for (const Case& c : cases) {
        const Vec2 p = windowToFramePixels(c.window, c.windowSize, c.pixelSize);
        EXPECT_FLOAT_EQ(p.x, c.want.x);
        EXPECT_FLOAT_EQ(p.y, c.want.y);
    }
}

class DesktopAppTest : public sdltest::SdlTest {
  protected:
    // If init() fails, the fatal assertion ends the set-up and the test body is skipped, but
    // TearDown still runs. The members may then be null, which resetting a smart pointer allows.
    void SetUp() override {
        SdlTest::SetUp();
        DesktopOptions o;
        o.width = 400;
        o.height = 200;
        o.hidden = true;
        o.audio = false;
        app = std::make_unique<DesktopApp>(o);
        ASSERT_TRUE(app->init());
        // 200×100 points in a 400×200 window: one point is two window units.
        director()->setDesignResolutionSize(200, 100, ResolutionPolicy::FIXED_HEIGHT);
        scene = Scene::create();
        director()->runWithScene(scene);
        // The target has the size of the whole design area, so a touch anywhere in the window
        // falls on the node the listener is tied to.
        target = Node::create();
        target->setContentSize({200, 100});
        scene->addChild(target);
        auto l = EventListenerTouchOneByOne::create();
        // Accepts the touch; the tests expect its later phases to follow. The three callbacks hold
        // a bare this, so nothing may dispatch to them once the fixture is gone.
        l->onTouchBegan = [this](Touch* t, Event*) {
            log.push_back({"began", t->getID(), t->getLocation()});
            return true;
        };
        l->onTouchMoved = [this](Touch* t, Event*) {
            log.push_back({"moved", t->getID(), t->getLocation()});
        };
        l->onTouchEnded = [this](Touch* t, Event*) {
            log.push_back({"ended", t->getID(), t->getLocation()});
        };
        director()->getEventDispatcher()->addEventListenerWithSceneGraphPriority(l, target.get());
    }
    // The fixture lets go of its nodes and resets the Director while the app still exists, and
    // only then closes the window. The base class comes last because it clears the rest of the
    // shared state and the temporary directory.
    void TearDown() override {
        scene.reset();
        target.reset();
        director()->reset();
        app.reset();
        SdlTest::TearDown();
    }

    // SDL_Event is a union, so the fields are written to the member that the type selects: motion
    // for a move, button for a press or release. SDL puts SDL_TOUCH_MOUSEID in which when it made
    // the mouse event from a finger.
    static SDL_Event mouse(Uint32 type, int x, int y, Uint32 which = 0) {
        SDL_Event e{};
        e.type = type;
        if (type == SDL_MOUSEMOTION) {
            e.motion.x = x;
            e.motion.y = y;
            e.motion.which = which;
        } else {
            e.button.x = x;
            e.button.y = y;
            e.button.button = SDL_BUTTON_LEFT;
            e.button.which = which;
        }
        return e;
    }
    // SDL gives finger positions as fractions of the window from 0 to 1, unlike the window units
    // of the mouse.
    static SDL_Event finger(Uint32 type, SDL_FingerID id, float x, float y) {
        SDL_Event e{};
        e.type = type;
        e.tfinger.fingerId = id;
        e.tfinger.x = x;
        e.tfinger.y = y;
        return e;
    }
    static SDL_Event key(Uint32 type, SDL_Keycode sym, Uint16 mod = 0) {
        SDL_Event e{};
        e.type = type;
        e.key.keysym.sym = sym;
        e.key.keysym.mod = mod;
        return e;
    }
    static SDL_Event window(Uint8 event) {
        SDL_Event e{};
        e.type = SDL_WINDOWEVENT;
        e.window.event = event;
        return e;
    }

    struct Seen {
        std::string phase;
        int id;
        Vec2 at;
    };
    // A pointer rather than a plain member, so that a test can close this window before it opens
    // another.
    std::unique_ptr<DesktopApp> app;
    std::shared_ptr<Scene> scene;
    std::shared_ptr<Node> target;
    std::vector<Seen> log;
};

// Two pixels make one point and world y grows upwards from the bottom, so the press at (100, 50)
// lands at x 100 / 2 = 50 and y 100 - 50 / 2 = 75. The motions are built alike: only a button
// press before one makes it a drag, and after the release the last motion adds nothing to the log.
TEST_F(DesktopAppTest, MouseDragArrivesAsTouchZeroInWorldPoints) {
    ASSERT_EQ(director()->getFrameSize(), Size(400, 200));
    app->handleEvent(mouse(SDL_MOUSEMOTION, 10, 10));  // no button held: not a touch
    app->handleEvent(mouse(SDL_MOUSEBUTTONDOWN, 100, 50));
    app->handleEvent(mouse(SDL_MOUSEMOTION, 120, 60));
    app->handleEvent(mouse(SDL_MOUSEBUTTONUP, 300, 190));
    app->handleEvent(mouse(SDL_MOUSEMOTION, 10, 10));
    // Fatal, because the loop below indexes three entries.
    ASSERT_EQ(log.size(), 3u);
    const Seen want[] = {{"began", 0, {50, 75}}, {"moved", 0, {60, 70}}, {"ended", 0, {150, 5}}};
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(log[i].phase, want[i].phase);
        EXPECT_EQ(log[i].id, want[i].id);
        EXPECT_FLOAT_EQ(log[i].at.x, want[i].at.x);
        EXPECT_FLOAT_EQ(log[i].at.y, want[i].at.y);
    }
}

// SDL's own finger ids (77, 12) are replaced by the lowest free touch number from 1 on, leaving 0
// to the mouse. Finger 77 at (0.5, 0.25) is pixel (200, 50) and so point (100, 75). Four entries
// remain of six events: the mouse copy and the finger that never went down leave none.
TEST_F(DesktopAppTest, FingersAreTouchesFromOneAndSdlMouseCopiesAreDropped) {
    app->handleEvent(finger(SDL_FINGERDOWN, 77, 0.5f, 0.25f));
    app->handleEvent(mouse(SDL_MOUSEBUTTONDOWN, 200, 50, SDL_TOUCH_MOUSEID));
    app->handleEvent(finger(SDL_FINGERDOWN, 12, 0.1f, 0.1f));
    app->handleEvent(finger(SDL_FINGERMOTION, 77, 0.75f, 0.5f));
    app->handleEvent(finger(SDL_FINGERUP, 77, 0.75f, 0.5f));
    app->handleEvent(finger(SDL_FINGERMOTION, 99, 0.2f, 0.2f));  // never went down
    ASSERT_EQ(log.size(), 4u);
    EXPECT_EQ(log[0].id, 1);
    EXPECT_FLOAT_EQ(log[0].at.x, 100);
    EXPECT_FLOAT_EQ(log[0].at.y, 75);
    EXPECT_EQ(log[1].id, 2);
    EXPECT_EQ(log[2].phase, "moved");
    EXPECT_EQ(log[2].id, 1);
    EXPECT_FLOAT_EQ(log[2].at.x, 150);
    EXPECT_FLOAT_EQ(log[2].at.y, 50);
    EXPECT_EQ(log[3].phase, "ended");
    // A finger that lifted frees its id for the next one.
    app->handleEvent(finger(SDL_FINGERDOWN, 5, 0.5f, 0.5f));
    EXPECT_EQ(log.back().id, 1);
}

// The letter key sent last must not reach the listener, so four entries are wanted from five
// events. The callbacks refer to the local vector, so no key may be dispatched after this body
// ends.
TEST_F(DesktopAppTest, EscapeAndAndroidBackAreTheBackKey) {
    std::vector<std::pair<KeyCode, bool>> keys;
    auto l = EventListenerKeyboard::create();
    l->onKeyPressed = [&](KeyCode k, Event*) { keys.push_back({k, true}); };
    l->onKeyReleased = [&](KeyCode k, Event*) { keys.push_back({k, false}); };
    director()->getEventDispatcher()->addEventListenerWithSceneGraphPriority(l, target.get());
    app->handleEvent(key(SDL_KEYDOWN, SDLK_ESCAPE));
    app->handleEvent(key(SDL_KEYUP, SDLK_ESCAPE));
    app->handleEvent(key(SDL_KEYDOWN, SDLK_AC_BACK));
    app->handleEvent(key(SDL_KEYUP, SDLK_AC_BACK));
    app->handleEvent(key(SDL_KEYDOWN, SDLK_a));
    const std::vector<std::pair<KeyCode, bool>> want = {{KeyCode::KEY_BACK, true},
                                                        {KeyCode::KEY_BACK, false},
                                                        {KeyCode::KEY_BACK, true},
                                                        {KeyCode::KEY_BACK, false}};
    EXPECT_EQ(keys, want);
}

// The timer is due every 0.5 s, so the five seconds fed in while minimised would fire it if they
// counted. After the restore one frame of 1.0 s is swallowed as well, and the next 0.6 s alone
// passes the interval and gives exactly one call.
TEST_F(DesktopAppTest, MinimiseStopsTheFrameLoopAndRestoreRestartsIt) {
    int timerCalls = 0;
    target->schedule([&](float) { ++timerCalls; }, 0.5f, "tick");
    app->handleEvent(window(SDL_WINDOWEVENT_MINIMIZED));
    EXPECT_TRUE(app->isInBackground());
    EXPECT_FALSE(director()->isAnimating());
    for (int i = 0; i < 5; ++i) app->frame(1.0f);  // a long time in the background
    EXPECT_EQ(timerCalls, 0);
    app->handleEvent(window(SDL_WINDOWEVENT_RESTORED));
    EXPECT_TRUE(director()->isAnimating());
    app->frame(1.0f);  // the first frame back counts as no time
    EXPECT_EQ(timerCalls, 0);
    app->frame(0.6f);
    EXPECT_EQ(timerCalls, 1);

    // An application may take the lifecycle over.
    int paused = 0, resumed = 0;
    app->onEnterBackground = [&] { ++paused; };
    app->onEnterForeground = [&] { ++resumed; };
    // The second minimise finds the app already in the background and must not call the handler
    // again, hence one pause for two events.
    app->handleEvent(window(SDL_WINDOWEVENT_MINIMIZED));
    app->handleEvent(window(SDL_WINDOWEVENT_MINIMIZED));
    app->handleEvent(window(SDL_WINDOWEVENT_RESTORED));
    EXPECT_EQ(paused, 1);
    EXPECT_EQ(resumed, 1);
    EXPECT_TRUE(director()->isAnimating());
}

// frame() returns false once the window was asked to close. In the second half the Director has
// ended before run() starts, so run() must return by itself, and with 0, since this is an ordinary
// way to quit.
TEST_F(DesktopAppTest, ClosingTheWindowOrEndingTheDirectorQuits) {
    EXPECT_TRUE(app->frame(1.f / 60));
    app->handleEvent(window(SDL_WINDOWEVENT_CLOSE));
    EXPECT_FALSE(app->frame(1.f / 60));

    DesktopOptions o;
    o.hidden = true;
    o.audio = false;
    DesktopApp second(o);
    ASSERT_TRUE(second.init());
    director()->end();
    EXPECT_EQ(second.run(), 0);
}

TEST_F(DesktopAppTest, RunTakesTheScreenshotAfterTheFramesAndQuits) {
    DesktopOptions o;
    o.width = 320;
    o.height = 180;
    o.hidden = true;
    o.audio = false;
    o.screenshotFile = (tempDir() / "frame.png").string();
    o.screenshotFrames = 3;
    // The fixture's app goes first and the Director is reset, so the new app starts with neither
    // the old window nor the old scene.
    app.reset();
    director()->reset();
    DesktopApp demo(o);
    ASSERT_TRUE(demo.init());
    director()->setDesignResolutionSize(320, 180, ResolutionPolicy::FIXED_HEIGHT);
    director()->runWithScene(createDemoScene());
    EXPECT_EQ(demo.run(), 0);
    // Exactly the frames asked for: the fixture has drawn none itself, and run() stops after the
    // screenshot.
    EXPECT_EQ(director()->getFrameCount(), 3u);
    SDL_Surface* shot = IMG_Load(o.screenshotFile.c_str());
    ASSERT_NE(shot, nullptr);
    // pixelAt reads four bytes per pixel, while a loaded PNG may have another layout, so the
    // picture is converted first.
    SDL_Surface* argb = SDL_ConvertSurfaceFormat(shot, SDL_PIXELFORMAT_ARGB8888, 0);
    EXPECT_EQ(argb->w, 320);
    EXPECT_EQ(argb->h, 180);
    // The demo's green table shows in the corner.
    EXPECT_TRUE(sdltest::near(sdltest::pixelAt(argb, 2, 2), {18, 92, 52, 255}));
    SDL_FreeSurface(argb);
    SDL_FreeSurface(shot);

    // A screenshot that cannot be written makes the run fail.
    o.screenshotFile = (tempDir() / "no-such-dir" / "frame.png").string();
    // The directory is never made, so the one frame is drawn but its file cannot be saved; only a
    // non-zero exit code is required, not a particular one.
    o.screenshotFrames = 1;
    director()->reset();
    DesktopApp failing(o);
    ASSERT_TRUE(failing.init());
    director()->runWithScene(Scene::create());
    EXPECT_NE(failing.run(), 0);
}

}  // namespace
