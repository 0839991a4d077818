/*
 * Keeps the stored match and the player's statistics in step with the table. Round and match ends
 * wait in unrecorded_ until a checkpoint has dealt with the save, or until the table is left, and
 * are then counted and dropped. lastSaved_ and lastSavedLog_ remember the last successful write so
 * that an unchanged match is not written again. Finding a saved match restores it in full and
 * clears one that fails, so even asking for its table size can change the store.
 */
#include "table/MatchKeeper.h"

#include <algorithm>

#include "engine/core/Log.h"
#include "platform/MatchSaveStore.h"
#include "platform/StatsStore.h"

MatchKeeper::MatchKeeper(platform::MatchSaveStore* saves, platform::StatsStore* stats)
    : saves_(saves), stats_(stats) {}

platform::MatchSaveStore* MatchKeeper::saves() const {
    return saves_ ? saves_ : platform::MatchSaveStore::installed();
}

platform::StatsStore* MatchKeeper::stats() const {
    return stats_ ? stats_ : platform::StatsStore::installed();
}

void MatchKeeper::note(const Events& events) {
    for (const MatchEvent& e : events) {
        switch (e.kind) {
            case MatchEvent::Kind::RoundEnded:
            case MatchEvent::Kind::MatchEnded:
            case MatchEvent::Kind::NoCards:
                unrecorded_.push_back(e);
                break;
            default:
                break;
        }
    }
}

void MatchKeeper::checkpoint(const Match& match, const std::vector<std::string>& names,
                             const std::vector<std::string>& log) {
    if (platform::MatchSaveStore* store = saves(); !store) {
        // Nothing to keep the match in.
    } else if (!SavedMatch::worthSaving(match)) {
        // The store is cleared only if this keeper wrote a save or the store still holds one, not
        // at every checkpoint of a finished match.
        if (!lastSaved_.empty() || store->hasSave()) store->clear();
        lastSaved_.clear();
    } else {
        std::string text = match.serialize();
        if ((text != lastSaved_ || log != lastSavedLog_) &&
            store->save({match.seats(), text, names, log})) {
            // Remembered only after save() succeeds, so a failed write is tried again at the next
            // checkpoint even if nothing has changed.
            lastSaved_ = std::move(text);
            lastSavedLog_ = log;
        }
    }
    // Runs without a saved-match store too, since statistics do not depend on saving.
    record(match.seats());
}

void MatchKeeper::record(int size) {
    platform::StatsStore* figures = stats();
    for (const MatchEvent& e : unrecorded_) {
        if (!figures) break;
        switch (e.kind) {
            case MatchEvent::Kind::RoundEnded:
                // The human is still seated at every round's end it is told about.
                figures->recordRoundEnd(size, e.score.scores[0]);
                break;
            case MatchEvent::Kind::MatchEnded:
                figures->recordMatchEnd(
                    size, e.score.humanLost ? platform::Outcome::Lost : platform::Outcome::Won);
                break;
            case MatchEvent::Kind::NoCards:
                // Nothing left to draw ends the match without a result.
                figures->recordMatchEnd(size, platform::Outcome::Left);
                break;
            default:
                break;
        }
    }
    // Emptied even when there is no statistics store: events noted without one are dropped, not
    // counted later.
    unrecorded_.clear();
}

void MatchKeeper::leftTable(const Match& match) {
    // What the last move ended still counts, even if its flight had not landed.
    record(match.seats());
    // Forgotten along with the save, so that the next match's text counts as new and is written.
    lastSaved_.clear();
    if (platform::MatchSaveStore* store = saves()) store->clear();
    if (SavedMatch::worthSaving(match) && stats())
        stats()->recordMatchEnd(match.seats(), platform::Outcome::Left);
}

std::optional<SavedMatch> MatchKeeper::findSaved() {
    platform::MatchSaveStore* store = saves();
    if (!store) return std::nullopt;
    const auto loaded = store->load();
    using State = platform::MatchSaveStore::Loaded::State;
    if (loaded.state == State::None) return std::nullopt;
    // Starts as the store's own reason; restore() is handed its address to report why a record
    // that was found cannot be used.
    std::string why = loaded.why;
    if (loaded.state == State::Found) {
        if (auto saved = SavedMatch::restore(loaded.record.seats, loaded.record.model,
                                             loaded.record.names, &why)) {
            // The log is only shown: a damaged line is left out, not the match.
            for (const std::string& line : loaded.record.log)
                if (std::none_of(line.begin(), line.end(), [](char ch) {
                        // The cast matters where char is signed: bytes of 0x80 and above, as in
                        // UTF-8 accented letters, would be negative, fall below 0x20 and drop the
                        // line.
                        return static_cast<unsigned char>(ch) < 0x20 || ch == 0x7f;
                    }))
                    saved->log.push_back(line);
            return saved;
        }
    }
    // Reached both when the store could not deliver a usable record and when restore() rejected
    // one.
    engine::log("resume: the saved match was discarded: %s", why.c_str());
    store->clear();
    return std::nullopt;
}

void MatchKeeper::abandonSaved() {
    // A damaged save is already cleared by findSaved and yields nothing here, so it is not counted
    // as a match left.
    if (auto saved = findSaved()) {
        saves()->clear();
        if (stats()) stats()->recordMatchEnd(saved->tableSize(), platform::Outcome::Left);
    }
}

int MatchKeeper::savedTableSize() {
    auto saved = findSaved();
    return saved ? saved->tableSize() : 0;
}

void MatchKeeper::hintAsked(int tableSize) {
    if (platform::StatsStore* figures = stats()) figures->recordHint(tableSize);
}
