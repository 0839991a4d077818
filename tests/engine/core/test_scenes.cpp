// The scene stack: push and pop, replace with and without a fade, what happens to the scenes left
// behind, and the end of the application.

#include <string>
#include <vector>

#include "CoreFixture.h"

namespace {

using namespace engine;

// Draws nothing; notes what it was asked to draw.
class CountingRenderer : public Renderer {
  public:
    void drawTexture(const std::string&, const Rect&, const Affine&, Size, Color4B, BlendMode,
                     bool) override {}
    void drawRect(const Affine&, Size size, Color4B color) override {
        rects.push_back({size, color});
    }
    void drawLabel(const Label&, const Affine&, Color4B) override {}
    void pushClip(const Rect&) override {}
    void popClip() override {}
    std::vector<std::pair<Size, Color4B>> rects;
};

class SceneTest : public coretest::CoreTest {
  protected:
    // A scene with one coloured layer, a repeating timer and an action that count while it runs,
    // and a touch listener.
    struct Probe {
        std::shared_ptr<Scene> scene;
        std::shared_ptr<LayerColor> layer;
        int ticks = 0;
        int steps = 0;
    };
    std::unique_ptr<Probe> probe(Color4B color) {
        auto p = std::make_unique<Probe>();
        p->scene = Scene::create();
        p->layer = LayerColor::create(color);
        p->scene->addChild(p->layer);
        Probe* raw = p.get();
        p->layer->schedule([raw](float) { ++raw->ticks; }, 0.1f, "tick");
        p->layer->runAction(RepeatForever::create(Sequence::create(
            {DelayTime::create(0.1f), CallFunc::create([raw] { ++raw->steps; })})));
        auto l = EventListenerTouchOneByOne::create();
        l->onTouchBegan = [](Touch*, Event*) { return true; };
        dispatcher()->addEventListenerWithSceneGraphPriority(l, p->layer.get());
        return p;
    }
};

TEST_F(SceneTest, PushPausesTheSceneBelowAndPopResumesIt) {
    auto menu = probe({1, 1, 1, 255});
    director()->runWithScene(menu->scene);
    frames(30);
    EXPECT_EQ(menu->ticks, 5);
    EXPECT_EQ(menu->steps, 5);

    auto table = probe({2, 2, 2, 255});
    director()->pushSceneWithFade(table->scene, 0.3f);
    EXPECT_EQ(director()->getRunningScene(), menu->scene.get());  // changes at the next frame
    frames(60);
    EXPECT_EQ(director()->getSceneCount(), 2u);
    EXPECT_EQ(director()->getRunningScene(), table->scene.get());
    EXPECT_FALSE(menu->scene->isRunning());
    EXPECT_EQ(menu->ticks, 5);
    EXPECT_EQ(menu->steps, 5);
    EXPECT_EQ(table->ticks, 10);  // the new scene runs during the fade
    EXPECT_EQ(table->steps, 10);

    std::weak_ptr<Scene> weakTable = table->scene;
    Node* tableLayer = table->layer.get();
    table->scene.reset();
    table->layer.reset();
    director()->popScene();
    frames(30);
    EXPECT_EQ(director()->getSceneCount(), 1u);
    EXPECT_EQ(director()->getRunningScene(), menu->scene.get());
    EXPECT_TRUE(menu->scene->isRunning());
    EXPECT_EQ(menu->ticks, 10);
    EXPECT_EQ(menu->steps, 10);
    EXPECT_TRUE(weakTable.expired());
    EXPECT_EQ(dispatcher()->countListenersForTarget(tableLayer), 0u);
}

// The replaced scene is cleaned up: its actions, timers and listeners are gone, and it is freed
// once nobody else holds it; during the fade it neither steps nor hears input.
TEST_F(SceneTest, ReplaceCleansUpTheOldScene) {
    for (float fade : {0.f, 0.5f}) {
        SCOPED_TRACE(fade);
        SetUp();
        auto wait = probe({1, 1, 1, 255});
        director()->runWithScene(wait->scene);
        frames(6);
        auto menu = probe({2, 2, 2, 255});
        if (fade > 0)
            director()->replaceSceneWithFade(menu->scene, fade);
        else
            director()->replaceScene(menu->scene);
        frames(1);
        EXPECT_EQ(director()->getRunningScene(), menu->scene.get());
        EXPECT_EQ(director()->isTransitioning(), fade > 0);
        frames(60);
        EXPECT_FALSE(director()->isTransitioning());
        EXPECT_EQ(director()->getSceneCount(), 1u);
        EXPECT_EQ(wait->ticks, 1);
        EXPECT_EQ(wait->steps, 1);
        EXPECT_EQ(wait->layer->getNumberOfRunningActions(), 0u);
        EXPECT_FALSE(director()->getScheduler()->isScheduled("tick", wait->layer.get()));
        EXPECT_EQ(dispatcher()->countListenersForTarget(wait->layer.get()), 0u);
        std::weak_ptr<Scene> weak = wait->scene;
        wait.reset();
        EXPECT_TRUE(weak.expired());
        EXPECT_EQ(menu->ticks, 10);
    }
}

// A scene change asked for inside a call-back of the running scene happens at the start of the
// next frame, after that call-back's frame has finished.
TEST_F(SceneTest, ChangeFromACallbackWaitsForTheNextFrame) {
    auto menu = probe({1, 1, 1, 255});
    director()->runWithScene(menu->scene);
    auto rules = Scene::create();
    bool rulesSeenInCallback = true;
    menu->layer->runAction(Sequence::create({DelayTime::create(0.1f), CallFunc::create([&] {
                                                 director()->replaceScene(rules);
                                                 rulesSeenInCallback =
                                                     director()->getRunningScene() == rules.get();
                                             })}));
    frames(6);
    EXPECT_FALSE(rulesSeenInCallback);
    EXPECT_EQ(director()->getRunningScene(), menu->scene.get());
    frames(1);
    EXPECT_EQ(director()->getRunningScene(), rules.get());
}

TEST_F(SceneTest, PoppingTheLastSceneEndsTheApplication) {
    auto menu = probe({1, 1, 1, 255});
    director()->runWithScene(menu->scene);
    director()->popScene();
    frames(1);
    EXPECT_TRUE(director()->isEnded());
    int ticks = menu->ticks;
    frames(30);
    EXPECT_EQ(menu->ticks, ticks);  // nothing runs after the end
    director()->reset();
    EXPECT_FALSE(director()->isEnded());
    EXPECT_EQ(director()->getSceneCount(), 0u);
}

// A change asked for during a fade finishes that fade first: the scene it was replacing is cleaned
// up and the stack stays consistent.
TEST_F(SceneTest, ChangeDuringAFadeFinishesItFirst) {
    auto wait = probe({1, 1, 1, 255});
    director()->runWithScene(wait->scene);
    auto menu = probe({2, 2, 2, 255});
    director()->replaceSceneWithFade(menu->scene, 0.5f);
    frames(5);
    auto table = probe({3, 3, 3, 255});
    director()->pushSceneWithFade(table->scene, 0.3f);
    frames(5);
    EXPECT_EQ(dispatcher()->countListenersForTarget(wait->layer.get()), 0u);
    EXPECT_EQ(director()->getSceneCount(), 2u);
    director()->popScene();
    frames(1);
    EXPECT_FALSE(director()->isTransitioning());
    EXPECT_EQ(director()->getRunningScene(), menu->scene.get());
    EXPECT_TRUE(menu->scene->isRunning());
    EXPECT_TRUE(director()->getEventDispatcher()->isEnabled());
}

// The fade draws the old scene under a darkening overlay for the first half and the new scene
// under a lightening one for the second.
TEST_F(SceneTest, FadeDrawsOldThenNewScene) {
    auto a = probe({10, 0, 0, 255});
    director()->runWithScene(a->scene);
    auto b = probe({20, 0, 0, 255});
    director()->replaceSceneWithFade(b->scene, 1.0f, kBlack);
    std::vector<int> shown;
    std::vector<int> overlay;
    for (int f = 0; f < 59; ++f) {
        frames(1);
        CountingRenderer r;
        director()->render(r);
        ASSERT_EQ(r.rects.size(), 2u);
        shown.push_back(r.rects[0].second.r);
        overlay.push_back(r.rects[1].second.a);
    }
    EXPECT_EQ(shown.front(), 10);
    EXPECT_EQ(shown[28], 10);
    EXPECT_EQ(shown[31], 20);
    EXPECT_LT(overlay.front(), 20);
    EXPECT_GT(overlay[29], 240);
    EXPECT_LT(overlay[58], 20);
    frames(1);
    CountingRenderer r;
    director()->render(r);
    ASSERT_EQ(r.rects.size(), 1u);
    EXPECT_EQ(r.rects[0].second.r, 20);
}

}  // namespace

namespace {
// Changes asked for in one frame are all applied, in order: leaving a table and opening another
// in the same frame ends with the new table over the menu.
TEST_F(SceneTest, ChangesAskedInOneFrameAreAppliedInOrder) {
    auto menu = probe({1, 1, 1, 255});
    director()->runWithScene(menu->scene);
    auto first = probe({2, 2, 2, 255});
    director()->pushScene(first->scene);
    frames(1);
    ASSERT_EQ(director()->getRunningScene(), first->scene.get());

    auto second = probe({3, 3, 3, 255});
    director()->popScene();
    director()->pushScene(second->scene);
    frames(1);
    EXPECT_EQ(director()->getSceneCount(), 2u);
    EXPECT_EQ(director()->getRunningScene(), second->scene.get());
    EXPECT_FALSE(first->scene->isRunning());
}
}  // namespace
