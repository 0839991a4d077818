#pragma once
// The command line of the windowed game: parsing and the texts it prints. Pure: no window, no
// file system, no environment.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "engine/core/Device.h"

namespace desktop {

enum class AdsMode { Off, Simulated };

struct DesktopOptions {
    // Overrides the language taken from the desktop's locale.
    std::optional<engine::LanguageType> language;
    int width = 1280;
    int height = 720;
    bool fullscreen = false;
    // Where the store and the extracted resources live; empty = the XDG data directory.
    std::string dataDir;
    AdsMode ads = AdsMode::Off;
    // Write a PNG of the first menu frames here and exit; empty = play.
    std::string screenshot;
    // Write every sentence of the move log to standard output as well.
    bool logMoves = false;
    bool help = false;
};

struct ParsedOptions {
    DesktopOptions options;
    // Empty when the command line was understood; otherwise one line saying what was wrong.
    std::string error;
    bool ok() const { return error.empty(); }
};

// Parses the arguments after the program name. Options take their value either as the next
// argument or after '=' ("--size 800x600", "--size=800x600").
ParsedOptions parseDesktopOptions(const std::vector<std::string>& args);

// "WxH" with both sides whole numbers from 1 to 16384.
std::optional<std::pair<int, int>> parseWindowSize(const std::string& text);

// The seed of a repeatable game from the environment (VK_SEED): a decimal number that fits in
// 32 bits, otherwise none.
std::optional<std::uint32_t> parseSeed(const char* text);

std::string usageText(const std::string& program);
// One line for a machine without a display, pointing to the headless mode.
std::string noDisplayMessage(const std::string& program, const std::string& reason);

}  // namespace desktop
