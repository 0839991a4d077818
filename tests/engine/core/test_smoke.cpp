/*
 * Starts one scene on the shared director, between two resets.
 */
#include <gtest/gtest.h>

#include "engine/core/Engine.h"

TEST(EngineSmoke, SceneRuns) {
    auto* d = engine::Director::getInstance();
    d->reset();
    auto scene = engine::Scene::create();
    d->runWithScene(scene);
    // The scene is current before any frame runs.
    EXPECT_EQ(d->getRunningScene(), scene.get());
    d->reset();
}
