// The program's command line: every option in both spellings, the sub-command, defaults, and
// the errors a user can make.

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "app/desktop/DesktopGame.h"
#include "app/desktop/DesktopOptions.h"
#include "engine/core/KeyValueStore.h"

using desktop::AdsMode;
using desktop::Command;
using desktop::parseCommandLine;

namespace {

TEST(DesktopOptions, DefaultsOpenA1280By720WindowWithoutAds) {
    // The parser takes the arguments without the program name, so an empty list stands for a bare
    // start. That is valid and means Play.
    const auto p = parseCommandLine({});
    ASSERT_TRUE(p.ok());
    EXPECT_EQ(p.options.width, 1280);
    EXPECT_EQ(p.options.height, 720);
    EXPECT_FALSE(p.options.fullscreen);
    EXPECT_FALSE(p.options.language.has_value());
    EXPECT_EQ(p.options.ads, AdsMode::Off);
    EXPECT_TRUE(p.options.dataDir.empty());
    EXPECT_TRUE(p.options.screenshot.empty());
    EXPECT_FALSE(p.options.demo);
    EXPECT_FALSE(p.verbose);
    EXPECT_EQ(p.command, Command::Play);
}

TEST(DesktopOptions, EveryOptionInBothSpellings) {
    // The first pass gives each value as an argument of its own, the second joins it to the name
    // with "=". Both passes must fill the options identically.
    for (bool inlineValues : {false, true}) {
        SCOPED_TRACE(inlineValues);
        std::vector<std::string> args;
        // With "--lang" and "fr" this pushes two elements in the first pass and the single element
        // "--lang=fr" in the second.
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
        // The space belongs to the value: an argument is taken whole and not split again.
        add("--data-dir", "/tmp/vk data");
        add("--ads", "simulated");
        add("--screenshot", "menu.png");
        // One value can carry several servers. It is split at the comma, and the order of the
        // addresses is kept.
        add("--server", "ws://127.0.0.1:8700,wss://play.example:8443/table");
        add("--ca-file", "/tmp/vk ca.pem");
        // Flags bypass add because they have no value to join; "--fullscreen=yes" is an error in
        // the list of mistakes below.
        args.push_back("--fullscreen");
        args.push_back("--log-moves");
        const auto p = parseCommandLine(args);
        ASSERT_TRUE(p.ok()) << p.error;
        EXPECT_EQ(p.options.language, engine::LanguageType::FRENCH);
        EXPECT_EQ(p.options.width, 800);
        EXPECT_EQ(p.options.height, 600);
        EXPECT_EQ(p.options.dataDir, "/tmp/vk data");
        EXPECT_EQ(p.options.ads, AdsMode::Simulated);
        EXPECT_EQ(p.options.screenshot, "menu.png");
        EXPECT_TRUE(p.options.fullscreen);
        EXPECT_TRUE(p.options.logMoves);
        EXPECT_EQ(p.options.servers, (std::vector<std::string>{"ws://127.0.0.1:8700",
                                                               "wss://play.example:8443/table"}));
        EXPECT_EQ(p.options.caFile, "/tmp/vk ca.pem");
    }
}

TEST(DesktopOptions, LanguagesFlagsAndCommands) {
    EXPECT_EQ(parseCommandLine({"--lang", "en"}).options.language, engine::LanguageType::ENGLISH);
    EXPECT_EQ(parseCommandLine({"--lang", "ar"}).options.language, engine::LanguageType::ARABIC);
    EXPECT_EQ(parseCommandLine({"--ads", "off"}).options.ads, AdsMode::Off);
    // --size is one of the two options that --demo accepts beside it; the other is --fullscreen.
    EXPECT_TRUE(parseCommandLine({"--demo", "--size", "640x360"}).options.demo);
    EXPECT_TRUE(parseCommandLine({"-v"}).verbose);
    EXPECT_TRUE(
        parseCommandLine({"simulate", "--players", "2", "--matches", "1", "--verbose"}).verbose);
    // Help wins over the rest of the line: "--version --help" gives Help although --version comes
    // first. After simulate it gives SimulateHelp and lifts the need for --players and --matches,
    // without which simulate is otherwise an error.
    const struct {
        std::vector<std::string> args;
        Command command;
    } cases[] = {
        {{"--help"}, Command::Help},
        {{"-h"}, Command::Help},
        {{"--lang", "fr", "--help"}, Command::Help},
        {{"--version"}, Command::Version},
        {{"-V"}, Command::Version},
        {{"--version", "--help"}, Command::Help},
        {{"simulate", "--help"}, Command::SimulateHelp},
        {{"simulate", "--players", "3", "--matches=5"}, Command::Simulate},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args[0] + (c.args.size() > 1 ? " " + c.args[1] : ""));
        const auto p = parseCommandLine(c.args);
        ASSERT_TRUE(p.ok()) << p.error;
        EXPECT_EQ(p.command, c.command);
    }
}

TEST(DesktopOptions, SimulateTakesItsNumbersInBothSpellings) {
    // The two spellings may be mixed in one line. A seed of 0 is a real value and must not be
    // taken for a missing one, which would give the default of 1.
    const auto p = parseCommandLine({"simulate", "--players=3", "--matches", "12", "--seed=0"});
    ASSERT_TRUE(p.ok()) << p.error;
    EXPECT_EQ(p.simulate.players, 3);
    EXPECT_EQ(p.simulate.matches, 12);
    EXPECT_EQ(p.simulate.seed, 0u);
    EXPECT_FALSE(p.simulate.dump);
    EXPECT_EQ(p.simulate.cpu, CpuStyle::Classic);
    EXPECT_EQ(p.simulate.human, CpuStyle::Classic);
    const auto styled = parseCommandLine(
        {"simulate", "--players", "2", "--matches", "1", "--cpu", "expert", "--human=expert"});
    ASSERT_TRUE(styled.ok()) << styled.error;
    EXPECT_EQ(styled.simulate.cpu, CpuStyle::Expert);
    EXPECT_EQ(styled.simulate.human, CpuStyle::Expert);
    // --compare takes two styles in one value, split at the comma: "expert,easy" puts Expert in
    // first and Easy in second. Without the option the field stays unset, as the styled line shows
    // further down.
    const auto easy = parseCommandLine(
        {"simulate", "--players", "2", "--matches", "1", "--cpu", "easy", "--compare=expert,easy"});
    ASSERT_TRUE(easy.ok()) << easy.error;
    EXPECT_EQ(easy.simulate.cpu, CpuStyle::Easy);
    ASSERT_TRUE(easy.simulate.compare);
    EXPECT_EQ(easy.simulate.compare->first, CpuStyle::Expert);
    EXPECT_EQ(easy.simulate.compare->second, CpuStyle::Easy);
    EXPECT_FALSE(styled.simulate.compare);
    EXPECT_TRUE(
        parseCommandLine({"simulate", "--players", "2", "--matches", "1", "--dump"}).simulate.dump);
    EXPECT_EQ(parseCommandLine({"simulate", "--players", "4", "--matches", "1"}).simulate.seed, 1u)
        << "the default seed";
    // 4294967295 is the largest value of 32 unsigned bits and still passes; 4294967296 is among
    // the mistakes below.
    EXPECT_EQ(
        parseCommandLine({"simulate", "--players", "2", "--matches", "1", "--seed", "4294967295"})
            .simulate.seed,
        4294967295u);
}

TEST(DesktopOptions, MistakesAreReportedInOneLine) {
    // A size needs two numbers above zero and within a limit, so "0x600", "80x" and "99999x1" all
    // fail. simulate needs both --players and --matches, with 2 to 4 players and at least one
    // match, and refuses options of the game such as --lang. One bad address spoils a whole server
    // list, and --demo clashes with --lang whichever comes first. No entry may be an empty list,
    // since the loop reads args[0].
    const std::vector<std::vector<std::string>> bad = {
        {"--lang", "de"},
        {"--lang"},
        {"--size", "800"},
        {"--size", "0x600"},
        {"--size", "-5x600"},
        {"--size", "80x"},
        {"--size", "99999x1"},
        {"--size", "8x6x2"},
        {"--ads", "always"},
        {"--data-dir", ""},
        {"--screenshot="},
        {"--fullscreen=yes"},
        {"--frobnicate"},
        {"--help=1"},
        {"-x"},
        {"extra"},
        {"--lang=en", "x"},
        {"--demo=1"},
        {"simulate"},
        {"simulate", "--players", "2"},
        {"simulate", "--matches", "2"},
        {"simulate", "--players", "5", "--matches", "1"},
        {"simulate", "--players", "2", "--matches", "0"},
        {"simulate", "--players", "2", "--matches", "1", "--seed", "-1"},
        {"simulate", "--players", "2", "--matches", "1", "--seed", "4294967296"},
        {"simulate", "--players", "2x", "--matches", "1"},
        {"simulate", "--players"},
        {"simulate", "--lang", "fr"},
        {"simulate", "4"},
        {"simulate", "--players", "2", "--matches", "1", "--cpu", "smart"},
        {"simulate", "--players", "2", "--matches", "1", "--human"},
        {"simulate", "--players", "2", "--matches", "1", "--compare", "expert"},
        {"simulate", "--players", "2", "--matches", "1", "--cpu", "seer"},
        {"simulate", "--players", "2", "--matches", "1", "--compare", "expert,"},
        {"simulate", "--players", "2", "--matches", "1", "--compare", "expert,smart"},
        {"--log-moves=yes"},
        {"--server", "http://127.0.0.1:8700"},
        {"--server", "ws://127.0.0.1:8700,wss://"},
        {"--ca-file="},
        {"--demo", "--ca-file", "ca.pem"},
        {"--demo", "--lang", "fr"},
        {"--lang=ar", "--demo"},
        {"--demo", "--data-dir", "d"},
        {"--demo", "--ads", "simulated"},
        {"--demo", "--screenshot", "s.png"},
        {"--demo", "--log-moves"},
    };
    for (const auto& args : bad) {
        SCOPED_TRACE(args.empty() ? "" : args[0] + (args.size() > 1 ? " " + args[1] : ""));
        const auto p = parseCommandLine(args);
        EXPECT_FALSE(p.ok());
        // The error itself carries no line break; usageErrorText adds the breaks when it builds
        // the full text.
        EXPECT_EQ(p.error.find('\n'), std::string::npos);
        // One line of error and the hint once, naming the sub-command when it was given.
        const std::string text = desktop::usageErrorText("vorna-korvel", p);
        // Two line breaks make two lines: the error and the hint.
        EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 2) << text;
        // The first and the last place where the message is found must be the same, so it cannot
        // be repeated in the text.
        EXPECT_EQ(text.find(p.error), text.rfind(p.error)) << text;
        const bool simulate = args[0] == "simulate";
        // Both sides are booleans, so this fails in either direction: when the simulate hint is
        // missing after simulate, and when it appears for a plain command line.
        EXPECT_EQ(text.find("Try 'vorna-korvel simulate --help'") != std::string::npos, simulate)
            << text;
    }
    // What the line says for getopt_long's own complaints.
    EXPECT_EQ(parseCommandLine({"--frobnicate"}).error, "unknown option '--frobnicate'");
    EXPECT_EQ(parseCommandLine({"--help=1"}).error, "option --help takes no value");
    EXPECT_EQ(parseCommandLine({"--lang"}).error, "option --lang needs a value");
    EXPECT_EQ(parseCommandLine({"-x"}).error, "unknown option '-x'");
    // The clashing option is named without its value, even when it was written as "--lang=fr".
    EXPECT_EQ(parseCommandLine({"--demo", "--lang=fr"}).error,
              "--demo takes only --size and --fullscreen, not --lang");
}

TEST(DesktopOptions, SeedFromTheEnvironment) {
    EXPECT_EQ(desktop::parseSeed("42"), 42u);
    EXPECT_EQ(desktop::parseSeed("4294967295"), 4294967295u);
    // Only plain decimal digits within 32 bits count. The C function strtoul would skip the space
    // in " 7", accept the signs and stop quietly at the "a" of "12ab"; here each of these gives no
    // value instead of a surprising seed.
    for (const char* bad : {"", "-1", "+3", "4294967296", "12ab", " 7"}) {
        SCOPED_TRACE(bad);
        EXPECT_FALSE(desktop::parseSeed(bad).has_value());
    }
    // getenv returns null for a variable that is not set, so its result can be passed straight in.
    EXPECT_FALSE(desktop::parseSeed(nullptr).has_value());
}

TEST(DesktopOptions, NoDisplayMessagePointsToTheHeadlessMode) {
    // The reason handed in must not break the message into several lines. The program name is
    // passed too, so that the suggested simulate command can be typed as it stands.
    const std::string line = desktop::noDisplayMessage("vorna-korvel", "DISPLAY is not set");
    EXPECT_EQ(line.find('\n'), std::string::npos);
    EXPECT_NE(line.find("no display"), std::string::npos);
    EXPECT_NE(line.find("vorna-korvel simulate"), std::string::npos);
    EXPECT_NE(desktop::usageText("vorna-korvel").find("--data-dir DIR"), std::string::npos);
}

TEST(DesktopOptions, RemoteConfigPathFollowsXdgThenHome) {
    struct Case {
        const char* xdg;
        const char* home;
        const char* expected;
    };
    // An absolute XDG_CONFIG_HOME wins. A relative, empty or unset one is passed over for .config
    // under HOME, and when HOME is not absolute either the result is an empty path.
    const Case cases[] = {
        {"/tmp/xdg-test", "/home/u", "/tmp/xdg-test/vorna-korvel/remote-config.ini"},
        {"relative/dir", "/home/u", "/home/u/.config/vorna-korvel/remote-config.ini"},
        {nullptr, "/home/u", "/home/u/.config/vorna-korvel/remote-config.ini"},
        {"", "relative", ""},
        {nullptr, nullptr, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.xdg ? c.xdg : "(unset)") + " " + (c.home ? c.home : "(unset)"));
        // The lookup is handed in as a function, so the cases need not change the environment of
        // the test process. It answers for the two variables of the current case and reports any
        // other as unset.
        auto getenv = [&](const char* name) -> const char* {
            return std::string(name) == "XDG_CONFIG_HOME" ? c.xdg
                   : std::string(name) == "HOME"          ? c.home
                                                          : nullptr;
        };
        EXPECT_EQ(desktop::defaultRemoteConfigPath(getenv), c.expected);
    }
}

// A data directory whose store path SQLite could not open is refused at start with one line,
// instead of a game that forgets its settings and extracts everything at every start.
TEST(DesktopOptions, DataDirectoryTooLongForTheStoreIsRefused) {
    namespace fs = std::filesystem;
    // The process id keeps test runs that go on at the same time out of each other's directories.
    const fs::path base = fs::temp_directory_path() / ("vk-long-" + std::to_string(::getpid()));
    // Each step adds a slash and 100 letters until the limit is reached. The names stay short
    // enough for common file systems, which allow 255 bytes, so it is the length of the whole path
    // that is at fault.
    std::string dir = base.string();
    while (dir.size() < engine::SqliteStore::kMaxPathLength) dir += "/" + std::string(100, 'd');
    // Unlike parseCommandLine, runDesktopProgram gets a full argv, so the program name comes
    // first.
    std::vector<std::string> args = {"vorna-korvel", "--data-dir", dir};
    std::vector<char*> argv;
    // The pointers lead into the strings of args, which must stay alive and unchanged until the
    // call is over.
    for (auto& a : args) argv.push_back(a.data());
    ::testing::internal::CaptureStderr();
    const int status = runDesktopProgram(static_cast<int>(argv.size()), argv.data());
    const std::string said = ::testing::internal::GetCapturedStderr();
    fs::remove_all(base);
    EXPECT_EQ(status, 1);
    EXPECT_NE(said.find("too long"), std::string::npos) << said;
    // The first line break is also the last character, so exactly one line was written.
    EXPECT_EQ(said.find('\n'), said.size() - 1) << said;
}

}  // namespace
