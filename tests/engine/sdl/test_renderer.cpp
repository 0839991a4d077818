// The renderer draws into a software SDL_Renderer at two pixels per point; every check reads the
// PNG screenshot back and looks at pixels whose colour follows from the geometry.

#include <SDL_image.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "SdlFixture.h"
#include "engine/sdl/SdlRenderer.h"
#include "engine/sdl/TtfFonts.h"

namespace {

using namespace engine;
using sdltest::near;
using sdltest::pixelAt;
using sdltest::Rgba;

constexpr Rgba kRed{255, 0, 0, 255}, kGreen{0, 255, 0, 255}, kBlue{0, 0, 255, 255},
    kWhite{255, 255, 255, 255}, kBlack{0, 0, 0, 255};

class RendererTest : public sdltest::SdlTest {
  protected:
    void SetUp() override {
        SdlTest::SetUp();
        target = SDL_CreateRGBSurfaceWithFormat(0, 400, 200, 32, SDL_PIXELFORMAT_ARGB8888);
        ASSERT_NE(target, nullptr);
        sdl = SDL_CreateSoftwareRenderer(target);
        ASSERT_NE(sdl, nullptr);
        fonts = std::make_unique<FontLibrary>();
        renderer = std::make_unique<SdlRenderer>(sdl, *fonts);
        // 400×200 pixels showing 200×100 points: two pixels per point.
        director()->setFrameSize(400, 200);
        director()->setDesignResolutionSize(200, 100, ResolutionPolicy::FIXED_HEIGHT);
        director()->setFontMetrics(std::make_unique<TtfFontMetrics>(*fonts));
        FileUtils::getInstance()->setSearchPaths({tempDir().string() + "/"});
        writeQuadrantPng("quad.png");
        scene = Scene::create();
        director()->runWithScene(scene);
    }
    void TearDown() override {
        scene.reset();
        SdlTest::TearDown();
        renderer.reset();
        fonts.reset();
        SDL_DestroyRenderer(sdl);
        SDL_FreeSurface(target);
        if (shot) SDL_FreeSurface(shot);
    }

    // A 16×16 picture of four 8×8 squares: red, green on the top row; blue, white below. (SDL's
    // software rasteriser loses texture precision on pictures of one or two pixels.)
    void writeQuadrantPng(const std::string& name) {
        SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, 16, 16, 32, SDL_PIXELFORMAT_ARGB8888);
        auto* px = static_cast<Uint32*>(s->pixels);
        const int stride = s->pitch / 4;
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 16; ++x)
                px[y * stride + x] = y < 8 ? (x < 8 ? SDL_MapRGBA(s->format, 255, 0, 0, 255)
                                                    : SDL_MapRGBA(s->format, 0, 255, 0, 255))
                                           : (x < 8 ? SDL_MapRGBA(s->format, 0, 0, 255, 255)
                                                    : SDL_MapRGBA(s->format, 255, 255, 255, 255));
        ASSERT_EQ(IMG_SavePNG(s, (tempDir() / name).c_str()), 0);
        SDL_FreeSurface(s);
    }

    // Draws the running scene and reads the screenshot back.
    void drawAndShoot() {
        renderer->renderFrame(*director());
        shootOnly();
    }
    void shootOnly() {
        const std::string path = (tempDir() / "shot.png").string();
        ASSERT_TRUE(saveRendererImage(sdl, path));
        if (shot) SDL_FreeSurface(shot);
        SDL_Surface* loaded = IMG_Load(path.c_str());
        ASSERT_NE(loaded, nullptr);
        shot = SDL_ConvertSurfaceFormat(loaded, SDL_PIXELFORMAT_ARGB8888, 0);
        SDL_FreeSurface(loaded);
        ASSERT_EQ(shot->w, 400);
        ASSERT_EQ(shot->h, 200);
    }
    // The screenshot's pixel under a world point.
    Rgba at(float x, float y) const {
        return pixelAt(shot, static_cast<int>(x * 2), static_cast<int>(200 - y * 2));
    }

    SDL_Surface* target = nullptr;
    SDL_Renderer* sdl = nullptr;
    std::unique_ptr<FontLibrary> fonts;
    std::unique_ptr<SdlRenderer> renderer;
    std::shared_ptr<Scene> scene;
    SDL_Surface* shot = nullptr;
};

TEST_F(RendererTest, PictureIsDrawnUprightWhereItsNodeIs) {
    auto sprite = Sprite::create("quad.png");
    ASSERT_EQ(sprite->getContentSize(), Size(16, 16));
    sprite->setAnchorPoint({0, 0});
    sprite->setPosition(10, 10);
    sprite->setScale(1.25f);  // points 10..30 on both axes
    scene->addChild(sprite);
    drawAndShoot();
    EXPECT_TRUE(near(at(15, 25), kRed));
    EXPECT_TRUE(near(at(25, 25), kGreen));
    EXPECT_TRUE(near(at(15, 15), kBlue));
    EXPECT_TRUE(near(at(25, 15), kWhite));
    EXPECT_TRUE(near(at(5, 5), kBlack));
    EXPECT_TRUE(near(at(35, 20), kBlack));

    // Mirrored: a negative x scale grows leftward from the position and shows the right half left.
    sprite->setPosition(40, 10);
    sprite->setScaleX(-1.25f);
    drawAndShoot();
    EXPECT_TRUE(near(at(25, 25), kGreen));
    EXPECT_TRUE(near(at(35, 25), kRed));
    EXPECT_TRUE(near(at(25, 15), kWhite));
    EXPECT_TRUE(near(at(45, 20), kBlack));
}

// A name ending in .bmp gets the same picture, uncompressed: what a tool reading the window often
// asks for.
TEST_F(RendererTest, AScreenshotNamedBmpHasThePixelsOfThePng) {
    auto sprite = Sprite::create("quad.png");
    sprite->setAnchorPoint({0, 0});
    sprite->setPosition(10, 10);
    scene->addChild(sprite);
    renderer->renderFrame(*director());
    std::vector<SDL_Surface*> shots;
    for (const char* name : {"shot.png", "shot.bmp"}) {
        const std::string path = (tempDir() / name).string();
        ASSERT_TRUE(saveRendererImage(sdl, path));
        SDL_Surface* loaded = IMG_Load(path.c_str());
        ASSERT_NE(loaded, nullptr) << name;
        shots.push_back(SDL_ConvertSurfaceFormat(loaded, SDL_PIXELFORMAT_ARGB8888, 0));
        SDL_FreeSurface(loaded);
    }
    std::FILE* f = std::fopen((tempDir() / "shot.bmp").c_str(), "rb");
    ASSERT_NE(f, nullptr);
    char magic[2] = {};
    EXPECT_EQ(std::fread(magic, 1, 2, f), 2u);
    std::fclose(f);
    EXPECT_EQ(std::string(magic, 2), "BM");
    ASSERT_EQ(shots[1]->w, shots[0]->w);
    ASSERT_EQ(shots[1]->h, shots[0]->h);
    int differ = 0;
    for (int y = 0; y < shots[0]->h; ++y)
        for (int x = 0; x < shots[0]->w; ++x) {
            const Rgba a = pixelAt(shots[0], x, y), b = pixelAt(shots[1], x, y);
            differ += a.r != b.r || a.g != b.g || a.b != b.b;
        }
    EXPECT_EQ(differ, 0);
    EXPECT_TRUE(near(pixelAt(shots[1], 30, 150), kRed));  // the picture's top left, point (15, 25)
    for (SDL_Surface* s : shots) SDL_FreeSurface(s);
}

TEST_F(RendererTest, SubRectangleShowsOnlyItsPart) {
    struct Case {
        Rect rect;
        Rgba want;
    } cases[] = {{Rect(0, 0, 8, 8), kRed},
                 {Rect(8, 0, 8, 8), kGreen},
                 {Rect(0, 8, 8, 8), kBlue},
                 {Rect(8, 8, 8, 8), kWhite}};
    for (const Case& c : cases) {
        scene->removeAllChildren();
        auto sprite = Sprite::create("quad.png", c.rect);
        sprite->setPosition(100, 50);
        sprite->setScale(2.5f);  // points 90..110 × 40..60
        scene->addChild(sprite);
        drawAndShoot();
        SCOPED_TRACE(testing::Message() << "rect " << c.rect.origin.x << "," << c.rect.origin.y);
        for (Vec2 p : {Vec2(93, 43), Vec2(100, 50), Vec2(107, 57)})
            EXPECT_TRUE(near(at(p.x, p.y), c.want));
        EXPECT_TRUE(near(at(100, 63), kBlack));
    }

    // Pictures of a resolution bucket have more pixels per point: the rectangle stays in points.
    director()->setContentScaleFactor(2);
    scene->removeAllChildren();
    auto half = Sprite::create("quad.png", Rect(4, 0, 4, 4));
    half->setPosition(100, 50);
    half->setScale(5);
    scene->addChild(half);
    drawAndShoot();
    EXPECT_TRUE(near(at(100, 50), kGreen));
    EXPECT_TRUE(near(at(93, 43), kGreen));
}

TEST_F(RendererTest, RotationTurnsClockwiseAroundTheAnchor) {
    auto bar = Sprite::create();
    bar->setContentSize({40, 10});
    bar->setColor(Color3B{255, 255, 0});
    bar->setPosition(100, 50);
    scene->addChild(bar);
    drawAndShoot();
    EXPECT_TRUE(near(at(115, 50), Rgba{255, 255, 0, 255}));
    EXPECT_TRUE(near(at(100, 65), kBlack));

    bar->setRotation(90);
    drawAndShoot();
    EXPECT_TRUE(near(at(100, 65), Rgba{255, 255, 0, 255}));
    EXPECT_TRUE(near(at(100, 35), Rgba{255, 255, 0, 255}));
    EXPECT_TRUE(near(at(115, 50), kBlack));

    // Anchored at its left end, a bar turned 90° clockwise hangs downward from its position.
    bar->setAnchorPoint({0, 0.5f});
    drawAndShoot();
    EXPECT_TRUE(near(at(100, 30), Rgba{255, 255, 0, 255}));
    EXPECT_TRUE(near(at(100, 70), kBlack));
}

TEST_F(RendererTest, ColourOpacityGreyAndAdditiveModulateThePicture) {
    struct Case {
        const char* name;
        Rect texel;
        Color3B color;
        std::uint8_t opacity;
        bool greyed;
        BlendMode blend;
        Rgba want;
    } cases[] = {
        {"tinted white", Rect(8, 8, 8, 8), Color3B{255, 0, 0}, 255, false, BlendMode::Normal, kRed},
        {"half opacity",
         Rect(8, 8, 8, 8),
         engine::kWhite,
         128,
         false,
         BlendMode::Normal,
         {128, 128, 128, 255}},
        {"greyed red",
         Rect(0, 0, 8, 8),
         engine::kWhite,
         255,
         true,
         BlendMode::Normal,
         {76, 76, 76, 255}},
        {"greyed green",
         Rect(8, 0, 8, 8),
         engine::kWhite,
         255,
         true,
         BlendMode::Normal,
         {150, 150, 150, 255}},
        {"additive red on blue",
         Rect(0, 0, 8, 8),
         engine::kWhite,
         255,
         false,
         BlendMode::Additive,
         {255, 0, 255, 255}},
    };
    for (const Case& c : cases) {
        scene->removeAllChildren();
        auto under = Sprite::create();
        under->setContentSize({60, 60});
        under->setColor(Color3B{0, 0, 255});
        under->setPosition(40, 50);
        under->setVisible(c.blend == BlendMode::Additive);
        scene->addChild(under);
        auto sprite = Sprite::create("quad.png", c.texel);
        sprite->setPosition(40, 50);
        sprite->setScale(2.5f);
        sprite->setColor(c.color);
        sprite->setOpacity(c.opacity);
        sprite->setGreyed(c.greyed);
        sprite->setBlendFunc(c.blend);
        scene->addChild(sprite);
        drawAndShoot();
        SCOPED_TRACE(c.name);
        const Rgba p = at(40, 50);
        EXPECT_TRUE(near(p, c.want)) << p.r << "," << p.g << "," << p.b;
    }
}

// A picture without a see-through pixel drawn at full opacity is copied over what lies under it
// (the cheap path); one with a see-through pixel, or drawn at less than full opacity, blends.
TEST_F(RendererTest, OnlyAnOpaquePictureAtFullOpacityCoversWhatLiesUnder) {
    {
        // The quadrant picture with its top-left square see-through.
        SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, 16, 16, 32, SDL_PIXELFORMAT_ARGB8888);
        auto* px = static_cast<Uint32*>(s->pixels);
        const int stride = s->pitch / 4;
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 16; ++x)
                px[y * stride + x] = y < 8 && x < 8 ? SDL_MapRGBA(s->format, 255, 0, 0, 0)
                                                    : SDL_MapRGBA(s->format, 255, 255, 255, 255);
        ASSERT_EQ(IMG_SavePNG(s, (tempDir() / "holed.png").c_str()), 0);
        SDL_FreeSurface(s);
    }
    const struct {
        const char* name;
        const char* file;
        std::uint8_t opacity;
        Vec2 texel;  // a point of the picture, in picture pixels from its top-left
        Rgba want;
    } cases[] = {
        {"opaque, full opacity", "quad.png", 255, {4, 4}, kRed},
        {"opaque, half opacity", "quad.png", 128, {4, 4}, {128, 0, 127, 255}},
        {"see-through square", "holed.png", 255, {4, 4}, kBlue},
        {"solid part of a holed picture", "holed.png", 255, {12, 12}, kWhite},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        scene->removeAllChildren();
        auto under = Sprite::create();
        under->setContentSize({80, 80});
        under->setColor(Color3B{0, 0, 255});
        under->setPosition(40, 50);
        scene->addChild(under);
        // 16 picture pixels over 40 points, its centre at (40, 50).
        auto sprite = Sprite::create(c.file);
        sprite->setPosition(40, 50);
        sprite->setScale(2.5f);
        sprite->setOpacity(c.opacity);
        scene->addChild(sprite);
        drawAndShoot();
        const Rgba p = at(40 - 20 + c.texel.x * 2.5f, 50 + 20 - c.texel.y * 2.5f);
        EXPECT_TRUE(near(p, c.want)) << p.r << "," << p.g << "," << p.b;
    }
    EXPECT_TRUE(renderer->isOpaque(renderer->texture("quad.png")));
    EXPECT_FALSE(renderer->isOpaque(renderer->texture("holed.png")));
}

TEST_F(RendererTest, NestedClipsIntersectAndDisjointOnesDrawNothing) {
    renderer->beginFrame(*director());
    const Affine identity;
    renderer->pushClip(Rect(0, 0, 50, 50));
    renderer->drawRect(identity, {200, 100}, Color4B{255, 0, 0, 255});
    renderer->pushClip(Rect(25, 25, 50, 50));
    renderer->drawRect(identity, {200, 100}, Color4B{0, 255, 0, 255});
    renderer->pushClip(Rect(150, 80, 10, 10));  // outside both: nothing at all
    renderer->drawRect(identity, {200, 100}, Color4B{0, 0, 255, 255});
    renderer->popClip();
    renderer->popClip();
    // Back to the outer clip only.
    renderer->drawRect(Affine{1, 0, 0, 1, 0, 0}, {10, 10}, Color4B{255, 255, 255, 255});
    renderer->popClip();
    renderer->drawRect(Affine{1, 0, 0, 1, 190, 90}, {10, 10}, Color4B{255, 255, 255, 255});
    shootOnly();
    EXPECT_TRUE(near(at(10, 40), kRed));
    EXPECT_TRUE(near(at(40, 40), kGreen));
    EXPECT_TRUE(near(at(60, 60), kBlack));  // inside the inner clip but outside the outer one
    EXPECT_TRUE(near(at(155, 85), kBlack));
    EXPECT_TRUE(near(at(5, 5), kWhite));
    EXPECT_TRUE(near(at(195, 95), kWhite));
}

TEST_F(RendererTest, OutlinedLabelHasItsFillInsideItsOutline) {
    // A full block glyph: its middle is fill, its rim is outline, and beyond is the background.
    auto label =
        Label::createWithTTF("\u2588", "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", 30);
    label->setTextColor(Color4B{255, 255, 255, 255});
    label->enableOutline(Color4B{255, 0, 0, 255}, 3);
    label->setPosition(100, 50);
    scene->addChild(label);
    drawAndShoot();
    EXPECT_TRUE(near(at(100, 50), kWhite));
    // Walk left along the middle row: white, then the outline, then the background.
    int x = 200, redRun = 0;
    while (x > 0 && near(pixelAt(shot, x, 100), kWhite, 40)) --x;
    while (x > 0 && !near(pixelAt(shot, x, 100), kBlack, 40)) {
        if (near(pixelAt(shot, x, 100), kRed, 60)) ++redRun;
        --x;
    }
    EXPECT_GE(redRun, 3) << "outline of 3 points = 6 pixels expected around the fill";
    EXPECT_LT(x, 200 - 10);
    // The text sits inside the label's content rectangle.
    const Rect box = label->getBoundingBox();
    EXPECT_TRUE(near(at(box.getMinX() - 2, 50), kBlack));
    EXPECT_TRUE(near(at(box.getMaxX() + 2, 50), kBlack));
}

TEST_F(RendererTest, TextTexturesAreCachedAndOldOnesEvicted) {
    auto label = Label::createWithTTF("one", findFallbackFontFile(), 12);
    label->setPosition(100, 50);
    scene->addChild(label);
    renderer->renderFrame(*director());
    renderer->renderFrame(*director());
    EXPECT_EQ(renderer->textCacheSize(), 1u);
    label->setString("two");
    renderer->renderFrame(*director());
    EXPECT_EQ(renderer->textCacheSize(), 2u);
    label->setTextColor(Color4B{255, 0, 0, 255});
    renderer->renderFrame(*director());
    EXPECT_EQ(renderer->textCacheSize(), 3u);
    renderer->setTextCacheLimit(2);
    label->setString("three");
    renderer->renderFrame(*director());
    EXPECT_EQ(renderer->textCacheSize(), 2u);
}

TEST_F(RendererTest, PictureWrittenAfterAFailedLookupIsFoundOnceTheWriterSaysSo) {
    auto sprite = Sprite::create();
    sprite->setTexture("late.png");  // not there yet: no size, nothing drawn
    sprite->setTextureRect(Rect(0, 0, 16, 16));
    sprite->setPosition(100, 50);
    sprite->setScale(1.25f);
    scene->addChild(sprite);
    drawAndShoot();
    EXPECT_TRUE(near(at(95, 55), kBlack));
    writeQuadrantPng("late.png");
    // A missing name is not looked for on every frame, only after a writer said it wrote files.
    drawAndShoot();
    EXPECT_TRUE(near(at(95, 55), kBlack));
    FileUtils::getInstance()->noteFilesWritten();
    drawAndShoot();
    EXPECT_TRUE(near(at(95, 55), kRed));
    EXPECT_EQ(renderer->texture("missing.png"), nullptr);
}

// A damaged picture is not handed to the decoder: the repair handler writes it again and it is
// drawn in the same frame; one that stays damaged is asked for once and then left blank.
TEST_F(RendererTest, ADamagedPictureIsWrittenAgainAndDrawnAtOnce) {
    writeQuadrantPng("hurt.png");
    writeQuadrantPng("lost.png");
    for (const char* name : {"hurt.png", "lost.png"}) {
        const auto size = std::filesystem::file_size(tempDir() / name);
        std::filesystem::resize_file(tempDir() / name, size - 20);  // IEND and a bit more
    }
    std::vector<std::string> asked;
    FileUtils::getInstance()->setRepairHandler([&](const std::string& name) {
        asked.push_back(name);
        if (name != "hurt.png") return false;
        writeQuadrantPng(name);
        return true;
    });
    std::vector<std::string> logged;
    auto previous = setLogSink([&](const std::string& line) { logged.push_back(line); });
    EXPECT_NE(renderer->texture("hurt.png"), nullptr);
    EXPECT_TRUE(logged.empty()) << logged.front();
    EXPECT_EQ(renderer->texture("lost.png"), nullptr);
    EXPECT_EQ(renderer->texture("lost.png"), nullptr);
    setLogSink(previous);
    FileUtils::getInstance()->setRepairHandler(nullptr);
    EXPECT_EQ(asked, (std::vector<std::string>{"hurt.png", "lost.png"}));
    ASSERT_EQ(logged.size(), 1u) << "one line for the picture that stays damaged";
    EXPECT_NE(logged[0].find("lost.png"), std::string::npos);

    auto sprite = Sprite::create("hurt.png");
    sprite->setAnchorPoint({0, 0});
    sprite->setPosition(10, 10);
    scene->addChild(sprite);
    drawAndShoot();
    EXPECT_TRUE(near(at(12, 22), kRed));
    EXPECT_TRUE(near(at(22, 12), kWhite));
}

// Pictures decoded while the renderer keeps pixels are kept raw beside their file; a later
// renderer reads them instead of the PNG, but only while they belong to the file as it is and
// are whole: anything else decodes the PNG again.
TEST_F(RendererTest, KeptPixelsStandInForThePictureOnlyWhileTheyMatchItsFile) {
    const auto png = tempDir() / "quad.png";
    const auto kept = tempDir() / "quad.png.pixels";
    renderer->setKeepDecodedPixels(true);
    ASSERT_NE(renderer->texture("quad.png"), nullptr);
    ASSERT_TRUE(std::filesystem::exists(kept));
    const auto keptSize = std::filesystem::file_size(kept);
    ASSERT_GT(keptSize, 16u * 16 * 4);
    const auto pngTime = std::filesystem::last_write_time(png);

    // The kept pixels made black, so that whether they were read shows on the screen.
    const auto blacken = [&] {
        std::fstream f(kept, std::ios::in | std::ios::out | std::ios::binary);
        f.seekp(static_cast<std::streamoff>(keptSize - 16 * 16 * 4));
        for (int i = 0; i < 16 * 16; ++i) {
            const Uint32 black = 0xff000000u;  // opaque black in either byte order
            f.write(reinterpret_cast<const char*>(&black), 4);
        }
    };
    const struct Case {
        const char* name;
        std::function<void()> change;
        bool read;  // the kept pixels stand in (black); else the picture's own colours
    } cases[] = {
        {"as they were kept", [] {}, true},
        {"cut short by a byte", [&] { std::filesystem::resize_file(kept, keptSize - 1); }, false},
        {"a byte too long", [&] { std::ofstream(kept, std::ios::app | std::ios::binary) << 'x'; },
         false},
        {"of another kind of file",
         [&] {
             std::fstream f(kept, std::ios::in | std::ios::out | std::ios::binary);
             f.put('X');
         },
         false},
        {"the picture written again since",
         [&] { std::filesystem::last_write_time(png, pngTime + std::chrono::seconds(2)); }, false},
    };
    const std::string pristine = [&] {
        std::ifstream in(kept, std::ios::binary);
        return std::string((std::istreambuf_iterator<char>(in)), {});
    }();
    auto sprite = Sprite::create("quad.png");
    sprite->setAnchorPoint({0, 0});
    sprite->setPosition(10, 10);
    scene->addChild(sprite);
    for (const Case& c : cases) {
        std::ofstream(kept, std::ios::binary | std::ios::trunc) << pristine;
        std::filesystem::last_write_time(png, pngTime);
        blacken();
        c.change();
        // A later start: a fresh renderer, keeping nothing.
        renderer = std::make_unique<SdlRenderer>(sdl, *fonts);
        drawAndShoot();
        if (c.read) {
            EXPECT_TRUE(near(at(12, 22), kBlack)) << c.name;
            EXPECT_TRUE(near(at(22, 12), kBlack)) << c.name;
        } else {
            EXPECT_TRUE(near(at(12, 22), kRed)) << c.name;
            EXPECT_TRUE(near(at(22, 12), kWhite)) << c.name;
        }
    }

    // Kept again when asked, for the file as it is now; nothing is kept when not asked.
    renderer = std::make_unique<SdlRenderer>(sdl, *fonts);
    renderer->setKeepDecodedPixels(true);
    drawAndShoot();
    renderer = std::make_unique<SdlRenderer>(sdl, *fonts);
    blacken();
    drawAndShoot();
    EXPECT_TRUE(near(at(12, 22), kBlack));
    writeQuadrantPng("other.png");
    ASSERT_NE(renderer->texture("other.png"), nullptr);
    EXPECT_FALSE(std::filesystem::exists(tempDir() / "other.png.pixels"));
}

// Kept pixels are read in place from their file: a greyed copy drawn from them leaves the file
// as it was, and once the textures are made the file is no longer held by the process.
TEST_F(RendererTest, KeptPixelsAreReadInPlaceAndLetGoOnceTheirTextureIsMade) {
    const auto kept = tempDir() / "quad.png.pixels";
    renderer->setKeepDecodedPixels(true);
    ASSERT_NE(renderer->texture("quad.png"), nullptr);
    const auto contents = [&] {
        std::ifstream in(kept, std::ios::binary);
        return std::string((std::istreambuf_iterator<char>(in)), {});
    };
    const std::string before = contents();
    ASSERT_FALSE(before.empty());
    const auto mapped = [&] {
        std::ifstream maps("/proc/self/maps");
        std::string line;
        while (std::getline(maps, line))
            if (line.find(kept.filename().string()) != std::string::npos) return true;
        return false;
    };

    renderer = std::make_unique<SdlRenderer>(sdl, *fonts);
    auto grey = Sprite::create("quad.png");
    grey->setAnchorPoint({0, 0});
    grey->setPosition(10, 10);
    grey->setGreyed(true);
    scene->addChild(grey);
    auto plain = Sprite::create("quad.png");
    plain->setAnchorPoint({0, 0});
    plain->setPosition(40, 10);
    scene->addChild(plain);
    drawAndShoot();
    EXPECT_TRUE(near(at(12, 22), Rgba{76, 76, 76, 255}));  // the red quarter, greyed
    EXPECT_TRUE(near(at(42, 22), kRed));
    EXPECT_EQ(contents(), before) << "greying wrote into the kept file";
    EXPECT_FALSE(mapped()) << "the kept file is still mapped";
}

TEST_F(RendererTest, MetricsMeasureInPointsWhateverThePixelScale) {
    TtfFontMetrics metrics(*fonts);
    TextStyle style;
    style.font = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
    style.size = 20;
    metrics.setPixelScale(1);
    const Size one = metrics.measure("Hello world", style);
    metrics.setPixelScale(2);
    const Size two = metrics.measure("Hello world", style);
    EXPECT_GT(one.width, 60);
    EXPECT_NEAR(one.width, two.width, 2);
    EXPECT_NEAR(one.height, two.height, 1.5);

    const Size lines = metrics.measure("Hello\nworld", style);
    EXPECT_NEAR(lines.height, 2 * one.height, 3);
    EXPECT_LT(lines.width, one.width);

    TextStyle wrapped = style;
    wrapped.lineWidth = 70;
    const Size w = metrics.measure("Hello world again and again", wrapped);
    EXPECT_FLOAT_EQ(w.width, 70);
    EXPECT_GE(w.height, 3 * one.height - 3);

    TextStyle outlined = style;
    outlined.outline = 2;
    const Size o = metrics.measure("Hello world", outlined);
    EXPECT_NEAR(o.width, two.width + 4, 0.01);
    EXPECT_NEAR(o.height, two.height + 4, 0.01);

    // fontconfig finds the installed families by name, and a near one for a family it lacks.
    EXPECT_NE(systemFontFile("DejaVu Sans:style=Bold").find("DejaVuSans-Bold"), std::string::npos);
    EXPECT_FALSE(systemFontFile("No Such Family At All:style=Regular").empty());

    // System font names map to a font on the machine.
    TextStyle system = style;
    system.font = "Arial";
    system.systemFont = true;
    EXPECT_FALSE(resolveFontFile(system).empty());
    EXPECT_GT(metrics.measure("Hello world", system).width, 60);
}

}  // namespace
