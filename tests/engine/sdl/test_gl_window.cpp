// The game's window on an OpenGL renderer (SDL's offscreen driver, the same renderer as the game's
// window): SDL makes the window again for a renderer that wants other window flags, so the window
// must not be shown before it has its renderer, or it would appear, vanish and appear again (a
// window manager, or a tool that found the first window, loses it).

#include <SDL.h>

#include <memory>
#include <vector>

#include "SdlFixture.h"
#include "engine/sdl/DesktopApp.h"

namespace {

using namespace engine;

int recordShownAndHidden(void* data, SDL_Event* e) {
    if (e->type == SDL_WINDOWEVENT &&
        (e->window.event == SDL_WINDOWEVENT_SHOWN || e->window.event == SDL_WINDOWEVENT_HIDDEN))
        static_cast<std::vector<Uint8>*>(data)->push_back(e->window.event);
    return 1;
}

class GlWindowTest : public sdltest::SdlTest {};

TEST_F(GlWindowTest, TheWindowIsShownOnceWithItsRenderer) {
    SDL_SetHintWithPriority(SDL_HINT_VIDEODRIVER, "offscreen", SDL_HINT_OVERRIDE);
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0) << SDL_GetError();
    std::vector<Uint8> seen;
    SDL_AddEventWatch(recordShownAndHidden, &seen);
    {
        DesktopOptions o;
        o.width = 320;
        o.height = 200;
        o.audio = false;
        DesktopApp app(o);
        ASSERT_TRUE(app.init());
        SDL_RendererInfo info{};
        ASSERT_EQ(SDL_GetRendererInfo(app.sdlRenderer(), &info), 0);
        // The renderer that makes the window again; the software one would not show the fault.
        ASSERT_STREQ(info.name, "opengl");
        EXPECT_TRUE(SDL_GetWindowFlags(app.window()) & SDL_WINDOW_SHOWN);
        EXPECT_EQ(seen, std::vector<Uint8>{SDL_WINDOWEVENT_SHOWN});
        SDL_DelEventWatch(recordShownAndHidden, &seen);
    }
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

}  // namespace
