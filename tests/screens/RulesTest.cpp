// The rules screen: the text, where it stands when the screen opens, scrolling to its end, the
// back button and the back key, and the localized caption of the back button.

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <memory>
#include <vector>

#include "engine/core/Device.h"
#include "engine/core/Label.h"
#include "engine/core/ScrollView.h"
#include "screens/MenuScene.h"
#include "screens/RulesScene.h"
#include "screens/ScreenFixture.h"
#include "startup/ProcessObjects.h"
#include "support/TestServices.h"
#include "ui/LanguageManager.h"

using namespace engine;

namespace {

class RulesTest : public ScreenTest {
  protected:
    void open() {
        auto* d = Director::getInstance();
        // Watched, not held: with a scene already running, the new menu only takes its place
        // at the next frame, and the one it replaces is freed then.
        auto menu = MenuScene::createScene(testServices());
        menuScene = menu;
        d->runWithScene(std::move(menu));
        d->pushScene(RulesScene::createScene(testServices()));
        d->mainLoop(0);
        rules = runningLayer<RulesScene>();
        ASSERT_NE(rules, nullptr);
        for (const auto& c : rules->getChildren())
            if (auto* s = dynamic_cast<ScrollView*>(c.get())) scroll = s;
        ASSERT_NE(scroll, nullptr);
        label = dynamic_cast<Label*>(scroll->getContainer()->getChildren().at(0).get());
        ASSERT_NE(label, nullptr);
    }
    float labelTop() const {
        return label->convertToWorldSpace({0, label->getContentSize().height}).y;
    }
    float labelBottom() const { return label->convertToWorldSpace({0, 0}).y; }
    float lineHeight() const { return label->getFontSize() * 1.25f; }

    std::weak_ptr<Scene> menuScene;
    RulesScene* rules = nullptr;
    ScrollView* scroll = nullptr;
    Label* label = nullptr;
};

TEST_F(RulesTest, TextStartsAndEndsWithItsFirstAndLastLines) {
    const std::string text = RulesScene::rulesText();
    EXPECT_EQ(text.rfind("App. Infos :\n\n", 0), 0u);
    const std::string last = " if one of these cards is a 2, than the user scores 20\n";
    EXPECT_EQ(text.substr(text.size() - last.size()), last);
    EXPECT_NE(text.find("10 Bastos (Zraw\xC3\xA9tes)\n"), std::string::npos);
    EXPECT_NE(text.find(" Card  2: if the played card"), std::string::npos);
}

TEST_F(RulesTest, FirstLineIsAtTheTopAndDraggingUpRevealsTheLastLine) {
    open();
    const float H = 320;
    const Rect back = rules->getChildByTag(RulesScene::kBackTag)->getBoundingBox();
    // The text begins right under the back button, fully on screen, light on the dark page.
    EXPECT_LT(labelTop(), back.getMinY());
    EXPECT_GT(labelTop(), back.getMinY() - 2 * lineHeight());
    const Color4B ink = label->getTextColor();
    EXPECT_GT(ink.r + ink.g + ink.b, 3 * 200);
    // Most of the text lies below the view at first.
    EXPECT_LT(labelBottom(), -100);

    auto* e = Director::getInstance()->getEventDispatcher();
    Vec2 at{240, 60};
    e->dispatchTouchBegan(3, at);
    for (int i = 0; i < 60; ++i) {
        at.y += 20;
        if (at.y > 260) {
            e->dispatchTouchEnded(3, at);
            at.y = 60;
            e->dispatchTouchBegan(3, at);
        }
        e->dispatchTouchMoved(3, at);
    }
    e->dispatchTouchEnded(3, at);
    run(0.5);  // slides back from past the end
    EXPECT_FLOAT_EQ(scroll->getContentOffset().y, scroll->maxContainerOffset().y);
    // The last line stands whole inside the view, near its bottom.
    const float viewBottom = scroll->convertToWorldSpace({0, 0}).y;
    EXPECT_GE(labelBottom(), viewBottom - 0.5f);
    EXPECT_GE(labelBottom(), 0.f);
    EXPECT_LT(labelBottom() + lineHeight(), H / 2);
}

TEST_F(RulesTest, WheelAndKeysScrollToTheTrueEndsAndNoFurther) {
    open();
    auto* e = Director::getInstance()->getEventDispatcher();
    auto press = [&](KeyCode k) {
        e->dispatchKey(k, true);
        e->dispatchKey(k, false);
    };
    const float top = scroll->minContainerOffset().y, end = scroll->maxContainerOffset().y;
    const float line = lineHeight();
    struct Step {
        const char* what;
        std::function<void()> act;
        float expected;  // content offset afterwards, from the top
    };
    const std::vector<Step> steps{
        {"wheel towards the reader",
         [&] {
             e->dispatchMouseScroll({240, 160}, 1);
         },
         3 * line},
        {"arrow down", [&] { press(KeyCode::KEY_DOWN_ARROW); }, 4 * line},
        {"arrow up", [&] { press(KeyCode::KEY_UP_ARROW); }, 3 * line},
        {"wheel away, past the top",
         [&] {
             e->dispatchMouseScroll({240, 160}, -5);
         },
         0},
        {"arrow up at the top", [&] { press(KeyCode::KEY_UP_ARROW); }, 0},
        {"end", [&] { press(KeyCode::KEY_END); }, end - top},
        {"arrow down at the end", [&] { press(KeyCode::KEY_DOWN_ARROW); }, end - top},
        {"home", [&] { press(KeyCode::KEY_HOME); }, 0},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.what);
        step.act();
        EXPECT_NEAR(scroll->getContentOffset().y - top, step.expected, 0.01f);
    }
    // Page Down walks the whole text in view-sized steps, each keeping a line of the last, and
    // stops with the last line in view.
    const float view = scroll->getViewSize().height;
    int pages = 0;
    for (float before = -1; scroll->getContentOffset().y != before && pages < 100; ++pages) {
        before = scroll->getContentOffset().y;
        press(KeyCode::KEY_PG_DOWN);
        const float moved = scroll->getContentOffset().y - before;
        EXPECT_LE(moved, view - line + 0.01f);
    }
    EXPECT_FLOAT_EQ(scroll->getContentOffset().y, end);
    EXPECT_GE(pages, 2);  // at least one step that moved, then one at the end
    press(KeyCode::KEY_PG_UP);
    EXPECT_LT(scroll->getContentOffset().y, end);
}

TEST_F(RulesTest, BackButtonPopsToTheMenuAndTheBackKeyBuildsANewOne) {
    open();
    tapNode(rules->getChildByTag(RulesScene::kBackTag));
    run(0.1);
    EXPECT_EQ(runningScene(), menuScene.lock().get());

    open();
    releaseBack();
    run(0.6);  // the 0.5 s fade
    EXPECT_NE(runningLayer<MenuScene>(), nullptr);
    // A new menu: the one under the rules is gone, or is not the one running.
    const std::shared_ptr<Scene> old = menuScene.lock();
    EXPECT_TRUE(old == nullptr || old.get() != runningScene());
    EXPECT_EQ(runningLayer<RulesScene>(), nullptr);
}

// The string table is chosen once per process, so each language is checked in a fresh one.
class RulesCaptionTest : public ::testing::TestWithParam<std::pair<LanguageType, const char*>> {};

// Runs natively only: the thread-safe death test re-executes the test program, which user-mode
// emulation (the ARM cross tests) cannot do without the kernel's binfmt_misc.
TEST_P(RulesCaptionTest, BackButtonSpeaksTheDeviceLanguageWhileTheTextStaysEnglish) {
#ifdef VK_TESTS_UNDER_EMULATION
    GTEST_SKIP() << "re-executing the program is not possible under user-mode emulation";
#endif
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const auto [language, caption] = GetParam();
    EXPECT_EXIT(
        {
            auto device = std::make_unique<Device>();
            device->setCurrentLanguage(language);
            testProcessObjects().setDevice(std::move(device));
            auto scene = RulesScene::createScene(testServices());
            auto* layer = scene->getChildren().at(0).get();
            auto* back = dynamic_cast<Button*>(layer->getChildByTag(RulesScene::kBackTag));
            const bool english = RulesScene::rulesText().rfind("App. Infos :", 0) == 0;
            std::exit(back && back->getTitleText() == caption && english ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

INSTANTIATE_TEST_SUITE_P(Languages, RulesCaptionTest,
                         ::testing::Values(std::make_pair(LanguageType::ENGLISH, " < BACK "),
                                           std::make_pair(LanguageType::FRENCH, " < RETOUR "),
                                           std::make_pair(LanguageType::ARABIC, " < ROJOU3 "),
                                           std::make_pair(LanguageType::GERMAN, " < BACK ")));

}  // namespace
