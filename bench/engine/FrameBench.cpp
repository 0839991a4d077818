// The cost of one frame: stepping actions and timers through Director::mainLoop, then drawing the
// tree with SDL's software renderer into an offscreen surface; and the step alone for a large tree.

#include <SDL.h>
#include <SDL_image.h>
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>
#include <memory>
#include <string>

#include "engine/core/Engine.h"
#include "engine/sdl/SdlRenderer.h"
#include "engine/sdl/TtfFonts.h"

namespace {

using namespace engine;

// A picture of card size to draw from, written once into a temporary directory.
std::string cardPicture() {
    static const std::string dir = [] {
        std::string pattern = (std::filesystem::temp_directory_path() / "vk-bench-XXXXXX").string();
        if (!mkdtemp(pattern.data())) return std::string();
        SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, 64, 96, 32, SDL_PIXELFORMAT_ARGB8888);
        SDL_FillRect(s, nullptr, SDL_MapRGBA(s->format, 240, 240, 230, 255));
        SDL_Rect inner{6, 6, 52, 84};
        SDL_FillRect(s, &inner, SDL_MapRGBA(s->format, 190, 30, 40, 255));
        IMG_SavePNG(s, (pattern + "/card.png").c_str());
        SDL_FreeSurface(s);
        return pattern + "/";
    }();
    FileUtils::getInstance()->setSearchPaths({dir});
    return "card.png";
}

// `count` nodes under one scene, each running a looping move, turn and fade; every fifth a label.
std::shared_ptr<Scene> busyScene(int count, bool pictures, bool turning = true,
                                 Size frame = {960, 540}) {
    Director* d = Director::getInstance();
    d->reset();
    d->setFrameSize(frame.width, frame.height);
    d->setDesignResolutionSize(480, 270, ResolutionPolicy::FIXED_HEIGHT);
    auto scene = Scene::create();
    const std::string picture = pictures ? cardPicture() : std::string();
    for (int i = 0; i < count; ++i) {
        std::shared_ptr<Node> n;
        if (pictures && i % 5 == 4) {
            n = Label::createWithTTF("card " + std::to_string(i % 20), findFallbackFontFile(), 10);
        } else if (pictures) {
            n = Sprite::create(picture);
            n->setScale(0.5f);
        } else {
            n = Node::create();
        }
        const float x = static_cast<float>((i * 37) % 460 + 10),
                    y = static_cast<float>((i * 53) % 250 + 10);
        n->setPosition(x, y);
        scene->addChild(n, i % 7);
        n->runAction(RepeatForever::create(Sequence::create({
            Spawn::create({MoveTo::create(1.f + (i % 3) * 0.25f, Vec2(470 - x, 260 - y)),
                           RotateBy::create(1.f, turning ? 90.f : 0.f)}),
            FadeTo::create(0.5f, 120),
            Spawn::create({MoveTo::create(1.f, Vec2(x, y)), FadeTo::create(1.f, 255)}),
        })));
    }
    d->runWithScene(scene);
    return scene;
}

// Step and draw 200 sprites and labels. Arguments: whether they turn (turned quads go through
// SDL's triangle rasteriser, upright ones through its blitter) and the frame height in pixels (a
// tiny frame leaves only the cost of walking the tree and submitting the quads).
void BM_FrameStepAndDraw200(benchmark::State& state) {
    setenv("SDL_VIDEODRIVER", "dummy", 0);
    const bool turning = state.range(0) != 0;
    const int h = static_cast<int>(state.range(1)), w = h * 16 / 9;
    SDL_Surface* target = SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_ARGB8888);
    SDL_Renderer* sdl = SDL_CreateSoftwareRenderer(target);
    {
        FontLibrary fonts;
        Director::getInstance()->setFontMetrics(std::make_unique<TtfFontMetrics>(fonts));
        SdlRenderer renderer(sdl, fonts);
        auto scene =
            busyScene(200, true, turning, Size(static_cast<float>(w), static_cast<float>(h)));
        for (int i = 0; i < 10; ++i) {  // warm the picture and text caches
            Director::getInstance()->mainLoop(1.f / 60);
            renderer.renderFrame(*Director::getInstance());
        }
        for (auto _ : state) {
            Director::getInstance()->mainLoop(1.f / 60);
            renderer.renderFrame(*Director::getInstance());
        }
        Director::getInstance()->reset();
        Director::getInstance()->setFontMetrics(nullptr);
    }
    SDL_DestroyRenderer(sdl);
    SDL_FreeSurface(target);
}
BENCHMARK(BM_FrameStepAndDraw200)
    ->ArgNames({"turning", "height"})
    ->Args({1, 540})
    ->Args({0, 540})
    ->Args({1, 27})
    ->Unit(benchmark::kMicrosecond);

// The drawing alone of the same tree, to tell the step from the pixels.
void BM_FrameDrawOnly200(benchmark::State& state) {
    SDL_Surface* target = SDL_CreateRGBSurfaceWithFormat(0, 960, 540, 32, SDL_PIXELFORMAT_ARGB8888);
    SDL_Renderer* sdl = SDL_CreateSoftwareRenderer(target);
    {
        FontLibrary fonts;
        Director::getInstance()->setFontMetrics(std::make_unique<TtfFontMetrics>(fonts));
        SdlRenderer renderer(sdl, fonts);
        auto scene = busyScene(200, true);
        Director::getInstance()->runFor(0.5);
        renderer.renderFrame(*Director::getInstance());
        for (auto _ : state) renderer.renderFrame(*Director::getInstance());
        Director::getInstance()->reset();
        Director::getInstance()->setFontMetrics(nullptr);
    }
    SDL_DestroyRenderer(sdl);
    SDL_FreeSurface(target);
}
BENCHMARK(BM_FrameDrawOnly200)->Unit(benchmark::kMicrosecond);

void BM_StepOnly(benchmark::State& state) {
    auto scene = busyScene(static_cast<int>(state.range(0)), false);
    for (auto _ : state) Director::getInstance()->mainLoop(1.f / 60);
    Director::getInstance()->reset();
}
BENCHMARK(BM_StepOnly)->Arg(200)->Arg(5000)->Unit(benchmark::kMicrosecond);

}  // namespace
