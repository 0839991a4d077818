/*
 * Turns the words of a command line into a CommandLine for runDesktopProgram, and builds the help,
 * version and error texts that go with it. parseCommandLine picks one of two grammars by the first
 * word, wraps the words in a Getopt and resets getopt's globals; parseGame or parseSimulate then
 * loops over getopt_long and fills the result. A bad option or value becomes text in line.error
 * and ends the loop, so the caller has to test line.ok() before it uses the other fields. Nothing
 * here prints or exits.
 */
#include "app/desktop/DesktopOptions.h"

#include <getopt.h>

#include <charconv>
#include <cstdlib>
#include <cstring>

namespace desktop {

namespace {

// Accepts plain digits only. from_chars would take a leading '-', so signs are refused first and
// "-0" fails too. A number too large for int sets ec, and ptr == end turns down trailing
// characters such as "12px".
bool parseInt(const std::string& text, int& out) {
    if (text.empty() || text[0] == '+' || text[0] == '-') return false;
    const char* end = text.data() + text.size();
    auto [ptr, ec] = std::from_chars(text.data(), end, out);
    return ec == std::errc() && ptr == end;
}

// The match is exact, so "EN" or "fr-FR" gives nullopt, which parseGame turns into the --lang
// error.
std::optional<engine::LanguageType> parseLanguage(const std::string& text) {
    if (text == "en") return engine::LanguageType::ENGLISH;
    if (text == "fr") return engine::LanguageType::FRENCH;
    if (text == "ar") return engine::LanguageType::ARABIC;
    return std::nullopt;
}

}  // namespace

// Splits at the first 'x' or 'X': "1280x720" gives 1280 and 720. In "1x2x3" the second part is
// "2x3", which parseInt refuses, and "x720" fails on its empty first part. Both sides must lie
// between 1 and 16384.
std::optional<std::pair<int, int>> parseWindowSize(const std::string& text) {
    auto x = text.find_first_of("xX");
    if (x == std::string::npos) return std::nullopt;
    int w = 0, h = 0;
    if (!parseInt(text.substr(0, x), w) || !parseInt(text.substr(x + 1), h)) return std::nullopt;
    if (w < 1 || h < 1 || w > 16384 || h > 16384) return std::nullopt;
    return std::make_pair(w, h);
}

// Null is accepted as input because runGame passes getenv's answer straight in; unset, empty and
// malformed values all give nullopt, which leaves the deals unseeded. "4294967295" is the largest
// seed taken, since one more overflows 32 bits and sets ec. "0" is a valid seed, not a missing
// one.
std::optional<std::uint32_t> parseSeed(const char* text) {
    if (!text || !*text || *text == '-' || *text == '+') return std::nullopt;
    std::uint32_t value = 0;
    const char* end = text + std::strlen(text);
    auto [ptr, ec] = std::from_chars(text, end, value);
    if (ec != std::errc() || ptr != end) return std::nullopt;
    return value;
}

namespace {

// getopt_long over a copy of the arguments; it keeps its state in globals, which are reset before
// every run so that parsing twice (tests) starts afresh.
class Getopt {
  public:
    // The pointers in argv_ are taken only after storage_ has all its strings, because growing the
    // vector later could move them and leave the pointers dangling. A copy of this object would
    // still point into the first one's strings, so it is passed by reference.
    Getopt(const std::string& program, const std::vector<std::string>& args) {
        storage_.push_back(program);
        storage_.insert(storage_.end(), args.begin(), args.end());
        for (auto& a : storage_) argv_.push_back(a.data());
        // C programs expect argv[argc] to be null; argc() subtracts this extra entry again.
        argv_.push_back(nullptr);
    }
    int argc() const { return static_cast<int>(argv_.size()) - 1; }
    char** argv() { return argv_.data(); }

  private:
    std::vector<std::string> storage_;
    std::vector<char*> argv_;
};

// The one-line complaint for getopt_long's '?' or ':' answer.
std::string getoptError(int answer, char** argv, const option* longOptions) {
    // getopt_long has already stepped past a long option when it reports it, so the word it
    // complains about is the one before optind.
    const std::string given = optind > 0 ? argv[optind - 1] : "";
    if (given.rfind("--", 0) != 0) {
        // For a short option the letter comes from optopt, because the word itself may be a
        // cluster of several letters.
        const char c = static_cast<char>(optopt);
        if (answer == ':') return std::string("option -") + c + " needs a value";
        return std::string("unknown option '-") + c + "'";
    }
    // Cuts off an attached value, so that the messages name the option alone.
    const std::string name = given.substr(0, given.find('='));
    if (answer == ':') return "option " + name + " needs a value";
    // '?' stands both for an unknown name and for a value given to an option that takes none, so
    // the table tells them apart. "--demo=1" has the name "--demo", which is listed with
    // no_argument, and contains '=': the answer is "option --demo takes no value". "--bogus"
    // matches no entry and is reported as unknown.
    for (const option* o = longOptions; o->name; ++o) {
        if (name == std::string("--") + o->name && o->has_arg == no_argument &&
            given.find('=') != std::string::npos)
            return "option " + name + " takes no value";
    }
    return "unknown option '" + given + "'";
}

// Both bounds are inclusive, and out is written only on success, so a refused text leaves the
// caller's default in place. long long is used because the seed's upper bound does not fit a
// 32-bit int.
bool parseBounded(const char* text, long long lo, long long hi, long long& out) {
    if (!text || !*text || *text == '+' || *text == '-') return false;
    const char* end = text + std::strlen(text);
    long long value = 0;
    auto [ptr, ec] = std::from_chars(text, end, value);
    if (ec != std::errc() || ptr != end || value < lo || value > hi) return false;
    out = value;
    return true;
}

// Codes for options without a short letter. They start at 1000, above every character value,
// because getopt_long returns them through the same int as 'h', '?' and ':'. Both option tables
// draw on this one list, so the values stay distinct.
enum Long {
    kLang = 1000,
    kSize,
    kFullscreen,
    kDataDir,
    kAds,
    kScreenshot,
    kDemo,
    kPlayers,
    kMatches,
    kSeed,
    kDump,
    kLogMoves,
    kCpu,
    kHuman,
    kCompare,
    kServer,
    kCaFile
};

// Reads the whole line before it settles the command, so "--help --bogus" is an error and not a
// help text. A repeated option overwrites the earlier value, except --server, whose addresses add
// up.
void parseGame(Getopt& g, CommandLine& line) {
    static const option kOptions[] = {
        {"help", no_argument, nullptr, 'h'},
        {"version", no_argument, nullptr, 'V'},
        {"verbose", no_argument, nullptr, 'v'},
        {"lang", required_argument, nullptr, kLang},
        {"size", required_argument, nullptr, kSize},
        {"fullscreen", no_argument, nullptr, kFullscreen},
        {"data-dir", required_argument, nullptr, kDataDir},
        {"ads", required_argument, nullptr, kAds},
        {"screenshot", required_argument, nullptr, kScreenshot},
        {"demo", no_argument, nullptr, kDemo},
        {"log-moves", no_argument, nullptr, kLogMoves},
        {"server", required_argument, nullptr, kServer},
        {"ca-file", required_argument, nullptr, kCaFile},
        {nullptr, 0, nullptr, 0},
    };
    DesktopOptions& o = line.options;
    bool help = false, version = false;
    // The first option given that only the game takes: the demo scene has no texts, no settings
    // and no ads, so it refuses them rather than ignore them.
    std::string gameOnly;
    int c = 0;
    // line.ok() is tested before getopt_long, so the first error stands and no later option is
    // read. The leading '+' stops at the first word that is not an option instead of moving it to
    // the end; the ':' after it makes a missing value come back as ':' and not as '?'.
    while (line.ok() && (c = getopt_long(g.argc(), g.argv(), "+:hVv", kOptions, nullptr)) != -1) {
        // optarg is null for options without a value, and a std::string must not be built from
        // null.
        const std::string value = optarg ? optarg : "";
        if (gameOnly.empty() && (c == kLang || c == kDataDir || c == kAds || c == kScreenshot ||
                                 c == kLogMoves || c == kServer || c == kCaFile)) {
            // The name is looked up by its code because getopt_long also accepts unambiguous short
            // forms: "--dat x" is remembered as "--data-dir".
            for (const option* opt = kOptions; opt->name; ++opt)
                if (opt->val == c) gameOnly = std::string("--") + opt->name;
        }
        switch (c) {
            case 'h':
                help = true;
                break;
            case 'V':
                version = true;
                break;
            case 'v':
                line.verbose = true;
                break;
            case kFullscreen:
                o.fullscreen = true;
                break;
            case kDemo:
                o.demo = true;
                break;
            case kLogMoves:
                o.logMoves = true;
                break;
            case kServer: {
                std::size_t at = 0;
                while (at <= value.size()) {
                    const auto comma = std::min(value.find(',', at), value.size());
                    const std::string url = value.substr(at, comma - at);
                    const bool ws = url.rfind("ws://", 0) == 0 && url.size() > 5;
                    const bool wss = url.rfind("wss://", 0) == 0 && url.size() > 6;
                    if (!ws && !wss) {
                        line.error =
                            "--server takes ws://HOST:PORT or wss://HOST[:PORT], comma-separated, "
                            "not '" +
                            value + "'";
                        // Leaves only the while loop; the addresses accepted before the bad one
                        // stay in o.servers, but the error keeps the caller from using them.
                        break;
                    }
                    o.servers.push_back(url);
                    at = comma + 1;
                }
                break;
            }
            case kCaFile:
                // An empty name must not pass: installOnlinePlay takes an empty caFile to mean
                // that the option was not given and would use the stored setting instead.
                if (value.empty()) line.error = "--ca-file takes a PEM file of authorities";
                o.caFile = value;
                break;
            case kLang:
                o.language = parseLanguage(value);
                if (!o.language) line.error = "--lang takes en, fr or ar, not '" + value + "'";
                break;
            case kSize:
                if (auto size = parseWindowSize(value)) {
                    o.width = size->first;
                    o.height = size->second;
                } else {
                    line.error = "--size takes WIDTHxHEIGHT (1 to 16384 each), not '" + value + "'";
                }
                break;
            case kDataDir:
                o.dataDir = value;
                // runGame reads an empty dataDir as "use the default directories", so an empty
                // argument, perhaps from an unset shell variable, is reported here.
                if (value.empty()) line.error = "--data-dir needs a directory";
                break;
            case kAds:
                if (value == "off") {
                    o.ads = AdsMode::Off;
                } else if (value == "simulated") {
                    o.ads = AdsMode::Simulated;
                } else {
                    line.error = "--ads takes off or simulated, not '" + value + "'";
                }
                break;
            case kScreenshot:
                o.screenshot = value;
                // An empty name would look like no --screenshot at all, and the game would run on
                // instead of exiting after the picture.
                if (value.empty()) line.error = "--screenshot needs a file name";
                break;
            // Both '?' and ':' end up here.
            default:
                line.error = getoptError(c, g.argv(), kOptions);
                break;
        }
    }
    // Parsing stopped at the first plain word, so optind points at it: with "foo --demo" the
    // complaint is about 'foo'.
    if (line.ok() && optind < g.argc())
        line.error = std::string("unexpected argument '") + g.argv()[optind] + "'";
    // Checked after the loop because --demo may come before or after the option it clashes with.
    // Help and version take precedence: "--demo --lang fr --help" prints the help.
    if (line.ok() && o.demo && !gameOnly.empty() && !help && !version)
        line.error = "--demo takes only --size and --fullscreen, not " + gameOnly;
    if (line.ok() && help) line.command = Command::Help;
    if (line.ok() && version && !help) line.command = Command::Version;
}

void parseSimulate(Getopt& g, CommandLine& line) {
    static const option kOptions[] = {
        {"help", no_argument, nullptr, 'h'},
        {"verbose", no_argument, nullptr, 'v'},
        {"players", required_argument, nullptr, kPlayers},
        {"matches", required_argument, nullptr, kMatches},
        {"seed", required_argument, nullptr, kSeed},
        {"dump", no_argument, nullptr, kDump},
        {"cpu", required_argument, nullptr, kCpu},
        {"human", required_argument, nullptr, kHuman},
        {"compare", required_argument, nullptr, kCompare},
        {nullptr, 0, nullptr, 0},
    };
    // Set before any parsing, because usageErrorText looks at the command to add "simulate" to its
    // message even when an option fails.
    line.command = Command::Simulate;
    std::optional<std::pair<CpuStyle, CpuStyle>> compare;
    // -1 marks a required number that was not given; no accepted value is negative. The seed has a
    // real default and needs no such mark.
    long long players = -1, matches = -1, seed = 1;
    bool dump = false;
    CpuStyle cpu = CpuStyle::Classic, human = CpuStyle::Classic;
    bool help = false;
    int c = 0;
    while (line.ok() && (c = getopt_long(g.argc(), g.argv(), "+:hv", kOptions, nullptr)) != -1) {
        switch (c) {
            case 'h':
                help = true;
                break;
            case 'v':
                line.verbose = true;
                break;
            case kPlayers:
                if (!parseBounded(optarg, 2, 4, players)) line.error = "--players takes 2, 3 or 4";
                break;
            case kMatches:
                if (!parseBounded(optarg, 1, 1000000, matches))
                    line.error = "--matches takes a number from 1 to 1000000";
                break;
            case kSeed:
                // The upper bound is the largest 32-bit unsigned value, so the cast to
                // std::uint32_t at the end loses nothing.
                if (!parseBounded(optarg, 0, 4294967295LL, seed))
                    line.error = "--seed takes a number from 0 to 4294967295";
                break;
            case kDump:
                dump = true;
                break;
            // One branch serves both options: c selects the variable to write and the name in the
            // message. Seer goes through for --human but falls into the error for --cpu.
            case kCpu:
            case kHuman:
                // The yardstick that sees every card plays the human's seat only.
                if (auto style = cpuStyleFromName(optarg ? optarg : "");
                    style && !(c == kCpu && *style == CpuStyle::Seer))
                    (c == kCpu ? cpu : human) = *style;
                else
                    line.error = std::string(c == kCpu ? "--cpu" : "--human") +
                                 " takes easy, classic or expert";
                break;
            // "classic,expert" has its comma at 7, giving "classic" and "expert". Without a comma
            // the first part is the whole text and b stays empty, so the pair is refused. With a
            // pair set, runSimulate takes the comparison path, where --human and --dump have no
            // effect.
            case kCompare: {
                const std::string value = optarg ? optarg : "";
                const auto comma = value.find(',');
                const auto a = cpuStyleFromName(value.substr(0, comma));
                const auto b = comma == std::string::npos
                                   ? std::nullopt
                                   : cpuStyleFromName(value.substr(comma + 1));
                if (a && b)
                    compare = std::make_pair(*a, *b);
                else
                    line.error = "--compare takes two players A,B, each easy, classic or expert";
                break;
            }
            default:
                line.error = getoptError(c, g.argv(), kOptions);
                break;
        }
    }
    if (line.ok() && optind < g.argc())
        line.error = std::string("unexpected argument '") + g.argv()[optind] + "'";
    if (!line.ok()) return;
    // Comes before the check for required numbers, so that "simulate --help" works without
    // --players and --matches.
    if (help) {
        line.command = Command::SimulateHelp;
        return;
    }
    if (players < 0) {
        line.error = "simulate needs --players";
    } else if (matches < 0) {
        line.error = "simulate needs --matches";
    }
    // Filled even when a number is missing, in which case it holds -1; the error set above tells
    // the caller not to use it. The values go in by position, so their order matters. The casts to
    // int fit because the bounds are 4 and 1000000.
    line.simulate = {static_cast<int>(players),
                     static_cast<int>(matches),
                     static_cast<std::uint32_t>(seed),
                     dump,
                     cpu,
                     human,
                     compare};
}

}  // namespace

// "simulate" counts only as the first word and is removed, so that its own options start right
// after the program name. In "--verbose simulate" the game's grammar applies and ends with
// "unexpected argument 'simulate'". getopt's state is global, so two calls must not run at the
// same time on different threads.
CommandLine parseCommandLine(const std::vector<std::string>& args) {
    CommandLine line;
    const bool simulate = !args.empty() && args[0] == "simulate";
    Getopt g(simulate ? "simulate" : "vorna-korvel",
             simulate ? std::vector<std::string>(args.begin() + 1, args.end()) : args);
    opterr = 0;  // the caller prints the one line of error
    optind = 0;  // GNU: start over, forgetting any half-parsed cluster
    if (simulate) {
        parseSimulate(g, line);
    } else {
        parseGame(g, line);
    }
    return line;
}

// The options and defaults are typed out here and not derived from kOptions, so a change in
// parseGame needs the same change in this text.
std::string usageText(const std::string& program) {
    return "Usage: " + program +
           " [--lang en|fr|ar] [--size WxH] [--fullscreen] [--data-dir DIR]\n"
           "       [--ads off|simulated] [--screenshot FILE] [--log-moves] [--verbose]\n"
           "       [--server ws://HOST:PORT[,wss://...]] [--ca-file PEM]\n"
           "       " +
           program +
           " --demo [--size WxH] [--fullscreen]\n"
           "       " +
           program +
           " simulate --players N --matches M [--seed S]\n"
           "       " +
           program +
           " stats [--data-dir DIR] [--json]\n"
           "       " +
           program +
           " serve --listen HOST:PORT --redis redis://HOST:PORT [--name ID]\n"
           "       " +
           program +
           " bots --server ws://A[,wss://B] --players N --matches M [--json]\n"
           "       " +
           program +
           " --help | --version\n"
           "\n"
           "  --lang en|fr|ar     language of the texts (default: from the desktop's locale)\n"
           "  --size WxH          window size in pixels (default 1280x720)\n"
           "  --fullscreen        start in full screen (F11 or Alt+Enter toggles it)\n"
           "  --data-dir DIR      keep settings and resources in DIR (default: settings in\n"
           "                      ~/.local/share/vorna-korvel, resources in "
           "~/.cache/vorna-korvel)\n"
           "  --ads off|simulated show placeholder ads (default off)\n"
           "  --screenshot FILE   write a PNG of the menu once it is shown, then exit\n"
           "  --demo              show the engine's demo scene instead of the game\n"
           "  --log-moves         write what every player does to standard output\n"
           "  --server URLS       the online servers (default: the online_server setting, or\n"
           "                      ws://127.0.0.1:8700); wss:// speaks TLS\n"
           "  --ca-file PEM       trust the authorities of PEM for wss:// servers instead of\n"
           "                      the system's (kept as the online_ca_file setting)\n"
           "  -v, --verbose       log everything on standard error (VK_LOG=error|warning|info|\n"
           "                      debug sets the level; the default is warning)\n"
           "  -h, --help          show this text\n"
           "  -V, --version       show the version and the licence\n"
           "  simulate ...        play whole matches without a window and print statistics\n"
           "                      (" +
           program +
           " simulate --help)\n"
           "  stats ...           print the player's statistics (--json: as one JSON object)\n"
           "  serve ...           run an online game server on Redis (serve --help)\n"
           "  bots ...            play whole online matches with computer clients (bots --help)\n";
}

// The ranges repeat the bounds that parseSimulate passes to parseBounded; change both together.
std::string simulateUsageText(const std::string& program) {
    return "Usage: " + program +
           " simulate --players N --matches M [--seed S] [--dump] [--verbose]\n"
           "                [--cpu P] [--human P] [--compare A,B]\n"
           "\n"
           "Plays whole matches through the real table without a window, the player's seat\n"
           "played by a computer player, and prints statistics with the player's seat's share\n"
           "of the matches won and its 95 % interval.\n"
           "\n"
           "  --players N   seats at the table: 2, 3 or 4\n"
           "  --matches M   matches to play, 1 to 1000000\n"
           "  --seed S      seed of the shuffles, 0 to 4294967295 (default 1)\n"
           "  --dump        print the match's state as text at every round end\n"
           "  --cpu P       the computer seats' player: easy, classic (default) or expert\n"
           "  --human P     the player of the player's seat: easy, classic (default) or\n"
           "                expert; also expert-uniform (the expert without its memory of\n"
           "                the table) and seer (sees every card), to measure against\n"
           "  --compare A,B play the same deals with the player's seat as A and as B and\n"
           "                print both shares and their paired difference\n"
           "  -v, --verbose log everything on standard error\n"
           "  -h, --help    show this text\n";
}

// The version is a parameter, filled from VK_VERSION by the caller, so this text does not depend
// on a build definition.
std::string versionText(const std::string& program, const std::string& version) {
    return program + " " + version +
           "\n"
           "Copyright (C) 2026 The Vorna-Korvel developers.\n"
           "Free software under the MIT licence; there is NO WARRANTY. The embedded fonts keep\n"
           "their own free licences, installed with the documentation (font-licenses).\n";
}

// A missing --players gives "vorna-korvel simulate: simulate needs --players", then a line
// pointing to "vorna-korvel simulate --help". The text ends its own last line, since the caller
// prints it with fputs.
std::string usageErrorText(const std::string& program, const CommandLine& line) {
    const bool simulate = line.command == Command::Simulate;
    return program + (simulate ? " simulate" : "") + ": " + line.error + "\nTry '" + program +
           (simulate ? " simulate" : "") + " --help'.\n";
}

// An empty reason drops the parentheses; openWindow passes one when SDL failed without logging a
// line. The message has no line break at its end, because the caller's format adds it.
std::string noDisplayMessage(const std::string& program, const std::string& reason) {
    std::string line = program + ": no display available";
    if (!reason.empty()) line += " (" + reason + ")";
    line += "; to play without a window run: " + program + " simulate --players 4 --matches 10";
    return line;
}

// The lookup can be replaced by the caller, so the choice can be tried without touching the real
// environment; an empty function falls back to the process's own. An empty result means there is
// no usable folder, and runGame then runs without remote configuration.
std::string defaultRemoteConfigPath(const std::function<const char*(const char*)>& getenv) {
    auto env = [&](const char* name) -> const char* {
        // The parameter hides the C function of the same name, so the fallback has to be written
        // std::getenv.
        return getenv ? getenv(name) : std::getenv(name);
    };
    const char* xdg = env("XDG_CONFIG_HOME");
    // Only an absolute path counts. With XDG_CONFIG_HOME=cfg and HOME=/home/u the first is passed
    // over and the result is /home/u/.config/vorna-korvel/remote-config.ini.
    if (xdg && xdg[0] == '/') return std::string(xdg) + "/vorna-korvel/remote-config.ini";
    const char* home = env("HOME");
    if (home && home[0] == '/')
        return std::string(home) + "/.config/vorna-korvel/remote-config.ini";
    return {};
}

}  // namespace desktop
