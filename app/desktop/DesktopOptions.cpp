#include "app/desktop/DesktopOptions.h"

#include <charconv>
#include <cstring>

namespace desktop {

namespace {

bool parseInt(const std::string& text, int& out) {
    if (text.empty() || text[0] == '+' || text[0] == '-') return false;
    const char* end = text.data() + text.size();
    auto [ptr, ec] = std::from_chars(text.data(), end, out);
    return ec == std::errc() && ptr == end;
}

std::optional<engine::LanguageType> parseLanguage(const std::string& text) {
    if (text == "en") return engine::LanguageType::ENGLISH;
    if (text == "fr") return engine::LanguageType::FRENCH;
    if (text == "ar") return engine::LanguageType::ARABIC;
    return std::nullopt;
}

}  // namespace

std::optional<std::pair<int, int>> parseWindowSize(const std::string& text) {
    auto x = text.find_first_of("xX");
    if (x == std::string::npos) return std::nullopt;
    int w = 0, h = 0;
    if (!parseInt(text.substr(0, x), w) || !parseInt(text.substr(x + 1), h)) return std::nullopt;
    if (w < 1 || h < 1 || w > 16384 || h > 16384) return std::nullopt;
    return std::make_pair(w, h);
}

std::optional<std::uint32_t> parseSeed(const char* text) {
    if (!text || !*text || *text == '-' || *text == '+') return std::nullopt;
    std::uint32_t value = 0;
    const char* end = text + std::strlen(text);
    auto [ptr, ec] = std::from_chars(text, end, value);
    if (ec != std::errc() || ptr != end) return std::nullopt;
    return value;
}

ParsedOptions parseDesktopOptions(const std::vector<std::string>& args) {
    ParsedOptions result;
    DesktopOptions& o = result.options;
    for (size_t i = 0; i < args.size(); ++i) {
        std::string name = args[i];
        std::optional<std::string> inlineValue;
        if (auto eq = name.find('='); name.rfind("--", 0) == 0 && eq != std::string::npos) {
            inlineValue = name.substr(eq + 1);
            name = name.substr(0, eq);
        }
        auto takesValue = name == "--lang" || name == "--size" || name == "--data-dir" ||
                          name == "--ads" || name == "--screenshot";
        if (!takesValue && inlineValue) {
            result.error = "option " + name + " takes no value";
            return result;
        }
        std::string value;
        if (takesValue) {
            if (inlineValue) {
                value = *inlineValue;
            } else if (i + 1 < args.size()) {
                value = args[++i];
            } else {
                result.error = "option " + name + " needs a value";
                return result;
            }
        }

        if (name == "--help" || name == "-h") {
            o.help = true;
        } else if (name == "--fullscreen") {
            o.fullscreen = true;
        } else if (name == "--lang") {
            o.language = parseLanguage(value);
            if (!o.language) {
                result.error = "--lang takes en, fr or ar, not '" + value + "'";
                return result;
            }
        } else if (name == "--size") {
            auto size = parseWindowSize(value);
            if (!size) {
                result.error = "--size takes WIDTHxHEIGHT (1 to 16384 each), not '" + value + "'";
                return result;
            }
            o.width = size->first;
            o.height = size->second;
        } else if (name == "--data-dir") {
            if (value.empty()) {
                result.error = "--data-dir needs a directory";
                return result;
            }
            o.dataDir = value;
        } else if (name == "--ads") {
            if (value == "off") {
                o.ads = AdsMode::Off;
            } else if (value == "simulated") {
                o.ads = AdsMode::Simulated;
            } else {
                result.error = "--ads takes off or simulated, not '" + value + "'";
                return result;
            }
        } else if (name == "--screenshot") {
            if (value.empty()) {
                result.error = "--screenshot needs a file name";
                return result;
            }
            o.screenshot = value;
        } else {
            result.error = "unknown option '" + args[i] + "'";
            return result;
        }
    }
    return result;
}

std::string usageText(const std::string& program) {
    return "Usage: " + program +
           " [--lang en|fr|ar] [--size WxH] [--fullscreen] [--data-dir DIR]\n"
           "       [--ads off|simulated] [--screenshot FILE] [--help]\n"
           "       " +
           program +
           " simulate --players N --matches M [--seed S]\n"
           "       " +
           program +
           " stats [--data-dir DIR] [--json]\n"
           "\n"
           "  --lang en|fr|ar     language of the texts (default: from the desktop's locale)\n"
           "  --size WxH          window size in pixels (default 1280x720)\n"
           "  --fullscreen        start in full screen (F11 or Alt+Enter toggles it)\n"
           "  --data-dir DIR      keep settings and resources in DIR (default: the XDG data\n"
           "                      directory, ~/.local/share/vorna-korvel)\n"
           "  --ads off|simulated show placeholder ads (default off)\n"
           "  --screenshot FILE   write a PNG of the menu once it is shown, then exit\n"
           "  --help              show this text\n"
           "  simulate ...        play whole matches without a window and print statistics\n"
           "  stats ...           print the player's statistics (--json: as one JSON object)\n";
}

std::string noDisplayMessage(const std::string& program, const std::string& reason) {
    std::string line = program + ": no display available";
    if (!reason.empty()) line += " (" + reason + ")";
    line += "; to play without a window run: " + program + " simulate --players 4 --matches 10";
    return line;
}

}  // namespace desktop
