#pragma once
// Shared set-up of the engine core tests: a clean Director before and after every test, a running
// scene to attach nodes to, and a private temporary directory for tests that touch files.

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <string>

#include "engine/core/Engine.h"

namespace coretest {

constexpr float kFrame = 1.f / 60.f;

class CoreTest : public ::testing::Test {
  protected:
    void SetUp() override {
        director()->reset();
        director()->setFrameSize(480, 320);
        director()->setDesignResolutionSize(480, 320, engine::ResolutionPolicy::FIXED_HEIGHT);
        director()->setContentScaleFactor(1);
    }
    void TearDown() override {
        director()->reset();
        if (!tempDir_.empty()) {
            std::error_code ec;
            std::filesystem::remove_all(tempDir_, ec);
        }
    }

    static engine::Director* director() { return engine::Director::getInstance(); }
    static engine::EventDispatcher* dispatcher() { return director()->getEventDispatcher(); }

    // A scene that runs from now on.
    std::shared_ptr<engine::Scene> runScene() {
        auto scene = engine::Scene::create();
        director()->runWithScene(scene);
        return scene;
    }

    // Steps `frames` frames of `dt` each.
    static void frames(int count, float dt = kFrame) {
        for (int i = 0; i < count; ++i) director()->mainLoop(dt);
    }

    // A fresh directory of this test's own, removed at tear-down.
    const std::filesystem::path& tempDir() {
        if (tempDir_.empty()) {
            std::string pattern =
                (std::filesystem::temp_directory_path() / "vk-core-XXXXXX").string();
            char* made = mkdtemp(pattern.data());
            EXPECT_NE(made, nullptr);
            tempDir_ = pattern;
        }
        return tempDir_;
    }

  private:
    std::filesystem::path tempDir_;
};

}  // namespace coretest
