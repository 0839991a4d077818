/*
 * Feeds pairs of a folder path and a language tag to android_app::startSettings and checks the
 * writable path and language that come back.
 */
#include <gtest/gtest.h>

#include <string>

#include "app/android/AndroidStart.h"

namespace {

using engine::LanguageType;

TEST(AndroidStart, HostAnswersBecomeTheWritableFolderAndTheLanguage) {
    struct Case {
        const char* path;
        const char* language;
        const char* expectedPath;
        LanguageType expectedLanguage;
    };
    // An absolute path comes back ending in one slash, so "/files" becomes "/files/", while an
    // empty or relative path gives an empty one. An empty tag falls back to English, and
    // "zh-Hans-CN" gives OTHER.
    const Case cases[] = {
        {"/data/user/0/org.vornakorvel.app/files/", "fr-FR",
         "/data/user/0/org.vornakorvel.app/files/", LanguageType::FRENCH},
        {"/data/user/0/org.vornakorvel.app/files", "ar", "/data/user/0/org.vornakorvel.app/files/",
         LanguageType::ARABIC},
        {"/files", "en-GB", "/files/", LanguageType::ENGLISH},
        {"/files/", "", "/files/", LanguageType::ENGLISH},
        {"/files/", "zh-Hans-CN", "/files/", LanguageType::OTHER},
        {"", "fr", "", LanguageType::FRENCH},
        {"files/", "fr", "", LanguageType::FRENCH},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.path) + " | " + c.language);
        const android_app::StartSettings s = android_app::startSettings(c.path, c.language);
        EXPECT_EQ(s.writablePath, c.expectedPath);
        EXPECT_EQ(s.language, c.expectedLanguage);
    }
}

}  // namespace
