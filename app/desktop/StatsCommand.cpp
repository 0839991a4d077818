/*
 * Loads the player's stored figures and prints them as a text table or as one JSON object.
 * runStatsCommand reads the arguments, settles the data directory, takes a snapshot from
 * settings.db if that file exists, and passes it to one of the two formatters. Both formatters
 * walk kRows and fetch their values through `cell`, which picks a figure by row index, so the
 * table and `cell` must change together. The exit status is 0 for output or help, 1 when the
 * directory or the store is refused, and 2 for a bad argument.
 */
#include "app/desktop/StatsCommand.h"

#include <cstdio>
#include <filesystem>
#include <iterator>
#include <system_error>

#include "engine/sdl/DesktopDevice.h"

namespace desktop {
namespace {

// One statistic under its two names: the label in the text table and the key in the JSON object.
struct Row {
    const char* caption;
    const char* json;
};
// In the order of the statistics screen.
constexpr Row kRows[] = {{"Matches played", "played"},
                         {"Won", "won"},
                         {"Lost", "lost"},
                         {"Left", "left"},
                         {"Rounds played", "rounds"},
                         {"Current streak", "streak"},
                         {"Best streak", "best_streak"},
                         {"Avg points left", "average_points"},
                         {"Hints asked", "hints"}};
constexpr int kRowCount = static_cast<int>(std::size(kRows));

// The text of one figure, chosen by its index in kRows. Rows 0 to 6 index `counts`, row 8 is the
// hints, and row 7, the average, falls through to the end. A row inserted into kRows shifts these
// numbers.
std::string cell(const platform::TableFigures& f, int row) {
    const long long counts[] = {f.played, f.won,    f.lost,       f.left,
                                f.rounds, f.streak, f.bestStreak, 0};
    if (row == 8) return std::to_string(f.hints);
    if (row < 7) return std::to_string(counts[row]);
    // With no rounds to average over there is no figure to show; the dash is also the mark that
    // jsonValue looks for.
    if (f.pointsRounds == 0) return "-";
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.1f", f.averagePoints());
    return buf;
}

// Reuses the text of the table, which is a bare number and so valid JSON without quotes; the dash
// becomes null.
std::string jsonValue(const platform::TableFigures& f, int row) {
    const std::string v = cell(f, row);
    return v == "-" ? "null" : v;
}

std::string jsonString(const std::string& s) {
    std::string out = "\"";
    // Unsigned, so that bytes of UTF-8 text from 0x80 up do not turn negative and pass the control
    // character test below; they are copied as they are.
    for (unsigned char c : s) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c < 0x20) {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\u%04x", c);
            out += buf;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out + "\"";
}

// `withSize` puts the table size first, for the entries of "tables"; the total spans the sizes and
// goes without it.
std::string jsonFigures(const platform::TableFigures& f, bool withSize) {
    std::string out = "{";
    if (withSize) out += "\"players\": " + std::to_string(f.tableSize) + ", ";
    for (int r = 0; r < kRowCount; ++r) {
        if (r > 0) out += ", ";
        out += std::string("\"") + kRows[r].json + "\": " + jsonValue(f, r);
    }
    return out + "}";
}

int usage(const char* problem) {
    std::fprintf(stderr, "stats: %s\nUsage: vorna-korvel stats [--data-dir DIR] [--json]\n",
                 problem);
    return 2;
}

}  // namespace

std::string formatStatsText(const platform::StatsSnapshot& stats, const std::string& file) {
    std::string out = "Statistics in " + file + "\n";
    // Roomy enough: a caption of 16 and four columns of up to 20 digits with their spaces and the
    // newline make 101 characters.
    char line[160];
    std::snprintf(line, sizeof line, "%-16s %10s %10s %10s %10s\n", "", "2 players", "3 players",
                  "4 players", "all");
    out += line;
    const platform::TableFigures all = stats.total();
    for (int r = 0; r < kRowCount; ++r) {
        // The strings returned by `cell` are temporaries that live until the end of this
        // statement, so their c_str() pointers hold during the call. The columns name the sizes 2,
        // 3 and 4 outright, while the JSON form loops from kMinTable to kMaxTable.
        std::snprintf(line, sizeof line, "%-16s %10s %10s %10s %10s\n", kRows[r].caption,
                      cell(stats.forSize(2), r).c_str(), cell(stats.forSize(3), r).c_str(),
                      cell(stats.forSize(4), r).c_str(), cell(all, r).c_str());
        out += line;
    }
    return out;
}

std::string formatStatsJson(const platform::StatsSnapshot& stats, const std::string& file) {
    std::string out = "{\"file\": " + jsonString(file) + ", \"tables\": [";
    for (int size = platform::StatsSnapshot::kMinTable; size <= platform::StatsSnapshot::kMaxTable;
         ++size) {
        if (size > platform::StatsSnapshot::kMinTable) out += ", ";
        out += jsonFigures(stats.forSize(size), true);
    }
    return out + "], \"total\": " + jsonFigures(stats.total(), false) + "}\n";
}

int runStatsCommand(int argc, char** argv) {
    std::string dataDir;
    bool json = false;
    for (int i = 0; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--json") {
            json = true;
        } else if (arg == "-h" || arg == "--help") {
            std::fputs(
                "Usage: vorna-korvel stats [--data-dir DIR] [--json]\n"
                "\n"
                "Prints the player's statistics per table size and in all: matches played, won,\n"
                "lost and left, rounds played, the current and the best winning streak, and the\n"
                "average points left in hand at a round's end, and the hints asked for.\n"
                "\n"
                "  --data-dir DIR  the game's data directory (default: "
                "~/.local/share/vorna-korvel)\n"
                "  --json          print one JSON object instead of a table\n",
                stdout);
            return 0;
        } else if (arg == "--data-dir" || arg.rfind("--data-dir=", 0) == 0) {
            if (arg == "--data-dir") {
                // Tests that a next argument exists before looking at its first character; an
                // empty one is refused like a missing one.
                if (i + 1 >= argc || !*argv[i + 1]) return usage("--data-dir needs a directory");
                dataDir = argv[++i];
            } else {
                dataDir = arg.substr(std::string("--data-dir=").size());
                if (dataDir.empty()) return usage("--data-dir needs a directory");
            }
        } else {
            return usage(("unknown argument '" + arg + "'").c_str());
        }
    }
    std::string why;
    const std::string dir = engine::dataDirectory(dataDir, nullptr, &why);
    if (dir.empty()) {
        std::fprintf(stderr, "stats: %s\n", why.c_str());
        return 1;
    }
    // Joined without a separator, so `dir` has to end with a slash.
    const std::string file = dir + "settings.db";
    platform::StatsSnapshot stats;
    std::error_code ec;
    // Nothing played yet: all zeros, and no file is made for it.
    if (std::filesystem::exists(file, ec)) {
        platform::StatsStore store(file);
        // Being unwritable is no obstacle in itself, since this command just reads; the store is
        // turned down when its schema is also newer than kSchemaVersion.
        if (!store.isWritable() && store.foundVersion() > platform::StatsStore::kSchemaVersion) {
            std::fprintf(stderr, "stats: %s holds statistics of a newer version of the game (%d)\n",
                         file.c_str(), store.foundVersion());
            return 1;
        }
        stats = store.read();
    }
    std::fputs((json ? formatStatsJson(stats, file) : formatStatsText(stats, file)).c_str(),
               stdout);
    return 0;
}

}  // namespace desktop
