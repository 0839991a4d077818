// The process-wide objects live exactly as long as their owner: nothing exists before it, a scene
// still shown when it goes finds all it uses on its way out, and asking for an object after the
// end stops the program instead of reading freed memory. Each test holds its own owner (this
// program's main holds none).

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/core/Action.h"
#include "engine/core/Director.h"
#include "engine/core/FileUtils.h"
#include "engine/core/Node.h"
#include "engine/core/TextureCache.h"
#include "game/ViewState.h"
#include "platform/MatchSaveStore.h"
#include "platform/RemoteSettings.h"
#include "platform/RewardTimer.h"
#include "platform/StatsStore.h"
#include "startup/ProcessObjects.h"
#include "ui/LanguageManager.h"

namespace {

bool anyInstalled() {
    return engine::Director::installed() || engine::FileUtils::installed() ||
           engine::TextureCache::installed() || LanguageManager::installed() ||
           ViewState::installed() || RemoteSettings::installed() || RewardTimer::installed() ||
           platform::StatsStore::installed();
}

// A layer that reads the process-wide objects through what it was handed when it leaves the
// screen and when it is destroyed, as the table and the screens do.
class Probe : public engine::Layer {
  public:
    Probe(Services& services, std::vector<std::string>& seen) : services_(services), seen_(seen) {}
    ~Probe() override { seen_.push_back("gone: " + services_.strings().getStringForKey("you")); }
    void onExit() override {
        engine::Layer::onExit();
        seen_.push_back("exit: " + services_.strings().getStringForKey("you") + " " +
                        std::to_string(services_.view().visibleWidth) + " " +
                        std::to_string(services_.director().getSceneCount()) + " " +
                        (services_.stats() ? "stats" : "no stats"));
    }

  private:
    Services& services_;
    std::vector<std::string>& seen_;
};

}  // namespace

TEST(ProcessObjects, ExistOnlyWhileTheirOwnerDoes) {
    ASSERT_FALSE(anyInstalled()) << "something was made before its owner";
    {
        ProcessObjects objects;
        EXPECT_EQ(engine::Director::getInstance(), &objects.director());
        EXPECT_EQ(engine::FileUtils::getInstance(), &objects.files());
        EXPECT_EQ(engine::TextureCache::getInstance(), &objects.textures());
        EXPECT_EQ(LanguageManager::getInstance(), &objects.strings());
        EXPECT_EQ(ViewState::getInstance(), &objects.view());
        EXPECT_EQ(RemoteSettings::getInstance(), &objects.remote());
        EXPECT_EQ(RewardTimer::getInstance(), &objects.rewardTimer());
        EXPECT_EQ(objects.stats(), nullptr) << "no records until a settings file is opened";
        objects.openPlayerRecords(":memory:");
        ASSERT_NE(objects.stats(), nullptr);
        EXPECT_EQ(platform::StatsStore::getInstance(), objects.stats());
        EXPECT_EQ(platform::MatchSaveStore::getInstance(), objects.saves());
    }
    EXPECT_FALSE(anyInstalled()) << "something outlived its owner";
    EXPECT_EQ(platform::MatchSaveStore::installed(), nullptr);
}

TEST(ProcessObjects, AShownSceneLeavesBeforeAnythingItUsesIsDestroyed) {
    std::vector<std::string> seen;
    {
        ProcessObjects objects;
        objects.openPlayerRecords(":memory:");
        objects.view().visibleWidth = 480;
        auto scene = engine::Scene::create();
        scene->addChild(std::make_shared<Probe>(objects, seen));
        objects.director().runWithScene(std::move(scene));
        objects.director().mainLoop(0);
    }
    // The stack was emptied before the scene left; its last reads found every object in place.
    EXPECT_EQ(seen, (std::vector<std::string>{"exit: You 480.000000 0 stats", "gone: You"}));
}

TEST(ProcessObjects, ANodeKeptPastTheEndHasNothingLeftToUnregister) {
    std::shared_ptr<engine::Node> kept;
    {
        ProcessObjects objects;
        kept = engine::Node::create();
        kept->runAction(engine::DelayTime::create(5));
        kept->scheduleOnce([](float) {}, 1, "later");
    }
    kept.reset();  // would reach into the destroyed Director's action manager and scheduler
    SUCCEED();
}

TEST(ProcessObjects, SecondOwnerAndUseAfterTheEndStopTheProgramWithTheObjectsName) {
#ifdef VK_TESTS_UNDER_EMULATION
    GTEST_SKIP() << "death tests re-execute the program, which user-mode emulation cannot";
#endif
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(
        {
            { ProcessObjects objects; }
            engine::Director::getInstance()->getSceneCount();
        },
        "Director.*outside its owner's lifetime");
    EXPECT_DEATH(LanguageManager::getInstance(), "LanguageManager.*outside its owner's lifetime");
    EXPECT_DEATH(
        {
            ProcessObjects first;
            ProcessObjects second;
        },
        "a second owner");
}
