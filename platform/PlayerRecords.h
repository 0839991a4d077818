#pragma once
// What the game keeps of the player beside the settings: the statistics and the match in
// progress, both in the settings file. Installed once at start-up, after the key-value store has
// opened (and, if need be, moved aside) that file; until then a table keeps and counts nothing.

#include <string>

namespace platform {

void installPlayerRecords(const std::string& settingsFile);

}  // namespace platform
