#pragma once
// The command line of the desktop program: one getopt_long parser for the windowed game, the
// demo scene and the `simulate` sub-command, and the texts it prints. Pure: no window, no file
// system, no environment.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "engine/core/Device.h"
#include "game/Expert.h"

namespace desktop {

enum class AdsMode { Off, Simulated };

struct DesktopOptions {
    // Overrides the language taken from the desktop's locale.
    std::optional<engine::LanguageType> language;
    int width = 1280;
    int height = 720;
    bool fullscreen = false;
    // Where the store and the extracted resources live; empty = the XDG data and cache
    // directories.
    std::string dataDir;
    AdsMode ads = AdsMode::Off;
    // Write a PNG of the first menu frames here and exit; empty = play.
    std::string screenshot;
    // The engine's demo scene instead of the game.
    bool demo = false;
    // Write every sentence of the move log to standard output as well.
    bool logMoves = false;
    // --server ws://A[,wss://B]: the online servers, tried in turn; empty = the stored setting
    // (online_server), or the local server of the README.
    std::vector<std::string> servers;
    // --ca-file PEM: the authorities a wss:// server's certificate must be signed by, instead of
    // the system's store; empty = the stored setting (online_ca_file), or the system's store.
    std::string caFile;
};

struct SimulateOptions {
    int players = 0;
    int matches = 0;
    std::uint32_t seed = 1;
    // Print the match's state in its text form at every round end.
    bool dump = false;
    // The players of the computer seats and of the human's seat.
    CpuStyle cpu = CpuStyle::Classic;
    CpuStyle human = CpuStyle::Classic;
    // --compare A,B: the same deals with the human's seat played by A and then by B.
    std::optional<std::pair<CpuStyle, CpuStyle>> compare;
};

enum class Command { Play, Simulate, Help, SimulateHelp, Version };

struct CommandLine {
    Command command = Command::Play;
    DesktopOptions options;
    SimulateOptions simulate;
    // --verbose: every log line down to debug.
    bool verbose = false;
    // Empty when the command line was understood; otherwise one line saying what was wrong.
    std::string error;
    bool ok() const { return error.empty(); }
};

// Parses the arguments after the program name. A first argument "simulate" selects the
// sub-command and the rest are its options. Options take their value either as the next argument
// or after '=' ("--size 800x600", "--size=800x600").
CommandLine parseCommandLine(const std::vector<std::string>& args);

// "WxH" with both sides whole numbers from 1 to 16384.
std::optional<std::pair<int, int>> parseWindowSize(const std::string& text);

// The seed of a repeatable game from the environment (VK_SEED): a decimal number that fits in
// 32 bits, otherwise none.
std::optional<std::uint32_t> parseSeed(const char* text);

std::string usageText(const std::string& program);
std::string simulateUsageText(const std::string& program);
// Name, version and the licence in a few lines.
std::string versionText(const std::string& program, const std::string& version);
// The two lines printed for a command line that was not understood.
std::string usageErrorText(const std::string& program, const CommandLine& line);
// One line for a machine without a display, pointing to the headless mode.
std::string noDisplayMessage(const std::string& program, const std::string& reason);

// $XDG_CONFIG_HOME/vorna-korvel/remote-config.ini, or ~/.config/vorna-korvel/remote-config.ini;
// empty when neither variable is set to an absolute path. `getenv` is injectable for tests.
std::string defaultRemoteConfigPath(
    const std::function<const char*(const char*)>& getenv = nullptr);

}  // namespace desktop
