#include "platform/PlayerRecords.h"

#include <memory>

#include "platform/MatchSaveStore.h"
#include "platform/StatsStore.h"

namespace platform {

void installPlayerRecords(const std::string& settingsFile) {
    StatsStore::setInstance(std::make_unique<StatsStore>(settingsFile));
    // The match in progress is rewritten after every move. Its commits do not wait for the disk:
    // a killed process loses nothing committed (the log is in the system's hands), only a power
    // cut can take the last moves back; a save then takes a tenth of a millisecond, where waiting
    // for the disk takes a third of one on a quiet disk and several on a busy one.
    MatchSaveStore::setInstance(
        std::make_unique<MatchSaveStore>(settingsFile, MatchSaveStore::Sync::Normal));
}

}  // namespace platform
