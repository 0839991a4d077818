#pragma once
// `vorna-korvel stats [--data-dir DIR] [--json]`: the player's statistics, as the statistics
// screen shows them, printed in the terminal.

#include <string>

#include "platform/StatsStore.h"

namespace desktop {

// A table with one column per table size and one for all of them, for people.
std::string formatStatsText(const platform::StatsSnapshot& stats, const std::string& file);
// One JSON object, for programs: {"file": ..., "tables": [...], "total": {...}}.
std::string formatStatsJson(const platform::StatsSnapshot& stats, const std::string& file);

// Runs the command on the arguments after "stats"; the exit status.
int runStatsCommand(int argc, char** argv);

}  // namespace desktop
