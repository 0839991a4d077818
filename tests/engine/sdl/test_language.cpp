// The desktop's language from its locale variables.

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "engine/sdl/DesktopDevice.h"

namespace {

using engine::LanguageType;

// Each row of a table pairs a made-up set of locale variables with the language expected from it,
// and every row runs as its own test. The lookup under test receives a function in place of the
// real environment, so the results don't depend on the machine's own locale. A second, plain test
// loops over browser-style priority lists, where the languages on offer matter too.
struct Case {
    const char* name;
    // A key left out stands for an unset variable, while a key mapped to "" is set but empty; the
    // table expects both to be passed over.
    std::map<std::string, std::string> env;
    LanguageType expected;
};

class LanguageTest : public ::testing::TestWithParam<Case> {};

TEST_P(LanguageTest, ChoosesFromTheEnvironment) {
    const Case& c = GetParam();
    // Answers as the C getenv does, with nullptr for an absent name. The pointer reaches into the
    // case's own map, so it stays valid for the whole test.
    auto getenv = [&](const char* name) -> const char* {
        auto it = c.env.find(name);
        return it == c.env.end() ? nullptr : it->second.c_str();
    };
    EXPECT_EQ(engine::languageFromEnvironment(getenv), c.expected);
}

// Together the rows fix the precedence: LANGUAGE before LC_ALL, LC_ALL before LC_MESSAGES, and
// that before LANG. A value of C stops the search with English instead of falling through, whereas
// LANGUAGE of "::" has no entry to use and leaves the choice to LANG.
const std::vector<Case> kCases = {
    {"nothing set", {}, LanguageType::ENGLISH},
    {"LANG French", {{"LANG", "fr_FR.UTF-8"}}, LanguageType::FRENCH},
    {"Canadian French", {{"LANG", "fr_CA.UTF-8"}}, LanguageType::FRENCH},
    {"Moroccan Arabic", {{"LANG", "ar_MA"}}, LanguageType::ARABIC},
    {"bare language code", {{"LANG", "ar"}}, LanguageType::ARABIC},
    {"modifier", {{"LANG", "de_DE@euro"}}, LanguageType::GERMAN},
    {"upper case code", {{"LANG", "FR_fr"}}, LanguageType::FRENCH},
    {"C locale", {{"LANG", "C"}}, LanguageType::ENGLISH},
    {"POSIX locale", {{"LANG", "POSIX"}}, LanguageType::ENGLISH},
    {"C.UTF-8", {{"LANG", "C.UTF-8"}}, LanguageType::ENGLISH},
    {"unknown language", {{"LANG", "pt_BR.UTF-8"}}, LanguageType::OTHER},
    {"LC_ALL over LANG",
     {{"LC_ALL", "fr_FR.UTF-8"}, {"LANG", "en_US.UTF-8"}},
     LanguageType::FRENCH},
    {"LC_ALL C over LANG", {{"LC_ALL", "C"}, {"LANG", "fr_FR.UTF-8"}}, LanguageType::ENGLISH},
    {"LC_MESSAGES over LANG",
     {{"LC_MESSAGES", "ar_MA.UTF-8"}, {"LANG", "fr_FR"}},
     LanguageType::ARABIC},
    {"LC_ALL over LC_MESSAGES",
     {{"LC_ALL", "fr_FR"}, {"LC_MESSAGES", "ar_MA"}},
     LanguageType::FRENCH},
    {"empty LC_ALL is unset", {{"LC_ALL", ""}, {"LANG", "fr_FR.UTF-8"}}, LanguageType::FRENCH},
    {"all empty", {{"LANGUAGE", ""}, {"LC_ALL", ""}, {"LANG", ""}}, LanguageType::ENGLISH},
    {"LANGUAGE list: first entry",
     {{"LANGUAGE", "fr:en_GB:en"}, {"LANG", "en_US.UTF-8"}},
     LanguageType::FRENCH},
    {"LANGUAGE over LC_ALL",
     {{"LANGUAGE", "ar_MA:fr"}, {"LC_ALL", "fr_FR.UTF-8"}},
     LanguageType::ARABIC},
    {"LANGUAGE with an empty first entry",
     {{"LANGUAGE", ":fr_FR:en"}, {"LANG", "en_US"}},
     LanguageType::FRENCH},
    {"LANGUAGE of colons only",
     {{"LANGUAGE", "::"}, {"LANG", "ar_MA.UTF-8"}},
     LanguageType::ARABIC},
    {"LANGUAGE single entry", {{"LANGUAGE", "fr_BE"}}, LanguageType::FRENCH},
};

INSTANTIATE_TEST_SUITE_P(Locales, LanguageTest, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case>& info) {
                             // GoogleTest accepts only letters, digits and underscores here, so
                             // "C.UTF-8" becomes "C_UTF_8". Names must still differ after this
                             // replacement, because duplicates are rejected.
                             std::string n;
                             for (const char* p = info.param.name; *p; ++p)
                                 n += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
                             return n;
                         });

}  // namespace

// The browser's language list (navigator.languages): the first the game's texts are written in.
TEST(BrowserLanguageTest, FirstOfferedLanguageOfThePriorityList) {
    // German is left out on purpose: {"de-DE", "fr"} has to pass over its first entry and give
    // French.
    const std::vector<LanguageType> offered{LanguageType::ENGLISH, LanguageType::FRENCH,
                                            LanguageType::ARABIC};
    const struct {
        std::vector<std::string> list;
        LanguageType expected;
    } cases[] = {
        {{"fr-FR", "en-US"}, LanguageType::FRENCH}, {{"ar"}, LanguageType::ARABIC},
        {{"de-DE", "fr"}, LanguageType::FRENCH},  // skipped, not given the English default
        {{"pt-BR", "de"}, LanguageType::ENGLISH},   {{}, LanguageType::ENGLISH},
        {{"", "AR-ma"}, LanguageType::ARABIC},
    };
    for (const auto& c : cases) {
        // These rows have no names, so a failure is identified by its printed list.
        SCOPED_TRACE(testing::PrintToString(c.list));
        EXPECT_EQ(engine::languageFromPreferredList(c.list, offered), c.expected);
    }
}
