#pragma once
// Shared set-up of the SDL backend tests. They run without a display: SDL's dummy video and audio
// drivers unless the environment chooses others (xvfb-run with SDL_VIDEODRIVER=x11 works too).
// Every test starts and ends with a clean Director and may ask for a private temporary directory.

#include <SDL.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <string>

#include "engine/core/Engine.h"

namespace sdltest {

class SdlTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        setenv("SDL_VIDEODRIVER", "dummy", 0);
        setenv("SDL_AUDIODRIVER", "dummy", 0);
    }
    void SetUp() override {
        director()->reset();
        director()->setContentScaleFactor(1);
        engine::FileUtils::getInstance()->setSearchPaths({});
    }
    void TearDown() override {
        director()->reset();
        director()->setFontMetrics(nullptr);
        director()->setAudio(nullptr);
        engine::FileUtils::getInstance()->setSearchPaths({});
        if (!tempDir_.empty()) {
            std::error_code ec;
            std::filesystem::remove_all(tempDir_, ec);
        }
    }
    static engine::Director* director() { return engine::Director::getInstance(); }

    const std::filesystem::path& tempDir() {
        if (tempDir_.empty()) {
            std::string pattern =
                (std::filesystem::temp_directory_path() / "vk-sdl-XXXXXX").string();
            EXPECT_NE(mkdtemp(pattern.data()), nullptr);
            tempDir_ = pattern;
        }
        return tempDir_;
    }

  private:
    std::filesystem::path tempDir_;
};

struct Rgba {
    int r, g, b, a;
};

// The colour of one pixel of a 32-bit surface.
inline Rgba pixelAt(SDL_Surface* s, int x, int y) {
    Uint8 r = 0, g = 0, b = 0, a = 0;
    SDL_LockSurface(s);
    const auto* row =
        reinterpret_cast<const Uint32*>(static_cast<const Uint8*>(s->pixels) + y * s->pitch);
    SDL_GetRGBA(row[x], s->format, &r, &g, &b, &a);
    SDL_UnlockSurface(s);
    return {r, g, b, a};
}

inline bool near(Rgba p, Rgba want, int tolerance = 6) {
    return std::abs(p.r - want.r) <= tolerance && std::abs(p.g - want.g) <= tolerance &&
           std::abs(p.b - want.b) <= tolerance;
}

}  // namespace sdltest
