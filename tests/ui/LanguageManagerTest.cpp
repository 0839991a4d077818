#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <stdexcept>
#include <string>
#include <tuple>

#include "engine/core/Director.h"
#include "startup/ProcessObjects.h"
#include "support/TestServices.h"
#include "ui/LanguageManager.h"

namespace {

using engine::LanguageType;
using Table = std::map<std::string, std::string>;

// Reads the expected texts: one "language<TAB>key<TAB>text" line each, "\n" meaning a line break.
std::map<std::string, Table> readExpected() {
    std::map<std::string, Table> byLanguage;
    std::ifstream in(VK_UI_STRINGS_TSV);
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') continue;
        const auto a = line.find('\t');
        const auto b = line.find('\t', a + 1);
        std::string raw = line.substr(b + 1), text;
        for (size_t i = 0; i < raw.size(); ++i) {
            if (raw[i] == '\\' && i + 1 < raw.size() && raw[i + 1] == 'n') {
                text += '\n';
                ++i;
            } else {
                text += raw[i];
            }
        }
        byLanguage[line.substr(0, a)][line.substr(a + 1, b - a - 1)] = text;
    }
    return byLanguage;
}

Table tableOf(const LanguageManager& lm) {
    return Table(lm.getStrings().begin(), lm.getStrings().end());
}

}  // namespace

TEST(LanguageManager, EachLanguageHoldsExactlyTheExpectedTexts) {
    const auto expected = readExpected();
    ASSERT_EQ(expected.size(), 3u) << "data file " << VK_UI_STRINGS_TSV;
    const std::tuple<const char*, LanguageType> languages[] = {
        {"en", LanguageType::ENGLISH}, {"fr", LanguageType::FRENCH}, {"ar", LanguageType::ARABIC}};
    for (const auto& [name, language] : languages) {
        SCOPED_TRACE(name);
        const auto& want = expected.at(name);
        // The texts the game has had before, then those of the options and statistics screens
        // and of the menu's offer to continue a match, then the question before a new match,
        // then those of online play, then why no server answers.
        EXPECT_EQ(want.size(), 47u + 25u + 1u + 55u + 4u);
        LanguageManager lm(language);
        EXPECT_EQ(lm.getStrings().size(), want.size());
        for (const auto& [key, text] : want) EXPECT_EQ(lm.getStringForKey(key), text) << key;
        // The same key set in every language, so no screen can ask for a key one table lacks.
        for (const auto& [key, text] : expected.at("en")) EXPECT_EQ(want.count(key), 1u) << key;
    }
}

TEST(LanguageManager, TrickyTexts) {
    struct Case {
        LanguageType language;
        const char* key;
        const char* text;
    };
    const Case cases[] = {
        {LanguageType::ENGLISH, "qv_rulesback", " < BACK "},
        {LanguageType::FRENCH, "qv_rulesback", " < RETOUR "},
        {LanguageType::ARABIC, "ad_watch_cancel", " Khrej "},
        {LanguageType::ENGLISH, "ad_watch_ok", "  Ok  "},
        {LanguageType::ARABIC, "ad_watch_ok", "  Ok  "},
        {LanguageType::FRENCH, "wait_init_res", " Starting game \n Please wait ... "},
        {LanguageType::ENGLISH, "wizard8",
         "You can play this\ncard, as it match \nthe symbol or number  "},
        {LanguageType::ENGLISH, "wizard4", "\nor pick up \n"},
        // French table: translated menu texts, English tutorial hints.
        {LanguageType::FRENCH, "wizardm1", "Nombre de joueurs"},
        {LanguageType::FRENCH, "wizard2",
         "you don't have\nan identical card\n(symbol or number)\npick 1 card"},
        {LanguageType::FRENCH, "wizard6",
         "with '2' the next\nplayer has to pick up 2\nunless he has anothe 2 "},
        {LanguageType::FRENCH, "wizard1",
         "Vous n'avez pas un '2'\nvous devez tirer\n2 cartes\nfrom the draw pack "},
        // UTF-8: \xc3\xa8 is "e grave", \xc3\xa9 "e acute", \xc3\xa0 "a grave".
        {LanguageType::FRENCH, "wizardm2", "R\xc3\xa8gles du jeu"},
        {LanguageType::FRENCH, "wizardm16", "Passer et commencer \xc3\xa0 jouer"},
        {LanguageType::FRENCH, "playerdisc",
         "Joueur d\xc3\xa9"
         "connect\xc3\xa9"},
        {LanguageType::ARABIC, "wizardm8",
         "La3ib d\xc3\xa9"
         "d CPU"},
        {LanguageType::ARABIC, "wizardm15", "< Li 9b\xc3\xa9l"},
        {LanguageType::ARABIC, "you", "Nta"},
        {LanguageType::ARABIC, "wizard6",
         "ila l3ebti '2' la3eb\nli morak 3ayzilk 2\nmn ghir ila 3endo\nta hwa 2 "},
        {LanguageType::ENGLISH, "yousure", "Are you sure you \nwant to leave\nthis match ?"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key);
        EXPECT_EQ(LanguageManager(c.language).getStringForKey(c.key), c.text);
    }
    for (auto language : {LanguageType::ENGLISH, LanguageType::FRENCH, LanguageType::ARABIC}) {
        LanguageManager lm(language);
        EXPECT_EQ(lm.getStringForKey("wizardmW"), "Wizard");
        EXPECT_EQ(lm.getStringForKey("home"), "HOME");
    }
}

TEST(LanguageManager, EveryOtherLanguageGetsTheEnglishTable) {
    const Table english = tableOf(LanguageManager(LanguageType::ENGLISH));
    EXPECT_EQ(english.at("you"), "You");
    for (auto language : {LanguageType::GERMAN, LanguageType::SPANISH, LanguageType::ITALIAN,
                          LanguageType::OTHER}) {
        EXPECT_EQ(tableOf(LanguageManager(language)), english) << static_cast<int>(language);
    }
}

TEST(LanguageManager, RefillingReplacesTheWholeTable) {
    LanguageManager lm(LanguageType::ENGLISH);
    lm.fillARValues();
    EXPECT_EQ(tableOf(lm), tableOf(LanguageManager(LanguageType::ARABIC)));
    lm.fillFRValues();
    EXPECT_EQ(tableOf(lm), tableOf(LanguageManager(LanguageType::FRENCH)));
    lm.fillENValues();
    EXPECT_EQ(tableOf(lm), tableOf(LanguageManager(LanguageType::GERMAN)));
}

TEST(LanguageManager, UnknownKeyThrows) {
    LanguageManager lm(LanguageType::FRENCH);
    // Keys compare exactly: no case folding, no trimming, no fallback text.
    for (const char* key : {"", "nokey", "You", "wizardmw", "home ", "wizard9"}) {
        EXPECT_THROW(lm.getStringForKey(key), std::out_of_range) << '"' << key << '"';
    }
}

// The only test that touches the process-wide table: it is made from the language of the device
// the application installs, and a later change of that device's language is not seen.
TEST(LanguageManager, InstanceFollowsTheInstalledDeviceLanguageOnly) {
    ProcessObjects& objects = testProcessObjects();
    const LanguageType before = objects.director().getDevice()->getCurrentLanguage();
    auto french = std::make_unique<engine::Device>();
    french->setCurrentLanguage(LanguageType::FRENCH);
    objects.setDevice(std::move(french));
    LanguageManager* first = LanguageManager::getInstance();
    EXPECT_EQ(first, &objects.strings());
    EXPECT_EQ(first->getStringForKey("you"), "Toi");

    objects.director().getDevice()->setCurrentLanguage(LanguageType::ARABIC);
    EXPECT_EQ(LanguageManager::getInstance(), first);
    EXPECT_EQ(LanguageManager::getInstance()->getStringForKey("you"), "Toi");
    auto restored = std::make_unique<engine::Device>();
    restored->setCurrentLanguage(before);
    objects.setDevice(std::move(restored));
}
