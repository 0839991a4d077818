// Every text the game can show, in each of its fonts: the font that ends up drawing it has every
// one of its glyphs, so that no letter is drawn as a box or as some other letter.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "engine/core/Director.h"
#include "engine/sdl/TtfFonts.h"
#include "screens/RulesScene.h"
#include "screens/ScreenFixture.h"
#include "support/ProcessTempDir.h"
#include "support/ScreenShape.h"
#include "ui/LanguageManager.h"

using namespace engine;

namespace {

// The game's font names, from the list the build installs them by.
std::vector<std::string> gameFonts() {
    std::vector<std::string> names;
    std::ifstream list(VK_FONT_LIST);
    std::string line;
    while (std::getline(list, line))
        if (!line.empty() && line[0] != '#') names.push_back(line.substr(0, line.find('|')));
    return names;
}

std::string codePoints(const std::u32string& s) {
    std::string out;
    for (char32_t c : s) {
        char buf[16];
        std::snprintf(buf, sizeof buf, " U+%04X", static_cast<unsigned>(c));
        out += buf;
    }
    return out;
}

class GlyphTest : public ScreenTest {
  protected:
    void SetUp() override {
        ScreenTest::SetUp();
        const std::string root = testsupport::processTempDir("vk-glyphs-");
        ASSERT_TRUE(useWindow({480, 320}, root)) << "the game's fonts are not installed";
        fonts = gameFonts();
        ASSERT_FALSE(fonts.empty());
    }
    void TearDown() override {
        LanguageManager::getInstance()->fillENValues();
        ScreenTest::TearDown();
        Director::getInstance()->setFontMetrics(std::make_unique<EstimatedFontMetrics>());
    }

    FontLibrary library;
    std::vector<std::string> fonts;
};

TEST_F(GlyphTest, EveryTextOfTheThreeTablesHasEveryGlyphInTheFontThatDrawsIt) {
    LanguageManager en(LanguageType::ENGLISH), fr(LanguageType::FRENCH), ar(LanguageType::ARABIC);
    struct Text {
        std::string where;
        std::string text;
    };
    std::vector<Text> texts{{"rules", RulesScene::rulesText()}, {"game name", "Vorna-Korvel"}};
    for (const auto* table : {&en, &fr, &ar})
        for (const auto& [key, value] : table->getStrings())
            texts.push_back({(table == &en ? "en " : table == &fr ? "fr " : "ar ") + key, value});

    std::string faults;
    for (const std::string& font : fonts) {
        TextStyle style;
        style.font = font;
        for (const Text& t : texts) {
            const std::string file = resolveFontFileForText(library, style, t.text);
            TTF_Font* drawn = library.get(file, 12);
            ASSERT_NE(drawn, nullptr) << file;
            const std::u32string missing = missingGlyphs(drawn, t.text);
            if (!missing.empty())
                faults += t.where + " in " + font + " (drawn with " + file +
                          "):" + codePoints(missing) + "\n";
        }
    }
    EXPECT_EQ(faults, "");
}

TEST_F(GlyphTest, AFontWithoutAccentsHandsItsTextToOneThatHasThem) {
    // The tutorial's font has no accented letters: French captions must not be drawn with it.
    TextStyle tutorial;
    tutorial.font = "fonts/zorque.ttf";
    const std::string own = resolveFontFile(tutorial);
    TTF_Font* ownFont = library.get(own, 12);
    ASSERT_NE(ownFont, nullptr);
    struct Case {
        std::string text;
        bool keepsItsFont;
    };
    const std::vector<Case> cases{
        {"Next >", true},
        {"Passer et commencer \xC3\xA0 jouer", false},  // à
        {"< Pr\xC3\xA9"
         "c\xC3\xA9"
         "dent",
         false},                     // é
        {"line\nbreak\ttab", true},  // layout, not glyphs
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const std::string file = resolveFontFileForText(library, tutorial, c.text);
        EXPECT_EQ(file == own, c.keepsItsFont);
        EXPECT_EQ(missingGlyphs(library.get(file, 12), c.text), U"");
    }
    // A character no font has keeps the text in its own font rather than in a random one.
    const std::string nowhere = "x\xF4\x8F\xBF\xBD";  // U+10FFFD, private use
    EXPECT_EQ(resolveFontFileForText(library, tutorial, nowhere), own);
    EXPECT_EQ(missingGlyphs(ownFont, nowhere), U"\U0010FFFD");
}

TEST(Utf8Test, DecodesEveryLengthAndMarksBrokenBytes) {
    const struct {
        std::string text;
        std::u32string expected;
    } cases[] = {
        {"a\xC3\xA9", U"a\u00E9"}, {"\xE2\x82\xAC", U"\u20AC"}, {"\xF0\x9F\x82\xA1", U"\U0001F0A1"},
        {"\xC3", U"\uFFFD"},    // cut short at the end
        {"\xC3(", U"\uFFFD("},  // a continuation byte missing
        {"\x80z", U"\uFFFDz"},  // a stray continuation byte
    };
    for (const auto& c : cases) EXPECT_EQ(decodeUtf8(c.text), c.expected) << c.text;
}

}  // namespace
