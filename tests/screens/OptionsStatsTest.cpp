// The options and statistics screens: the way there from the menu and back, what each option row
// stores and what the player then hears, the figures and bars of the statistics, the reset and its
// question, and a check that every piece of text and every button fits on the screen without
// overlapping another, in each language, from the smallest screen to a wide one.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "engine/core/Audio.h"
#include "engine/core/Label.h"
#include "engine/core/Sprite.h"
#include "game/Match.h"
#include "game/Random.h"
#include "game/ViewState.h"
#include "platform/GameOptions.h"
#include "platform/MatchSaveStore.h"
#include "platform/Speech.h"
#include "platform/StatsStore.h"
#include "screens/MenuScene.h"
#include "screens/OptionsScene.h"
#include "screens/ScreenFixture.h"
#include "screens/ScreenFrame.h"
#include "screens/StatsScene.h"
#include "support/TestServices.h"
#include "ui/FocusRing.h"
#include "ui/LanguageManager.h"
#include "ui/PlayerSettings.h"
#include "ui/SlidingButton.h"

using namespace engine;
using platform::Outcome;
using Row = OptionsScene::Row;

namespace {

// A node's box in world co-ordinates.
Rect worldBox(const Node* n) {
    const Size c = n->getContentSize();
    const Vec2 corners[] = {{0, 0}, {c.width, 0}, {0, c.height}, {c.width, c.height}};
    float x0 = 1e9f, y0 = 1e9f, x1 = -1e9f, y1 = -1e9f;
    for (Vec2 p : corners) {
        const Vec2 w = n->convertToWorldSpace(p);
        x0 = std::min(x0, w.x);
        y0 = std::min(y0, w.y);
        x1 = std::max(x1, w.x);
        y1 = std::max(y1, w.y);
    }
    return Rect(x0, y0, x1 - x0, y1 - y0);
}

struct Piece {
    const Node* node;
    std::string what;
    Rect box;
};

// The pieces a player reads or touches: labels, buttons (with their caption) and the bars of a
// picture, each visible and of some size. Backgrounds and panels are what they stand on.
void collectPieces(const Node* n, std::vector<Piece>& out) {
    if (!n->isVisible()) return;
    const bool button = dynamic_cast<const Button*>(n) != nullptr;
    const auto* label = dynamic_cast<const Label*>(n);
    const bool bar = n->getTag() >= StatsScene::kWonBarTag &&
                     n->getTag() < StatsScene::kLostBarTag + 10 && dynamic_cast<const Sprite*>(n);
    if (button || label || bar) {
        const Rect box = worldBox(n);
        if (box.size.width > 0 && box.size.height > 0) {
            std::string what = label ? "label '" + label->getString() + "'"
                               : button
                                   ? "button '" + static_cast<const Button*>(n)->getTitleText() +
                                         "' tag " + std::to_string(n->getTag())
                                   : "bar " + std::to_string(n->getTag());
            out.push_back({n, what, box});
        }
        if (button) return;  // the caption is part of the button
    }
    for (const auto& c : n->getChildren()) collectPieces(c.get(), out);
}

// Every piece inside the screen, no two overlapping (touching edges is fine). Pieces with a tag
// in `except` are left out.
std::string fitProblems(const Node* root, float W, float H, const std::vector<int>& except = {}) {
    std::vector<Piece> pieces;
    collectPieces(root, pieces);
    std::erase_if(pieces, [&](const Piece& p) {
        return std::find(except.begin(), except.end(), p.node->getTag()) != except.end();
    });
    std::ostringstream out;
    const float eps = 0.5f;
    auto str = [](const Rect& r) {
        std::ostringstream s;
        s << "(" << r.origin.x << "," << r.origin.y << " " << r.size.width << "x" << r.size.height
          << ")";
        return s.str();
    };
    for (size_t i = 0; i < pieces.size(); ++i) {
        const Rect& a = pieces[i].box;
        if (a.origin.x < -eps || a.origin.y < -eps || a.origin.x + a.size.width > W + eps ||
            a.origin.y + a.size.height > H + eps)
            out << pieces[i].what << " " << str(a) << " leaves the screen\n";
        for (size_t j = i + 1; j < pieces.size(); ++j) {
            const Rect& b = pieces[j].box;
            const bool apart = a.origin.x + a.size.width <= b.origin.x + eps ||
                               b.origin.x + b.size.width <= a.origin.x + eps ||
                               a.origin.y + a.size.height <= b.origin.y + eps ||
                               b.origin.y + b.size.height <= a.origin.y + eps;
            if (!apart)
                out << pieces[i].what << " " << str(a) << " overlaps " << pieces[j].what << " "
                    << str(b) << "\n";
        }
    }
    if (pieces.size() < 3) out << "only " << pieces.size() << " pieces found\n";
    return out.str();
}

class OptionsStatsTest : public ScreenTest {
  protected:
    void SetUp() override {
        ScreenTest::SetUp();
        Director::getInstance()->setAudio(std::make_unique<RecordingAudio>());
    }
    void TearDown() override {
        if (auto* device = Director::getInstance()->getDevice())
            device->setCurrentLanguage(LanguageType::ENGLISH);
        LanguageManager::getInstance()->fillENValues();
        setScreen(480, 320);
        ScreenTest::TearDown();
    }
    static void setScreen(float W, float H) {
        auto* s = ViewState::getInstance();
        s->visibleWidth = W;
        s->visibleHeight = H;
        s->centerX = W / 2;
        s->centerY = H / 2;
    }
    static RecordingAudio& audio() {
        return *static_cast<RecordingAudio*>(Director::getInstance()->getAudio());
    }
    MenuScene* openMenu() {
        auto* d = Director::getInstance();
        d->runWithScene(MenuScene::createScene(testServices()));
        d->mainLoop(0);
        menu = runningLayer<MenuScene>();
        return menu;
    }
    // Pushes a screen over the menu, as the menu's buttons do, without the fade.
    template <class T>
    T* openOver() {
        openMenu();
        Director::getInstance()->pushScene(T::createScene(testServices()));
        Director::getInstance()->mainLoop(0);
        return runningLayer<T>();
    }
    static platform::StatsStore* stats() { return platform::StatsStore::getInstance(); }

    MenuScene* menu = nullptr;
};

TEST_F(OptionsStatsTest, MenuOpensEachScreenAndItsBackButtonAndBackKeyReturnToTheSameMenu) {
    struct Case {
        const char* name;
        SlidingButton* MenuScene::*button;
        bool useKey;
    };
    const Case cases[] = {{"options, back button", &MenuScene::optionsButton, false},
                          {"options, back key", &MenuScene::optionsButton, true},
                          {"statistics, back button", &MenuScene::statsButton, false},
                          {"statistics, back key", &MenuScene::statsButton, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Director::getInstance()->reset();
        openMenu();
        Scene* menuScene = runningScene();
        SlidingButton* b = menu->*c.button;
        ASSERT_NE(b, nullptr);
        tapNode(b);
        tapNode(b);  // a second tap during the fade opens nothing more
        run(0.6);
        ASSERT_EQ(Director::getInstance()->getSceneCount(), 2u);
        const bool options = c.button == &MenuScene::optionsButton;
        EXPECT_EQ(runningLayer<OptionsScene>() != nullptr, options);
        EXPECT_EQ(runningLayer<StatsScene>() != nullptr, !options);
        if (c.useKey) {
            releaseBack();
        } else {
            Layer* screen = options ? static_cast<Layer*>(runningLayer<OptionsScene>())
                                    : static_cast<Layer*>(runningLayer<StatsScene>());
            tapNode(screen->getChildByTag(screens::kFrameBackTag));
        }
        run(0.1);
        EXPECT_EQ(runningScene(), menuScene);
        EXPECT_EQ(Director::getInstance()->getSceneCount(), 1u);
        // The menu answers again.
        tapNode(b);
        run(0.6);
        EXPECT_EQ(Director::getInstance()->getSceneCount(), 2u);
    }
}

TEST_F(OptionsStatsTest, EachOptionRowStoresItsNextChoiceAndSurvivesReopening) {
    struct Case {
        Row row;
        const char* key;
        std::vector<std::string> stored;  // after each tap, as the store's text
        std::vector<std::string> shown;   // the button's caption after each tap
    };
    const Case cases[] = {
        {Row::Volume,
         "opt_effectsvolume",
         {"0", "25", "50", "75", "100"},
         {"0%", "25%", "50%", "75%", "100%"}},
        {Row::Voice, "opt_voicelines", {"false", "true"}, {"Off", "On"}},
        {Row::Pace, "opt_cpupace", {"fast", "instant", "normal"}, {"Fast", "Instant", "Normal"}},
        {Row::Flight, "opt_flightspeed", {"fast", "normal"}, {"Fast", "Normal"}},
        {Row::Lift, "opt_liftplayable", {"true", "false"}, {"On", "Off"}},
        {Row::PointPack, "opt_pointpack", {"true", "false"}, {"On", "Off"}},
        {Row::Computer,
         "cpustyle2",
         {"expert", "easy", "classic"},
         {"2: Expert", "2: Easy", "2: Classic"}},
        {Row::MoveLog, "movelog", {"true", "false"}, {"On", "Off"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        Director::getInstance()->reset();
        auto* screen = openOver<OptionsScene>();
        ASSERT_NE(screen, nullptr);
        SlidingButton* b = screen->valueButton(c.row);
        ASSERT_NE(b, nullptr);
        for (size_t i = 0; i < c.stored.size(); ++i) {
            tapNode(b);
            // The memory store keeps types; read each back through its own type.
            const std::string stored =
                c.row == Row::Volume ? std::to_string(store()->getIntegerForKey(c.key, -1))
                : (c.row == Row::Pace || c.row == Row::Flight || c.row == Row::Computer)
                    ? store()->getStringForKey(c.key, "?")
                    : (store()->getBoolForKey(c.key, false) == store()->getBoolForKey(c.key, true)
                           ? (store()->getBoolForKey(c.key, false) ? "true" : "false")
                           : "missing");
            EXPECT_EQ(stored, c.stored[i]) << "tap " << i + 1;
            EXPECT_EQ(b->getTitleText(), c.shown[i]) << "tap " << i + 1;
        }
        // One more tap, then a screen built afresh shows what was stored.
        tapNode(b);
        const std::string now = b->getTitleText();
        Director::getInstance()->popScene();
        Director::getInstance()->pushScene(OptionsScene::createScene(testServices()));
        Director::getInstance()->mainLoop(0);
        auto* again = runningLayer<OptionsScene>();
        ASSERT_NE(again, nullptr);
        EXPECT_EQ(again->valueButton(c.row)->getTitleText(), now);
        EXPECT_EQ(again->options(), platform::GameOptions::load(store()));
    }
}

TEST_F(OptionsStatsTest, TheVolumeReachesTheAudioServiceAndIsHeardOnlyWithSoundOn) {
    auto* screen = openOver<OptionsScene>();
    ASSERT_NE(screen, nullptr);
    SlidingButton* volume = screen->valueButton(Row::Volume);
    tapNode(volume);  // 100 -> 0: silent, nothing played
    EXPECT_FLOAT_EQ(audio().getEffectsVolume(), 0.f);
    EXPECT_TRUE(audio().played.empty());
    tapNode(volume);  // 25
    ASSERT_EQ(audio().played.size(), 1u);
    EXPECT_EQ(audio().played[0], OptionsScene::kSampleEffect);
    EXPECT_FLOAT_EQ(audio().volumes[0], 0.25f);

    // With the menu's switch off the level still changes, but the sample stays silent.
    store()->setBoolForKey("sndeffects", false);
    tapNode(volume);  // 50
    EXPECT_FLOAT_EQ(audio().getEffectsVolume(), 0.5f);
    EXPECT_EQ(audio().played.size(), 1u);
    EXPECT_FALSE(store()->getBoolForKey("sndeffects", true));
}

// From the keyboard: Tab walks the rows' buttons in order and Enter moves the focused one on (a
// blind player reaches the speech switch without the mouse).
// Each table keeps its own level; a table with none of its own takes the one "cpustyle" holds
// for every table.
TEST_F(OptionsStatsTest, EachTableHasItsOwnComputerLevel) {
    store()->setStringForKey("cpustyle", "expert");
    auto* screen = openOver<OptionsScene>();
    ASSERT_NE(screen, nullptr);
    for (int seats = 2; seats <= 4; ++seats)
        EXPECT_EQ(screen->levelButton(seats)->getTitleText(), std::to_string(seats) + ": Expert");
    tapNode(screen->levelButton(4));
    EXPECT_EQ(store()->getStringForKey("cpustyle4", "?"), "easy");
    EXPECT_EQ(screen->levelButton(4)->getTitleText(), "4: Easy");
    EXPECT_EQ(screen->levelButton(3)->getTitleText(), "3: Expert");
    EXPECT_EQ(store()->getStringForKey("cpustyle", "?"), "expert");
    EXPECT_EQ(playersettings::cpuStyle(4), "easy");
    EXPECT_EQ(playersettings::cpuStyle(3), "expert");
}

TEST_F(OptionsStatsTest, TheOptionsAreReachedFromTheKeyboard) {
    auto* screen = openOver<OptionsScene>();
    ASSERT_NE(screen, nullptr);
    auto* keys = Director::getInstance()->getEventDispatcher();
    auto key = [&](KeyCode k) {
        keys->dispatchKey(k, true);
        keys->dispatchKey(k, false);
        Director::getInstance()->mainLoop(0.1f);
    };
    platform::setSpeechConnector([](std::string*) -> std::unique_ptr<platform::Speech> {
        return platform::createNullSpeech();
    });
    // The computer row holds three buttons, one per table.
    for (int i = 0; i <= static_cast<int>(Row::Speech) + 2; ++i) key(KeyCode::KEY_TAB);
    key(KeyCode::KEY_RETURN);
    EXPECT_TRUE(store()->getBoolForKey("speech", false));
    EXPECT_EQ(screen->valueButton(Row::Speech)->getTitleText(), "On");
    platform::setSpeechConnector(nullptr);
}

// The language row: the device's language by default, then English, French and Arabic and round
// again, each stored and taken at once by the options screen and the menu under it (both built
// anew), the keyboard's focus kept on the row.
TEST_F(OptionsStatsTest, TheLanguageIsChosenOnTheOptionsScreenAndTheDevicesIsTheDefault) {
    Director::getInstance()->getDevice()->setCurrentLanguage(LanguageType::FRENCH);
    LanguageManager::useLanguage(playersettings::language());
    auto* screen = openOver<OptionsScene>();
    ASSERT_NE(screen, nullptr);
    auto caption = [](OptionsScene* o) {
        return static_cast<Label*>(
                   o->getChildByTag(OptionsScene::kCaptionTag + static_cast<int>(Row::Language)))
            ->getString();
    };
    EXPECT_EQ(caption(screen), "Langue");
    EXPECT_EQ(screen->valueButton(Row::Language)->getTitleText(), "De l'appareil");
    EXPECT_EQ(LanguageManager::getInstance()->getStringForKey("yousureno"), "NON");

    const struct {
        const char* stored;
        const char* caption;
        const char* shown;
        const char* no;  // a text of the string table
    } steps[] = {{"en", "Language", "English", "NO"},
                 {"fr", "Langue", "Français", "NON"},
                 {"ar", "Logha", "Darija", "LLA"},
                 {"", "Langue", "De l'appareil", "NON"}};
    for (const auto& step : steps) {
        SCOPED_TRACE(step.stored);
        screen->focusRow(Row::Language);
        screen->advance(Row::Language);
        Director::getInstance()->mainLoop(0);
        EXPECT_EQ(store()->getStringForKey(playersettings::kLanguageKey, "?"), step.stored);
        EXPECT_EQ(LanguageManager::getInstance()->getStringForKey("yousureno"), step.no);
        ASSERT_EQ(Director::getInstance()->getSceneCount(), 2u);
        auto* again = runningLayer<OptionsScene>();
        ASSERT_NE(again, nullptr);
        ASSERT_NE(again, screen) << "the screen is built anew";
        screen = again;
        EXPECT_EQ(caption(screen), step.caption);
        EXPECT_EQ(screen->valueButton(Row::Language)->getTitleText(), step.shown);
        auto* ring = dynamic_cast<FocusRing*>(screen->getChildren().back().get());
        ASSERT_NE(ring, nullptr);
        EXPECT_EQ(ring->focused(), screen->valueButton(Row::Language));
    }
    // Back to a menu in the language now in use.
    screen->advance(Row::Language);  // English
    Director::getInstance()->mainLoop(0);
    Director::getInstance()->popScene();
    Director::getInstance()->mainLoop(0);
    auto* menuNow = runningLayer<MenuScene>();
    ASSERT_NE(menuNow, nullptr);
    EXPECT_NE(menuNow, menu);
    EXPECT_EQ(playersettings::language(), LanguageType::ENGLISH);
}

// The spoken announcements' switch turns the announcer on and off; turned on where no speech
// service answers, it says so beside the switch.
TEST_F(OptionsStatsTest, TheSpeechRowSwitchesTheAnnouncerAndSaysWhenNoServiceAnswers) {
    struct Case {
        const char* name;
        bool serviceAnswers;
        const char* shownWhenOn;
    };
    const Case cases[] = {{"a service", true, "On"},
                          {"no service", false, "On - No speech service found"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Director::getInstance()->reset();
        platform::setSpeechConnector(
            [&c](std::string* whyNot) -> std::unique_ptr<platform::Speech> {
                if (c.serviceAnswers) return platform::createNullSpeech();
                if (whyNot) *whyNot = "nobody listens";
                return nullptr;
            });
        auto* screen = openOver<OptionsScene>();
        ASSERT_NE(screen, nullptr);
        SlidingButton* b = screen->valueButton(Row::Speech);
        ASSERT_NE(b, nullptr);
        EXPECT_EQ(b->getTitleText(), "Off");
        tapNode(b);
        EXPECT_TRUE(store()->getBoolForKey("speech", false));
        EXPECT_TRUE(platform::announcer().enabled());
        // The announcer connects in the background; the switch shows what it found at its next
        // look.
        ASSERT_TRUE(platform::announcer().settle(std::chrono::seconds(2)));
        Director::getInstance()->mainLoop(0.3f);
        EXPECT_EQ(b->getTitleText(), c.shownWhenOn);
        tapNode(b);
        EXPECT_FALSE(store()->getBoolForKey("speech", true));
        EXPECT_FALSE(platform::announcer().enabled());
        EXPECT_EQ(b->getTitleText(), "Off");
    }
    platform::setSpeechConnector(nullptr);
}

TEST_F(OptionsStatsTest, StatisticsShowTheStoredFiguresAndBars) {
    for (Outcome o : {Outcome::Won, Outcome::Won, Outcome::Lost, Outcome::Won})
        stats()->recordMatchEnd(2, o);
    stats()->recordRoundEnd(2, 7);
    stats()->recordRoundEnd(2, 0);
    stats()->recordMatchEnd(4, Outcome::Lost);
    stats()->recordMatchEnd(4, Outcome::Left);
    auto* screen = openOver<StatsScene>();
    ASSERT_NE(screen, nullptr);
    EXPECT_EQ(screen->shown().tables, stats()->read().tables);

    std::vector<std::string> texts;
    std::vector<Piece> pieces;
    collectPieces(screen->getChildByTag(StatsScene::kFiguresTag), pieces);
    for (const Piece& p : pieces) texts.push_back(static_cast<const Label*>(p.node)->getString());
    for (const char* want : {"Played", "Won", "Lost", "Left", "Best streak", "3.5", "-"})
        EXPECT_NE(std::find(texts.begin(), texts.end(), want), texts.end()) << want;

    // Bars scaled to the largest count (3 won at two seats); none for a count of zero.
    Node* bars = screen->getChildByTag(StatsScene::kBarsTag);
    auto height = [bars](int tag) {
        Node* n = bars->getChildByTag(tag);
        return n ? n->getContentSize().height * n->getScaleY() : 0.f;
    };
    const float full = StatsScene::kBarHeight;
    EXPECT_FLOAT_EQ(height(StatsScene::kWonBarTag + 2), full);
    EXPECT_FLOAT_EQ(height(StatsScene::kLostBarTag + 2), full / 3);
    EXPECT_FLOAT_EQ(height(StatsScene::kLostBarTag + 4), full / 3);
    EXPECT_EQ(bars->getChildByTag(StatsScene::kWonBarTag + 4), nullptr);
    EXPECT_EQ(bars->getChildByTag(StatsScene::kWonBarTag + 3), nullptr);
    EXPECT_EQ(bars->getChildByTag(StatsScene::kLostBarTag + 3), nullptr);
}

TEST_F(OptionsStatsTest, ResetAsksFirstAndOnlyYesErases) {
    stats()->recordMatchEnd(3, Outcome::Won);
    stats()->recordRoundEnd(3, 4);
    const auto before = stats()->read().tables;
    auto* screen = openOver<StatsScene>();
    ASSERT_NE(screen, nullptr);
    Node* reset = screen->getChildByTag(StatsScene::kResetTag);
    auto board = [screen] { return screen->getChildByTag(screens::kQuestionTag); };

    // "No", then the back key: the question goes, the figures stay.
    tapNode(reset);
    ASSERT_NE(board(), nullptr);
    tapNode(board()->getChildByTag(screens::kQuestionNoTag));
    EXPECT_EQ(board(), nullptr);
    EXPECT_EQ(screen->getChildByTag(screens::kQuestionOverlayTag), nullptr);
    tapNode(reset);
    ASSERT_NE(board(), nullptr);
    releaseBack();
    EXPECT_EQ(board(), nullptr);
    EXPECT_EQ(runningLayer<StatsScene>(), screen);  // the key closed only the question
    EXPECT_EQ(stats()->read().tables, before);

    // While the question is open, the buttons under it take no touch.
    tapNode(reset);
    ASSERT_NE(board(), nullptr);
    tapNode(screen->getChildByTag(screens::kFrameBackTag));
    run(0.1);
    EXPECT_EQ(runningLayer<StatsScene>(), screen);
    ASSERT_NE(board(), nullptr);

    tapNode(board()->getChildByTag(screens::kQuestionYesTag));
    EXPECT_EQ(board(), nullptr);
    EXPECT_EQ(stats()->read().tables, platform::StatsSnapshot().tables);
    EXPECT_EQ(screen->shown().tables, platform::StatsSnapshot().tables);
    EXPECT_EQ(
        screen->getChildByTag(StatsScene::kBarsTag)->getChildByTag(StatsScene::kWonBarTag + 3),
        nullptr);
}

// Every text and button inside the screen and clear of the others: at the smallest screen (480 x
// 320), at 1920 x 1080 (569 x 320 points, the height being fixed) and at 2560 x 1080 (759 x 320),
// in each language, with large figures, and with the reset question open.
TEST_F(OptionsStatsTest, ScreensFitWithoutOverlapAtEachSizeAndLanguage) {
    for (int i = 0; i < 3; ++i) stats()->recordMatchEnd(4, Outcome::Won);
    for (int i = 0; i < 1234; ++i) stats()->recordRoundEnd(3, 20);
    stats()->recordMatchEnd(3, Outcome::Lost);
    const struct { float W, H; } sizes[] = {{480, 320}, {569, 320}, {759, 320}};
    const struct { const char* name; } languages[] = {{"en"}, {"fr"}, {"ar"}};
    for (const auto& size : sizes) {
        for (const auto& language : languages) {
            SCOPED_TRACE(std::string(language.name) + " " + std::to_string(int(size.W)) + "x" +
                         std::to_string(int(size.H)));
            Director::getInstance()->reset();
            // Chosen on the options screen, so that every text of the screens follows (the
            // table's and the options' own words too), with the language row's longest choices.
            playersettings::setChosenLanguage(language.name);
            LanguageManager::useLanguage(playersettings::language());
            setScreen(size.W, size.H);
            // Options with the longest choices shown.
            platform::GameOptions wide;
            wide.cpuPace = platform::CpuPace::Instant;
            wide.voiceLines = false;
            wide.save(*store());
            // A saved match, so that the menu offers to continue it.
            Match saved(4);
            {
                SeededRandom rnd(9);
                ScopedRandomSource scope(rnd);
                saved.startAndDeal();
            }
            platform::MatchSaveStore::getInstance()->save(
                {4, saved.serialize(), {"You", "Zarkun", "Lina", "Omar"}});
            auto* options = openOver<OptionsScene>();
            ASSERT_NE(options, nullptr);
            EXPECT_EQ(fitProblems(options, size.W, size.H), "") << "options";

            Director::getInstance()->popScene();
            Director::getInstance()->pushScene(StatsScene::createScene(testServices()));
            Director::getInstance()->mainLoop(0);
            auto* statsScreen = runningLayer<StatsScene>();
            ASSERT_NE(statsScreen, nullptr);
            EXPECT_EQ(fitProblems(statsScreen, size.W, size.H), "") << "statistics";
            statsScreen->askReset();
            EXPECT_EQ(
                fitProblems(statsScreen->getChildByTag(screens::kQuestionTag), size.W, size.H), "")
                << "reset question";

            // The menu's row of round buttons, the options and statistics included. The players
            // buttons keep their own places, where their pictures' margins overlap at this size.
            Director::getInstance()->popScene();
            Director::getInstance()->mainLoop(0);
            ASSERT_NE(menu, nullptr);
            const std::vector<int> players = {
                MenuScene::kTwoPlayersTag, MenuScene::kThreePlayersTag, MenuScene::kFourPlayersTag};
            EXPECT_EQ(
                fitProblems(menu->getChildByTag(MenuScene::kButtonsLayer), size.W, size.H, players),
                "")
                << "menu";
            // The offer to continue stands clear of the players buttons, on the screen.
            ASSERT_NE(menu->continueButton, nullptr);
            const Rect offer = worldBox(menu->continueButton);
            EXPECT_GE(offer.origin.x, 0);
            EXPECT_GE(offer.origin.y, 0);
            EXPECT_LE(offer.origin.x + offer.size.width, size.W);
            for (int tag : players) {
                const Rect b =
                    worldBox(menu->getChildByTag(MenuScene::kButtonsLayer)->getChildByTag(tag));
                EXPECT_TRUE(offer.origin.y + offer.size.height <= b.origin.y ||
                            offer.origin.x + offer.size.width <= b.origin.x ||
                            b.origin.x + b.size.width <= offer.origin.x)
                    << "the offer overlaps players button " << tag;
            }
        }
    }
}

}  // namespace
