// The kept frame (SdlRenderer::renderChanged) draws again only what changed. Its picture must be
// the full redraw's, pixel for pixel, after every change a scene makes: the check draws a busy
// scene through a sequence of changes on an OpenGL renderer without a display (SDL's offscreen
// driver, the same renderer as the game's window) and compares each frame with a full redraw.

#include <SDL.h>
#include <SDL_image.h>

#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "SdlFixture.h"
#include "engine/core/ScrollView.h"
#include "engine/sdl/SdlRenderer.h"
#include "engine/sdl/TtfFonts.h"

namespace {

using namespace engine;

class KeptFrameTest : public sdltest::SdlTest {
  protected:
    void SetUp() override {
        SdlTest::SetUp();
        fonts = std::make_unique<FontLibrary>();
        FileUtils::getInstance()->setSearchPaths({tempDir().string() + "/"});
        writeNoisePng("noise.png", 64, 48, true);
        writeNoisePng("veil.png", 40, 40, false);
        director()->setFontMetrics(std::make_unique<TtfFontMetrics>(*fonts));
    }
    void TearDown() override {
        scene.reset();
        SdlTest::TearDown();
        renderer.reset();
        fonts.reset();
        if (sdl && ownsRenderer) SDL_DestroyRenderer(sdl);
        if (surface) SDL_FreeSurface(surface);
    }

    // An OpenGL renderer drawing into a hidden window of an odd size (a fractional frame scale).
    // Made once for the process and never closed: the GL driver stays loaded to the end, so that
    // the leak checker can name what the driver keeps (tests/lsan.supp).
    void openGlWindow() {
        static SDL_Renderer* const gl = []() -> SDL_Renderer* {
            SDL_SetHintWithPriority(SDL_HINT_VIDEODRIVER, "offscreen", SDL_HINT_OVERRIDE);
            if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return nullptr;
            SDL_Window* window =
                SDL_CreateWindow("kept", 0, 0, 333, 207, SDL_WINDOW_HIDDEN | SDL_WINDOW_OPENGL);
            return window ? SDL_CreateRenderer(window, -1, SDL_RENDERER_ACCELERATED) : nullptr;
        }();
        ASSERT_NE(gl, nullptr) << SDL_GetError();
        sdl = gl;
        ownsRenderer = false;
        start();
    }
    void openSoftware() {
        surface = SDL_CreateRGBSurfaceWithFormat(0, 333, 207, 32, SDL_PIXELFORMAT_ARGB8888);
        ASSERT_NE(surface, nullptr);
        sdl = SDL_CreateSoftwareRenderer(surface);
        ASSERT_NE(sdl, nullptr);
        start();
    }
    void start() {
        SDL_GetRendererOutputSize(sdl, &w, &h);
        renderer = std::make_unique<SdlRenderer>(sdl, *fonts);
        director()->setFrameSize(static_cast<float>(w), static_cast<float>(h));
        director()->setDesignResolutionSize(160, 100, ResolutionPolicy::FIXED_HEIGHT);
        scene = Scene::create();
        director()->runWithScene(scene);
    }

    // Pixels of every value, so that a draw sampling its picture one texel off shows; `opaque`
    // or with an alpha ramp.
    void writeNoisePng(const std::string& name, int pw, int ph, bool opaque) {
        SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, pw, ph, 32, SDL_PIXELFORMAT_ARGB8888);
        auto* px = static_cast<Uint32*>(s->pixels);
        Uint32 seed = 12345;
        for (int y = 0; y < ph; ++y)
            for (int x = 0; x < pw; ++x) {
                seed = seed * 1103515245u + 12345u;
                const auto a = static_cast<Uint8>(opaque ? 255 : (x * 255) / (pw - 1));
                px[y * (s->pitch / 4) + x] =
                    SDL_MapRGBA(s->format, static_cast<Uint8>(seed >> 24),
                                static_cast<Uint8>(seed >> 16), static_cast<Uint8>(seed >> 8), a);
            }
        ASSERT_EQ(IMG_SavePNG(s, (tempDir() / name).c_str()), 0);
        SDL_FreeSurface(s);
    }

    std::vector<Uint32> readBack() {
        std::vector<Uint32> pixels(static_cast<size_t>(w) * h);
        EXPECT_EQ(
            SDL_RenderReadPixels(sdl, nullptr, SDL_PIXELFORMAT_ARGB8888, pixels.data(), w * 4), 0)
            << SDL_GetError();
        return pixels;
    }

    enum class Drawn { Changed, WholeKept, Direct };
    // Draws what changed, then the whole frame afresh, and compares. A frame drawn into the kept
    // picture is compared with the whole frame drawn into the kept picture: a texture target
    // rasterises an edge lying exactly on a pixel centre on the other side from the window's
    // buffer (its y axis runs the other way). A frame drawn straight into the window is compared
    // with the plain full redraw.
    void expectSameAsFullRedraw(const std::string& step, Drawn want) {
        renderer->renderChanged(*director());
        const std::vector<Uint32> drawn = readBack();
        const long long redrawn = renderer->lastRedrawnPixels();
        const long long all = static_cast<long long>(w) * h;
        if (renderer->lastFrameDirect()) {
            EXPECT_EQ(want, Drawn::Direct) << step;
            renderer->renderFrame(*director());
        } else {
            EXPECT_NE(want, Drawn::Direct) << step;
            if (want == Drawn::WholeKept) {
                EXPECT_EQ(redrawn, all) << step;
            } else {
                EXPECT_GT(redrawn, 0) << step;
                EXPECT_LT(redrawn, all / 2) << step;
            }
            renderer->forgetKeptPixels();
            renderer->renderChanged(*director());
            EXPECT_FALSE(renderer->lastFrameDirect()) << step;
        }
        const std::vector<Uint32> full = readBack();
        size_t differ = 0, first = 0;
        for (size_t i = 0; i < full.size(); ++i)
            if (drawn[i] != full[i] && differ++ == 0) first = i;
        EXPECT_EQ(differ, 0u) << step << ": first at x " << first % w << " y " << first / w
                              << ": drawn " << std::hex << drawn[first] << " full " << full[first];
    }

    // The busy scene: an opaque picture over the whole frame, pictures turned, scaled, half
    // transparent, added, greyed and overlapping, a coloured rectangle, a label and a clipped
    // scroll view with pictures that stick out of it.
    void buildScene() {
        auto carpet = Sprite::create("noise.png");
        carpet->setAnchorPoint({0, 0});
        carpet->setScale(170.f / 64, 101.f / 48);
        scene->addChild(carpet, -10);
        a = Sprite::create("veil.png");
        a->setPosition(40.3f, 50.7f);
        scene->addChild(a, 1);
        b = Sprite::create("noise.png");
        b->setPosition(60, 45);
        b->setScale(0.7f);
        b->setRotation(12);
        scene->addChild(b, 2);
        glow = Sprite::create("veil.png");
        glow->setBlendFunc(BlendMode::Additive);
        glow->setPosition(120, 30);
        scene->addChild(glow, 3);
        shade = LayerColor::create(Color4B{0, 0, 80, 120}, 30, 20);
        shade->setPosition(100, 60);
        scene->addChild(shade, 4);
        label = Label::createWithTTF("Turn 1", findFallbackFontFile(), 11);
        label->setPosition(80, 90);
        scene->addChild(label, 5);
        auto content = Node::create();
        content->setContentSize({40, 120});
        for (int i = 0; i < 4; ++i) {
            auto row = Sprite::create("veil.png");
            row->setAnchorPoint({0, 0});
            row->setPosition(-6, static_cast<float>(i * 30));
            content->addChild(row);
        }
        scroll = ScrollView::create({30, 40}, content);
        scroll->setPosition(5, 5);
        scene->addChild(scroll, 6);
    }

    std::unique_ptr<FontLibrary> fonts;
    bool ownsRenderer = true;
    SDL_Surface* surface = nullptr;
    SDL_Renderer* sdl = nullptr;
    int w = 0, h = 0;
    std::unique_ptr<SdlRenderer> renderer;
    std::shared_ptr<Scene> scene;
    std::shared_ptr<Sprite> a, b, glow;
    std::shared_ptr<LayerColor> shade;
    std::shared_ptr<Label> label;
    std::shared_ptr<ScrollView> scroll;
};

TEST_F(KeptFrameTest, EveryPartlyRedrawnFrameEqualsAFullRedraw) {
    openGlWindow();
    ASSERT_TRUE(renderer);
    buildScene();
    expectSameAsFullRedraw("first frame", Drawn::Direct);
    ASSERT_TRUE(renderer->keepsFrame());
    // Drawn again unchanged (a window shown again): the kept picture is made now.
    expectSameAsFullRedraw("nothing changed", Drawn::WholeKept);
    renderer->renderChanged(*director());
    EXPECT_EQ(renderer->lastRedrawnPixels(), 0);

    std::shared_ptr<Sprite> late, cover;
    const struct Step {
        const char* name;
        std::function<void()> change;
        Drawn drawn = Drawn::Changed;
    } steps[] = {
        {"moved by a fraction of a pixel", [&] { a->setPosition(40.55f, 50.9f); }},
        {"hidden (a blink)", [&] { glow->setVisible(false); }},
        {"shown again", [&] { glow->setVisible(true); }},
        {"new text", [&] { label->setString("Turn 2 of 9"); }},
        {"turned", [&] { b->setRotation(41); }},
        {"half transparent over another", [&] { a->setOpacity(128); }},
        {"order of two overlapping swapped", [&] { a->setLocalZOrder(3); }},
        {"tinted",
         [&] {
             b->setColor(Color3B{255, 128, 40});
         }},
        {"greyed", [&] { a->setGreyed(true); }},
        {"scrolled inside its clip",
         [&] {
             scroll->setContentOffset({0, -17.5f});
         }},
        {"rectangle moved and faded",
         [&] {
             shade->setPosition(95, 55);
             shade->setOpacity(60);
         }},
        {"added, sticking out of the frame",
         [&] {
             late = Sprite::create("veil.png");
             late->setPosition(158, 98);
             late->setRotation(-20);
             scene->addChild(late, 0);
         }},
        {"removed", [&] { b->removeFromParent(); }},
        {"two changes far apart",
         [&] {
             glow->setPosition(125, 28);
             late->setPosition(150, 95);
         }},
        {"a half-transparent picture over the whole frame",
         [&] {
             cover = Sprite::create("veil.png");
             cover->setAnchorPoint({0, 0});
             cover->setScale(4.5f, 2.6f);
             scene->addChild(cover, 20);
         },
         Drawn::Direct},
        {"then a small change", [&] { glow->setPosition(122, 31); }, Drawn::WholeKept},
        {"and another", [&] { glow->setPosition(119.5f, 33); }},
        {"the cover gone", [&] { cover->removeFromParent(); }, Drawn::Direct},
    };
    for (const Step& step : steps) {
        step.change();
        expectSameAsFullRedraw(step.name, step.drawn);
    }
}

// Draws that a later opaque draw covers whole (and the clear under an opaque backdrop) are left
// out: the frame must equal the one drawn with every draw, and what is left out must be exactly
// what lies wholly under a cover, never a draw above it, beside it or only partly under it.
TEST_F(KeptFrameTest, DrawsHiddenUnderAnOpaqueCoverAreLeftOutWithoutChangingAPixel) {
    openGlWindow();
    ASSERT_TRUE(renderer);
    auto backdrop = LayerColor::create(Color4B{10, 120, 40, 255}, 170, 101);
    scene->addChild(backdrop, -10);
    auto wide = Sprite::create("veil.png");  // 40 points square
    wide->setPosition(30.4f, 40.6f);
    scene->addChild(wide, 0);
    auto small = Sprite::create("veil.png");
    small->setScale(0.3f);
    small->setPosition(20, 25);
    scene->addChild(small, 0);
    auto above = Label::createWithTTF("on top", findFallbackFontFile(), 11);
    above->setPosition(120, 20);
    scene->addChild(above, 10);

    const auto picture = [](float x, float y, float sx, float sy) {
        auto p = Sprite::create("noise.png");  // 64 x 48 points, opaque
        p->setPosition(x, y);
        p->setScale(sx, sy);
        return p;
    };
    const struct Case {
        const char* name;
        std::function<std::shared_ptr<Node>()> cover;
        int skipped;  // the clear (under the backdrop) included
    } cases[] = {
        {"nothing over the backdrop", [] { return Node::create(); }, 1},
        {"an opaque picture over the whole frame",
         [&] { return picture(80, 50, 170.f / 64, 101.f / 48); }, 4},
        {"an opaque picture over part of two pictures, at fractional edges",
         [&] { return picture(30.4f, 40.6f, 0.6f, 0.6f); }, 1},
        {"an opaque picture over one whole picture",
         [&] { return picture(21.3f, 24.1f, 0.3f, 0.4f); }, 2},
        {"an opaque picture that a picture sticks out of by a pixel",
         [&] { return picture(17.75f, 25, 15.5f / 64, 20.f / 48); }, 1},
        {"a half-transparent picture over the whole frame",
         [&] {
             auto p = picture(80, 50, 3, 3);
             p->setOpacity(200);
             return p;
         },
         1},
        {"a turned picture over the whole frame",
         [&] {
             auto p = picture(80, 50, 5, 5);
             p->setRotation(30);
             return p;
         },
         1},
        {"an opaque picture over the whole frame, clipped to a view over one picture",
         [&] {
             auto content = Node::create();
             content->setContentSize({30, 40});
             auto p = picture(80, 50, 4, 4);
             content->addChild(p);
             auto view = ScrollView::create({30, 40}, content);
             view->setPosition(5, 5);
             return std::static_pointer_cast<Node>(view);
         },
         2},
        {"an opaque coloured rectangle over one picture",
         [] {
             auto r = LayerColor::create(Color4B{200, 30, 30, 255}, 20, 20);
             r->setPosition(10, 15);
             return std::static_pointer_cast<Node>(r);
         },
         2},
    };
    for (const Case& c : cases) {
        auto cover = c.cover();
        scene->addChild(cover, 5);
        renderer->setSkipHiddenDraws(false);
        renderer->forgetKeptFrame();
        renderer->renderChanged(*director());
        EXPECT_EQ(renderer->lastSkippedDraws(), 0) << c.name;
        const std::vector<Uint32> every = readBack();
        renderer->setSkipHiddenDraws(true);
        renderer->forgetKeptFrame();
        renderer->renderChanged(*director());
        EXPECT_EQ(renderer->lastSkippedDraws(), c.skipped) << c.name;
        const std::vector<Uint32> drawn = readBack();
        size_t differ = 0, first = 0;
        for (size_t i = 0; i < every.size(); ++i)
            if (drawn[i] != every[i] && differ++ == 0) first = i;
        EXPECT_EQ(differ, 0u) << c.name << ": first at x " << first % w << " y " << first / w;
        cover->removeFromParent();
    }
}

// A half-transparent fill over a whole rectangle straight over the clear (the shade behind a
// dialog) gives it one colour, which is filled in at once instead: every frame must equal the one
// drawn with every draw, and only such a fill is left out, never one with anything under it or
// short of a rectangle's edge.
TEST_F(KeptFrameTest, AShadeOverTheClearIsFilledAsTheColourItGivesWithoutChangingAPixel) {
    openGlWindow();
    ASSERT_TRUE(renderer);
    const auto wash = [](Color4B c, float x, float y, float width, float height) {
        auto r = LayerColor::create(c, width, height);
        r->setPosition(x, y);
        return std::static_pointer_cast<Node>(r);
    };
    // Above every shade: an opaque panel, a half-transparent picture and a label, as a dialog.
    auto panel = LayerColor::create(Color4B{233, 233, 233, 255}, 60, 40);
    panel->setPosition(50, 30);
    scene->addChild(panel, 10);
    auto veil = Sprite::create("veil.png");
    veil->setPosition(30, 70);
    scene->addChild(veil, 11);
    auto text = Label::createWithTTF("Wait", findFallbackFontFile(), 11);
    text->setPosition(80, 50);
    scene->addChild(text, 12);

    const SDL_Color black{0, 0, 0, 255}, blue{30, 60, 90, 255};
    const struct Case {
        const char* name;
        std::function<std::vector<std::shared_ptr<Node>>()> under;
        SDL_Color clear;
        int skipped;
        bool shadesTheChange = false;
    } cases[] = {
        {"a shade over the whole frame",
         [&] {
             return std::vector{wash({55, 55, 55, 220}, 0, 0, 170, 101)};
         },
         black, 1},
        {"on a clear of another colour",
         [&] {
             return std::vector{wash({200, 10, 120, 77}, -5, -5, 180, 111)};
         },
         blue, 1},
        {"two shades, one over the other",
         [&] {
             return std::vector{wash({55, 55, 55, 220}, 0, 0, 170, 101),
                                wash({250, 200, 0, 33}, 0, 0, 170, 101)};
         },
         black, 2},
        {"a shade short of the frame's edge by a fraction of a pixel",
         [&] {
             return std::vector{wash({55, 55, 55, 220}, 0, 0, 170, 99.7f)};
         },
         black, 0},
        {"a shade over a picture",
         [&] {
             auto p = Sprite::create("noise.png");
             p->setPosition(100, 60);
             return std::vector<std::shared_ptr<Node>>{p, wash({55, 55, 55, 220}, 0, 0, 170, 101)};
         },
         black, 0},
        {"an opaque fill, then a shade over it",
         [&] {
             return std::vector{wash({10, 120, 40, 255}, 0, 0, 170, 101),
                                wash({55, 55, 55, 220}, 0, 0, 170, 101)};
         },
         black, 1},
        // Short of the frame, but over the part that the small change below draws again.
        {"a shade over the left half of the frame",
         [&] {
             return std::vector{wash({90, 40, 160, 150}, -5, -5, 90, 111)};
         },
         black, 0, true},
    };
    for (const Case& c : cases) {
        const auto nodes = c.under();
        for (const auto& n : nodes) scene->addChild(n, 0);
        renderer->setSkipHiddenDraws(false);
        renderer->forgetKeptFrame();
        renderer->renderChanged(*director(), c.clear);
        const std::vector<Uint32> every = readBack();
        renderer->setSkipHiddenDraws(true);
        renderer->forgetKeptFrame();
        renderer->renderChanged(*director(), c.clear);
        EXPECT_EQ(renderer->lastSkippedDraws(), c.skipped) << c.name;
        const std::vector<Uint32> drawn = readBack();
        size_t differ = 0, first = 0;
        for (size_t i = 0; i < every.size(); ++i)
            if (drawn[i] != every[i] && differ++ == 0) first = i;
        EXPECT_EQ(differ, 0u) << c.name << ": first at x " << first % w << " y " << first / w
                              << ": drawn " << std::hex << drawn[first] << " every "
                              << every[first];
        // A small change then draws a part of the frame into the kept picture, over the shade:
        // the same as the whole kept picture drawn with every draw.
        if (c.skipped > 0 || c.shadesTheChange) {
            renderer->renderChanged(*director(), c.clear);
            veil->setPosition(31.5f, 69);
            renderer->renderChanged(*director(), c.clear);
            EXPECT_FALSE(renderer->lastFrameDirect()) << c.name;
            EXPECT_LT(renderer->lastRedrawnPixels(), static_cast<long long>(w) * h / 2) << c.name;
            EXPECT_GE(renderer->lastSkippedDraws(), 1) << c.name;
            const std::vector<Uint32> part = readBack();
            renderer->setSkipHiddenDraws(false);
            renderer->forgetKeptPixels();
            renderer->renderChanged(*director(), c.clear);
            const std::vector<Uint32> whole = readBack();
            differ = 0;
            for (size_t i = 0; i < whole.size(); ++i)
                if (part[i] != whole[i] && differ++ == 0) first = i;
            EXPECT_EQ(differ, 0u) << c.name << ", then a small change: first at x " << first % w
                                  << " y " << first / w;
            veil->setPosition(30, 70);
        }
        for (const auto& n : nodes) n->removeFromParent();
    }
}

TEST_F(KeptFrameTest, ARendererWithoutTrustworthyClipsDrawsTheWholeFrame) {
    openSoftware();
    buildScene();
    for (int i = 0; i < 2; ++i) {
        a->setPosition(40.f + static_cast<float>(i), 50);
        expectSameAsFullRedraw("software frame " + std::to_string(i), Drawn::Direct);
        EXPECT_FALSE(renderer->keepsFrame());
        EXPECT_EQ(renderer->lastRedrawnPixels(), static_cast<long long>(w) * h);
    }
}

}  // namespace
