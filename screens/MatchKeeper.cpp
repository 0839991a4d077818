/*
 * Turns what happens at a table into writes to two stores, one holding the saved match and one the
 * statistics. Each move rewrites or clears the save and counts the events; leaving or abandoning a
 * match clears the save and may count it as left. The other methods read the save through
 * findSaved, which deletes a record it cannot restore, so even asking for the table size can
 * write.
 */
#include "screens/MatchKeeper.h"

#include "engine/core/Log.h"
#include "game/Match.h"
#include "game/SavedMatch.h"
#include "platform/MatchSaveStore.h"
#include "platform/StatsStore.h"

MatchKeeper::MatchKeeper(platform::MatchSaveStore* saves, platform::StatsStore* stats)
    : saves_(saves ? saves : platform::MatchSaveStore::getInstance()),
      stats_(stats ? stats : platform::StatsStore::getInstance()) {}

void MatchKeeper::afterMove(const Match& after, const Events& events,
                            const std::vector<std::string>& names, bool preparedDeal) {
    if (SavedMatch::worthSaving(after)) {
        // While the match can go on, a prepared deal leaves any earlier save untouched.
        if (!preparedDeal) saves_->save({after.seats(), after.serialize(), names});
    } else {
        saves_->clear();
    }
    const int size = after.seats();
    for (const Event& e : events) {
        switch (e.kind) {
            case Event::Kind::RoundEnded:
                // The human is still seated at every round's end it is told about.
                stats_->recordRoundEnd(size, e.score.scores[0]);
                break;
            case Event::Kind::MatchEnded:
                stats_->recordMatchEnd(
                    size, e.score.humanLost ? platform::Outcome::Lost : platform::Outcome::Won);
                break;
            case Event::Kind::NoCards:
                // Nothing left to draw ends the match without a result.
                stats_->recordMatchEnd(size, platform::Outcome::Left);
                break;
            default:
                break;
        }
    }
}

void MatchKeeper::leftTable(const Match& match) {
    saves_->clear();
    // Finished matches are counted from their events in afterMove, so one not worth saving adds no
    // Left here.
    if (SavedMatch::worthSaving(match))
        stats_->recordMatchEnd(match.seats(), platform::Outcome::Left);
}

std::optional<SavedMatch> MatchKeeper::findSaved() {
    const auto loaded = saves_->load();
    using State = platform::MatchSaveStore::Loaded::State;
    if (loaded.state == State::None) return std::nullopt;
    std::string why = loaded.why;
    // Any state other than None or Found skips the restore and is discarded with the store's own
    // reason.
    if (loaded.state == State::Found) {
        if (auto saved = SavedMatch::restore(loaded.record.seats, loaded.record.model,
                                             loaded.record.names, &why))
            return saved;
    }
    engine::log("resume: the saved match was discarded: %s", why.c_str());
    saves_->clear();
    return std::nullopt;
}

void MatchKeeper::abandonSaved() {
    takeResume();
    if (auto saved = findSaved()) {
        // The restored copy still gives the table size once the store is cleared.
        saves_->clear();
        stats_->recordMatchEnd(saved->tableSize(), platform::Outcome::Left);
    }
}

int MatchKeeper::savedTableSize() {
    auto saved = findSaved();
    return saved ? saved->tableSize() : 0;
}

int MatchKeeper::offerSaved() {
    auto saved = findSaved();
    if (!saved) return 0;
    // Read before the move below empties the optional's match.
    const int size = saved->tableSize();
    offerResume(std::move(*saved));
    return size;
}
