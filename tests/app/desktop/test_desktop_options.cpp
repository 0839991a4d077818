// The windowed game's command line: every option in both spellings, defaults, and the errors a
// user can make.

#include <gtest/gtest.h>

#include "app/desktop/DesktopOptions.h"

using desktop::AdsMode;
using desktop::parseDesktopOptions;

namespace {

TEST(DesktopOptions, DefaultsOpenA1280By720WindowWithoutAds) {
    const auto p = parseDesktopOptions({});
    ASSERT_TRUE(p.ok());
    EXPECT_EQ(p.options.width, 1280);
    EXPECT_EQ(p.options.height, 720);
    EXPECT_FALSE(p.options.fullscreen);
    EXPECT_FALSE(p.options.language.has_value());
    EXPECT_EQ(p.options.ads, AdsMode::Off);
    EXPECT_TRUE(p.options.dataDir.empty());
    EXPECT_TRUE(p.options.screenshot.empty());
    EXPECT_FALSE(p.options.help);
}

TEST(DesktopOptions, EveryOptionInBothSpellings) {
    for (bool inlineValues : {false, true}) {
        SCOPED_TRACE(inlineValues);
        std::vector<std::string> args;
        auto add = [&](const std::string& name, const std::string& value) {
            if (inlineValues) {
                args.push_back(name + "=" + value);
            } else {
                args.push_back(name);
                args.push_back(value);
            }
        };
        add("--lang", "fr");
        add("--size", "800x600");
        add("--data-dir", "/tmp/vk data");
        add("--ads", "simulated");
        add("--screenshot", "menu.png");
        args.push_back("--fullscreen");
        args.push_back("--log-moves");
        const auto p = parseDesktopOptions(args);
        ASSERT_TRUE(p.ok()) << p.error;
        EXPECT_EQ(p.options.language, engine::LanguageType::FRENCH);
        EXPECT_EQ(p.options.width, 800);
        EXPECT_EQ(p.options.height, 600);
        EXPECT_EQ(p.options.dataDir, "/tmp/vk data");
        EXPECT_EQ(p.options.ads, AdsMode::Simulated);
        EXPECT_EQ(p.options.screenshot, "menu.png");
        EXPECT_TRUE(p.options.fullscreen);
        EXPECT_TRUE(p.options.logMoves);
    }
}

TEST(DesktopOptions, LanguagesAndHelp) {
    EXPECT_EQ(parseDesktopOptions({"--lang", "en"}).options.language,
              engine::LanguageType::ENGLISH);
    EXPECT_EQ(parseDesktopOptions({"--lang", "ar"}).options.language, engine::LanguageType::ARABIC);
    EXPECT_TRUE(parseDesktopOptions({"--help"}).options.help);
    EXPECT_TRUE(parseDesktopOptions({"-h"}).options.help);
    EXPECT_EQ(parseDesktopOptions({"--ads", "off"}).options.ads, AdsMode::Off);
}

TEST(DesktopOptions, MistakesAreReportedInOneLine) {
    const std::vector<std::vector<std::string>> bad = {
        {"--lang", "de"},     {"--lang"},         {"--size", "800"},     {"--size", "0x600"},
        {"--size", "-5x600"}, {"--size", "80x"},  {"--size", "99999x1"}, {"--size", "8x6x2"},
        {"--ads", "always"},  {"--data-dir", ""}, {"--screenshot="},     {"--fullscreen=yes"},
        {"--frobnicate"},     {"simulate"},       {"--help=1"},          {"--log-moves=yes"},
    };
    for (const auto& args : bad) {
        SCOPED_TRACE(args.empty() ? "" : args[0] + (args.size() > 1 ? " " + args[1] : ""));
        const auto p = parseDesktopOptions(args);
        EXPECT_FALSE(p.ok());
        EXPECT_EQ(p.error.find('\n'), std::string::npos);
    }
}

TEST(DesktopOptions, SeedFromTheEnvironment) {
    EXPECT_EQ(desktop::parseSeed("42"), 42u);
    EXPECT_EQ(desktop::parseSeed("4294967295"), 4294967295u);
    for (const char* bad : {"", "-1", "+3", "4294967296", "12ab", " 7"}) {
        SCOPED_TRACE(bad);
        EXPECT_FALSE(desktop::parseSeed(bad).has_value());
    }
    EXPECT_FALSE(desktop::parseSeed(nullptr).has_value());
}

TEST(DesktopOptions, NoDisplayMessagePointsToTheHeadlessMode) {
    const std::string line = desktop::noDisplayMessage("vorna-korvel", "DISPLAY is not set");
    EXPECT_EQ(line.find('\n'), std::string::npos);
    EXPECT_NE(line.find("no display"), std::string::npos);
    EXPECT_NE(line.find("vorna-korvel simulate"), std::string::npos);
    EXPECT_NE(desktop::usageText("vorna-korvel").find("--data-dir DIR"), std::string::npos);
}

}  // namespace
